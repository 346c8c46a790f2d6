// The presentations this library provides, for the program entry to register by name.
#pragma once

namespace refit::platform {

// Registers "headless" and "terminal" (see RegisterPresentation).
void RegisterPresentations();

}  // namespace refit::platform

// The presentations this library provides, for the program entry to register by name.
#ifndef TTFREFIT_PLATFORM_INCLUDE_PRESENT_PRESENTATIONS_H_
#define TTFREFIT_PLATFORM_INCLUDE_PRESENT_PRESENTATIONS_H_

namespace refit::platform {

// Registers "headless" and "terminal" (see RegisterPresentation).
void RegisterPresentations();

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_INCLUDE_PRESENT_PRESENTATIONS_H_

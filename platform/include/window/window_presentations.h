// The window presentation this library provides, for the program entry to register by name.
#ifndef TTFREFIT_PLATFORM_INCLUDE_WINDOW_WINDOW_PRESENTATIONS_H_
#define TTFREFIT_PLATFORM_INCLUDE_WINDOW_WINDOW_PRESENTATIONS_H_

namespace refit::platform {

// Registers "window" (see RegisterPresentation).
void RegisterWindowPresentation();

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_INCLUDE_WINDOW_WINDOW_PRESENTATIONS_H_

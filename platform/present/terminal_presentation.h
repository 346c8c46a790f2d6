// The terminal presentation: shows the core's cells on a tty through ncursesw and turns keys
// and mouse clicks into the core's input events. It draws through its own handles on the
// terminal (the original standard output that the core kept before sending fd 1 away, or
// /dev/tty), so nothing the programs print reaches the screen.
#ifndef TTFREFIT_PLATFORM_PRESENT_TERMINAL_PRESENTATION_H_
#define TTFREFIT_PLATFORM_PRESENT_TERMINAL_PRESENTATION_H_

#include <memory>
#include <string>

#include "presentation.h"

namespace refit::platform {

// Starts ncursesw on the terminal named by `options` (tty_in_fd, tty_out_fd; /dev/tty where
// an fd is -1). Null with `error` set when there is no usable terminal (TERM unknown, no
// cursor addressing, not a tty). Only one terminal presentation exists at a time.
std::unique_ptr<Presentation> MakeTerminalPresentation(const PresentationOptions& options,
                                                       std::string* error);

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_PRESENT_TERMINAL_PRESENTATION_H_

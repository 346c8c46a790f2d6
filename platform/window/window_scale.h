// The window presentation's scale factor: TTFREFIT_SCALE, else GDK_SCALE, else the X
// resource Xft.dpi over 96; whole or half steps, at least 1.
#ifndef TTFREFIT_PLATFORM_WINDOW_WINDOW_SCALE_H_
#define TTFREFIT_PLATFORM_WINDOW_WINDOW_SCALE_H_

#include <string_view>

namespace refit::platform::window {

// Each argument may be empty (not set); a value that does not parse is passed over.
double ScaleFactor(std::string_view ttfrefit_scale, std::string_view gdk_scale,
                   std::string_view xft_dpi);

}  // namespace refit::platform::window

#endif  // TTFREFIT_PLATFORM_WINDOW_WINDOW_SCALE_H_

// The shown top-level windows, described for a presentation that gives each a window of its
// own (ShownWindow), and a window icon's pixels at a size.
#ifndef TTFREFIT_PLATFORM_UI_SHOWN_WINDOWS_H_
#define TTFREFIT_PLATFORM_UI_SHOWN_WINDOWS_H_

#include <vector>

#include "presentation.h"
#include "win32_user.h"

namespace refit::platform::ui {

// The shown top-level windows, bottom to top, with their own cells.
std::vector<ShownWindow> DescribeShownWindows();

// An icon's pixels as `size` x `size` ARGB (premultiplied, transparent where the mask says
// so), scaled by nearest neighbour; empty when the icon has no pixels.
std::vector<std::uint32_t> IconArgb(HICON icon, int size);

}  // namespace refit::platform::ui

#endif  // TTFREFIT_PLATFORM_UI_SHOWN_WINDOWS_H_

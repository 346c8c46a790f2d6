// The shown top-level windows as a presentation that gives each its own window needs them.
#pragma once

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

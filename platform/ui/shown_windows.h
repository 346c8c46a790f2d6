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

class Painter;
// Notes that an icon was drawn over `cols` x `rows` cells from client cell col,row of the
// painter, so a pixel presentation can show its pixels there.
void NotePicture(const Painter& painter, int col, int row, int cols, int rows, HICON icon);

}  // namespace refit::platform::ui

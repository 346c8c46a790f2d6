// What the common controls of this folder share: drawing an image of an image list into a
// control's cells, and the shell's icon set.
#ifndef TTFREFIT_PLATFORM_COMMCTRL_COMMCTRL_INTERNAL_H_
#define TTFREFIT_PLATFORM_COMMCTRL_COMMCTRL_INTERNAL_H_

#include <string>
#include <string_view>

#include "presentation.h"
#include "ui_control.h"
#include "win32_commctrl.h"

namespace refit::platform::commctrl {

// Adds an icon drawn as `symbol` (one narrow character) at small size and as the two rows of
// `large_top` and `large_bottom` at large size; returns its index, or -1.
int AddSymbolImage(HIMAGELIST himl, std::u32string_view symbol, std::u32string_view large_top,
                   std::u32string_view large_bottom);

// Whether the handle names an image list that has not been destroyed.
bool IsImageList(HIMAGELIST himl);

// Draws image `index` with its top-left corner at client cell col,row, at most `max_cols`
// columns and `max_rows` rows. A list whose background colour is CLR_NONE draws transparently:
// the symbol takes `under` (the attributes of the cells it is drawn on); otherwise the icon is
// drawn in the icon role. Nothing is drawn for a missing list or index. Returns the columns
// the image takes (its width in cells), also when nothing was drawn.
int PaintImage(ui::Painter& painter, HIMAGELIST himl, int index, int col, int row, CellAttr under,
               int max_cols, int max_rows);
// Width of the list's images in cells (0 for no list).
int ImageColumns(HIMAGELIST himl);

}  // namespace refit::platform::commctrl

#endif  // TTFREFIT_PLATFORM_COMMCTRL_COMMCTRL_INTERNAL_H_

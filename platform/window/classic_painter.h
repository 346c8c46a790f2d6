// The classic dialog look in pixels: a shown window's cells (see presentation.h) drawn with the
// Windows 2000 system colours, 3D edges and frame controls, through cairo, with text laid out
// by Pango over fontconfig. One painter for every window, so every window manager shows the
// same thing; the caption, the small icon and the close box are ours too (the X11 window is
// undecorated).
#pragma once

#include <cairo.h>

#include "cell_grid.h"
#include "classic_look.h"
#include "presentation.h"
#include "utf8.h"

namespace refit::platform::window {

// Where the parts of a window lie, in unscaled pixels.
struct WindowLayout {
  int width = 0;
  int height = 0;
  int client_x = 0;  // pixel of the first client cell (column 1 of a framed window)
  int client_y = 0;
  int first_col = 0;  // the cell at client_x, client_y
  int first_row = 0;
  int last_col = 0;  // one past the last client cell
  int last_row = 0;
  bool caption = false;
  int caption_x = 0, caption_y = 0, caption_w = 0, caption_h = 0;
  int icon_x = 0, icon_y = 0;                              // the small icon (16 x 16)
  int close_x = 0, close_y = 0, close_w = 0, close_h = 0;  // the close box
};

inline constexpr int kCellW = 8;
inline constexpr int kCellH = 16;
inline constexpr int kFrameWidth = 3;
inline constexpr int kCaptionHeight = 18;

WindowLayout LayoutOf(const ShownWindow& w);

// What a pixel of a window is, for input.
enum class Part { kNowhere, kClient, kCaption, kSystemMenu, kClose };
// The part at x,y; for kClient the cell (of the window's own grid) in *col, *row.
Part HitTest(const ShownWindow& w, const WindowLayout& l, int x, int y, int* col, int* row);

// Paints the whole window (frame, caption and client cells) at the origin of `cr`, which is
// scaled by the presentation.
void PaintWindow(cairo_t* cr, const ShownWindow& w, const WindowLayout& l, TextPainter& text);

// Paints only cell rows [first, last] of the client area (after a change there), clipped to
// them; the rows around are drawn too, so what reaches into the band from them is kept.
void PaintRows(cairo_t* cr, const ShownWindow& w, const WindowLayout& l, TextPainter& text,
               int first, int last);
// The pixel band of cell rows [first, last]: its top and height.
void RowBand(const WindowLayout& l, int first, int last, int* y, int* height);

}  // namespace refit::platform::window

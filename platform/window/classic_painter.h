// The classic dialog look in pixels: a shown window's cells (see presentation.h) drawn with the
// Windows 2000 system colours, 3D edges and frame controls, through cairo, with text laid out
// by Pango over fontconfig. One painter for every window, so every window manager shows the
// same thing; the caption, the small icon and the close box are ours too (the X11 window is
// undecorated).
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "cell_grid.h"
#include "presentation.h"
#include "utf8.h"

namespace refit::platform::window {

// The classic system colours (0xRRGGBB).
namespace syscolor {
inline constexpr std::uint32_t kFace = 0xD4D0C8;           // COLOR_3DFACE
inline constexpr std::uint32_t kHighlight = 0xFFFFFF;      // COLOR_3DHIGHLIGHT
inline constexpr std::uint32_t kShadow = 0x808080;         // COLOR_3DSHADOW
inline constexpr std::uint32_t kDarkShadow = 0x404040;     // COLOR_3DDKSHADOW
inline constexpr std::uint32_t kWindow = 0xFFFFFF;         // COLOR_WINDOW
inline constexpr std::uint32_t kWindowText = 0x000000;     // COLOR_WINDOWTEXT
inline constexpr std::uint32_t kSelection = 0x0A246A;      // COLOR_HIGHLIGHT
inline constexpr std::uint32_t kSelectionText = 0xFFFFFF;  // COLOR_HIGHLIGHTTEXT
inline constexpr std::uint32_t kCaption = 0x0A246A;        // COLOR_ACTIVECAPTION
inline constexpr std::uint32_t kCaptionEnd = 0xA6CAF0;     // COLOR_GRADIENTACTIVECAPTION
inline constexpr std::uint32_t kCaptionText = 0xFFFFFF;    // COLOR_CAPTIONTEXT
inline constexpr std::uint32_t kInactive = 0x808080;       // COLOR_INACTIVECAPTION
inline constexpr std::uint32_t kInactiveEnd = 0xC0C0C0;    // COLOR_GRADIENTINACTIVECAPTION
inline constexpr std::uint32_t kInactiveText = 0xD4D0C8;   // COLOR_INACTIVECAPTIONTEXT
inline constexpr std::uint32_t kGrayText = 0x808080;       // COLOR_GRAYTEXT
inline constexpr std::uint32_t kDesktop = 0x3A6EA5;        // COLOR_BACKGROUND
}  // namespace syscolor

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

// Text through Pango: 9-point "宋体" for Simplified Chinese, resolved by fontconfig with its
// fallback for every character.
class TextPainter {
 public:
  TextPainter();
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  // Draws UTF-8 text with its left edge at x and vertically centred in [top, top + height);
  // `underline` is the index (in characters) of the mnemonic, or -1.
  void Draw(cairo_t* cr, double x, double top, double height, std::string_view utf8,
            std::uint32_t rgb, int underline = -1, bool bold = false);
  // Width of the text in pixels.
  int Width(cairo_t* cr, std::string_view utf8, bool bold = false);

 private:
  PangoLayout* Layout(cairo_t* cr, std::string_view utf8, bool bold);
  PangoContext* context_ = nullptr;  // one context and layout for all text, updated per cairo
  PangoLayout* layout_ = nullptr;
  PangoFontDescription* font_ = nullptr;
  PangoFontDescription* bold_ = nullptr;
  PangoLanguage* language_ = nullptr;
};

// Paints the whole window (frame, caption and client cells) at the origin of `cr`, which is
// scaled by the presentation.
void PaintWindow(cairo_t* cr, const ShownWindow& w, const WindowLayout& l, TextPainter& text);

// Paints only cell rows [first, last] of the client area (after a change there), clipped to
// them; the rows around are drawn too, so what reaches into the band from them is kept.
void PaintRows(cairo_t* cr, const ShownWindow& w, const WindowLayout& l, TextPainter& text,
               int first, int last);
// The pixel band of cell rows [first, last]: its top and height.
void RowBand(const WindowLayout& l, int first, int last, int* y, int* height);

// The 3D edges of DrawEdge: a raised or sunken two-pixel edge just inside the rectangle.
void DrawRaisedEdge(cairo_t* cr, double x, double y, double w, double h);
void DrawSunkenEdge(cairo_t* cr, double x, double y, double w, double h);

}  // namespace refit::platform::window

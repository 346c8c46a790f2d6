// What the common controls of this folder share: the calls that register their classes, the surface
// a control is drawn on when it is not painting (for its metrics and to measure text), the scroll
// bars the tree view and the drop-down list draw themselves, drawing an image of an image list,
// and the shell's icon set.
#ifndef TTFREFIT_PLATFORM_COMMCTRL_COMMCTRL_INTERNAL_H_
#define TTFREFIT_PLATFORM_COMMCTRL_COMMCTRL_INTERNAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drawing_surface.h"
#include "presentation.h"
#include "ui_control.h"
#include "win32_commctrl.h"

namespace refit::platform::commctrl {

// ---- Registration ----

// Each registers its control's classes with the core; InitCommonControls calls them all.
void RegisterProgressClass();
void RegisterTreeViewClass();
void RegisterComboBoxExClasses();  // the combo box and its drop-down list

// ---- The surface outside painting ----

// A device context of the window for as long as this lives, and through it the surface the
// window is drawn on: its metrics for laying out, and measuring text, as a control does with
// GetDC outside WM_PAINT.
class WindowSurface {
 public:
  explicit WindowSurface(HWND hwnd);
  ~WindowSurface();
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  ui::Painter& painter() { return *painter_; }
  const SurfaceMetrics& metrics() const { return painter_->metrics(); }
  int TextWidth(std::u32string_view text) { return painter_->surface().TextWidth(text); }
  // Client pixel `pt` as a position of the painter's surface (viewport pixels): on a surface of
  // cells the top-left pixel of the cell that holds it.
  POINT FromClient(POINT pt) const;

 private:
  HWND hwnd_;
  HDC hdc_;
  std::optional<ui::Painter> painter_;
};

// Room a pixel layout leaves between parts (text and its selection, an image and its label);
// none on a surface of cells, whose least distance is a whole cell.
inline int Gap(const SurfaceMetrics& m, int pixels) {
  return m.cells ? 0 : pixels;
}

// ---- Scroll bars drawn by the controls themselves ----

// The length of a scroll arrow along its bar: a vertical bar's arrow is as tall as a horizontal
// bar, a horizontal bar's as wide as a vertical bar (on a surface of cells a row and a column).
int ScrollArrow(const SurfaceMetrics& m, bool vertical);
// The height of a horizontal scroll bar.
int HScrollHeight(const SurfaceMetrics& m);
// The thumb of a bar at `pos` of 0..max_pos, showing `page` of max_pos + page: on a surface of
// cells one arrow long, on a row or column of its own; else in proportion to the page. Empty
// when the bar is too short for arrows and a thumb.
PixelRect ScrollThumb(const SurfaceMetrics& m, const PixelRect& bar, bool vertical, int pos,
                      int max_pos, int page);
// The track, and when the bar holds three arrows' length, the arrows and the thumb.
void DrawScrollBar(DrawingSurface& s, const SurfaceMetrics& m, const PixelRect& bar, bool vertical,
                   int pos, int max_pos, int page, CellAttr attr);
// Where along a bar a point lies: on an arrow (-1 up or left, 1 down or right), else 0; `along`
// is the distance from the bar's start.
int ScrollArrowAt(const SurfaceMetrics& m, const PixelRect& bar, bool vertical, int along);

// ---- Image lists ----

// Adds an icon drawn as `symbol` (one narrow character) at small size and as the two rows of
// `large_top` and `large_bottom` at large size, and as `argb` (the list's width x height pixels,
// empty for none) on a surface of pixels; returns its index, or -1.
int AddSymbolImage(HIMAGELIST himl, std::u32string_view symbol, std::u32string_view large_top,
                   std::u32string_view large_bottom, const std::vector<std::uint32_t>& argb);

// Whether the handle names an image list that has not been destroyed.
bool IsImageList(HIMAGELIST himl);

// Draws image `index` with its top-left corner at x,y (the painter's pixels), at most
// `max_width` x `max_height` pixels: its picture on a surface of pixels. On a surface of cells a
// symbol image is its symbol: a list whose background colour is CLR_NONE draws it transparently,
// in `under` (the attributes of the cells it is drawn on), otherwise in the icon role.
// Nothing is drawn for a missing list or index. Returns the width the image takes, also when
// nothing was drawn.
int PaintImage(ui::Painter& painter, HIMAGELIST himl, int index, int x, int y, CellAttr under,
               int max_width, int max_height);
// The width and height a list's images take on a surface with metrics `m` (0 for no list): on a
// surface of cells whole cells, one row high in a line of a list.
int ImageWidth(HIMAGELIST himl, const SurfaceMetrics& m);
int ImageHeight(HIMAGELIST himl, const SurfaceMetrics& m);

// ---- The shell's icons (shell_icons.cpp) ----

// How many pictures there are, in the order of the system image lists.
int ShellIconPictureCount();
// Picture `icon` at `size` x `size` pixels (16 or 32), 0xAARRGGBB; empty for an unknown icon.
const std::vector<std::uint32_t>& ShellIconPixels(int icon, int size);

}  // namespace refit::platform::commctrl

#endif  // TTFREFIT_PLATFORM_COMMCTRL_COMMCTRL_INTERNAL_H_

// The surface a common control is drawn on outside painting, and the scroll bars the tree view
// and the drop-down list draw themselves.
#include <algorithm>

#include "commctrl_internal.h"

namespace refit::platform::commctrl {

// Keeps a window's device context and a painter on it for the object's lifetime, so that a control
// can measure and lay out outside painting, and computes, draws and hit-tests scroll bars. The bar
// functions keep no state, so a caller must pass the same bar and range when drawing and when
// testing a press. All of them take their arrow length from ScrollArrow, which keeps the drawn
// parts and the pressed parts in agreement.
WindowSurface::WindowSurface(HWND hwnd) : hwnd_(hwnd), hdc_(GetDC(hwnd)) {
  painter_.emplace(hdc_);
}

WindowSurface::~WindowSurface() {
  // The painter must go before its device context is released; left to member destruction, it
  // would outlive the context.
  painter_.reset();
  if (hdc_) ReleaseDC(hwnd_, hdc_);
}

POINT WindowSurface::FromClient(POINT pt) const {
  const SurfaceMetrics& m = metrics();
  if (!m.cells) return painter_->PointFromClient(pt.x, pt.y);
  int col = 0;
  int row = 0;
  ui::PointToCell(hwnd_, pt, &col, &row);
  return POINT{col * m.char_width, row * m.line_height};
}

int ScrollArrow(const SurfaceMetrics& m, bool vertical) {
  return vertical ? m.hscroll_size : m.scroll_size;
}

int HScrollHeight(const SurfaceMetrics& m) {
  return m.hscroll_size;
}

PixelRect ScrollThumb(const SurfaceMetrics& m, const PixelRect& bar, bool vertical, int pos,
                      int max_pos, int page) {
  const int arrow = ScrollArrow(m, vertical);
  const int length = vertical ? bar.height() : bar.width();
  if (length < 3 * arrow) return PixelRect{};
  const int track = length - 2 * arrow;
  max_pos = std::max(0, max_pos);
  pos = std::clamp(pos, 0, max_pos);
  int size = arrow;
  int offset = 0;
  if (m.cells) {
    // A thumb on a row (or column) of its own, as many steps along as the track has cells.
    const int steps = track / arrow - 1;
    // The thumb fills one cell, so a track of 5 cells has 4 steps: pos 5 of 10 lands on step 2, an
    // offset of two arrows.
    offset = std::min(steps, pos * steps / std::max(1, max_pos)) * arrow;
  } else {
    const int total = max_pos + std::max(1, page);
    // With a track of 100, a page of 10 and max_pos = 30, the size is 100 * 10 / 40 = 25. Half an
    // arrow is the least size, so long lists keep a visible thumb.
    size = std::clamp(track * std::max(1, page) / total, std::min(track, arrow / 2), track);
    // At pos = max_pos the offset is track - size, so the thumb ends exactly at the far arrow.
    offset = max_pos > 0 ? (track - size) * pos / max_pos : 0;
  }
  const int start = arrow + offset;
  if (vertical) {
    return PixelRect{bar.left, bar.top + start, bar.right, bar.top + start + size};
  }
  return PixelRect{bar.left + start, bar.top, bar.left + start + size, bar.bottom};
}

void DrawScrollBar(DrawingSurface& s, const SurfaceMetrics& m, const PixelRect& bar, bool vertical,
                   int pos, int max_pos, int page, CellAttr attr) {
  s.DrawFrameControl(bar, FrameKind::kScrollTrack, 0, attr);
  const int arrow = ScrollArrow(m, vertical);
  const int length = vertical ? bar.height() : bar.width();
  // A short bar remains a bare track, by the same limit at which ScrollThumb returns an empty
  // rectangle.
  if (length < 3 * arrow) return;
  if (vertical) {
    s.DrawFrameControl(PixelRect{bar.left, bar.top, bar.right, bar.top + arrow},
                       FrameKind::kScrollUp, 0, attr);
    s.DrawFrameControl(PixelRect{bar.left, bar.bottom - arrow, bar.right, bar.bottom},
                       FrameKind::kScrollDown, 0, attr);
  } else {
    s.DrawFrameControl(PixelRect{bar.left, bar.top, bar.left + arrow, bar.bottom},
                       FrameKind::kScrollLeft, 0, attr);
    s.DrawFrameControl(PixelRect{bar.right - arrow, bar.top, bar.right, bar.bottom},
                       FrameKind::kScrollRight, 0, attr);
  }
  const PixelRect thumb = ScrollThumb(m, bar, vertical, pos, max_pos, page);
  if (!thumb.empty()) s.DrawFrameControl(thumb, FrameKind::kScrollThumb, 0, attr);
}

int ScrollArrowAt(const SurfaceMetrics& m, const PixelRect& bar, bool vertical, int along) {
  const int arrow = ScrollArrow(m, vertical);
  const int length = vertical ? bar.height() : bar.width();
  // With a length of 100 and arrows of 16, 0 to 15 gives -1 and 84 upwards gives 1. Whether the
  // point lies on the bar at all is for the caller to check.
  if (along < arrow) return -1;
  if (along >= length - arrow) return 1;
  return 0;
}

}  // namespace refit::platform::commctrl

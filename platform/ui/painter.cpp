// Drawing into a window: the geometry of windows in cells and the Painter of ui_control.h, the
// drawing context that hands out the top-level's surface with its viewport on one window.
#include <algorithm>

#include "core.h"

namespace refit::platform::ui {

// ---- Geometry of windows in cells (ui_control.h) ----

CellRect ClientCells(HWND hwnd) {
  Window* w = W(hwnd);
  if (!w) return {};
  CellRect r = ClientCellsInTop(w);
  return CellRect{0, 0, r.cols, r.rows};
}

POINT CellCenter(HWND hwnd, int col, int row) {
  Window* w = W(hwnd);
  if (!w) return POINT{0, 0};
  CellRect r = ClientCellsInTop(w);
  POINT off = ClientOffsetInTop(w);
  return POINT{(r.col + col) * kCellWidth + kCellWidth / 2 - off.x,
               (r.row + row) * kCellHeight + kCellHeight / 2 - off.y};
}

void PointToCell(HWND hwnd, POINT point, int* col, int* row) {
  Window* w = W(hwnd);
  if (!w) return;
  CellRect r = ClientCellsInTop(w);
  POINT off = ClientOffsetInTop(w);
  // The cell whose area holds the pixel.
  const int x = off.x + point.x;
  const int y = off.y + point.y;
  auto floor_div = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  if (col) *col = floor_div(x, kCellWidth) - r.col;
  if (row) *row = floor_div(y, kCellHeight) - r.row;
}

CellRect ScreenCells(HWND hwnd) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return {};
  Window* top = core.TopLevelOf(w);
  if (w == top) {
    return CellRect{top->screen_col, top->screen_row, SurfaceCols(top), SurfaceRows(top)};
  }
  NonClient nc = core.NonClientOf(top);
  CellRect r = ClientCellsInTop(w);
  return CellRect{top->screen_col + nc.left + r.col, top->screen_row + nc.top + r.row, r.cols,
                  r.rows};
}

// ---- Painter ----

namespace {

// What a painter that is not valid hands out: a surface of no cells, so drawing does nothing.
DrawingSurface& EmptySurface() {
  static auto* empty = new CellSurface();
  return *empty;
}

}  // namespace

Painter::Painter(HDC hdc) {
  Core& core = Core::Get();
  const DcRecord* dc = core.FindDc(hdc);
  if (!dc) return;
  Window* w = W(dc->hwnd);
  if (!w) return;
  Window* top = core.TopLevelOf(w);
  if (!top->surface) return;
  surface_ = top->surface;
  cell_surface_ = CellSurfaceOf(top);
  client_offset_ = ClientOffsetInTop(w);
  if (cell_surface_) {
    // The client's cells: where they are in the top-level's cells and how many.
    NonClient nc = core.NonClientOf(top);
    CellRect r = ClientCellsInTop(w);
    const int origin_col = nc.left + r.col;
    const int origin_row = nc.top + r.row;
    origin_x_ = origin_col * kCellWidth;
    origin_y_ = origin_row * kCellHeight;
    width_ = r.cols * kCellWidth;
    height_ = r.rows * kCellHeight;
    if (top->iconic && w != top) return;
    // Clip to the window and every parent, inside the top-level's client area.
    int left = origin_col;
    int topr = origin_row;
    int right = origin_col + r.cols;
    int bottom = origin_row + r.rows;
    for (Window* p = w->parent; p; p = p->parent) {
      CellRect pr = ClientCellsInTop(p);
      left = std::max(left, nc.left + pr.col);
      topr = std::max(topr, nc.top + pr.row);
      right = std::min(right, nc.left + pr.col + pr.cols);
      bottom = std::min(bottom, nc.top + pr.row + pr.rows);
    }
    right = std::max(left, std::min(right, SurfaceCols(top) - nc.right));
    bottom = std::max(topr, std::min(bottom, SurfaceRows(top) - nc.bottom));
    clip_ =
        PixelRect{left * kCellWidth, topr * kCellHeight, right * kCellWidth, bottom * kCellHeight};
    valid_ = true;
    return;
  }
  // A surface of pixels: the client area where it is, clipped to every parent's client area.
  const NonClient nc = core.FramePixels(top);
  origin_x_ = nc.left + client_offset_.x;
  origin_y_ = nc.top + client_offset_.y;
  width_ = w->client.cx;
  height_ = w->client.cy;
  if (top->iconic && w != top) return;
  int left = origin_x_;
  int topr = origin_y_;
  int right = origin_x_ + width_;
  int bottom = origin_y_ + height_;
  for (Window* p = w->parent; p; p = p->parent) {
    const POINT po = ClientOffsetInTop(p);
    left = std::max(left, nc.left + po.x);
    topr = std::max(topr, nc.top + po.y);
    right = std::min(right, nc.left + po.x + p->client.cx);
    bottom = std::min(bottom, nc.top + po.y + p->client.cy);
  }
  right = std::max(left, right);
  bottom = std::max(topr, bottom);
  clip_ = PixelRect{left, topr, right, bottom};
  valid_ = true;
}

void Painter::Apply() {
  if (surface_) surface_->SetViewport(origin_x_, origin_y_, clip_);
}

DrawingSurface& Painter::surface() {
  if (!valid_) return EmptySurface();
  Apply();
  return *surface_;
}

const DrawingSurface& Painter::measurer() const {
  if (surface_) return *surface_;
  // A context of no window (the screen's): text measures as on the windows' surfaces.
  Core& core = Core::Get();
  for (HWND h : core.z_order()) {
    const Window* t = core.Find(h);
    if (t && t->surface && t->surface->Metrics().cells == core.metrics().cells) return *t->surface;
  }
  return EmptySurface();
}

const CellGrid* Painter::cells() const {
  return surface_ ? surface_->cells() : nullptr;
}

const SurfaceMetrics& Painter::metrics() const {
  return surface_ ? surface_->Metrics() : Core::Get().metrics();
}

PixelRect Painter::FromClient(const RECT& r) const {
  if (!surface_) return PixelRect{};
  if (cell_surface_) {
    // The cells whose centres lie inside the rectangle, counted from the client's first cell.
    const int c0 = CellColAt(client_offset_.x + r.left);
    const int c1 = CellColAt(client_offset_.x + r.right);
    const int r0 = CellRowAt(client_offset_.y + r.top);
    const int r1 = CellRowAt(client_offset_.y + r.bottom);
    const int first_col = CellColAt(client_offset_.x);
    const int first_row = CellRowAt(client_offset_.y);
    const int left = (c0 - first_col) * kCellWidth;
    const int top = (r0 - first_row) * kCellHeight;
    return PixelRect{left, top, left + std::max(0, c1 - c0) * kCellWidth,
                     top + std::max(0, r1 - r0) * kCellHeight};
  }
  return PixelRect{r.left, r.top, r.right, r.bottom};
}

POINT Painter::PointFromClient(int x, int y) const {
  const PixelRect r = FromClient(RECT{x, y, x, y});
  return POINT{r.left, r.top};
}

CellAttr ControlAttr(HWND hwnd, CellRole role) {
  CellAttr a{role, 0};
  Window* w = W(hwnd);
  if (w && !Core::Get().IsEnabledChain(w)) {
    // A disabled dialog leaves its controls looking as they were; a disabled control greys.
    if (w->style & WS_DISABLED) a.flags |= kCellDisabled;
    for (Window* p = w->parent; p && p->parent; p = p->parent) {
      if (p->style & WS_DISABLED) a.flags |= kCellDisabled;
    }
  }
  return a;
}

}  // namespace refit::platform::ui

// Drawing into a window: the geometry of windows in cells and the Painter of ui_control.h, the
// drawing context that hands out the top-level's surface with its viewport on one window (and
// draws text, labels with mnemonics, fills and frames in cells).
#include <algorithm>
#include <cstring>
#include <string>

#include "core.h"
#include "standin_system.h"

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
  surface_ = top->surface.get();
  cell_surface_ = CellSurfaceOf(top);
  client_offset_ = ClientOffsetInTop(w);
  if (cell_surface_) {
    NonClient nc = core.NonClientOf(top);
    CellRect r = ClientCellsInTop(w);
    origin_col_ = nc.left + r.col;
    origin_row_ = nc.top + r.row;
    cols_ = r.cols;
    rows_ = r.rows;
    origin_x_ = origin_col_ * kCellWidth;
    origin_y_ = origin_row_ * kCellHeight;
    width_ = cols_ * kCellWidth;
    height_ = rows_ * kCellHeight;
    if (top->iconic && w != top) return;
    // Clip to the window and every parent, inside the top-level's client area.
    int left = origin_col_;
    int topr = origin_row_;
    int right = origin_col_ + cols_;
    int bottom = origin_row_ + rows_;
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
  const SurfaceMetrics& m = surface_->Metrics();
  cols_ = width_ / std::max(1, m.char_width);
  rows_ = height_ / std::max(1, m.line_height);
  origin_col_ = origin_x_ / std::max(1, m.char_width);
  origin_row_ = origin_y_ / std::max(1, m.line_height);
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

void Painter::Put(int col, int row, char32_t ch, CellAttr attr) {
  if (!valid_) return;
  Apply();
  if (cell_surface_) {
    cell_surface_->PutCell(col, row, ch, attr);
    return;
  }
  const SurfaceMetrics& m = surface_->Metrics();
  const PixelRect cell{col * m.char_width, row * m.line_height, (col + 1) * m.char_width,
                       (row + 1) * m.line_height};
  surface_->FillRect(cell, attr);
  if (ch != U' ')
    surface_->DrawText(cell.left, cell.top, TextRun{std::u32string_view(&ch, 1), attr});
}

void Painter::Fill(const CellRect& rect, char32_t ch, CellAttr attr) {
  if (!valid_) return;
  if (!cell_surface_ && ch == U' ') {
    Apply();
    const SurfaceMetrics& m = surface_->Metrics();
    surface_->FillRect(
        PixelRect{rect.col * m.char_width, rect.row * m.line_height,
                  (rect.col + rect.cols) * m.char_width, (rect.row + rect.rows) * m.line_height},
        attr);
    return;
  }
  if (cell_surface_) {
    // The viewport once, then cell after cell.
    Apply();
    for (int r = rect.row; r < rect.row + rect.rows; ++r) {
      for (int c = rect.col; c < rect.col + rect.cols; ++c) cell_surface_->PutCell(c, r, ch, attr);
    }
    return;
  }
  for (int r = rect.row; r < rect.row + rect.rows; ++r) {
    for (int c = rect.col; c < rect.col + rect.cols; ++c) Put(c, r, ch, attr);
  }
}

int Painter::Text(int col, int row, std::u32string_view text, CellAttr attr, int max_cols) {
  return Label(col, row, text, attr, max_cols, false);
}

int Painter::Label(int col, int row, std::u32string_view text, CellAttr attr, int max_cols) {
  return Label(col, row, text, attr, max_cols, true);
}

int Painter::Label(int col, int row, std::u32string_view text, CellAttr attr, int max_cols,
                   bool mnemonics) {
  PlainLabel plain;
  if (mnemonics) {
    plain = StripMnemonic(text);
    text = plain.text;
  }
  const int limit = max_cols < 0 ? cols_ : std::min(cols_, col + max_cols);
  if (valid_ && !cell_surface_) {
    Apply();
    const SurfaceMetrics& m = surface_->Metrics();
    const int x = surface_->DrawText(col * m.char_width, row * m.line_height,
                                     TextRun{text, attr, plain.mnemonic},
                                     std::max(0, limit - col) * m.char_width);
    return std::min(limit, (x + m.char_width - 1) / std::max(1, m.char_width));
  }
  // The viewport once, then character after character (a painter that is not valid only
  // counts the columns).
  const bool draw = valid_ && cell_surface_;
  if (draw) Apply();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t ch = text[i];
    int w = CharWidth(ch);
    if (w == 0 && ch >= 0x20) continue;
    if (w == 0) w = 1;
    if (col + w > limit) {
      if (draw && col < limit) cell_surface_->PutCell(col, row, U' ', attr);
      return limit;
    }
    CellAttr a = attr;
    if (static_cast<int>(i) == plain.mnemonic) a.flags |= kCellUnderline;
    if (draw) cell_surface_->PutCell(col, row, ch, a);
    col += w;
  }
  return col;
}

void Painter::Frame(const CellRect& rect, CellAttr attr) {
  if (rect.cols < 2 || rect.rows < 2) return;
  if (valid_ && !cell_surface_) {
    Apply();
    const SurfaceMetrics& m = surface_->Metrics();
    surface_->DrawEdge(
        PixelRect{rect.col * m.char_width, rect.row * m.line_height,
                  (rect.col + rect.cols) * m.char_width, (rect.row + rect.rows) * m.line_height},
        EdgeKind::kFlat, attr);
    return;
  }
  const int r0 = rect.row;
  const int r1 = rect.row + rect.rows - 1;
  const int c0 = rect.col;
  const int c1 = rect.col + rect.cols - 1;
  Put(c0, r0, U'┌', attr);
  Put(c1, r0, U'┐', attr);
  Put(c0, r1, U'└', attr);
  Put(c1, r1, U'┘', attr);
  for (int c = c0 + 1; c < c1; ++c) {
    Put(c, r0, U'─', attr);
    Put(c, r1, U'─', attr);
  }
  for (int r = r0 + 1; r < r1; ++r) {
    Put(c0, r, U'│', attr);
    Put(c1, r, U'│', attr);
  }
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

// Drawing into a window's cells: the geometry of windows in cells and the Painter of
// ui_control.h (text, labels with mnemonics, fills and frames, clipped to the window).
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
    return CellRect{top->screen_col, top->screen_row, top->surface->cols(), top->surface->rows()};
  }
  NonClient nc = core.NonClientOf(top);
  CellRect r = ClientCellsInTop(w);
  return CellRect{top->screen_col + nc.left + r.col, top->screen_row + nc.top + r.row, r.cols,
                  r.rows};
}

// ---- Painter ----

Painter::Painter(HDC hdc) {
  Core& core = Core::Get();
  const DcRecord* dc = core.FindDc(hdc);
  if (!dc) return;
  Window* w = W(dc->hwnd);
  if (!w) return;
  Window* top = core.TopLevelOf(w);
  if (!top->surface) return;
  NonClient nc = core.NonClientOf(top);
  CellRect r = ClientCellsInTop(w);
  surface_ = top->surface.get();
  origin_col_ = nc.left + r.col;
  origin_row_ = nc.top + r.row;
  cols_ = r.cols;
  rows_ = r.rows;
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
  right = std::min(right, top->surface->cols() - nc.right);
  bottom = std::min(bottom, top->surface->rows() - nc.bottom);
  clip_ = CellRect{left, topr, std::max(0, right - left), std::max(0, bottom - topr)};
  valid_ = true;
}

void Painter::Put(int col, int row, char32_t ch, CellAttr attr) {
  if (!valid_) return;
  auto* s = static_cast<CellGrid*>(surface_);
  const int x = origin_col_ + col;
  const int y = origin_row_ + row;
  if (x < clip_.col || y < clip_.row || y >= clip_.row + clip_.rows) return;
  s->Put(x, y, ch, attr, clip_.col + clip_.cols);
}

void Painter::Fill(const CellRect& rect, char32_t ch, CellAttr attr) {
  for (int r = rect.row; r < rect.row + rect.rows; ++r) {
    for (int c = rect.col; c < rect.col + rect.cols; ++c) Put(c, r, ch, attr);
  }
}

int Painter::Text(int col, int row, std::u32string_view text, CellAttr attr, int max_cols) {
  const int limit = max_cols < 0 ? cols_ : std::min(cols_, col + max_cols);
  for (char32_t ch : text) {
    int w = CharWidth(ch);
    if (w == 0 && ch >= 0x20) continue;
    if (w == 0) w = 1;
    if (col + w > limit) {
      if (col < limit) Put(col, row, U' ', attr);
      return limit;
    }
    Put(col, row, ch, attr);
    col += w;
  }
  return col;
}

int Painter::Label(int col, int row, std::u32string_view text, CellAttr attr, int max_cols) {
  PlainLabel plain = StripMnemonic(text);
  const int limit = max_cols < 0 ? cols_ : std::min(cols_, col + max_cols);
  for (std::size_t i = 0; i < plain.text.size(); ++i) {
    char32_t ch = plain.text[i];
    int w = CharWidth(ch);
    if (w == 0 && ch >= 0x20) continue;
    if (w == 0) w = 1;
    if (col + w > limit) {
      if (col < limit) Put(col, row, U' ', attr);
      return limit;
    }
    CellAttr a = attr;
    if (static_cast<int>(i) == plain.mnemonic) a.flags |= kCellUnderline;
    Put(col, row, ch, a);
    col += w;
  }
  return col;
}

void Painter::Frame(const CellRect& rect, CellAttr attr) {
  if (rect.cols < 2 || rect.rows < 2) return;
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

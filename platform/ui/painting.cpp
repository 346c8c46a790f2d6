// Painting: the layout of top-level windows on the screen, invalidation and WM_PAINT, the frames
// and captions the core draws itself, the composed screen and its delivery to the presentation,
// and device contexts. Drawing into a window's cells is in painter.cpp, the screen's side of the
// presentation in screen.cpp, the Win32 painting calls in win32_painting.cpp.
#include <algorithm>
#include <cstring>
#include <string>

#include "core.h"
#include "shown_windows.h"
#include "standin_system.h"

namespace refit::platform::ui {

namespace {

int CeilDiv(int a, int b) {
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Minimised windows are tiles of this many cells at the bottom of the screen: two rows for
// the icon (the client area, 96 x 32 pixels) and one for the caption.
constexpr int kTileCols = 12;
constexpr int kTileRows = 3;

CellAttr Attr(CellRole role, std::uint8_t flags = 0) {
  return CellAttr{role, flags};
}

}  // namespace

int CellColAt(int px) {
  return CeilDiv(px - kCellWidth / 2, kCellWidth);
}
int CellRowAt(int py) {
  return CeilDiv(py - kCellHeight / 2, kCellHeight);
}

POINT ClientOffsetInTop(const Window* w) {
  POINT p{0, 0};
  for (; w && w->parent; w = w->parent) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

CellRect ClientCellsInTop(const Window* w) {
  if (!w->parent) {
    return CellRect{0, 0, std::max(1, CellColAt(w->client.cx)),
                    std::max(1, CellRowAt(w->client.cy))};
  }
  POINT off = ClientOffsetInTop(w);
  const int c0 = CellColAt(off.x);
  const int r0 = CellRowAt(off.y);
  const int c1 = CellColAt(off.x + w->client.cx);
  const int r1 = CellRowAt(off.y + w->client.cy);
  // Any window that is there at all gets at least one cell.
  return CellRect{c0, r0, std::max(w->client.cx > 0 ? 1 : 0, c1 - c0),
                  std::max(w->client.cy > 0 ? 1 : 0, r1 - r0)};
}

NonClient Core::NonClientOf(const Window* top) const {
  if (top->iconic) return NonClient{0, 0, 0, 1};
  const bool framed = (top->style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) ||
                      (top->ex_style & WS_EX_DLGMODALFRAME) ||
                      (top->dialog && (top->style & DS_MODALFRAME));
  if (framed) return NonClient{1, 1, 1, 1};
  return NonClient{};
}

NonClient Core::FramePixels(const Window* top) const {
  const NonClient nc = NonClientOf(top);
  const SurfaceMetrics& m = top->surface ? top->surface->Metrics() : CellMetrics();
  if (m.cells) {
    return NonClient{nc.left * kCellWidth, nc.top * kCellHeight, nc.right * kCellWidth,
                     nc.bottom * kCellHeight};
  }
  if (top->iconic) return NonClient{0, 0, 0, m.caption};
  if (nc.left == 0 && nc.top == 0) return NonClient{};
  const bool captioned = (top->style & WS_CAPTION) == WS_CAPTION;
  return NonClient{m.frame_x, captioned ? m.caption : m.frame_y, m.frame_x, m.frame_y};
}

void Core::LayoutTopLevel(Window* top) {
  int cols;
  int rows;
  if (top->iconic) {
    cols = kTileCols;
    rows = kTileRows;
  } else {
    NonClient nc = NonClientOf(top);
    CellRect client = ClientCellsInTop(top);
    cols = nc.left + client.cols + nc.right;
    rows = nc.top + client.rows + nc.bottom;
  }
  if (top->iconic) {
    int index = 0;
    for (HWND h : z_order_) {
      if (h == top->handle) break;
      Window* o = Find(h);
      if (o && o->iconic) ++index;
    }
    top->screen_col = index * kTileCols;
    top->screen_row = std::max(0, screen_size_.rows - kTileRows);
  } else if (top->placed) {
    top->screen_col = top->rect.left / kCellWidth;
    top->screen_row = top->rect.top / kCellHeight;
  } else {
    // Centred on the screen, as far as it fits.
    top->screen_col = std::max(0, (screen_size_.cols - cols) / 2);
    top->screen_row = std::max(0, (screen_size_.rows - rows) / 2);
  }
  top->rect = RECT{top->screen_col * kCellWidth, top->screen_row * kCellHeight,
                   (top->screen_col + cols) * kCellWidth, (top->screen_row + rows) * kCellHeight};
  if (SurfaceCols(top) != cols || SurfaceRows(top) != rows) {
    top->surface->Resize(cols * kCellWidth, rows * kCellHeight);
    Invalidate(top, true);
  }
}

void Core::LayoutAll() {
  for (HWND h : std::vector<HWND>(z_order_)) {
    if (Window* t = Find(h)) LayoutTopLevel(t);
  }
}

void Core::RefreshScreenSize() {
  GridSize size = presentation_ ? presentation_->ScreenSize() : GridSize{100, 32};
  if (size.cols <= 0 || size.rows <= 0) size = GridSize{100, 32};
  if (size.cols != screen_size_.cols || size.rows != screen_size_.rows) {
    screen_size_ = size;
    shown_valid_ = false;
  }
}

void Core::Invalidate(Window* w, bool erase) {
  if (!w) return;
  w->needs_paint = true;
  w->erase = w->erase || erase;
  for (Window* c : w->children) Invalidate(c, erase);
}

void Core::PaintPending(Window* w) {
  if (!w || !(w->style & WS_VISIBLE) || !w->redraw) return;
  HWND h = w->handle;
  if (w->needs_paint) {
    if (!w->parent) PaintNonClient(w);
    SendMessageA(h, WM_PAINT, 0, 0);
    if (!(w = Find(h))) return;
    // A window procedure that never validates is painted once per pass.
    w->needs_paint = false;
  }
  if (w->iconic) return;
  std::vector<HWND> children;
  for (Window* c : w->children) children.push_back(c->handle);
  for (HWND c : children) PaintPending(Find(c));
}

void Core::PaintNonClient(Window* top) {
  CellSurface* cells = CellSurfaceOf(top);
  if (!cells) return;
  CellGrid& s = cells->grid();
  const bool active = active_ == top->handle;
  const CellAttr caption = Attr(active ? CellRole::kCaption : CellRole::kCaptionInactive);
  std::u32string text = AnsiToCells(top->text);
  if (top->iconic) {
    const int row = s.rows() - 1;
    for (int c = 0; c < s.cols(); ++c) s.Put(c, row, U' ', caption);
    const int width = std::min(TextColumns(text), s.cols());
    s.PutText(std::max(0, (s.cols() - width) / 2), row, text, caption);
    return;
  }
  NonClient nc = NonClientOf(top);
  if (nc.top == 0) return;
  const CellAttr frame = Attr(CellRole::kFrame);
  const int cols = s.cols();
  const int rows = s.rows();
  for (int r = nc.top; r < rows - nc.bottom; ++r) {
    s.Put(0, r, U'│', frame);
    s.Put(cols - 1, r, U'│', frame);
  }
  s.Put(0, rows - 1, U'└', frame);
  for (int c = 1; c < cols - 1; ++c) s.Put(c, rows - 1, U'─', frame);
  s.Put(cols - 1, rows - 1, U'┘', frame);
  if ((top->style & WS_CAPTION) != WS_CAPTION) {
    s.Put(0, 0, U'┌', frame);
    for (int c = 1; c < cols - 1; ++c) s.Put(c, 0, U'─', frame);
    s.Put(cols - 1, 0, U'┐', frame);
    return;
  }
  for (int c = 0; c < cols; ++c) s.Put(c, 0, U' ', caption);
  int text_left = 1;
  int text_right = cols - 1;
  if (top->style & WS_SYSMENU) {
    s.PutText(1, 0, U"[-]", caption);
    text_left = 5;
    CellAttr close = caption;
    HMENU menu = EnsureSystemMenu(top);
    if (GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) {
      close.flags |= kCellDisabled;
    }
    if (cols >= 9) {
      s.PutText(cols - 4, 0, U"[X]", close);
      text_right = cols - 5;
    }
  }
  s.PutText(text_left, 0, text, caption, std::max(text_left, text_right));
}

void Core::Compose() {
  if (screen_.cols() != screen_size_.cols || screen_.rows() != screen_size_.rows) {
    screen_.Resize(screen_size_.cols, screen_size_.rows);
    shown_valid_ = false;
  }
  screen_.Fill(Cell{U' ', Attr(CellRole::kDesktop), 1});
  for (HWND h : z_order_) {
    Window* t = Find(h);
    if (!t || !(t->style & WS_VISIBLE)) continue;
    if (const CellGrid* cells = t->surface->cells()) {
      screen_.Blit(*cells, t->screen_col, t->screen_row);
    }
  }
}

void Core::Flush(bool everything) {
  if (!presentation_) return;
  presentation_->SetLayout(ScreenLayout{GridSize{screen_.cols(), screen_.rows()},
                                        RequiredScreenSize(), ScreenPlaceOf(GetActiveWindow()),
                                        ScreenPlaceOf(GetFocus())});
  if (!shown_valid_ || shown_.cols() != screen_.cols() || shown_.rows() != screen_.rows()) {
    everything = true;
  }
  for (int r = 0; r < screen_.rows(); ++r) {
    int first = -1;
    int last = -1;
    for (int c = 0; c < screen_.cols(); ++c) {
      if (everything || !(screen_.at(c, r) == shown_.at(c, r))) {
        if (first < 0) first = c;
        last = c;
      }
    }
    if (first < 0) continue;
    // Runs start on a whole character and end after one.
    if (screen_.at(first, r).width == 0 && first > 0) --first;
    if (screen_.at(last, r).width == 2 && last + 1 < screen_.cols()) ++last;
    std::vector<Cell> run;
    run.reserve(static_cast<std::size_t>(last - first + 1));
    for (int c = first; c <= last; ++c) run.push_back(screen_.at(c, r));
    presentation_->DrawRun(first, r, run.data(), static_cast<int>(run.size()));
  }
  if (presentation_->WantsWindows()) presentation_->ShowWindows(DescribeShownWindows());
  presentation_->Flush();
  shown_ = screen_;
  shown_valid_ = true;
}

HDC Core::NewDc(HWND hwnd, bool paint) {
  HDC h = reinterpret_cast<HDC>(NextHandle());
  DcRecord rec;
  rec.hwnd = hwnd;
  rec.paint = paint;
  if (Window* w = Find(hwnd)) rec.font = w->font;
  dcs_[h] = rec;
  return h;
}

DcRecord* Core::FindDc(HDC hdc) {
  auto it = dcs_.find(hdc);
  return it == dcs_.end() ? nullptr : &it->second;
}

bool Core::ReleaseDc(HDC hdc) {
  return dcs_.erase(hdc) != 0;
}

bool IsDeviceContext(HDC hdc) {
  return Core::Get().FindDc(hdc) != nullptr;
}

}  // namespace refit::platform::ui

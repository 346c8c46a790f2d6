// Painting: the layout of top-level windows on the screen, invalidation and WM_PAINT, the frames
// and captions the core draws itself, the composed screen and its delivery to the presentation,
// and device contexts. Drawing into a window's cells is in painter.cpp, the screen's side of the
// presentation in screen.cpp, the Win32 painting calls in win32_painting.cpp.
#include <algorithm>
#include <string>

#include "core.h"
#include "shown_windows.h"

namespace refit::platform::ui {

namespace {

// Turns window rectangles in pixels into cells, lays top-level windows out on the screen, paints
// them and sends the result to the presentation. Layout fixes a top-level's rect and screen cell
// and resizes its surface, which invalidates its whole tree. PaintPending then draws the frames
// and sends WM_PAINT, Compose copies the surfaces into screen_, and Flush sends what differs from
// shown_, so the steps have to run in that order. A change of screen size clears shown_valid_,
// which makes the next Flush send the full screen. Device contexts are records in dcs_, looked up
// by handle.
int CeilDiv(int a, int b) {
  // Integer division truncates towards zero, so the two signs need different forms to round up:
  // with b = 8, a = 9 gives 2 and a = -9 gives -1.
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

// Gives the first column whose centre is at or after the pixel. With cells 8 pixels wide the
// centres are at 4, 12, 20, so pixel 4 gives column 0, 5 to 12 give 1, and 13 gives 2. Used for
// both edges of a rectangle, it selects the cells whose centres lie inside, the right edge
// excluded.
int CellColAt(int px) {
  return CeilDiv(px - kCellWidth / 2, kCellWidth);
}
int CellRowAt(int py) {
  return CeilDiv(py - kCellHeight / 2, kCellHeight);
}

// Adds up the positions of the window and its ancestors below the top-level. The top-level's own
// rect is left out because it is a place on the screen, so a top-level, like null, gives 0, 0.
POINT ClientOffsetInTop(const Window* w) {
  POINT p{0, 0};
  for (; w && w->parent; w = w->parent) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

CellRect ClientCellsInTop(const Window* w) {
  // A top-level's client area starts at its own cell 0, 0 and has at least one cell even when its
  // pixel size is zero, so its surface is not laid out empty.
  if (!w->parent) {
    return CellRect{0, 0, std::max(1, CellColAt(w->client.cx)),
                    std::max(1, CellRowAt(w->client.cy))};
  }
  POINT off = ClientOffsetInTop(w);
  // Both edges are rounded from the top-level's origin rather than rounding the width, so
  // neighbours that share a pixel edge share a cell edge too. A child at x = 10 that is 20 wide
  // runs from column 1 to column 4, three cells; one at x = 5 that is 3 wide rounds to none and is
  // given one below.
  const int c0 = CellColAt(off.x);
  const int r0 = CellRowAt(off.y);
  const int c1 = CellColAt(off.x + w->client.cx);
  const int r1 = CellRowAt(off.y + w->client.cy);
  // Any window that is there at all gets at least one cell.
  return CellRect{c0, r0, std::max(w->client.cx > 0 ? 1 : 0, c1 - c0),
                  std::max(w->client.cy > 0 ? 1 : 0, r1 - r0)};
}

NonClient Core::NonClientOf(const Window* top) const {
  // A minimised window has no frame, just one row under its icon for the caption, which is why
  // only the bottom is set.
  if (top->iconic) return NonClient{0, 0, 0, 1};
  // One bit of WS_CAPTION is enough here, since that style is made of WS_BORDER and WS_DLGFRAME; a
  // window with a caption is therefore framed as well.
  const bool framed = (top->style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) ||
                      (top->ex_style & WS_EX_DLGMODALFRAME) ||
                      (top->dialog && (top->style & DS_MODALFRAME));
  if (framed) return NonClient{1, 1, 1, 1};
  return NonClient{};
}

NonClient Core::FramePixels(const Window* top) const {
  const NonClient nc = NonClientOf(top);
  // Before the surface exists the cell metrics stand in, so the frame can be measured early.
  const SurfaceMetrics& m = top->surface ? top->surface->Metrics() : CellMetrics();
  if (m.cells) {
    return NonClient{nc.left * kCellWidth, nc.top * kCellHeight, nc.right * kCellWidth,
                     nc.bottom * kCellHeight};
  }
  if (top->iconic) return NonClient{0, 0, 0, m.caption};
  if (nc.left == 0 && nc.top == 0) return NonClient{};
  // Both bits must be set, as either one alone means a border without a caption. The caption's
  // height then takes the place of the top frame instead of being added to it.
  const bool captioned = (top->style & WS_CAPTION) == WS_CAPTION;
  return NonClient{m.frame_x, captioned ? m.caption : m.frame_y, m.frame_x, m.frame_y};
}

// Needs the surface to exist already. The window's size comes from its client area and frame; its
// position comes from its tile, its placed rect or the centre of the screen.
void Core::LayoutTopLevel(Window* top) {
  if (!top->surface->Metrics().cells) {
    LayoutTopLevelPixels(top);
    return;
  }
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
    top->screen_col = IconicIndex(top) * kTileCols;
    top->screen_row = std::max(0, screen_size_.rows - kTileRows);
  } else if (top->placed) {
    // Rounds down to a whole cell, and rect is rewritten below from the result: with 8-pixel cells
    // a left of 21 becomes column 2 and then 16. Running the layout again leaves it there.
    top->screen_col = top->rect.left / kCellWidth;
    top->screen_row = top->rect.top / kCellHeight;
  } else {
    // Centred on the screen, as far as it fits.
    top->screen_col = std::max(0, (screen_size_.cols - cols) / 2);
    top->screen_row = std::max(0, (screen_size_.rows - rows) / 2);
  }
  top->rect = RECT{top->screen_col * kCellWidth, top->screen_row * kCellHeight,
                   (top->screen_col + cols) * kCellWidth, (top->screen_row + rows) * kCellHeight};
  // Moving a window needs no repaint, because Compose copies its surface to the new place; a
  // resize does.
  if (SurfaceCols(top) != cols || SurfaceRows(top) != rows) {
    top->surface->Resize(cols * kCellWidth, rows * kCellHeight);
    Invalidate(top, true);
  }
}

// Counts the minimised windows that come before this one in z_order_, so a tile's place can shift
// when that order changes or an earlier window is restored.
int Core::IconicIndex(const Window* top) const {
  int index = 0;
  for (HWND h : z_order_) {
    if (h == top->handle) break;
    Window* o = Find(h);
    if (o && o->iconic) ++index;
  }
  return index;
}

void Core::LayoutTopLevelPixels(Window* top) {
  // In real pixels: the frame from the metrics around the client area, nothing snapped.
  const SurfaceMetrics& m = top->surface->Metrics();
  const NonClient nc = FramePixels(top);
  int width;
  int height;
  if (top->iconic) {
    width = kTileCols * kCellWidth;
    height = m.icon_size + m.caption;
  } else {
    width = nc.left + top->client.cx + nc.right;
    height = nc.top + top->client.cy + nc.bottom;
  }
  const int screen_width = screen_size_.cols * kCellWidth;
  const int screen_height = screen_size_.rows * kCellHeight;
  int x;
  int y;
  if (top->iconic) {
    x = IconicIndex(top) * width;
    y = std::max(0, screen_height - height);
  } else if (top->placed) {
    x = top->rect.left;
    y = top->rect.top;
  } else {
    x = std::max(0, (screen_width - width) / 2);
    y = std::max(0, (screen_height - height) / 2);
  }
  top->rect = RECT{x, y, x + width, y + height};
  // Rect keeps the exact pixels on this path; the screen cell is just the rounded-down position,
  // for code that works in cells.
  top->screen_col = x / kCellWidth;
  top->screen_row = y / kCellHeight;
  if (top->surface->width() != width || top->surface->height() != height) {
    top->surface->Resize(width, height);
    Invalidate(top, true);
  }
}

// Returns empty rectangles for the parts a window lacks, and PaintNonClient tests for that. With
// no caption the whole layout is empty.
CaptionLayout Core::CaptionOf(const Window* top) const {
  CaptionLayout c;
  const DrawingSurface& s = *top->surface;
  const SurfaceMetrics& m = s.Metrics();
  const int width = s.width();
  const NonClient nc = FramePixels(top);
  if (top->iconic || nc.top == 0 || (top->style & WS_CAPTION) != WS_CAPTION) return c;
  const bool system_menu = (top->style & WS_SYSMENU) != 0;
  if (m.cells) {
    // The top row: " [-] caption ... [X] ", the boxes a cell in from each end.
    const int cols = width / kCellWidth;
    c.bar = PixelRect{0, 0, width, kCellHeight};
    int text_left = 1;
    int text_right = cols - 1;
    if (system_menu) {
      c.system_menu = PixelRect{kCellWidth, 0, 4 * kCellWidth, kCellHeight};
      text_left = 5;
      // From 9 columns on, a free cell remains between the menu box in columns 1 to 3 and the
      // close box. At 20 columns the close box takes 16 to 18 and the text 5 to 14; at 9 the close
      // box starts at 5 and the text has no room.
      if (cols >= 9) {
        c.close = PixelRect{(cols - 4) * kCellWidth, 0, (cols - 1) * kCellWidth, kCellHeight};
        text_right = cols - 5;
      }
    }
    // The maximum keeps the right edge from falling left of the left one in a narrow window,
    // giving an empty text area.
    c.text = PixelRect{text_left * kCellWidth, 0, std::max(text_left, text_right) * kCellWidth,
                       kCellHeight};
    return c;
  }
  // Inside the frame: the small icon at the left, the close box at the right, as tall as the
  // bar less a margin.
  c.bar = PixelRect{nc.left, std::min(m.frame_y, nc.top / 4), width - nc.right, nc.top};
  const int box = std::max(0, c.bar.height() - 4);
  int text_left = c.bar.left + 2;
  int text_right = c.bar.right - 2;
  if (system_menu) {
    if (CaptionHasPicture(top)) {
      const int icon = std::min(m.icon_size / 2, c.bar.height());
      const int icon_top = c.bar.top + (c.bar.height() - icon) / 2;
      c.system_menu = PixelRect{c.bar.left + 2, icon_top, c.bar.left + 2 + icon, icon_top + icon};
      text_left = c.system_menu.right + 3;
    }
    // The box is two pixels wider than it is tall. For a bar 20 high ending at x = 200, box is 16,
    // the close box spans 180 to 198 and the text ends at 178.
    c.close =
        PixelRect{c.bar.right - 2 - box - 2, c.bar.top + 2, c.bar.right - 2, c.bar.top + 2 + box};
    text_right = c.close.left - 2;
  }
  c.text = PixelRect{text_left, c.bar.top, std::max(text_left, text_right), c.bar.bottom};
  return c;
}

// A window with a modal frame shows a picture only if it has an icon of its own; other windows
// have the place reserved even without one.
bool Core::CaptionHasPicture(const Window* top) const {
  const bool modal_frame =
      (top->ex_style & WS_EX_DLGMODALFRAME) || (top->dialog && (top->style & DS_MODALFRAME));
  return !modal_frame || top->icon_small || top->icon_big;
}

void Core::LayoutAll() {
  // Walks a copy of the handles and looks each one up again, so a change to z_order_ during layout
  // cannot break the loop.
  for (HWND h : std::vector<HWND>(z_order_)) {
    if (Window* t = Find(h)) LayoutTopLevel(t);
  }
}

void Core::RefreshScreenSize() {
  GridSize size = presentation_ ? presentation_->ScreenSize() : GridSize{100, 32};
  // A missing presentation or an unusable size falls back to 100 by 32, so the layout has a
  // positive size to work with.
  if (size.cols <= 0 || size.rows <= 0) size = GridSize{100, 32};
  if (size.cols != screen_size_.cols || size.rows != screen_size_.rows) {
    screen_size_ = size;
    shown_valid_ = false;
  }
}

void Core::Invalidate(Window* w, bool erase) {
  if (!w) return;
  w->needs_paint = true;
  // An erase request already pending survives a later call that does not ask for one.
  w->erase = w->erase || erase;
  for (Window* c : w->children) Invalidate(c, erase);
}

void Core::PaintPending(Window* w) {
  // Stops at a window that is hidden or has redraw off, and its children with it; their
  // needs_paint stays set for a later pass.
  if (!w || !(w->style & WS_VISIBLE) || !w->redraw) return;
  HWND h = w->handle;
  if (w->needs_paint) {
    if (!w->parent) PaintNonClient(w);
    SendMessageA(h, WM_PAINT, 0, 0);
    // The window procedure may have destroyed the window, so the pointer is fetched again from the
    // handle before it is used.
    if (!(w = Find(h))) return;
    // A window procedure that never validates is painted once per pass.
    w->needs_paint = false;
  }
  if (w->iconic) return;
  // Handles are collected first because painting one child can destroy others or change the list;
  // a child that is gone by its turn comes back null and is skipped.
  std::vector<HWND> children;
  for (Window* c : w->children) children.push_back(c->handle);
  for (HWND c : children) PaintPending(Find(c));
}

void Core::PaintNonClient(Window* top) {
  DrawingSurface& s = *top->surface;
  const SurfaceMetrics& m = s.Metrics();
  const int width = s.width();
  const int height = s.height();
  // A Painter leaves its viewport and clip on the same surface, so they are reset to the full
  // window before the frame is drawn.
  s.SetViewport(0, 0, PixelRect{0, 0, width, height});
  const bool active = active_ == top->handle && foreground_;
  const CellAttr caption = Attr(active ? CellRole::kCaption : CellRole::kCaptionInactive);
  std::u32string text = AnsiToCells(top->text);
  if (top->iconic) {
    // The caption under the icon, centred.
    const int bar = m.cells ? kCellHeight : m.caption;
    const PixelRect r{0, height - bar, width, height};
    s.FillRect(r, caption);
    const int text_width = std::min(s.TextWidth(text), width);
    s.DrawText(std::max(0, (width - text_width) / 2), r.top + (bar - m.line_height) / 2,
               TextRun{text, caption});
    return;
  }
  const NonClient nc = FramePixels(top);
  if (nc.top == 0) return;
  const CellAttr frame = Attr(CellRole::kFrame);
  if (!m.cells) {
    // The frame's face, then its raised edge.
    const CellAttr face = Attr(CellRole::kFace);
    s.FillRect(PixelRect{0, 0, width, nc.top}, face);
    s.FillRect(PixelRect{0, height - nc.bottom, width, height}, face);
    s.FillRect(PixelRect{0, nc.top, nc.left, height - nc.bottom}, face);
    s.FillRect(PixelRect{width - nc.right, nc.top, width, height - nc.bottom}, face);
  }
  // The edge comes before the caption, whose bar and boxes are drawn over its top row on a cell
  // surface.
  s.DrawEdge(PixelRect{0, 0, width, height}, m.cells ? EdgeKind::kFlat : EdgeKind::kRaised, frame);
  const CaptionLayout c = CaptionOf(top);
  if (c.bar.empty()) return;
  s.FillRect(c.bar, caption);
  if (!c.system_menu.empty()) {
    HICON icon = top->icon_small ? top->icon_small : top->icon_big;
    if (!m.cells && icon) {
      s.DrawPicture(c.system_menu, IconPicture(icon));
    } else {
      s.DrawFrameControl(c.system_menu, FrameKind::kSystemMenu, 0, caption);
    }
  }
  if (!c.close.empty()) {
    HMENU menu = EnsureSystemMenu(top);
    const bool greyed = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED);
    s.DrawFrameControl(c.close, FrameKind::kCaptionClose, greyed ? kFrameInactive : 0, caption);
  }
  s.DrawText(c.text.left, c.text.top + (c.text.height() - m.line_height) / 2,
             TextRun{text, caption}, c.text.width());
}

void Core::Compose() {
  if (screen_.cols() != screen_size_.cols || screen_.rows() != screen_size_.rows) {
    screen_.Resize(screen_size_.cols, screen_size_.rows);
    shown_valid_ = false;
  }
  // Starting from a blank desktop removes what moved or hidden windows left behind. Later entries
  // of z_order_ are copied over earlier ones, so the list runs from bottom to top.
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
  // Sends at most one run per row, from the first changed cell to the last, including unchanged
  // cells between them: changes in columns 3 and 10 send eight cells.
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
  // Remembers what was sent as the basis of the next comparison, so this has to follow the loop
  // above.
  shown_ = screen_;
  shown_valid_ = true;
}

// The handle is a number used as a key, not a pointer to follow. A handle without a window still
// gets a record, just without a window's font.
HDC Core::NewDc(HWND hwnd, bool paint) {
  HDC h = reinterpret_cast<HDC>(NextHandle());
  DcRecord rec;
  rec.hwnd = hwnd;
  rec.paint = paint;
  if (Window* w = Find(hwnd)) rec.font = w->font;
  dcs_[h] = rec;
  return h;
}

// The pointer leads into dcs_ and is dead once ReleaseDc erases that record.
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

// The extended combo box's field and its drop-down list ("ComboLBox", a popup under the field):
// painting both on their surfaces in pixels, opening the list and running it until the user takes
// an entry or closes it, and the keys of the closed field.
#include "combo_box_ex_internal.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace refit::platform::commctrl::combo {

// An entry in `area` (the painter's pixels): its indentation, its image, its text in `attr` (the
// image drawn on `under`), with the focus rectangle around the text when `focus`.
void PaintEntry(Painter& p, const ComboData& d, const Entry& e, bool selected_image,
                const PixelRect& area, CellAttr attr, CellAttr under, bool focus) {
  const SurfaceMetrics& m = p.metrics();
  DrawingSurface& s = p.surface();
  // The indent counts in character widths and is capped so that one character of room stays at the
  // right: with a char_width of 8 in an area 40 wide, an indent of 10 moves x by 32, not 80.
  int x = area.left + std::min(e.indent * m.char_width, std::max(0, area.width() - m.char_width));
  const int end = area.right;
  if (d.images && x < end) {
    const int image_h = std::min(area.height(), ImageHeight(d.images, m));
    // The returned width is taken even when the image could not be drawn, so the text of such an
    // entry still lines up with its neighbours.
    x += PaintImage(p, d.images, selected_image ? e.selected_image : e.image, x,
                    area.top + (area.height() - image_h) / 2, under, end - x, area.height());
    x += Gap(m, 3);
  }
  if (x >= end) return;
  const std::u32string text = ui::AnsiToCells(e.text);
  const int margin = Gap(m, 2);
  // The mark hugs the text instead of filling the area: from x = 20, a text 50 wide with margins
  // of 2 is marked up to 74, or up to the area's edge if that comes first.
  const PixelRect mark{x, area.top, std::min(end, x + s.TextWidth(text) + 2 * margin), area.bottom};
  s.FillRect(mark, attr);
  if (focus) s.DrawFocusRect(mark);
  s.DrawText(x + margin, area.top + (area.height() - m.line_height) / 2, TextRun{text, attr},
             end - x - margin);
}

// Paints from back to front: background, border, selected entry, button. BeginPaint and EndPaint
// run even when nothing can be drawn, since a window left unvalidated would keep getting WM_PAINT.
void PaintField(HWND hwnd, ComboData& d) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  if (p.valid() && p.width() > 0 && p.height() > 0) {
    const SurfaceMetrics& m = p.metrics();
    DrawingSurface& s = p.surface();
    const CellAttr field = ui::ControlAttr(hwnd, CellRole::kField);
    s.FillRect(p.client(), field);
    // A sunken border when the field is tall enough for one around its line.
    const bool border = p.height() >= EntryHeight(d, m) + 2 * m.edge_y;
    // Without a border both insets are 0, which leaves a field one line high its whole height for
    // the entry.
    const int bx = border ? m.edge_x : 0;
    const int by = border ? m.edge_y : 0;
    if (border) s.DrawEdge(p.client(), EdgeKind::kSunken, CellAttr{CellRole::kFrame, field.flags});
    // An open list shows the mark itself, so the field drops its highlight until CloseList clears
    // `popup` and repaints.
    const bool focused = ui::HasFocus(hwnd) && !d.popup;
    CellAttr text = field;
    if (focused) {
      text.role = CellRole::kSelection;
      text.flags |= kCellFocused;
    }
    // The button sits at the right inside the border: in a field 100 wide with bx = 2 and a
    // scroll_size of 16 it spans 82 to 98. In a very narrow field its left edge stops at bx, which
    // leaves `entry` no width, and the entry is skipped.
    const PixelRect button{std::max(bx, p.width() - bx - m.scroll_size), by, p.width() - bx,
                           p.height() - by};
    const PixelRect entry{bx + Gap(m, 1), by + Gap(m, 1), button.left - Gap(m, 1),
                          p.height() - by - Gap(m, 1)};
    if (d.cur >= 0 && d.cur < Count(d) && entry.width() > 0) {
      // The image is drawn on the plain field attributes; the selection colours reach only the
      // text.
      PaintEntry(p, d, d.entries[static_cast<std::size_t>(d.cur)], true, entry, text, field,
                 focused);
    }
    CellAttr button_attr = ui::ControlAttr(hwnd, CellRole::kButton);
    std::uint8_t state = 0;
    if (d.popup) {
      button_attr.flags |= kCellPressed;
      state |= kFramePushed;
    }
    if (!IsWindowEnabled(hwnd)) state |= kFrameInactive;
    s.DrawFrameControl(button, FrameKind::kComboButton, state, button_attr);
  }
  EndPaint(hwnd, &ps);
}

// The popup holds no entries of its own: it follows its link to the combo box and reads the shared
// data at each paint. Without a link or data it still validates the window but draws nothing.
void PaintDropList(HWND popup) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(popup, &ps);
  Painter p(hdc);
  auto* link = ui::WindowData<DropListData>(popup);
  std::shared_ptr<ComboData> d = link ? DataOf(link->combo) : nullptr;
  if (p.valid() && d) {
    const SurfaceMetrics& m = p.metrics();
    DrawingSurface& s = p.surface();
    const CellAttr field{CellRole::kField, 0};
    s.FillRect(p.client(), field);
    s.DrawEdge(p.client(), EdgeKind::kFlat, CellAttr{CellRole::kFrame, 0});
    const int item = EntryHeight(*d, m);
    // Only whole rows count: a height of 104 with edges of 2 and items of 16 gives 6 rows and
    // leaves 4 pixels blank.
    const int rows = std::max(0, (p.height() - 2 * m.edge_y) / item);
    const int n = Count(*d);
    // The mouse handling in DropDown repeats this test and the bar's geometry. Change them
    // together, or presses will act on something other than what is drawn.
    const bool scroll = n > rows && p.width() > 2 * m.edge_x + m.scroll_size;
    const int width = p.width() - 2 * m.edge_x - (scroll ? m.scroll_size : 0);
    for (int r = 0; r < rows; ++r) {
      const int i = d->top + r;
      if (i >= n) break;
      CellAttr a = field;
      if (i == d->highlight) {
        a.role = CellRole::kSelection;
        a.flags |= kCellFocused;
      }
      const PixelRect line{m.edge_x, m.edge_y + r * item, m.edge_x + width,
                           m.edge_y + (r + 1) * item};
      // PaintEntry marks only the text, so the whole line is filled first to make the highlight
      // span the list.
      s.FillRect(line, a);
      PaintEntry(p, *d, d->entries[static_cast<std::size_t>(i)], i == d->highlight, line, a, a,
                 false);
    }
    const PixelRect bar{m.edge_x + width, m.edge_y, m.edge_x + width + m.scroll_size,
                        m.edge_y + rows * item};
    // A bar too short for two arrows and a thumb is not drawn, though its column stays reserved.
    // The range n - rows is the largest `top` that still fills the list.
    if (scroll && bar.height() >= 3 * ScrollArrow(m, true)) {
      DrawScrollBar(s, m, bar, true, d->top, n - rows, rows, CellAttr{CellRole::kFrame, 0});
    }
  }
  EndPaint(popup, &ps);
}

LRESULT CALLBACK DropListProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintDropList(hwnd);
      return 0;
    // PaintDropList fills the whole client area, so erasing beforehand would only flicker.
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

// `popup` is cleared before the window is destroyed, so code that runs during the destruction
// already sees the list as closed.
void CloseList(HWND hwnd, ComboData& d) {
  if (d.popup) {
    HWND popup = d.popup;
    d.popup = nullptr;
    DestroyWindow(popup);
  }
  Repaint(hwnd);
}

namespace {

// Makes the drop-down list's window under the field (above it when there is no room below),
// with its first entries shown and the selection marked; null when it cannot be made.
HWND OpenList(HWND hwnd, ComboData& d, const SurfaceMetrics& m) {
  // Where the field lies on the screen: on a surface of cells the cells it covers.
  RECT field{};
  int screen = GetSystemMetrics(SM_CYSCREEN);
  if (m.cells) {
    const CellRect c = ui::ScreenCells(hwnd);
    field = RECT{c.col * m.char_width, c.row * m.line_height, (c.col + c.cols) * m.char_width,
                 (c.row + 1) * m.line_height};
    screen = screen / m.line_height * m.line_height;
  } else {
    GetWindowRect(hwnd, &field);
  }
  const int height = ListRows(hwnd, d) * EntryHeight(d, m) + 2 * m.edge_y;
  int y = field.bottom;
  if (y + height > screen && field.top - height >= 0) y = field.top - height;
  HWND popup =
      CreateWindowExA(0, kDropListClass, "", WS_POPUP, field.left, y,
                      std::max(4 * m.char_width, static_cast<int>(field.right - field.left)),
                      height, GetAncestor(hwnd, GA_ROOT), nullptr, nullptr, nullptr);
  if (!popup) return nullptr;
  auto link = std::make_shared<DropListData>();
  link->combo = hwnd;
  ui::SetWindowData(popup, link);
  d.popup = popup;
  d.highlight = d.cur >= 0 ? d.cur : (Count(d) > 0 ? 0 : -1);
  d.top = 0;
  KeepHighlightShown(hwnd, d);
  ShowWindow(popup, SW_SHOWNA);
  Repaint(hwnd);
  return popup;
}

// The open list's input loop: one function per kind of input, each saying whether it used the
// event; `done` ends the loop, with `chosen` the entry taken or -1.
class OpenListLoop {
 public:
  OpenListLoop(HWND hwnd, std::shared_ptr<ComboData> d, HWND popup, const SurfaceMetrics& m)
      : hwnd_(hwnd), d_(std::move(d)), popup_(popup), m_(m) {}

  bool done() const { return done_ || !IsWindow(popup_) || !IsWindow(hwnd_); }
  int chosen() const { return chosen_; }

  bool Take(const InputEvent& ev) {
    switch (ev.kind) {
      case InputEvent::Kind::kAction:
        return Action(ev);
      case InputEvent::Kind::kResize:
        Finish(false);
        return false;
      case InputEvent::Kind::kMouse:
        Mouse(ev.mouse);
        return true;
      case InputEvent::Kind::kKey:
        Key(ev);
        return true;
      default:
        return true;
    }
  }

 private:
  void Finish(bool accept) {
    if (accept) chosen_ = d_->highlight;
    done_ = true;
  }

  void Move(int to) {
    if (Count(*d_) == 0) return;
    d_->highlight = std::clamp(to, 0, Count(*d_) - 1);
    KeepHighlightShown(hwnd_, *d_);
    InvalidateRect(popup_, nullptr, TRUE);
  }

  void ScrollTo(int top) {
    d_->top = std::clamp(top, 0, std::max(0, Count(*d_) - ListRows(hwnd_, *d_)));
    InvalidateRect(popup_, nullptr, TRUE);
  }

  // Looking at the screen leaves the list open, and the mouse actions become mouse input the
  // list takes next; any other scripted action closes it and runs after it.
  bool Action(const InputEvent& ev) {
    if (const std::string& verb = ev.action.verb;
        verb == "snapshot" || verb.rfind("expect", 0) == 0 || verb == "clickat" ||
        verb == "dblclickat" || verb == "rclickat" || verb == "wheelat") {
      return false;
    }
    ui::PutBackEvent(ev);
    Finish(false);
    return true;
  }

  void Mouse(const MouseInput& mouse) {
    // The press picks; the button's motion and release do nothing here.
    if (mouse.phase == MousePhase::kDrag || mouse.phase == MousePhase::kRelease) return;
    if (mouse.wheel != 0) {
      // Scrolls the list, three entries a notch; the marked entry stays.
      constexpr int kEntriesPerNotch = 3;
      ScrollTo(d_->top - mouse.wheel * kEntriesPerNotch);
      return;
    }
    const int n = Count(*d_);
    const int rows = ListRows(hwnd_, *d_);
    // The press in the list's pixels: from a pixel presentation for the list's own window,
    // else the top-left pixel of the screen cell.
    RECT box{};
    GetWindowRect(popup_, &box);
    const int width = m_.cells ? ui::ScreenCells(popup_).cols * m_.char_width
                               : static_cast<int>(box.right - box.left);
    const int height = m_.cells ? ui::ScreenCells(popup_).rows * m_.line_height
                                : static_cast<int>(box.bottom - box.top);
    bool on_list = true;
    int x = 0;
    int y = 0;
    if (mouse.window != 0) {
      on_list = mouse.window == reinterpret_cast<std::uintptr_t>(popup_);
      x = mouse.x;
      y = mouse.y;
    } else {
      const CellRect r = ui::ScreenCells(popup_);
      x = (mouse.col - r.col) * m_.char_width;
      y = (mouse.row - r.row) * m_.line_height;
    }
    const int item = EntryHeight(*d_, m_);
    const bool inside = on_list && x >= m_.edge_x && x < width - m_.edge_x && y >= m_.edge_y &&
                        y < height - m_.edge_y;
    const bool scroll = n > rows && width > 2 * m_.edge_x + m_.scroll_size;
    const PixelRect bar{width - m_.edge_x - m_.scroll_size, m_.edge_y, width - m_.edge_x,
                        m_.edge_y + rows * item};
    const int entry = d_->top + (y - m_.edge_y) / std::max(1, item);
    if (inside && scroll && x >= bar.left && y < bar.bottom) {
      // The scroll bar: the arrows scroll an entry, the track a page.
      int step = ScrollArrowAt(m_, bar, true, y - bar.top);
      if (step == 0) {
        const PixelRect thumb = ScrollThumb(m_, bar, true, d_->top, n - rows, rows);
        step = y < thumb.top ? -std::max(1, rows - 1) : std::max(1, rows - 1);
      }
      ScrollTo(d_->top + step);
    } else if (inside && entry >= 0 && entry < n) {
      d_->highlight = entry;
      Finish(true);
    } else {
      Finish(false);
    }
  }

  void Key(const InputEvent& ev) {
    const KeyInput& k = ev.key;
    const int page = std::max(1, ListRows(hwnd_, *d_) - 1);
    switch (k.code) {
      case KeyCode::kUp:
      case KeyCode::kDown:
        // Alt with an arrow takes the marked entry, as F4 does.
        if (k.alt) {
          Finish(true);
        } else {
          Move(d_->highlight + (k.code == KeyCode::kUp ? -1 : 1));
        }
        break;
      case KeyCode::kHome:
        Move(0);
        break;
      case KeyCode::kEnd:
        Move(Count(*d_) - 1);
        break;
      case KeyCode::kPageUp:
        Move(d_->highlight - page);
        break;
      case KeyCode::kPageDown:
        Move(d_->highlight + page);
        break;
      case KeyCode::kEnter:
      case KeyCode::kF4:
        Finish(true);
        break;
      case KeyCode::kEscape:
        Finish(false);
        break;
      case KeyCode::kTab:
        // Takes the marked entry and goes on to the next control.
        Finish(true);
        ui::PutBackEvent(ev);
        break;
      case KeyCode::kChar:
        if (!k.alt && !k.ctrl) {
          const int found = FindByChar(*d_, d_->highlight, k.ch);
          if (found >= 0) Move(found);
        }
        break;
      default:
        break;
    }
  }

  HWND hwnd_;
  std::shared_ptr<ComboData> d_;
  HWND popup_;
  const SurfaceMetrics m_;  // a copy: windows may come and go while the list runs
  int chosen_ = -1;
  bool done_ = false;
};

}  // namespace

// Opens the drop-down list under the field and runs it until the user chooses an entry (it
// becomes the selection) or closes the list otherwise (the selection stays).
void DropDown(HWND hwnd, const std::shared_ptr<ComboData>& d) {
  if (d->popup || !IsWindowEnabled(hwnd)) return;
  ui::NotifyParentCommand(hwnd, CBN_DROPDOWN);
  if (!IsWindow(hwnd) || d->popup) return;
  const SurfaceMetrics m = WindowSurface(hwnd).metrics();
  HWND popup = OpenList(hwnd, *d, m);
  if (!popup) return;
  OpenListLoop loop(hwnd, d, popup, m);
  ui::RunInputLoop([&] { return loop.done(); },
                   [&](const InputEvent& ev) { return loop.Take(ev); });
  if (!IsWindow(hwnd)) return;
  CloseList(hwnd, *d);
  const int chosen = loop.chosen();
  if (chosen >= 0 && chosen < Count(*d)) {
    ui::NotifyParentCommand(hwnd, CBN_SELENDOK);
    if (IsWindow(hwnd)) ui::NotifyParentCommand(hwnd, CBN_CLOSEUP);
    if (IsWindow(hwnd)) UserSelect(hwnd, *d, chosen, true);
  } else {
    ui::NotifyParentCommand(hwnd, CBN_SELENDCANCEL);
    if (IsWindow(hwnd)) ui::NotifyParentCommand(hwnd, CBN_CLOSEUP);
  }
}

// In the closed field the movement keys change the selection at once, without a list to confirm
// in. With nothing selected, Up and Down both take the first entry.
void KeyDown(HWND hwnd, const std::shared_ptr<ComboData>& d, UINT vk) {
  const int n = Count(*d);
  const int page = std::max(1, ListRows(hwnd, *d) - 1);
  switch (vk) {
    case VK_F4:
      DropDown(hwnd, d);
      return;
    case VK_UP:
    case VK_LEFT:
      if (n > 0) UserSelect(hwnd, *d, d->cur < 0 ? 0 : std::max(0, d->cur - 1));
      return;
    case VK_DOWN:
    case VK_RIGHT:
      if (n > 0) UserSelect(hwnd, *d, d->cur < 0 ? 0 : std::min(n - 1, d->cur + 1));
      return;
    case VK_HOME:
      if (n > 0) UserSelect(hwnd, *d, 0);
      return;
    case VK_END:
      if (n > 0) UserSelect(hwnd, *d, n - 1);
      return;
    case VK_PRIOR:
      if (n > 0) UserSelect(hwnd, *d, std::max(0, d->cur - page));
      return;
    case VK_NEXT:
      // No selection counts as entry 0 here: with a page of 7 and 20 entries, cur = -1 leads to
      // entry 7.
      if (n > 0) UserSelect(hwnd, *d, std::min(n - 1, std::max(0, d->cur) + page));
      return;
    default:
      return;
  }
}

}  // namespace refit::platform::commctrl::combo

// The extended combo box's field and its drop-down list ("ComboLBox", a popup under the field):
// painting both, opening the list and running it until the user takes an entry or closes it,
// and the keys of the closed field.
#include "combo_box_ex_internal.h"

#include <algorithm>
#include <memory>
#include <string>

namespace refit::platform::commctrl::combo {

void PaintEntry(Painter& p, const ComboData& d, const Entry& e, bool selected_image, int col,
                int row, int cols, CellAttr attr, CellAttr under) {
  int x = col + std::min(e.indent, std::max(0, cols - 1));
  const int end = col + cols;
  if (d.images && x < end) {
    x += PaintImage(p, d.images, selected_image ? e.selected_image : e.image, x, row, under,
                    end - x, 1);
  }
  if (x < end) p.Text(x, row, ui::AnsiToCells(e.text), attr, end - x);
}

void PaintField(HWND hwnd, ComboData& d) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  if (p.valid() && p.cols() > 0 && p.rows() > 0) {
    const CellAttr field = ui::ControlAttr(hwnd, CellRole::kField);
    p.Fill(CellRect{0, 0, p.cols(), p.rows()}, U' ', field);
    const bool focused = ui::HasFocus(hwnd) && !d.popup;
    CellAttr text = field;
    if (focused) {
      text.role = CellRole::kSelection;
      text.flags |= kCellFocused;
    }
    const int cols = std::max(0, p.cols() - 1);
    if (d.cur >= 0 && d.cur < Count(d)) {
      PaintEntry(p, d, d.entries[static_cast<std::size_t>(d.cur)], true, 0, 0, cols, text, field);
    }
    CellAttr button = ui::ControlAttr(hwnd, CellRole::kButton);
    if (d.popup) button.flags |= kCellPressed;
    p.Put(p.cols() - 1, 0, U'▼', button);
  }
  EndPaint(hwnd, &ps);
}

void PaintDropList(HWND popup) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(popup, &ps);
  Painter p(hdc);
  auto* link = ui::WindowData<DropListData>(popup);
  std::shared_ptr<ComboData> d = link ? DataOf(link->combo) : nullptr;
  if (p.valid() && d) {
    const CellAttr field{CellRole::kField, 0};
    p.Fill(CellRect{0, 0, p.cols(), p.rows()}, U' ', field);
    p.Frame(CellRect{0, 0, p.cols(), p.rows()}, CellAttr{CellRole::kFrame, 0});
    const int rows = p.rows() - 2;
    const int n = Count(*d);
    const bool scroll = n > rows && p.cols() > 3;
    const int cols = p.cols() - 2 - (scroll ? 1 : 0);
    for (int r = 0; r < rows; ++r) {
      const int i = d->top + r;
      if (i >= n) break;
      CellAttr a = field;
      if (i == d->highlight) {
        a.role = CellRole::kSelection;
        a.flags |= kCellFocused;
      }
      p.Fill(CellRect{1, 1 + r, cols, 1}, U' ', a);
      PaintEntry(p, *d, d->entries[static_cast<std::size_t>(i)], i == d->highlight, 1, 1 + r, cols,
                 a, a);
    }
    if (scroll && rows >= 3) {
      const int x = p.cols() - 2;
      const CellAttr bar{CellRole::kFrame, 0};
      for (int r = 0; r < rows; ++r) p.Put(x, 1 + r, U'░', bar);
      p.Put(x, 1, U'▲', bar);
      p.Put(x, rows, U'▼', bar);
      const int track = rows - 2;
      const int thumb = std::min(track - 1, d->top * (track - 1) / std::max(1, n - rows));
      p.Put(x, 2 + thumb, U'█', bar);
    }
  }
  EndPaint(popup, &ps);
}

LRESULT CALLBACK DropListProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintDropList(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

void CloseList(HWND hwnd, ComboData& d) {
  if (d.popup) {
    HWND popup = d.popup;
    d.popup = nullptr;
    DestroyWindow(popup);
  }
  Repaint(hwnd);
}

// Opens the drop-down list under the field and runs it until the user chooses an entry (it
// becomes the selection) or closes the list otherwise (the selection stays).
void DropDown(HWND hwnd, const std::shared_ptr<ComboData>& d) {
  if (d->popup || !IsWindowEnabled(hwnd)) return;
  ui::NotifyParentCommand(hwnd, CBN_DROPDOWN);
  if (!IsWindow(hwnd) || d->popup) return;
  const CellRect field = ui::ScreenCells(hwnd);
  const int rows = ListRows(*d) + 2;
  const int screen_rows = GetSystemMetrics(SM_CYSCREEN) / ui::kCellHeight;
  int row = field.row + 1;
  if (row + rows > screen_rows && field.row - rows >= 0) row = field.row - rows;
  HWND popup = CreateWindowExA(0, kDropListClass, "", WS_POPUP, field.col * ui::kCellWidth,
                               row * ui::kCellHeight, std::max(4, field.cols) * ui::kCellWidth,
                               rows * ui::kCellHeight, GetAncestor(hwnd, GA_ROOT), nullptr, nullptr,
                               nullptr);
  if (!popup) return;
  auto link = std::make_shared<DropListData>();
  link->combo = hwnd;
  ui::SetWindowData(popup, link);
  d->popup = popup;
  d->highlight = d->cur >= 0 ? d->cur : (Count(*d) > 0 ? 0 : -1);
  d->top = 0;
  KeepHighlightShown(*d);
  ShowWindow(popup, SW_SHOWNA);
  Repaint(hwnd);

  int chosen = -1;
  bool done = false;
  auto finish = [&](bool accept) {
    if (accept) chosen = d->highlight;
    done = true;
  };
  auto move = [&](int to) {
    if (Count(*d) == 0) return;
    d->highlight = std::clamp(to, 0, Count(*d) - 1);
    KeepHighlightShown(*d);
    InvalidateRect(popup, nullptr, TRUE);
  };
  ui::RunInputLoop(
      [&] { return done || !IsWindow(popup) || !IsWindow(hwnd); },
      [&](const InputEvent& ev) {
        switch (ev.kind) {
          case InputEvent::Kind::kAction:
            // Looking at the screen leaves the list open; any other scripted action closes
            // it and runs after it.
            if (ev.action.verb == "snapshot" || ev.action.verb.rfind("expect", 0) == 0) {
              return false;
            }
            ui::PutBackEvent(ev);
            finish(false);
            return true;
          case InputEvent::Kind::kResize:
            finish(false);
            return false;
          case InputEvent::Kind::kMouse: {
            const CellRect r = ui::ScreenCells(popup);
            const int entry = d->top + (ev.mouse.row - r.row - 1);
            const bool inside = ev.mouse.col > r.col && ev.mouse.col < r.col + r.cols - 1 &&
                                ev.mouse.row > r.row && ev.mouse.row < r.row + r.rows - 1;
            if (inside && entry >= 0 && entry < Count(*d)) {
              d->highlight = entry;
              finish(true);
            } else if (inside && ev.mouse.col == r.col + r.cols - 2 && Count(*d) > r.rows - 2) {
              // The scroll bar's column.
              d->top = std::clamp(d->top + (ev.mouse.row - r.row - 1 < (r.rows - 2) / 2 ? -1 : 1),
                                  0, std::max(0, Count(*d) - (r.rows - 2)));
              InvalidateRect(popup, nullptr, TRUE);
            } else {
              finish(false);
            }
            return true;
          }
          case InputEvent::Kind::kKey:
            break;
          default:
            return true;
        }
        const KeyInput& k = ev.key;
        const int page = std::max(1, ListRows(*d) - 1);
        switch (k.code) {
          case KeyCode::kUp:
            if (k.alt) {
              finish(true);
            } else {
              move(d->highlight - 1);
            }
            break;
          case KeyCode::kDown:
            if (k.alt) {
              finish(true);
            } else {
              move(d->highlight + 1);
            }
            break;
          case KeyCode::kHome:
            move(0);
            break;
          case KeyCode::kEnd:
            move(Count(*d) - 1);
            break;
          case KeyCode::kPageUp:
            move(d->highlight - page);
            break;
          case KeyCode::kPageDown:
            move(d->highlight + page);
            break;
          case KeyCode::kEnter:
          case KeyCode::kF4:
            finish(true);
            break;
          case KeyCode::kEscape:
            finish(false);
            break;
          case KeyCode::kTab:
            // Takes the marked entry and goes on to the next control.
            finish(true);
            ui::PutBackEvent(ev);
            break;
          case KeyCode::kChar:
            if (!k.alt && !k.ctrl) {
              const int found = FindByChar(*d, d->highlight, k.ch);
              if (found >= 0) move(found);
            }
            break;
          default:
            break;
        }
        return true;
      });
  if (!IsWindow(hwnd)) return;
  CloseList(hwnd, *d);
  if (chosen >= 0 && chosen < Count(*d)) {
    ui::NotifyParentCommand(hwnd, CBN_SELENDOK);
    if (IsWindow(hwnd)) ui::NotifyParentCommand(hwnd, CBN_CLOSEUP);
    if (IsWindow(hwnd)) UserSelect(hwnd, *d, chosen);
  } else {
    ui::NotifyParentCommand(hwnd, CBN_SELENDCANCEL);
    if (IsWindow(hwnd)) ui::NotifyParentCommand(hwnd, CBN_CLOSEUP);
  }
}

void KeyDown(HWND hwnd, const std::shared_ptr<ComboData>& d, UINT vk) {
  const int n = Count(*d);
  const int page = std::max(1, ListRows(*d) - 1);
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
      if (n > 0) UserSelect(hwnd, *d, std::min(n - 1, std::max(0, d->cur) + page));
      return;
    default:
      return;
  }
}

}  // namespace refit::platform::commctrl::combo

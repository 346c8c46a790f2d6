// The extended combo box ("ComboBoxEx32") in its drop-down-list form: entries with text, images
// and item data, kept in the order they were inserted (the extended combo box does not sort,
// whatever the template's CBS_SORT says), a one-row field showing the selected entry, and a
// drop-down list ("ComboLBox", a popup under the field) that the user opens with the mouse, F4
// or Alt+Down. CBN_SELCHANGE goes to the parent when the user changes the selection; setting it
// with CB_SETCURSEL notifies nothing.
//
// One file: the field, its drop-down list and the script actions share the control's entries
// and selection, and each message is handled in a few lines.
#include "combo_box_ex.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "afx_string.h"
#include "commctrl_internal.h"
#include "standin_system.h"

namespace refit::platform::commctrl {

namespace {

using ui::ActionOutcome;
using ui::CellRect;
using ui::Painter;

constexpr const char* kDropListClass = "ComboLBox";

struct Entry {
  std::string text;  // ANSI
  int image = 0;
  int selected_image = 0;
  int overlay = 0;
  int indent = 0;
  LPARAM data = 0;
};

struct ComboData {
  std::vector<Entry> entries;
  int cur = -1;
  HIMAGELIST images = nullptr;
  DWORD ex_style = 0;
  int list_px = 0;  // the drop-down list's height: the template's height below the field
  HWND popup = nullptr;
  int highlight = -1;  // the entry marked in the open list
  int top = 0;         // the first entry the open list shows
};

struct DropListData {
  HWND combo = nullptr;
};

std::shared_ptr<ComboData> DataOf(HWND hwnd) {
  auto d = std::static_pointer_cast<ComboData>(ui::GetWindowDataPtr(hwnd));
  if (!d && IsWindow(hwnd)) {
    d = std::make_shared<ComboData>();
    ui::SetWindowData(hwnd, d);
  }
  return d;
}

int Count(const ComboData& d) {
  return static_cast<int>(d.entries.size());
}

bool Valid(const ComboData& d, WPARAM index) {
  return static_cast<INT_PTR>(index) >= 0 && static_cast<INT_PTR>(index) < Count(d);
}

void Repaint(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Rows of entries the open list shows.
int ListRows(const ComboData& d) {
  const int room = std::max(1, d.list_px / ui::kCellHeight - 2);
  return std::clamp(Count(d), 1, room);
}

void KeepHighlightShown(ComboData& d) {
  const int rows = ListRows(d);
  if (d.highlight < d.top) d.top = d.highlight;
  if (d.highlight >= d.top + rows) d.top = d.highlight - rows + 1;
  d.top = std::clamp(d.top, 0, std::max(0, Count(d) - rows));
}

// The first entry after `after` (wrapping) whose text starts with `ch`, letters without regard
// to case; -1 when none does.
int FindByChar(const ComboData& d, int after, char32_t ch) {
  const std::string key = refit::standin::Utf8ToAnsi(EncodeUtf8(std::u32string(1, ch)));
  const int n = Count(d);
  for (int i = 1; i <= n; ++i) {
    const int index = (after + i + n) % n;
    const std::string& t = d.entries[static_cast<std::size_t>(index)].text;
    if (t.size() >= key.size() &&
        MbcsCompareNoCase(t.substr(0, key.size()).c_str(), key.c_str()) == 0) {
      return index;
    }
  }
  return -1;
}

// The user made `index` the selection: the parent hears of it when it changed.
void UserSelect(HWND hwnd, ComboData& d, int index) {
  if (index < 0 || index >= Count(d) || index == d.cur) return;
  d.cur = index;
  Repaint(hwnd);
  ui::NotifyParentCommand(hwnd, CBN_SELCHANGE);
}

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

int InsertEntry(HWND hwnd, ComboData& d, const COMBOBOXEXITEMA* item) {
  if (!item) return -1;
  const INT_PTR at = item->iItem;
  if (at > Count(d)) return -1;
  Entry e;
  if ((item->mask & CBEIF_TEXT) && item->pszText && item->pszText != LPSTR_TEXTCALLBACKA) {
    e.text = item->pszText;
  }
  if (item->mask & CBEIF_IMAGE) e.image = item->iImage;
  if (item->mask & CBEIF_SELECTEDIMAGE) e.selected_image = item->iSelectedImage;
  if (item->mask & CBEIF_OVERLAY) e.overlay = item->iOverlay;
  if (item->mask & CBEIF_INDENT) e.indent = std::max(0, item->iIndent);
  if (item->mask & CBEIF_LPARAM) e.data = item->lParam;
  const int index = at < 0 ? Count(d) : static_cast<int>(at);
  d.entries.insert(d.entries.begin() + index, std::move(e));
  if (d.cur >= index) ++d.cur;
  Repaint(hwnd);
  return index;
}

BOOL GetEntry(const ComboData& d, COMBOBOXEXITEMA* item) {
  if (!item) return FALSE;
  const INT_PTR at = item->iItem < 0 ? d.cur : item->iItem;
  if (at < 0 || at >= Count(d)) return FALSE;
  const Entry& e = d.entries[static_cast<std::size_t>(at)];
  if ((item->mask & CBEIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    const std::size_t n = std::min(e.text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
    std::memcpy(item->pszText, e.text.data(), n);
    item->pszText[n] = '\0';
  }
  if (item->mask & CBEIF_IMAGE) item->iImage = e.image;
  if (item->mask & CBEIF_SELECTEDIMAGE) item->iSelectedImage = e.selected_image;
  if (item->mask & CBEIF_OVERLAY) item->iOverlay = e.overlay;
  if (item->mask & CBEIF_INDENT) item->iIndent = e.indent;
  if (item->mask & CBEIF_LPARAM) item->lParam = e.data;
  return TRUE;
}

BOOL SetEntry(HWND hwnd, ComboData& d, const COMBOBOXEXITEMA* item) {
  if (!item) return FALSE;
  const INT_PTR at = item->iItem < 0 ? d.cur : item->iItem;
  if (at < 0 || at >= Count(d)) return FALSE;
  Entry& e = d.entries[static_cast<std::size_t>(at)];
  if ((item->mask & CBEIF_TEXT) && item->pszText && item->pszText != LPSTR_TEXTCALLBACKA) {
    e.text = item->pszText;
  }
  if (item->mask & CBEIF_IMAGE) e.image = item->iImage;
  if (item->mask & CBEIF_SELECTEDIMAGE) e.selected_image = item->iSelectedImage;
  if (item->mask & CBEIF_OVERLAY) e.overlay = item->iOverlay;
  if (item->mask & CBEIF_INDENT) e.indent = std::max(0, item->iIndent);
  if (item->mask & CBEIF_LPARAM) e.data = item->lParam;
  Repaint(hwnd);
  return TRUE;
}

int FindExact(const ComboData& d, WPARAM start, LPCSTR text) {
  if (!text) return CB_ERR;
  const int n = Count(d);
  const int first = static_cast<INT_PTR>(start) < 0 || static_cast<int>(start) >= n
                        ? 0
                        : static_cast<int>(start) + 1;
  for (int i = 0; i < n; ++i) {
    const int index = (first + i) % n;
    if (MbcsCompareNoCase(d.entries[static_cast<std::size_t>(index)].text.c_str(), text) == 0) {
      return index;
    }
  }
  return CB_ERR;
}

LRESULT CALLBACK ComboBoxExProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<ComboData> d = DataOf(hwnd);
  if (!d) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_CREATE: {
      // The template's height includes the drop-down list: the field itself is one row.
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      RECT r{};
      GetClientRect(hwnd, &r);
      const int width = cs ? cs->cx : r.right;
      const int height = cs ? cs->cy : r.bottom;
      d->list_px = std::max(0, height - ui::kCellHeight);
      SetWindowPos(hwnd, nullptr, 0, 0, width, ui::kCellHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return DefWindowProcA(hwnd, message, wparam, lparam);
    }
    case CBEM_INSERTITEMA:
      return InsertEntry(hwnd, *d, reinterpret_cast<const COMBOBOXEXITEMA*>(lparam));
    case CBEM_GETITEMA:
      return GetEntry(*d, reinterpret_cast<COMBOBOXEXITEMA*>(lparam));
    case CBEM_SETITEMA:
      return SetEntry(hwnd, *d, reinterpret_cast<const COMBOBOXEXITEMA*>(lparam));
    case CBEM_SETIMAGELIST: {
      HIMAGELIST old = d->images;
      d->images = reinterpret_cast<HIMAGELIST>(lparam);
      Repaint(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case CBEM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(d->images);
    case CBEM_SETEXTENDEDSTYLE: {
      const DWORD old = d->ex_style;
      const DWORD mask = wparam ? static_cast<DWORD>(wparam) : 0xFFFFFFFF;
      d->ex_style = (d->ex_style & ~mask) | (static_cast<DWORD>(lparam) & mask);
      return old;
    }
    case CBEM_GETEXTENDEDSTYLE:
      return d->ex_style;
    case CBEM_HASEDITCHANGED:
      return FALSE;
    case CBEM_GETCOMBOCONTROL:
    case CBEM_GETEDITCONTROL:
      return 0;
    case CBEM_DELETEITEM: {
      if (!Valid(*d, wparam)) return CB_ERR;
      const int index = static_cast<int>(wparam);
      d->entries.erase(d->entries.begin() + index);
      if (d->cur == index) {
        d->cur = -1;
      } else if (d->cur > index) {
        --d->cur;
      }
      Repaint(hwnd);
      return Count(*d);
    }
    case CB_RESETCONTENT:
      d->entries.clear();
      d->cur = -1;
      Repaint(hwnd);
      return CB_OKAY;
    case CB_GETCOUNT:
      return Count(*d);
    case CB_GETCURSEL:
      return d->cur;
    case CB_SETCURSEL:
      if (!Valid(*d, wparam)) {
        d->cur = -1;
        Repaint(hwnd);
        return CB_ERR;
      }
      d->cur = static_cast<int>(wparam);
      Repaint(hwnd);
      return d->cur;
    case CB_GETLBTEXTLEN:
      if (!Valid(*d, wparam)) return CB_ERR;
      return static_cast<LRESULT>(d->entries[wparam].text.size());
    case CB_GETLBTEXT: {
      if (!Valid(*d, wparam) || !lparam) return CB_ERR;
      const std::string& text = d->entries[wparam].text;
      std::memcpy(reinterpret_cast<char*>(lparam), text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case CB_GETITEMDATA:
      if (!Valid(*d, wparam)) return CB_ERR;
      return d->entries[wparam].data;
    case CB_SETITEMDATA:
      if (!Valid(*d, wparam)) return CB_ERR;
      d->entries[wparam].data = lparam;
      return CB_OKAY;
    case CB_FINDSTRINGEXACT:
      return FindExact(*d, wparam, reinterpret_cast<LPCSTR>(lparam));
    case CB_SHOWDROPDOWN:
      if (wparam) {
        DropDown(hwnd, d);
      } else if (d->popup) {
        CloseList(hwnd, *d);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return d->popup ? TRUE : FALSE;
    case WM_GETTEXTLENGTH:
      return d->cur >= 0
                 ? static_cast<LRESULT>(d->entries[static_cast<std::size_t>(d->cur)].text.size())
                 : 0;
    case WM_GETTEXT: {
      if (!lparam || wparam == 0) return 0;
      const std::string text =
          d->cur >= 0 ? d->entries[static_cast<std::size_t>(d->cur)].text : std::string();
      const std::size_t n = std::min(text.size(), static_cast<std::size_t>(wparam) - 1);
      std::memcpy(reinterpret_cast<char*>(lparam), text.data(), n);
      reinterpret_cast<char*>(lparam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_PAINT:
      PaintField(hwnd, *d);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Repaint(hwnd);
      ui::NotifyParentCommand(hwnd, message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      KeyDown(hwnd, d, static_cast<UINT>(wparam));
      return 0;
    case WM_SYSKEYDOWN:
      if (wparam == VK_DOWN || wparam == VK_UP) {
        DropDown(hwnd, d);
        return 0;
      }
      return DefWindowProcA(hwnd, message, wparam, lparam);
    case WM_CHAR: {
      const int found = FindByChar(*d, d->cur, static_cast<char32_t>(wparam));
      if (found >= 0) UserSelect(hwnd, *d, found);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      DropDown(hwnd, d);
      return 0;
    case WM_DESTROY:
      if (d->popup) {
        HWND popup = d->popup;
        d->popup = nullptr;
        DestroyWindow(popup);
      }
      return DefWindowProcA(hwnd, message, wparam, lparam);
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

// `select ID TEXT` picks the entry as the user would from the open list; `expect-selected ID
// TEXT` checks the selected entry's text.
ActionOutcome ComboAction(HWND hwnd, const ScriptAction& action) {
  if (action.verb != "select" && action.verb != "expect-selected") {
    return ActionOutcome::NotSupported();
  }
  std::shared_ptr<ComboData> d = DataOf(hwnd);
  if (!d) return ActionOutcome::Failed("the combo box has no entries");
  const std::string text = ui::ActionTextAnsi(action);
  const std::string where = "combo box " + std::to_string(GetDlgCtrlID(hwnd));
  if (action.verb == "expect-selected") {
    const std::string selected =
        d->cur >= 0 ? d->entries[static_cast<std::size_t>(d->cur)].text : std::string();
    if (d->cur >= 0 && selected == text) return ActionOutcome::Done();
    return ActionOutcome::Failed(where + " has " +
                                 (d->cur >= 0 ? "\"" + refit::standin::AnsiToUtf8(selected) + "\""
                                              : std::string("nothing")) +
                                 " selected, not \"" + action.text + "\"");
  }
  int index = -1;
  for (int i = 0; i < Count(*d) && index < 0; ++i) {
    if (d->entries[static_cast<std::size_t>(i)].text == text) index = i;
  }
  if (index < 0) index = FindExact(*d, static_cast<WPARAM>(-1), text.c_str());
  if (index < 0) {
    std::string known;
    for (const Entry& e : d->entries) {
      known += (known.empty() ? "" : ", ") + ("\"" + refit::standin::AnsiToUtf8(e.text) + "\"");
    }
    return ActionOutcome::Failed("no entry \"" + action.text + "\" in " + where + " (entries: " +
                                 (known.empty() ? std::string("none") : known) + ")");
  }
  if (!IsWindowEnabled(hwnd)) return ActionOutcome::Failed(where + " is disabled");
  if (GetFocus() != hwnd) SetFocus(hwnd);
  ui::NotifyParentCommand(hwnd, CBN_DROPDOWN);
  if (!IsWindow(hwnd)) return ActionOutcome::Done();
  ui::NotifyParentCommand(hwnd, CBN_SELENDOK);
  if (IsWindow(hwnd)) ui::NotifyParentCommand(hwnd, CBN_CLOSEUP);
  if (IsWindow(hwnd)) UserSelect(hwnd, *d, index);
  return ActionOutcome::Done();
}

}  // namespace

void RegisterComboBoxExClasses() {
  ui::RegisterControlClass(
      ui::ControlClass{WC_COMBOBOXEXA, ComboBoxExProc, CS_DBLCLKS, ComboAction});
  ui::RegisterControlClass(ui::ControlClass{kDropListClass, DropListProc, 0, nullptr});
}

}  // namespace refit::platform::commctrl

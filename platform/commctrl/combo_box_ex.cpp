// The extended combo box ("ComboBoxEx32") in its drop-down-list form: entries with text, images
// and item data, kept in the order they were inserted (the extended combo box does not sort,
// whatever the template's CBS_SORT says), a one-row field showing the selected entry, and a
// drop-down list ("ComboLBox", a popup under the field) that the user opens with the mouse, F4
// or Alt+Down. CBN_SELCHANGE goes to the parent when the user changes the selection (the arrow
// keys, a character, the wheel over the closed field); setting it with CB_SETCURSEL notifies
// nothing.
//
// This file holds the entries, the window procedure and the script actions; the field's
// painting and the drop-down list are in combo_box_ex_list.cpp.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "afx_string.h"
#include "combo_box_ex_internal.h"
#include "standin_system.h"

namespace refit::platform::commctrl::combo {

// Stores a combo box's entries and selection in a ComboData attached to its window and answers the
// messages that read or change them. The window procedure holds a shared pointer to that data for
// the whole message, so it survives even if a notification makes the parent destroy the window.
// Selections by the user, the wheel or a script go through UserSelect, which tells the parent;
// CB_SETCURSEL writes the selection directly and stays silent. The selection is -1 or a valid
// index, and inserting or deleting entries shifts it to follow its entry.
std::shared_ptr<ComboData> DataOf(HWND hwnd) {
  auto d = std::static_pointer_cast<ComboData>(ui::GetWindowDataPtr(hwnd));
  // Data is made on first use, but only for a live window. A null result therefore means that the
  // window is gone, and callers have to test for it.
  if (!d && IsWindow(hwnd)) {
    d = std::make_shared<ComboData>();
    ui::SetWindowData(hwnd, d);
  }
  return d;
}

int Count(const ComboData& d) {
  return static_cast<int>(d.entries.size());
}

// The index is compared as a signed number, so a WPARAM of -1 is refused. With 3 entries, 0 to 2
// are valid and 3 is not.
bool Valid(const ComboData& d, WPARAM index) {
  return static_cast<INT_PTR>(index) >= 0 && static_cast<INT_PTR>(index) < Count(d);
}

void Repaint(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The taller of text and image decides: a line of 16 with images of 20 gives 20. Without an image
// list the line height stands alone.
int EntryHeight(const ComboData& d, const SurfaceMetrics& m) {
  return std::max(m.line_height, d.images ? ImageHeight(d.images, m) : 0);
}

// The field's height: one entry's line, in a sunken border on a surface of pixels (a surface of
// cells has no room for one).
int FieldHeight(HWND hwnd, const ComboData& d) {
  WindowSurface surface(hwnd);
  const SurfaceMetrics& m = surface.metrics();
  // With an entry of 16 pixels and an edge of 2 the field is 16 + 4 + 2 = 22 high. On a surface of
  // cells it is just the entry.
  return EntryHeight(d, m) + (m.cells ? 0 : 2 * m.edge_y + 2);
}

// Rows of entries the open list shows: the lines that fit inside its border.
int ListRows(HWND hwnd, const ComboData& d) {
  WindowSurface surface(hwnd);
  const SurfaceMetrics& m = surface.metrics();
  // A list of 100 pixels with edges of 2 and entries of 16 has room for 96 / 16 = 6 rows. At least
  // one row is kept, which also gives the clamp below a valid range; an empty list counts as one
  // row.
  const int room = std::max(1, (d.list_px - 2 * m.edge_y) / EntryHeight(d, m));
  return std::clamp(Count(d), 1, room);
}

// Scrolls by the least amount that brings the highlight into view. With 5 rows, top 0 and
// highlight 7, top becomes 3 and rows 3 to 7 show. The last clamp avoids blank rows after the end
// and turns a top of -1, from no highlight, into 0.
void KeepHighlightShown(HWND hwnd, ComboData& d) {
  const int rows = ListRows(hwnd, d);
  if (d.highlight < d.top) d.top = d.highlight;
  if (d.highlight >= d.top + rows) d.top = d.highlight - rows + 1;
  d.top = std::clamp(d.top, 0, std::max(0, Count(d) - rows));
}

// The first entry after `after` (wrapping) whose text starts with `ch`, letters without regard
// to case; -1 when none does.
int FindByChar(const ComboData& d, int after, char32_t ch) {
  // The entries hold ANSI text, so the character is converted before comparing. It may take more
  // than one byte, hence the comparison over the length of the key.
  const std::string key = refit::standin::Utf8ToAnsi(EncodeUtf8(std::u32string(1, ch)));
  const int n = Count(d);
  for (int i = 1; i <= n; ++i) {
    // With 4 entries and `after` 1 the order is 2, 3, 0, 1, so the starting entry is tried last.
    // Adding n keeps the sum from going negative, and an `after` of -1 starts at 0.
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
void UserSelect(HWND hwnd, ComboData& d, int index, bool chosen) {
  if (index < 0 || index >= Count(d) || (index == d.cur && !chosen)) return;
  d.cur = index;
  Repaint(hwnd);
  ui::NotifyParentCommand(hwnd, CBN_SELCHANGE);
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
  // A negative position means the selected entry. With nothing selected that is -1 as well, and
  // the range check below fails the call.
  const INT_PTR at = item->iItem < 0 ? d.cur : item->iItem;
  if (at < 0 || at >= Count(d)) return FALSE;
  const Entry& e = d.entries[static_cast<std::size_t>(at)];
  if ((item->mask & CBEIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    // One byte is kept for the terminator: a text of 10 bytes in a buffer of 8 is cut to 7.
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

// Changes only the fields named in the mask and finds its entry as GetEntry does. The parent is
// not notified, even if the selected entry changes.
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

// Looks at each entry once, beginning after `start` and wrapping: with 4 entries and start 1 the
// order is 2, 3, 0, 1. A start of -1, or one past the end, begins at 0. The whole text must match,
// but case is ignored.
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

namespace {

// The handlers of the messages that take more than a line: each returns the message's result,
// or nothing to let DefWindowProcA have it too.
using Handled = std::optional<LRESULT>;

Handled OnCreate(HWND hwnd, ComboData& d, LPARAM lparam) {
  // The template's height includes the drop-down list: the field itself is one line.
  const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
  RECT r{};
  GetClientRect(hwnd, &r);
  const int width = cs ? cs->cx : r.right;
  const int height = cs ? cs->cy : r.bottom;
  const int field = FieldHeight(hwnd, d);
  d.list_px = std::max(0, height - field);
  SetWindowPos(hwnd, nullptr, 0, 0, width, field, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return std::nullopt;
}

LRESULT OnSetImageList(HWND hwnd, ComboData& d, LPARAM lparam) {
  HIMAGELIST old = d.images;
  d.images = reinterpret_cast<HIMAGELIST>(lparam);
  // The field grows to the images' height.
  RECT r{};
  GetWindowRect(hwnd, &r);
  if (const int field = FieldHeight(hwnd, d); field != r.bottom - r.top) {
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, field,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Repaint(hwnd);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT OnSetExtendedStyle(ComboData& d, WPARAM wparam, LPARAM lparam) {
  const DWORD old = d.ex_style;
  const DWORD mask = wparam ? static_cast<DWORD>(wparam) : 0xFFFFFFFF;
  d.ex_style = (d.ex_style & ~mask) | (static_cast<DWORD>(lparam) & mask);
  return old;
}

LRESULT OnDeleteItem(HWND hwnd, ComboData& d, WPARAM wparam) {
  if (!Valid(d, wparam)) return CB_ERR;
  const int index = static_cast<int>(wparam);
  d.entries.erase(d.entries.begin() + index);
  if (d.cur == index) {
    d.cur = -1;
  } else if (d.cur > index) {
    --d.cur;
  }
  Repaint(hwnd);
  return Count(d);
}

LRESULT OnResetContent(HWND hwnd, ComboData& d) {
  d.entries.clear();
  d.cur = -1;
  Repaint(hwnd);
  return CB_OKAY;
}

LRESULT OnSetCurSel(HWND hwnd, ComboData& d, WPARAM wparam) {
  const bool valid = Valid(d, wparam);
  d.cur = valid ? static_cast<int>(wparam) : -1;
  Repaint(hwnd);
  return valid ? d.cur : CB_ERR;
}

LRESULT OnGetLbText(const ComboData& d, WPARAM wparam, LPARAM lparam) {
  if (!Valid(d, wparam) || !lparam) return CB_ERR;
  const std::string& text = d.entries[wparam].text;
  std::memcpy(reinterpret_cast<char*>(lparam), text.c_str(), text.size() + 1);
  return static_cast<LRESULT>(text.size());
}

LRESULT OnSetItemData(ComboData& d, WPARAM wparam, LPARAM lparam) {
  if (!Valid(d, wparam)) return CB_ERR;
  d.entries[wparam].data = lparam;
  return CB_OKAY;
}

LRESULT OnShowDropDown(HWND hwnd, const std::shared_ptr<ComboData>& d, WPARAM wparam) {
  if (wparam) {
    DropDown(hwnd, d);
  } else if (d->popup) {
    CloseList(hwnd, *d);
  }
  return TRUE;
}

// The field's text is the selected entry's.
const std::string& SelectedText(const ComboData& d) {
  static const std::string kNone;
  return d.cur >= 0 ? d.entries[static_cast<std::size_t>(d.cur)].text : kNone;
}

LRESULT OnGetText(const ComboData& d, WPARAM wparam, LPARAM lparam) {
  if (!lparam || wparam == 0) return 0;
  const std::string& text = SelectedText(d);
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(wparam) - 1);
  std::memcpy(reinterpret_cast<char*>(lparam), text.data(), n);
  reinterpret_cast<char*>(lparam)[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT OnFocus(HWND hwnd, UINT message) {
  Repaint(hwnd);
  ui::NotifyParentCommand(hwnd, message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
  return 0;
}

Handled OnSysKeyDown(HWND hwnd, const std::shared_ptr<ComboData>& d, WPARAM wparam) {
  if (wparam != VK_DOWN && wparam != VK_UP) return std::nullopt;
  DropDown(hwnd, d);
  return 0;
}

LRESULT OnMouseWheel(HWND hwnd, const std::shared_ptr<ComboData>& d, WPARAM wparam) {
  // A closed list: each notch moves the selection one entry as Up and Down do (away from the
  // user to the entry before), with the same notifications. The open list takes the wheel in
  // its own loop.
  if (d->popup) return 0;
  d->wheel_rest += GET_WHEEL_DELTA_WPARAM(wparam);
  const int notches = d->wheel_rest / WHEEL_DELTA;
  d->wheel_rest -= notches * WHEEL_DELTA;
  for (int i = 0; i < std::abs(notches) && IsWindow(hwnd); ++i) {
    KeyDown(hwnd, d, notches > 0 ? VK_UP : VK_DOWN);
  }
  return 0;
}

LRESULT OnChar(HWND hwnd, ComboData& d, WPARAM wparam) {
  const int found = FindByChar(d, d.cur, static_cast<char32_t>(wparam));
  if (found >= 0) UserSelect(hwnd, d, found);
  return 0;
}

LRESULT OnButtonDown(HWND hwnd, const std::shared_ptr<ComboData>& d) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  DropDown(hwnd, d);
  return 0;
}

Handled OnDestroy(ComboData& d) {
  if (d.popup) {
    HWND popup = d.popup;
    d.popup = nullptr;
    DestroyWindow(popup);
  }
  return std::nullopt;
}

Handled Dispatch(HWND hwnd, const std::shared_ptr<ComboData>& d, UINT message, WPARAM wparam,
                 LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(hwnd, *d, lparam);
    case CBEM_INSERTITEMA:
      return InsertEntry(hwnd, *d, reinterpret_cast<const COMBOBOXEXITEMA*>(lparam));
    case CBEM_GETITEMA:
      return GetEntry(*d, reinterpret_cast<COMBOBOXEXITEMA*>(lparam));
    case CBEM_SETITEMA:
      return SetEntry(hwnd, *d, reinterpret_cast<const COMBOBOXEXITEMA*>(lparam));
    case CBEM_SETIMAGELIST:
      return OnSetImageList(hwnd, *d, lparam);
    case CBEM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(d->images);
    case CBEM_SETEXTENDEDSTYLE:
      return OnSetExtendedStyle(*d, wparam, lparam);
    case CBEM_GETEXTENDEDSTYLE:
      return d->ex_style;
    case CBEM_HASEDITCHANGED:
      return FALSE;
    case CBEM_GETCOMBOCONTROL:
    case CBEM_GETEDITCONTROL:
      return 0;
    case CBEM_DELETEITEM:
      return OnDeleteItem(hwnd, *d, wparam);
    case CB_RESETCONTENT:
      return OnResetContent(hwnd, *d);
    case CB_GETCOUNT:
      return Count(*d);
    case CB_GETCURSEL:
      return d->cur;
    case CB_SETCURSEL:
      return OnSetCurSel(hwnd, *d, wparam);
    case CB_GETLBTEXTLEN:
      return Valid(*d, wparam) ? static_cast<LRESULT>(d->entries[wparam].text.size()) : CB_ERR;
    case CB_GETLBTEXT:
      return OnGetLbText(*d, wparam, lparam);
    case CB_GETITEMDATA:
      return Valid(*d, wparam) ? d->entries[wparam].data : CB_ERR;
    case CB_SETITEMDATA:
      return OnSetItemData(*d, wparam, lparam);
    case CB_FINDSTRINGEXACT:
      return FindExact(*d, wparam, reinterpret_cast<LPCSTR>(lparam));
    case CB_SHOWDROPDOWN:
      return OnShowDropDown(hwnd, d, wparam);
    case CB_GETDROPPEDSTATE:
      return d->popup ? TRUE : FALSE;
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(SelectedText(*d).size());
    case WM_GETTEXT:
      return OnGetText(*d, wparam, lparam);
    case WM_PAINT:
      PaintField(hwnd, *d);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return OnFocus(hwnd, message);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      KeyDown(hwnd, d, static_cast<UINT>(wparam));
      return 0;
    case WM_SYSKEYDOWN:
      return OnSysKeyDown(hwnd, d, wparam);
    case WM_MOUSEWHEEL:
      return OnMouseWheel(hwnd, d, wparam);
    case WM_CHAR:
      return OnChar(hwnd, *d, wparam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return OnButtonDown(hwnd, d);
    case WM_DESTROY:
      return OnDestroy(*d);
    default:
      return std::nullopt;
  }
}

}  // namespace

LRESULT CALLBACK ComboBoxExProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const std::shared_ptr<ComboData> d = DataOf(hwnd);
  const Handled handled = d ? Dispatch(hwnd, d, message, wparam, lparam) : std::nullopt;
  // The one default tail: what no handler took, or took and passed on.
  return handled ? *handled : DefWindowProcA(hwnd, message, wparam, lparam);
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
  if (IsWindow(hwnd)) UserSelect(hwnd, *d, index, true);
  return ActionOutcome::Done();
}

}  // namespace refit::platform::commctrl::combo

namespace refit::platform::commctrl {

// Must run before a window of either class is created. CS_DBLCLKS makes the field receive
// WM_LBUTTONDBLCLK, so a quick second click also reaches DropDown. The list class has no script
// action of its own.
void RegisterComboBoxExClasses() {
  ui::RegisterControlClass(
      ui::ControlClass{WC_COMBOBOXEXA, combo::ComboBoxExProc, CS_DBLCLKS, combo::ComboAction});
  ui::RegisterControlClass(
      ui::ControlClass{combo::kDropListClass, combo::DropListProc, 0, nullptr});
}

}  // namespace refit::platform::commctrl

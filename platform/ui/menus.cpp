// Menus: menu handles and items, the system menu of a window (the standard commands and what
// the program appends), and the popup that shows a menu and runs until an item is chosen.
#include "menus.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core.h"
#include "standin_system.h"

namespace refit::platform::ui {

namespace {

// Keeps menus as lists of items behind handles, and shows a window's system menu as a popup
// window. The handle functions at the end look the handle up, find an item through ItemIndexFor
// and change or read it in place; EnsureSystemMenu builds the system menu the first time it is
// wanted. TrackSystemMenu refreshes the item states, opens the popup and runs an input loop, while
// MenuPopupProc only paints. Loop and painting share one PopupState, and the chosen id goes to the
// owner as WM_SYSCOMMAND once the popup is gone. Program code can destroy a menu or window during
// any message, so handles are looked up again after such points.
struct StandardItem {
  UINT id;
  const char* text;  // UTF-8
};

// The system menu's standard commands, as a Chinese system names them.
constexpr StandardItem kStandardItems[] = {
    {SC_RESTORE, "还原(&R)"},       {SC_MOVE, "移动(&M)"},       {SC_SIZE, "大小(&S)"},
    {SC_MINIMIZE, "最小化(&N)"},    {SC_MAXIMIZE, "最大化(&X)"}, {0, nullptr},
    {SC_CLOSE, "关闭(&C)\tAlt+F4"},
};

Menu* FindMenu(HMENU h) {
  return Core::Get().FindMenu(h);
}

void SetStandardState(Menu& m, UINT id, bool enabled) {
  for (MenuItem& item : m.items) {
    if (item.id == id && !(item.flags & MF_SEPARATOR)) {
      // Enabling clears both flags, since either one makes Enabled refuse the item; for disabling,
      // MF_GRAYED alone is enough.
      item.flags = enabled ? (item.flags & ~(MF_GRAYED | MF_DISABLED)) : (item.flags | MF_GRAYED);
    }
  }
}

// The states of the standard commands follow the window: Restore only while minimised;
// Move only to drag a minimised window's icon; Minimize for windows with a minimise box or a
// taskbar button; no sizing or maximising on a cell screen.
void UpdateStandardStates(Window* top, Menu& m) {
  // Close is not among the states set here, so a program that greys it, as the message box does
  // when it has several buttons and no Cancel, finds it still greyed each time the menu opens.
  const bool iconic = top->iconic;
  SetStandardState(m, SC_RESTORE, iconic);
  SetStandardState(m, SC_MOVE, iconic);
  SetStandardState(m, SC_SIZE, false);
  SetStandardState(m, SC_MINIMIZE,
                   !iconic && ((top->style & WS_MINIMIZEBOX) || (top->ex_style & WS_EX_APPWINDOW)));
  SetStandardState(m, SC_MAXIMIZE, false);
}

// Shared by the popup window, which paints from it, and the loop in TrackSystemMenu, which changes
// it.
struct PopupState {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  // An index into the menu's items, or -1 while nothing is highlighted.
  int highlight = -1;
  bool done = false;
  // The id to send when the menu closes; 0 means nothing was chosen, and then no command is sent.
  UINT chosen = 0;
};

// Greyed items count here, unlike in Enabled: a mnemonic finds a greyed item and highlights it,
// though it can't be chosen.
bool Selectable(const MenuItem& item) {
  return !(item.flags & MF_SEPARATOR);
}
bool Enabled(const MenuItem& item) {
  return !(item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
}

// The highlight moves to the next item that can be chosen, so greyed items are passed over.
void MoveHighlight(PopupState& s, const Menu& m, int step) {
  const int n = static_cast<int>(m.items.size());
  if (n == 0) return;
  // With nothing highlighted, Down starts at the first item and Up at the last.
  int i = s.highlight >= 0 ? s.highlight : (step < 0 ? 0 : -1);
  for (int k = 0; k < n; ++k) {
    // Adding n before the second remainder keeps the index from going negative. With 7 items, Up
    // from 0 gives -1, then 6; Down from 6 gives 7, then 0. The loop tries each item once, so a
    // menu with nothing enabled ends it with the highlight unchanged.
    i = ((i + step) % n + n) % n;
    if (Enabled(m.items[static_cast<std::size_t>(i)])) {
      s.highlight = i;
      return;
    }
  }
}

}  // namespace

// Index of the item named by `position` (an id with MF_BYCOMMAND, else an index), or -1.
int ItemIndexFor(const Menu& m, UINT position, UINT flags) {
  if (flags & MF_BYPOSITION) {
    // The position is unsigned, so a caller's -1 arrives as a huge value and fails this one test.
    return position < m.items.size() ? static_cast<int>(position) : -1;
  }
  for (std::size_t i = 0; i < m.items.size(); ++i) {
    // Separators and submenu items are passed over, so they can be reached by position only. The
    // first item with a matching id wins, and submenus are not searched.
    if (!(m.items[i].flags & (MF_SEPARATOR | MF_POPUP)) && m.items[i].id == position) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

HMENU EnsureSystemMenu(Window* top) {
  Core& core = Core::Get();
  // A stored handle is not enough: the program may have destroyed the menu through DestroyMenu,
  // and then a new one is built.
  if (top->system_menu && core.FindMenu(top->system_menu)) return top->system_menu;
  HMENU h = core.NewMenu();
  Menu& m = *core.FindMenu(h);
  // Lets EnableMenuItem find the window to redraw when an item of its system menu changes.
  m.system_owner = top->handle;
  for (const StandardItem& s : kStandardItems) {
    MenuItem item;
    if (!s.text) {
      item.flags = MF_SEPARATOR;
    } else {
      item.id = s.id;
      item.text = standin::Utf8ToAnsi(s.text);
    }
    m.items.push_back(item);
  }
  UpdateStandardStates(top, m);
  top->system_menu = h;
  return h;
}

// The popup's layout by the metrics: a border of an edge round items one line high, the text a
// character in from the border (on cells: the frame a cell wide, an item a row).
struct PopupLayout {
  int border_x = 0;
  int border_y = 0;
  int item_height = 0;
  int pad = 0;
};

// Both the painting and the hit test in TrackSystemMenu take their sizes from here, so the row
// that is pressed is the row that was drawn. Separators are a full row high too, which keeps a
// row's number equal to its item's index.
PopupLayout PopupLayoutOf(const SurfaceMetrics& m) {
  return PopupLayout{m.edge_x, m.edge_y, m.line_height, m.char_width};
}

// An item's text and, after a tab, its accelerator.
void SplitItem(const MenuItem& item, std::u32string* text, std::u32string* accel) {
  *text = AnsiToCells(item.text);
  accel->clear();
  const std::size_t tab = text->find(U'\t');
  if (tab != std::u32string::npos) {
    *accel = text->substr(tab + 1);
    // The accelerator has to be copied out before this cut, which drops the tab along with it.
    text->resize(tab);
  }
}

void PaintPopup(HWND hwnd, const PopupState& state, const Menu& m) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  if (p.valid()) {
    DrawingSurface& s = p.surface();
    const PopupLayout l = PopupLayoutOf(p.metrics());
    const int width = p.width();
    const CellAttr frame{CellRole::kMenu, 0};
    s.FillRect(p.client(), frame);
    s.DrawEdge(p.client(), EdgeKind::kRaised, frame);
    for (std::size_t i = 0; i < m.items.size(); ++i) {
      const MenuItem& item = m.items[i];
      const int y = l.border_y + static_cast<int>(i) * l.item_height;
      if (item.flags & MF_SEPARATOR) {
        // The line runs the popup's full width, over the border on both sides, while other items
        // are filled only between the borders.
        s.DrawSeparator(PixelRect{0, y, width, y + l.item_height}, frame);
        continue;
      }
      CellAttr a{
          static_cast<int>(i) == state.highlight ? CellRole::kMenuHighlight : CellRole::kMenu, 0};
      if (!Enabled(item)) a.flags |= kCellDisabled;
      s.FillRect(PixelRect{l.border_x, y, width - l.border_x, y + l.item_height}, a);
      std::u32string text;
      std::u32string accel;
      SplitItem(item, &text, &accel);
      const PlainLabel label = StripMnemonic(text);
      const int x = l.border_x + l.pad;
      // The room left stops the text at the right border. With a border and pad of 1 and a width
      // of 20, text starts at 2 and has 17 to use.
      s.DrawText(x, y, TextRun{label.text, a, label.mnemonic}, std::max(0, width - x - l.border_x));
      if (!accel.empty()) {
        // Right-aligned, one pad in from the border: in that popup of width 20, an accelerator 6
        // wide starts at 12.
        const int ax = width - l.border_x - l.pad - s.TextWidth(accel);
        s.DrawText(ax, y, TextRun{accel, a}, std::max(0, width - ax));
      }
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT MenuPopupProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* s = WindowData<PopupState>(hwnd);
  switch (message) {
    case WM_PAINT: {
      // There is no state until TrackSystemMenu attaches it after creating the window, and the
      // menu may be destroyed while the popup is still open.
      Menu* m = s ? FindMenu(s->menu) : nullptr;
      if (m) {
        PaintPopup(hwnd, *s, *m);
      } else {
        // With nothing to paint, the area must still be marked valid, or WM_PAINT would keep
        // coming.
        ValidateRect(hwnd, nullptr);
      }
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

void TrackSystemMenu(Window* top, bool by_keyboard) {
  Core& core = Core::Get();
  HWND owner = top->handle;
  HMENU h = EnsureSystemMenu(top);
  // The program may change its menu in answer to this, or destroy the menu or the window, so both
  // are looked up again before use. The standard states are set afterwards and so override what
  // the program gave those items, Close excepted.
  SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(h), 0);
  if (!(top = W(owner))) return;
  Menu* m = FindMenu(h);
  if (!m) return;
  UpdateStandardStates(top, *m);
  // As wide as the widest item (its text, then three characters and the accelerator) with a
  // character's room on each side, at least eight characters; under the caption's system-menu
  // box, or over a minimised window's tile.
  const SurfaceMetrics& metrics = top->surface->Metrics();
  const DrawingSurface& measure = *top->surface;
  const PopupLayout l = PopupLayoutOf(metrics);
  int text_width = 0;
  for (const MenuItem& item : m->items) {
    std::u32string text;
    std::u32string accel;
    SplitItem(item, &text, &accel);
    int w = measure.TextWidth(StripMnemonic(text).text);
    if (item.text.find('\t') != std::string::npos) {
      // Text 7 wide with an accelerator 6 wide needs 7 + 3 + 6 = 16; a border and pad of 1 on each
      // side make the popup 20 wide.
      w += 3 * metrics.char_width + measure.TextWidth(accel);
    }
    text_width = std::max(text_width, w);
  }
  const int width = std::max(8 * metrics.char_width, text_width + 2 * (l.border_x + l.pad));
  const int height = static_cast<int>(m->items.size()) * l.item_height + 2 * l.border_y;
  const NonClient nc = core.FramePixels(top);
  const int x = top->rect.left + (top->iconic ? 0 : nc.left);
  // Over a tile whose top is at 22, a menu 9 high opens at 13; where there is too little room
  // above, it starts at 0.
  const int y =
      top->iconic ? std::max(0, static_cast<int>(top->rect.top) - height) : top->rect.top + nc.top;
  // Held here as well as by the window, because the choice is read after the popup has been
  // destroyed.
  auto state = std::make_shared<PopupState>();
  state->menu = h;
  state->owner = owner;
  // Opened by the keyboard, the menu highlights its first item that can be chosen; opened by
  // the mouse, none until the keys move there.
  if (by_keyboard) MoveHighlight(*state, *m, 1);
  HWND popup = CreateWindowExA(0, kMenuClass, "", WS_POPUP, x, y, width, height, owner, nullptr,
                               nullptr, nullptr);
  if (!popup) return;
  // Attached before the window is shown, so that its first painting finds the state.
  SetWindowData(popup, state);
  ShowWindow(popup, SW_SHOWNA);
  // Must be matched by LeaveModal below; a return added between the two would leave the owner
  // modal.
  core.EnterModal(owner);
  // Index -1 (Enter with nothing highlighted), separators and greyed items are refused without
  // setting `done`, so the menu stays open.
  auto choose = [&](int index) {
    Menu* menu = FindMenu(h);
    if (!menu || index < 0 || index >= static_cast<int>(menu->items.size())) return;
    if (!Enabled(menu->items[static_cast<std::size_t>(index)])) return;
    state->chosen = menu->items[static_cast<std::size_t>(index)].id;
    state->done = true;
  };
  // Also ends when the popup or its owner is destroyed from elsewhere, for instance by a scripted
  // action run below.
  RunInputLoop([&] { return state->done || !W(popup) || !W(owner); },
               [&](const InputEvent& ev) {
                 Menu* menu = FindMenu(h);
                 if (!menu) {
                   state->done = true;
                   return true;
                 }
                 if (ev.kind == InputEvent::Kind::kAction) {
                   // Looking at the screen leaves the menu open, and so does the mouse (the
                   // action comes back here as mouse input); any other scripted action
                   // closes it and runs after it.
                   const std::string& verb = ev.action.verb;
                   if (verb == "snapshot" || verb.rfind("expect", 0) == 0 ||
                       verb.find("clickat") != std::string::npos || verb == "wheelat") {
                     RunScriptAction(ev.action);
                     return true;
                   }
                   // The event is put back for whoever reads input after this loop, since the
                   // action may need the owner free of the menu.
                   PutBackEvent(ev);
                   state->done = true;
                   return true;
                 }
                 if (ev.kind == InputEvent::Kind::kMouse) {
                   // The press chooses; the button's motion and release do nothing here.
                   if (ev.mouse.wheel != 0 || ev.mouse.phase == MousePhase::kDrag ||
                       ev.mouse.phase == MousePhase::kRelease) {
                     return true;
                   }
                   POINT at{0, 0};
                   const bool inside = MouseInWindow(ev.mouse, popup, &at);
                   const int from_top = at.y - l.border_y;
                   // The test for negatives is needed because division rounds toward zero. With a
                   // border of 3 and rows of 16, a press at y 1 gives -2 / 16 = 0, which would
                   // choose the first item from the top border. A press at 40 gives 37 / 16 = 2,
                   // the third item. With 7 items, a press at 116 on the bottom border gives 7,
                   // which is out of range and closes the menu.
                   const int item = from_top >= 0 ? from_top / l.item_height : -1;
                   if (inside && item >= 0 && item < static_cast<int>(menu->items.size())) {
                     choose(item);
                   } else {
                     state->done = true;
                   }
                   InvalidateRect(popup, nullptr, TRUE);
                   return true;
                 }
                 if (ev.kind != InputEvent::Kind::kKey) return true;
                 const KeyInput& k = ev.key;
                 switch (k.code) {
                   case KeyCode::kUp:
                     MoveHighlight(*state, *menu, -1);
                     break;
                   case KeyCode::kDown:
                     MoveHighlight(*state, *menu, 1);
                     break;
                   case KeyCode::kHome:
                     // Clearing the highlight makes the step down land on the first item that can
                     // be chosen.
                     state->highlight = -1;
                     MoveHighlight(*state, *menu, 1);
                     break;
                   case KeyCode::kEnd:
                     // One step up from the first item wraps round to the last, and goes on upward
                     // if that one is greyed.
                     state->highlight = 0;
                     MoveHighlight(*state, *menu, -1);
                     break;
                   case KeyCode::kEnter:
                   case KeyCode::kSpace:
                     // Alt+Space closes the menu without choosing; plain Space works like Enter.
                     if (k.alt && k.code == KeyCode::kSpace) {
                       state->done = true;
                     } else {
                       choose(state->highlight);
                     }
                     break;
                   case KeyCode::kEscape:
                     state->done = true;
                     break;
                   case KeyCode::kF4:
                     if (k.alt) {
                       state->done = true;
                       // Set directly, whatever item is highlighted.
                       state->chosen = SC_CLOSE;
                     }
                     break;
                   case KeyCode::kChar: {
                     char32_t ch = k.ch;
                     if (ch >= U'a' && ch <= U'z') ch = ch - U'a' + U'A';
                     for (std::size_t i = 0; i < menu->items.size(); ++i) {
                       if (Selectable(menu->items[i]) && MnemonicOf(menu->items[i].text) == ch) {
                         // The highlight moves even when `choose` then refuses a greyed item, and
                         // the search ends at the first match, so a later item with the same
                         // letter is not reached by it.
                         state->highlight = static_cast<int>(i);
                         choose(static_cast<int>(i));
                         break;
                       }
                     }
                     break;
                   }
                   default:
                     break;
                 }
                 InvalidateRect(popup, nullptr, TRUE);
                 return true;
               });
  core.LeaveModal();
  // The modal state and the popup are both cleared away before the command is sent, because the
  // command runs at once and may open a loop of its own or destroy the owner.
  if (W(popup)) DestroyWindow(popup);
  if (state->chosen && W(owner)) SendMessageA(owner, WM_SYSCOMMAND, state->chosen, 0);
}

}  // namespace refit::platform::ui

using refit::platform::ui::Core;
using refit::platform::ui::Menu;
using refit::platform::ui::MenuItem;
using refit::platform::ui::W;
using refit::platform::ui::Window;

namespace {

Menu* FindMenuHandle(HMENU h) {
  return Core::Get().FindMenu(h);
}

MenuItem MakeItem(UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
  MenuItem item;
  // These flags tell the call how to work and are no part of the item's state; left in, they would
  // show up in GetMenuState.
  item.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
  // One argument carries either a submenu handle or a command id, and this flag decides which.
  if (flags & MF_POPUP) {
    item.popup = reinterpret_cast<HMENU>(id_or_popup);
  } else {
    item.id = static_cast<UINT>(id_or_popup);
  }
  if (!(flags & MF_SEPARATOR) && text) item.text = text;
  return item;
}

}  // namespace

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  Window* w = W(hwnd);
  // Only a top-level window with WS_SYSMENU has a system menu to hand out.
  if (!w || w->parent || !(w->style & WS_SYSMENU)) return nullptr;
  // Reverting throws the menu away and returns null. The next call without `revert` builds the
  // standard one again, without the program's own items.
  if (revert) {
    if (w->system_menu) {
      Core::Get().DestroyMenu(w->system_menu);
      w->system_menu = nullptr;
    }
    return nullptr;
  }
  return refit::platform::ui::EnsureSystemMenu(w);
}

HMENU CreateMenu() {
  return Core::Get().NewMenu();
}
HMENU CreatePopupMenu() {
  return Core::Get().NewMenu();
}

BOOL DestroyMenu(HMENU menu) {
  return Core::Get().DestroyMenu(menu) ? TRUE : FALSE;
}

BOOL IsMenu(HMENU menu) {
  return FindMenuHandle(menu) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
  Menu* m = FindMenuHandle(menu);
  if (!m) return FALSE;
  m->items.push_back(MakeItem(flags, id_or_popup, text));
  return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
  Menu* m = FindMenuHandle(menu);
  if (!m) return FALSE;
  std::size_t at = m->items.size();
  if (position != static_cast<UINT>(-1)) {
    int i = refit::platform::ui::ItemIndexFor(*m, position, flags);
    // An item that isn't found leaves `at` at the end, so the new item is appended, as with
    // position -1. Inserting by command before SC_CLOSE in the standard menu gives index 6, and
    // Close moves to 7.
    if (i >= 0) at = static_cast<std::size_t>(i);
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at),
                  MakeItem(flags, id_or_popup, text));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  return RemoveMenu(menu, position, flags);
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Menu* m = FindMenuHandle(menu);
  if (!m) return FALSE;
  int i = refit::platform::ui::ItemIndexFor(*m, position, flags);
  if (i < 0) return FALSE;
  m->items.erase(m->items.begin() + i);
  return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
  Menu* m = FindMenuHandle(menu);
  if (!m) return -1;
  // `enable` holds both the way to look the item up and its new state.
  int i = refit::platform::ui::ItemIndexFor(*m, id, enable);
  if (i < 0) return -1;
  MenuItem& item = m->items[static_cast<std::size_t>(i)];
  // The earlier state is the return value: 0 for an enabled item, which callers must tell apart
  // from -1 for no such menu or item.
  const UINT old = item.flags & (MF_GRAYED | MF_DISABLED);
  item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  if (Window* owner = W(m->system_owner)) Core::Get().Invalidate(owner, false);
  return static_cast<BOOL>(old);
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
  Menu* m = FindMenuHandle(menu);
  if (!m) return static_cast<DWORD>(-1);
  int i = refit::platform::ui::ItemIndexFor(*m, id, check);
  if (i < 0) return static_cast<DWORD>(-1);
  MenuItem& item = m->items[static_cast<std::size_t>(i)];
  const DWORD old = item.flags & MF_CHECKED;
  item.flags = (item.flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = FindMenuHandle(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = FindMenuHandle(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) {
    return static_cast<UINT>(-1);
  }
  const MenuItem& item = m->items[static_cast<std::size_t>(position)];
  // A submenu item has no command id and gives -1, like a bad position; a separator gives 0.
  if (item.flags & MF_POPUP) return static_cast<UINT>(-1);
  return (item.flags & MF_SEPARATOR) ? 0 : item.id;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  Menu* m = FindMenuHandle(menu);
  if (!m) return static_cast<UINT>(-1);
  int i = refit::platform::ui::ItemIndexFor(*m, id, flags);
  if (i < 0) return static_cast<UINT>(-1);
  return m->items[static_cast<std::size_t>(i)].flags;
}

int GetMenuStringA(HMENU menu, UINT id, LPSTR buffer, int max_count, UINT flags) {
  Menu* m = FindMenuHandle(menu);
  if (!m) return 0;
  int i = refit::platform::ui::ItemIndexFor(*m, id, flags);
  if (i < 0) return 0;
  const std::string& text = m->items[static_cast<std::size_t>(i)].text;
  // Without a buffer the full length is returned, not counting the terminator, so a caller can
  // size one first.
  if (!buffer || max_count <= 0) return static_cast<int>(text.size());
  // One byte is kept for the terminator: 13 bytes of text with a `max_count` of 8 copies 7 and
  // returns 7.
  int n = std::min(static_cast<int>(text.size()), max_count - 1);
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = FindMenuHandle(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[static_cast<std::size_t>(position)].popup;
}

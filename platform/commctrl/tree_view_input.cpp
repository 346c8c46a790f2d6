// The tree view's input: keys, characters and clicks from the user, and the script actions
// (select, expand, collapse, dblclick, expect-selected) of the headless presentation.
#include "tree_view_internal.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "afx_string.h"
#include "standin_system.h"

namespace refit::platform::commctrl::tree {

// ---- Input ----

void SelectByUser(HWND hwnd, const std::shared_ptr<TreeData>& d, TreeItem* item, UINT action) {
  if (item) Select(hwnd, d, item->handle, action, false);
}

void SendSimpleNotify(HWND hwnd, UINT code, LRESULT* result) {
  NMHDR hdr{};
  hdr.code = code;
  const LRESULT r = ui::NotifyParent(hwnd, &hdr);
  if (result) *result = r;
}

// The keyboard's way to read a long name: Right on an item with nothing to expand scrolls the
// view right by half its width; Left, while the view is scrolled, back. Returns whether the
// view moved.
bool ScrollSideways(HWND hwnd, TreeData& d, int direction) {
  std::vector<TreeItem*> rows = ShownItems(d);
  const Layout l = LayoutOf(hwnd, d, static_cast<int>(rows.size()));
  const int before = d.left_px;
  // Half the width in whole average characters (whole cells on a surface of cells).
  const int half = std::max(1, l.width / l.m.char_width / 2) * l.m.char_width;
  d.left_px = std::clamp(d.left_px + direction * half, 0, MaxLeftPx(l));
  if (d.left_px == before) return false;
  Repaint(hwnd);
  return true;
}

void KeyDown(HWND hwnd, const std::shared_ptr<TreeData>& d, UINT vk) {
  NMTVKEYDOWN kd{};
  kd.hdr.code = TVN_KEYDOWN;
  kd.wVKey = static_cast<WORD>(vk);
  ui::NotifyParent(hwnd, &kd.hdr);

  TreeItem* caret = d->caret;
  std::vector<TreeItem*> rows = ShownItems(*d);
  if (rows.empty()) return;
  const Layout l = LayoutOf(hwnd, *d, static_cast<int>(rows.size()));
  const int page = std::max(1, l.rows - 1);
  int row = caret ? RowOf(*d, caret) : -1;
  auto select_row = [&](int r) {
    r = std::clamp(r, 0, static_cast<int>(rows.size()) - 1);
    SelectByUser(hwnd, d, rows[static_cast<std::size_t>(r)], TVC_BYKEYBOARD);
  };
  switch (vk) {
    case VK_UP:
      select_row(row < 0 ? 0 : row - 1);
      break;
    case VK_DOWN:
      select_row(row < 0 ? 0 : row + 1);
      break;
    case VK_HOME:
      select_row(0);
      break;
    case VK_END:
      select_row(static_cast<int>(rows.size()) - 1);
      break;
    case VK_PRIOR:
      select_row(row < 0 ? 0 : row - page);
      break;
    case VK_NEXT:
      select_row(row < 0 ? 0 : row + page);
      break;
    case VK_LEFT:
      if (ScrollSideways(hwnd, *d, -1)) break;
      if (!caret) {
        select_row(0);
      } else if ((caret->state & TVIS_EXPANDED) && HasChildren(*caret)) {
        Expand(hwnd, d, caret->handle, TVE_COLLAPSE, true);
      } else if (caret->parent && caret->parent != &d->root) {
        SelectByUser(hwnd, d, caret->parent, TVC_BYKEYBOARD);
      }
      break;
    case VK_RIGHT:
      if (!caret) {
        select_row(0);
      } else if (HasChildren(*caret)) {
        if (!(caret->state & TVIS_EXPANDED)) {
          Expand(hwnd, d, caret->handle, TVE_EXPAND, true);
        } else if (TreeItem* c = Lookup(*d, caret->handle); c && c->first) {
          SelectByUser(hwnd, d, c->first, TVC_BYKEYBOARD);
        }
      } else {
        ScrollSideways(hwnd, *d, 1);
      }
      break;
    case VK_RETURN:
      SendSimpleNotify(hwnd, NM_RETURN);
      break;
    default:
      break;
  }
}

// '+' expands, '-' collapses, any other character selects the next shown item whose text
// starts with it (letters without regard to case).
void Char(HWND hwnd, const std::shared_ptr<TreeData>& d, char32_t ch) {
  TreeItem* caret = d->caret;
  if (ch == U'+' || ch == U'-') {
    if (caret) Expand(hwnd, d, caret->handle, ch == U'+' ? TVE_EXPAND : TVE_COLLAPSE, true);
    return;
  }
  if (ch < 0x20) return;
  std::vector<TreeItem*> rows = ShownItems(*d);
  if (rows.empty()) return;
  const std::string key = refit::standin::Utf8ToAnsi(EncodeUtf8(std::u32string(1, ch)));
  const int start = caret ? RowOf(*d, caret) : -1;
  const int n = static_cast<int>(rows.size());
  for (int i = 1; i <= n; ++i) {
    TreeItem* item = rows[static_cast<std::size_t>((start + i + n) % n)];
    if (item->text.size() < key.size()) continue;
    if (MbcsCompareNoCase(item->text.substr(0, key.size()).c_str(), key.c_str()) == 0) {
      SelectByUser(hwnd, d, item, TVC_BYKEYBOARD);
      return;
    }
  }
}

void Click(HWND hwnd, const std::shared_ptr<TreeData>& d, POINT pt, bool double_click) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  const Hit hit = HitAtPoint(hwnd, *d, pt);
  if (hit.item && (hit.flags & TVHT_ONITEMBUTTON)) {
    Expand(hwnd, d, hit.item->handle, TVE_TOGGLE, true);
    return;
  }
  if (hit.item && (hit.flags & TVHT_ONITEM)) {
    const HTREEITEM h = hit.item->handle;
    if (!double_click) {
      Select(hwnd, d, h, TVC_BYMOUSE, false);
      SendSimpleNotify(hwnd, NM_CLICK);
      return;
    }
    LRESULT handled = 0;
    SendSimpleNotify(hwnd, NM_DBLCLK, &handled);
    if (handled == 0 && Lookup(*d, h)) Expand(hwnd, d, h, TVE_TOGGLE, true);
    return;
  }
  if (!double_click) SendSimpleNotify(hwnd, NM_CLICK);
}

// A click on the vertical scroll bar: the arrows scroll a row, the track's upper half a page up
// and its lower half a page down.
void ScrollBarClick(HWND hwnd, TreeData& d, int along) {
  std::vector<TreeItem*> rows = ShownItems(d);
  const Layout l = LayoutOf(hwnd, d, static_cast<int>(rows.size()));
  const int arrow = ScrollArrow(l.m, true);
  const int unit = std::max(1, arrow);
  if (const int step = ScrollArrowAt(l.m, l.vbar, true, along)) {
    d.top_row += step;
  } else if (along / unit < l.vbar.height() / unit / 2) {
    d.top_row -= std::max(1, l.rows - 1);
  } else {
    d.top_row += std::max(1, l.rows - 1);
  }
  ClampScroll(hwnd, d);
  Repaint(hwnd);
}

// A click on the horizontal scroll bar: the arrows scroll two average characters, the track a
// page towards the click.
void HScrollBarClick(HWND hwnd, TreeData& d, int along) {
  std::vector<TreeItem*> rows = ShownItems(d);
  const Layout l = LayoutOf(hwnd, d, static_cast<int>(rows.size()));
  const int cw = l.m.char_width;
  const int page = std::max(cw, l.width - cw);
  if (const int step = ScrollArrowAt(l.m, l.hbar, false, along)) {
    d.left_px += step * 2 * cw;
  } else {
    const PixelRect thumb = ScrollThumb(l.m, l.hbar, false, d.left_px, MaxLeftPx(l), l.width);
    d.left_px += l.hbar.left + along < thumb.left ? -page : page;
  }
  d.left_px = std::clamp(d.left_px, 0, MaxLeftPx(l));
  Repaint(hwnd);
}

// Three rows a notch, as the system's wheel setting has it by default.
void Wheel(HWND hwnd, TreeData& d, int delta) {
  constexpr int kRowsPerNotch = 3;
  d.wheel_rest += delta;
  const int notches = d.wheel_rest / WHEEL_DELTA;
  d.wheel_rest -= notches * WHEEL_DELTA;
  if (notches == 0) return;
  const int before = d.top_row;
  d.top_row -= notches * kRowsPerNotch;
  ClampScroll(hwnd, d);
  if (d.top_row != before) Repaint(hwnd);
}

// ---- Script actions: select, expand, collapse and dblclick an item named by its path ----

// The item whose texts from the top, joined by backslashes, spell `path`: exact texts first,
// else without regard to case. Top-level texts may hold backslashes themselves.
TreeItem* FindByPath(TreeItem* parent, const std::string& path, bool exact) {
  for (TreeItem* c = parent->first; c; c = c->next) {
    const std::string& t = c->text;
    if (path.size() < t.size()) continue;
    const std::string head = path.substr(0, t.size());
    const bool same = exact ? head == t : MbcsCompareNoCase(head.c_str(), t.c_str()) == 0;
    if (!same) continue;
    if (path.size() == t.size()) return c;
    if (path[t.size()] != '\\') continue;
    if (TreeItem* found = FindByPath(c, path.substr(t.size() + 1), exact)) return found;
  }
  return nullptr;
}

std::string ItemPath(const TreeItem* item) {
  std::string path;
  for (const TreeItem* p = item; p && p->parent; p = p->parent) {
    path = path.empty() ? p->text : p->text + "\\" + path;
  }
  return path;
}

ActionOutcome TreeAction(HWND hwnd, const ScriptAction& action) {
  const std::string& verb = action.verb;
  if (verb != "select" && verb != "expand" && verb != "collapse" && verb != "dblclick" &&
      verb != "expect-selected") {
    return ActionOutcome::NotSupported();
  }
  std::shared_ptr<TreeData> d = DataOf(hwnd);
  if (!d) return ActionOutcome::Failed("the tree view has no items");
  std::string path = ui::ActionTextAnsi(action);
  const std::string shown = action.text;
  const int id = GetDlgCtrlID(hwnd);
  const std::string where = "tree view " + std::to_string(id);

  if (verb == "expect-selected") {
    const std::string selected = d->caret ? ItemPath(d->caret) : std::string();
    if (selected == path) return ActionOutcome::Done();
    return ActionOutcome::Failed(
        where + " has " +
        (d->caret ? "\"" + refit::standin::AnsiToUtf8(selected) + "\"" : std::string("no item")) +
        " selected, not \"" + shown + "\"");
  }

  TreeItem* item = FindByPath(&d->root, path, true);
  if (!item) item = FindByPath(&d->root, path, false);
  if (!item) return ActionOutcome::Failed("no item \"" + shown + "\" in " + where);
  if (!IsShown(*item)) {
    return ActionOutcome::Failed("item \"" + shown + "\" of " + where +
                                 " is not shown: an item above it is collapsed");
  }
  if (!IsWindowEnabled(hwnd)) return ActionOutcome::Failed(where + " is disabled");
  const HTREEITEM h = item->handle;
  if (GetFocus() != hwnd) SetFocus(hwnd);
  if (verb == "select") {
    Select(hwnd, d, h, TVC_BYMOUSE, false);
    SendSimpleNotify(hwnd, NM_CLICK);
    return ActionOutcome::Done();
  }
  if (verb == "expand" || verb == "collapse") {
    const bool expand = verb == "expand";
    if (!HasChildren(*item)) {
      return ActionOutcome::Failed("item \"" + shown + "\" of " + where + " has no expand button");
    }
    if (((item->state & TVIS_EXPANDED) != 0) == expand) {
      return ActionOutcome::Failed("item \"" + shown + "\" of " + where + " is already " +
                                   (expand ? "expanded" : "collapsed"));
    }
    Expand(hwnd, d, h, expand ? TVE_EXPAND : TVE_COLLAPSE, true);
    return ActionOutcome::Done();
  }
  // A double click: the first click selects, the second notifies and, when the parent leaves
  // the notification unhandled, toggles the item.
  Select(hwnd, d, h, TVC_BYMOUSE, false);
  SendSimpleNotify(hwnd, NM_CLICK);
  LRESULT handled = 0;
  SendSimpleNotify(hwnd, NM_DBLCLK, &handled);
  if (handled == 0 && Lookup(*d, h)) Expand(hwnd, d, h, TVE_TOGGLE, true);
  return ActionOutcome::Done();
}

}  // namespace refit::platform::commctrl::tree

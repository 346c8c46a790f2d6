// The tree view control ("SysTreeView32"): items with text, images, state and item data in a
// hierarchy; expansion with the first-expansion rule of TVM_EXPAND; selection; notifications to
// the parent, delivered synchronously, so that handlers run inside the operation that caused
// them; drawing on its surface in pixels with lines, buttons and the image list's pictures;
// keyboard, mouse (the wheel too) and script actions. Item handles are never reused, so a deleted
// item's handle stays invalid.
//
// This file is the window procedure, one handler per message; the items and their operations
// are in tree_view_items.cpp, the geometry and hit testing in tree_view_geometry.cpp, the
// painting in tree_view_painting.cpp, the input and script actions in tree_view_input.cpp.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tree_view_internal.h"

namespace refit::platform::commctrl {

namespace {

using namespace tree;

// ---- Message handlers: one per message (or family of messages) that TreeViewProc dispatches ----

LRESULT OnInsertItem(HWND hwnd, TreeData& d, LPARAM lparam) {
  if (!lparam) return 0;
  return reinterpret_cast<LRESULT>(
      Insert(hwnd, d, *reinterpret_cast<const TVINSERTSTRUCTA*>(lparam)));
}

// A handle that does not resolve, or a wparam other than the three codes handled here, gives
// FALSE. The shared pointer is passed on whole because Select can run the parent's handlers in the
// middle of the operation.
LRESULT OnSelectItem(HWND hwnd, const std::shared_ptr<TreeData>& d, WPARAM wparam, LPARAM lparam) {
  const HTREEITEM h = reinterpret_cast<HTREEITEM>(lparam);
  switch (wparam) {
    case TVGN_CARET:
      // TVC_UNKNOWN tells the parent that the change came from a message, not from the mouse or
      // keyboard.
      return Select(hwnd, d, h, TVC_UNKNOWN, false);
    case TVGN_DROPHILITE:
      // A null handle gets past this test so that a caller can drop the highlight. A stale one is
      // refused and the current target stays.
      if (h && !Lookup(*d, h)) return FALSE;
      d->drop = Lookup(*d, h);
      Repaint(hwnd);
      return TRUE;
    case TVGN_FIRSTVISIBLE: {
      TreeItem* item = Lookup(*d, h);
      // An item under a collapsed parent has no row to put at the top, so it is refused. Nothing
      // is expanded for it, unlike in OnEnsureVisible.
      if (!item || !IsShown(*item)) return FALSE;
      d->top_row = RowOf(*d, item);
      ClampScroll(hwnd, *d);
      Repaint(hwnd);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

LRESULT OnSetImageList(HWND hwnd, TreeData& d, WPARAM wparam, LPARAM lparam) {
  // Any wparam other than TVSIL_STATE means the normal list. The replaced handle goes back to the
  // caller and is not destroyed here.
  HIMAGELIST& slot = wparam == TVSIL_STATE ? d.state_list : d.normal;
  HIMAGELIST old = slot;
  slot = reinterpret_cast<HIMAGELIST>(lparam);
  Repaint(hwnd);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT OnSetIndent(HWND hwnd, TreeData& d, WPARAM wparam) {
  // The indent never drops below one cell width, so a request for 0 stores ui::kCellWidth.
  d.indent_px = std::max(ui::kCellWidth, static_cast<int>(wparam));
  Repaint(hwnd);
  return 0;
}

LRESULT OnEnsureVisible(HWND hwnd, const std::shared_ptr<TreeData>& d, LPARAM lparam) {
  const HTREEITEM h = reinterpret_cast<HTREEITEM>(lparam);
  TreeItem* item = Lookup(*d, h);
  if (!item) return FALSE;
  // Handles are kept rather than pointers, because a handler run by one Expand may delete items
  // that a later one needs. The walk stops before the node without a parent, which is the root
  // above the top-level items.
  std::vector<HTREEITEM> collapsed;
  for (TreeItem* p = item->parent; p && p->parent; p = p->parent) {
    if (!(p->state & TVIS_EXPANDED)) collapsed.push_back(p->handle);
  }
  // The walk went upwards, so it is replayed backwards to open the outermost first: for an item in
  // B, itself in A, the list holds B, A and the calls expand A, then B.
  for (auto it = collapsed.rbegin(); it != collapsed.rend(); ++it) {
    Expand(hwnd, d, *it, TVE_EXPAND, true);
  }
  // Handlers may have deleted the item during the expansions, so the earlier pointer is not used
  // again before a fresh lookup.
  if (!(item = Lookup(*d, h))) return FALSE;
  ScrollToRow(hwnd, *d, RowOf(*d, item));
  Repaint(hwnd);
  return TRUE;
}

LRESULT OnGetItemRect(HWND hwnd, TreeData& d, WPARAM wparam, LPARAM lparam) {
  RECT* rect = reinterpret_cast<RECT*>(lparam);
  if (!rect) return FALSE;
  HTREEITEM h;
  // The caller passes the item handle in the first bytes of the same RECT that receives the
  // answer, so it must be read out before the rectangle is written.
  std::memcpy(&h, rect, sizeof h);
  TreeItem* item = Lookup(d, h);
  if (!item || !IsShown(*item)) return FALSE;
  WindowSurface surface(hwnd);
  std::vector<TreeItem*> rows = ShownItems(d);
  const Layout l = LayoutOf(hwnd, surface, d, static_cast<int>(rows.size()));
  // Rows count from the top visible one: with top_row 5, an item in row 7 gets row 2 and starts
  // two item heights below l.top. A row outside the view returns FALSE and leaves the caller's
  // RECT as it was.
  const int row = RowOf(d, item) - d.top_row;
  if (row < 0 || row >= l.rows) return FALSE;
  const RowParts parts = PartsOf(surface, l, d, *item);
  // A nonzero wparam asks for the text alone, which moves with the horizontal scroll offset.
  // Otherwise the rectangle spans the full row width and ignores that offset.
  const int x0 = wparam ? l.left + parts.text - d.left_px : l.left;
  const int x1 = wparam ? l.left + parts.text_end - d.left_px : l.left + l.width;
  const int y0 = l.top + row * l.item_height;
  *rect = RECT{x0, y0, x1, y0 + l.item_height};
  return TRUE;
}

LRESULT OnHitTest(HWND hwnd, TreeData& d, LPARAM lparam) {
  auto* info = reinterpret_cast<TVHITTESTINFO*>(lparam);
  if (!info) return 0;
  const Hit hit = HitAtPoint(hwnd, d, info->pt);
  info->flags = hit.flags;
  info->hItem = hit.item ? hit.item->handle : nullptr;
  return reinterpret_cast<LRESULT>(info->hItem);
}

LRESULT OnSetRedraw(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  // The default procedure switches the redraw state first; the repaint after switching it on shows
  // what changed in the meantime.
  const LRESULT r = DefWindowProcA(hwnd, WM_SETREDRAW, wparam, lparam);
  if (wparam) Repaint(hwnd);
  return r;
}

LRESULT OnSize(HWND hwnd, TreeData& d) {
  // A new size can change how many rows fit, so the scroll position is adjusted before the
  // repaint.
  ClampScroll(hwnd, d);
  Repaint(hwnd);
  return 0;
}

LRESULT OnFocusChange(HWND hwnd, UINT message) {
  Repaint(hwnd);
  SendSimpleNotify(hwnd, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
  return 0;
}

// A press on one of the scroll bars scrolls; anywhere else it is a click (or double click).
LRESULT OnLButtonDown(HWND hwnd, const std::shared_ptr<TreeData>& d, UINT message, LPARAM lparam) {
  const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  {
    // The block ends the surface and the raw item pointers before Click, whose handlers may change
    // the tree.
    WindowSurface surface(hwnd);
    // Only the scroll bar tests use surface coordinates; Click gets the client point unconverted.
    const POINT at = surface.FromClient(pt);
    std::vector<TreeItem*> rows = ShownItems(*d);
    const Layout l = LayoutOf(hwnd, surface, *d, static_cast<int>(rows.size()));
    auto inside = [&](const PixelRect& r) {
      return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
    };
    if (l.scroll_bar && inside(l.vbar)) {
      ScrollBarClick(hwnd, *d, at.y - l.vbar.top);
      return 0;
    }
    if (l.hscroll_bar && inside(l.hbar)) {
      HScrollBarClick(hwnd, *d, at.x - l.hbar.left);
      return 0;
    }
  }
  Click(hwnd, d, pt, message == WM_LBUTTONDBLCLK);
  return 0;
}

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // This local reference keeps the tree's data alive until the message is done, even if a handler
  // destroys the window meanwhile.
  std::shared_ptr<TreeData> d = DataOf(hwnd);
  if (!d) {
    // The data is made on the first message that finds none, but not for a window that is gone or
    // going, which would otherwise get fresh state at its end.
    if (!IsWindow(hwnd) || message == WM_NCDESTROY) {
      return DefWindowProcA(hwnd, message, wparam, lparam);
    }
    d = std::make_shared<TreeData>();
    ui::SetWindowData(hwnd, d);
  }
  switch (message) {
    case TVM_INSERTITEMA:
      return OnInsertItem(hwnd, *d, lparam);
    case TVM_DELETEITEM:
      return Delete(hwnd, d, reinterpret_cast<HTREEITEM>(lparam));
    case TVM_EXPAND:
      return Expand(hwnd, d, reinterpret_cast<HTREEITEM>(lparam), static_cast<UINT>(wparam), false);
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(
          NextItem(*d, reinterpret_cast<HTREEITEM>(lparam), static_cast<UINT>(wparam)));
    case TVM_SELECTITEM:
      return OnSelectItem(hwnd, d, wparam, lparam);
    case TVM_GETITEMA:
      return GetItem(*d, reinterpret_cast<TVITEMA*>(lparam));
    case TVM_SETITEMA:
      return SetItem(hwnd, *d, reinterpret_cast<const TVITEMA*>(lparam));
    case TVM_SETIMAGELIST:
      return OnSetImageList(hwnd, *d, wparam, lparam);
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wparam == TVSIL_STATE ? d->state_list : d->normal);
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(d->items.size());
    case TVM_GETINDENT:
      return d->indent_px;
    case TVM_SETINDENT:
      return OnSetIndent(hwnd, *d, wparam);
    case TVM_GETVISIBLECOUNT:
      return LayoutOf(hwnd, *d, 0).rows;
    case TVM_ENSUREVISIBLE:
      return OnEnsureVisible(hwnd, d, lparam);
    case TVM_GETITEMRECT:
      return OnGetItemRect(hwnd, *d, wparam, lparam);
    case TVM_HITTEST:
      return OnHitTest(hwnd, *d, lparam);
    case TVM_SORTCHILDREN:
      SortChildren(hwnd, *d, reinterpret_cast<HTREEITEM>(lparam));
      return TRUE;
    case WM_SETREDRAW:
      return OnSetRedraw(hwnd, wparam, lparam);
    case WM_PAINT:
      Paint(hwnd, *d);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, so that it is not cleared separately before painting.
      return 1;
    case WM_SIZE:
      return OnSize(hwnd, *d);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return OnFocusChange(hwnd, message);
    case WM_GETDLGCODE:
      // Inside a dialog, this makes arrow keys and characters reach the tree instead of moving the
      // focus or acting as mnemonics.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      KeyDown(hwnd, d, static_cast<UINT>(wparam));
      return 0;
    case WM_CHAR:
      Char(hwnd, d, static_cast<char32_t>(wparam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return OnLButtonDown(hwnd, d, message, lparam);
    case WM_MOUSEWHEEL:
      Wheel(hwnd, *d, GET_WHEEL_DELTA_WPARAM(wparam));
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace

void RegisterTreeViewClass() {
  // Without CS_DBLCLKS, Windows would send a second WM_LBUTTONDOWN and the double-click case would
  // not be reached.
  ui::RegisterControlClass(
      ui::ControlClass{WC_TREEVIEWA, TreeViewProc, CS_DBLCLKS, tree::TreeAction});
}

}  // namespace refit::platform::commctrl

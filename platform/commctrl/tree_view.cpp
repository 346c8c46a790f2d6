// The tree view control ("SysTreeView32"): items with text, images, state and item data in a
// hierarchy; expansion with the first-expansion rule of TVM_EXPAND; selection; notifications to
// the parent, delivered synchronously, so that handlers run inside the operation that caused
// them; drawing into cells with lines, buttons and the image list's symbols; keyboard, mouse and
// script actions. Item handles are never reused, so a deleted item's handle stays invalid.
#include "tree_view.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "afx_string.h"
#include "commctrl_internal.h"
#include "standin_system.h"
#include "win32_system.h"

namespace refit::platform::commctrl {

namespace {

using ui::ActionOutcome;
using ui::CellRect;
using ui::Painter;

struct TreeItem {
  HTREEITEM handle = nullptr;
  TreeItem* parent = nullptr;  // the invisible root for top-level items
  TreeItem* first = nullptr;
  TreeItem* last = nullptr;
  TreeItem* prev = nullptr;
  TreeItem* next = nullptr;
  std::string text;    // ANSI
  int text_cols = -1;  // columns the text takes, -1 until measured
  int image = 0;
  int selected_image = 0;
  UINT state = 0;
  int children = 0;  // cChildren when set with TVIF_CHILDREN
  bool children_set = false;
  bool detached = false;  // being deleted: no longer reachable through its handle
  LPARAM param = 0;
};

struct TreeData {
  TreeItem root;
  std::unordered_map<HTREEITEM, std::unique_ptr<TreeItem>> items;
  TreeItem* caret = nullptr;
  TreeItem* drop = nullptr;
  int top_row = 0;               // the first row shown (scroll position)
  int left_col = 0;              // the first column shown (horizontal scroll position)
  bool scroll_to_caret = false;  // bring the caret into view at the next paint
  HIMAGELIST normal = nullptr;
  HIMAGELIST state_list = nullptr;
  int indent_px = 2 * ui::kCellWidth;
};

HTREEITEM NewItemHandle() {
  static ULONG_PTR next = 0x7E00000;
  next += 4;
  return reinterpret_cast<HTREEITEM>(next);
}

std::shared_ptr<TreeData> DataOf(HWND hwnd) {
  return std::static_pointer_cast<TreeData>(ui::GetWindowDataPtr(hwnd));
}

TreeItem* Lookup(TreeData& d, HTREEITEM h) {
  if (!h || h == TVI_ROOT) return nullptr;
  auto it = d.items.find(h);
  if (it == d.items.end() || it->second->detached) return nullptr;
  return it->second.get();
}

// The item a parent argument names: TVI_ROOT and null are the invisible root.
TreeItem* ParentArg(TreeData& d, HTREEITEM h) {
  if (!h || h == TVI_ROOT) return &d.root;
  return Lookup(d, h);
}

bool HasChildren(const TreeItem& item) {
  if (item.children_set) return item.children != 0;
  return item.first != nullptr;
}

bool IsAncestor(const TreeItem* ancestor, const TreeItem* item) {
  for (const TreeItem* p = item; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

int Depth(const TreeItem& item) {
  int depth = 0;
  for (const TreeItem* p = item.parent; p && p->parent; p = p->parent) ++depth;
  return depth;
}

// Shown: every ancestor up to the root is expanded.
bool IsShown(const TreeItem& item) {
  for (const TreeItem* p = item.parent; p && p->parent; p = p->parent) {
    if (!(p->state & TVIS_EXPANDED)) return false;
  }
  return true;
}

TreeItem* NextShown(TreeItem* item) {
  if ((item->state & TVIS_EXPANDED) && item->first) return item->first;
  for (TreeItem* p = item; p && p->parent; p = p->parent) {
    if (p->next) return p->next;
  }
  return nullptr;
}

TreeItem* LastShownBelow(TreeItem* item) {
  while ((item->state & TVIS_EXPANDED) && item->last) item = item->last;
  return item;
}

TreeItem* PrevShown(TreeItem* item) {
  if (item->prev) return LastShownBelow(item->prev);
  return item->parent && item->parent->parent ? item->parent : nullptr;
}

std::vector<TreeItem*> ShownItems(TreeData& d) {
  std::vector<TreeItem*> rows;
  for (TreeItem* item = d.root.first; item; item = NextShown(item)) rows.push_back(item);
  return rows;
}

int RowOf(TreeData& d, const TreeItem* target) {
  int row = 0;
  for (TreeItem* item = d.root.first; item; item = NextShown(item), ++row) {
    if (item == target) return row;
  }
  return -1;
}

void FillItem(const TreeItem* item, TVITEMA* out) {
  *out = TVITEMA{};
  out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  out->stateMask = 0xFFFF;
  if (!item) return;
  out->hItem = item->handle;
  out->state = item->state;
  out->lParam = item->param;
}

LRESULT Notify(HWND hwnd, UINT code, NMTREEVIEWA* nm) {
  nm->hdr.code = code;
  return ui::NotifyParent(hwnd, &nm->hdr);
}

// ---- Geometry ----

struct Layout {
  int left = 0;  // client cells inside the border
  int top = 0;
  int cols = 0;
  int rows = 0;
  bool scroll_bar = false;
  bool hscroll_bar = false;  // a row below the items, when a shown item is wider than them
  int width = 0;             // columns of the widest shown item
};

int IndentCols(const TreeData& d) {
  return std::clamp(d.indent_px / ui::kCellWidth, 1, 4);
}

int TextCols(TreeItem& item) {
  if (item.text_cols < 0) item.text_cols = ui::TextColumns(ui::AnsiToCells(item.text));
  return item.text_cols;
}

// Columns from the row's first cell to the end of the widest shown item's text.
int WidestRow(HWND hwnd, TreeData& d) {
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  const int indent = IndentCols(d);
  const bool root_lines = (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
  const int image = d.normal ? ImageColumns(d.normal) : 0;
  int widest = 0;
  for (TreeItem* item : ShownItems(d)) {
    const int level = Depth(*item) + (root_lines ? 1 : 0);
    widest = std::max(widest, level * indent + image + TextCols(*item));
  }
  return widest;
}

Layout LayoutOf(HWND hwnd, TreeData& d, int shown_rows) {
  const CellRect client = ui::ClientCells(hwnd);
  Layout l;
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  const bool border = (style & WS_BORDER) != 0;
  const int b = border && client.cols > 2 && client.rows > 2 ? 1 : 0;
  l.left = b;
  l.top = b;
  l.cols = std::max(0, client.cols - 2 * b);
  l.rows = std::max(0, client.rows - 2 * b);
  // Without TVS_NOHSCROLL, items wider than the window scroll sideways, with a scroll bar
  // along the bottom, as the tree view does.
  if (!(style & TVS_NOHSCROLL) && l.rows > 1 && shown_rows > 0) l.width = WidestRow(hwnd, d);
  l.scroll_bar = shown_rows > l.rows && l.cols > 1;
  if (l.scroll_bar) l.cols -= 1;
  l.hscroll_bar = l.width > l.cols && l.rows > 1 && l.cols > 2;
  if (l.hscroll_bar) {
    l.rows -= 1;
    if (!l.scroll_bar && shown_rows > l.rows && l.cols > 1) {
      l.scroll_bar = true;
      l.cols -= 1;
    }
  }
  return l;
}

int MaxLeftCol(const Layout& l) {
  return std::max(0, l.width - l.cols);
}

// Where an item's parts start on its row, relative to the row's first cell.
struct RowParts {
  int button = -1;  // the button's cell, -1 when the item shows none
  int image = 0;
  int text = 0;
  int text_end = 0;
};

RowParts PartsOf(HWND hwnd, TreeData& d, const TreeItem& item) {
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  const int indent = IndentCols(d);
  const bool root_lines = (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
  const int level = Depth(item) + (root_lines ? 1 : 0);
  RowParts parts;
  const int own = (level - 1) * indent;
  if (level > 0 && (style & TVS_HASBUTTONS) && HasChildren(item)) parts.button = own;
  parts.image = level * indent;
  parts.text = parts.image + (d.normal ? ImageColumns(d.normal) : 0);
  parts.text_end = parts.text + TextCols(const_cast<TreeItem&>(item));
  return parts;
}

// The first shown row is scrolled so that `row` is inside the window.
void ScrollToRow(HWND hwnd, TreeData& d, int row) {
  const int shown = static_cast<int>(ShownItems(d).size());
  const Layout l = LayoutOf(hwnd, d, shown);
  if (l.rows <= 0 || row < 0) return;
  if (row < d.top_row) d.top_row = row;
  if (row >= d.top_row + l.rows) d.top_row = row - l.rows + 1;
}

void ClampScroll(HWND hwnd, TreeData& d) {
  const int shown = static_cast<int>(ShownItems(d).size());
  const Layout l = LayoutOf(hwnd, d, shown);
  d.top_row = std::clamp(d.top_row, 0, std::max(0, shown - l.rows));
}

void Repaint(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
}

// ---- Operations (each may run parent handlers; item pointers are looked up again after) ----

BOOL Expand(HWND hwnd, const std::shared_ptr<TreeData>& d, HTREEITEM h, UINT code, bool by_user);

// Moves the caret to `h` (null: no item). `forced` moves caused by deleting the selected item
// cannot be refused by the parent and expand nothing.
BOOL Select(HWND hwnd, const std::shared_ptr<TreeData>& d, HTREEITEM h, UINT action, bool forced) {
  TreeItem* target = Lookup(*d, h);
  if (h && !target) return FALSE;
  if (target == d->caret) return TRUE;
  if (target && !forced) {
    // A selected item is always shown: expand its collapsed ancestors, from the top down.
    std::vector<HTREEITEM> collapsed;
    for (TreeItem* p = target->parent; p && p->parent; p = p->parent) {
      if (!(p->state & TVIS_EXPANDED)) collapsed.push_back(p->handle);
    }
    for (auto it = collapsed.rbegin(); it != collapsed.rend(); ++it) {
      Expand(hwnd, d, *it, TVE_EXPAND, true);
    }
    target = Lookup(*d, h);
    if (!target) return FALSE;
  }
  NMTREEVIEWA nm{};
  nm.action = action;
  FillItem(d->caret, &nm.itemOld);
  FillItem(target, &nm.itemNew);
  if (Notify(hwnd, TVN_SELCHANGINGA, &nm) != 0 && !forced) return FALSE;
  target = Lookup(*d, h);
  if (h && !target) return FALSE;
  if (d->caret) d->caret->state &= ~TVIS_SELECTED;
  d->caret = target;
  if (target) {
    target->state |= TVIS_SELECTED;
    d->scroll_to_caret = true;
  }
  FillItem(target, &nm.itemNew);
  Repaint(hwnd);
  Notify(hwnd, TVN_SELCHANGEDA, &nm);
  return TRUE;
}

void DeleteChildrenOf(HWND hwnd, const std::shared_ptr<TreeData>& d, TreeItem* parent);

void Unlink(TreeItem* item) {
  TreeItem* parent = item->parent;
  if (item->prev) {
    item->prev->next = item->next;
  } else {
    parent->first = item->next;
  }
  if (item->next) {
    item->next->prev = item->prev;
  } else {
    parent->last = item->prev;
  }
  item->prev = item->next = nullptr;
}

void CollectPostOrder(TreeItem* item, std::vector<TreeItem*>* out) {
  for (TreeItem* c = item->first; c; c = c->next) CollectPostOrder(c, out);
  out->push_back(item);
}

// Takes an item and its descendants out of the tree, then tells the parent about each
// (TVN_DELETEITEM, children before their parent) and forgets it. The items are unreachable
// from the start, so a handler cannot reach a half-deleted part of the tree.
void RemoveSubtree(HWND hwnd, const std::shared_ptr<TreeData>& d, TreeItem* item) {
  std::vector<TreeItem*> doomed;
  CollectPostOrder(item, &doomed);
  if (d->caret && IsAncestor(item, d->caret)) d->caret = nullptr;
  if (d->drop && IsAncestor(item, d->drop)) d->drop = nullptr;
  Unlink(item);
  for (TreeItem* gone : doomed) gone->detached = true;
  std::vector<std::pair<HTREEITEM, LPARAM>> notes;
  notes.reserve(doomed.size());
  for (TreeItem* gone : doomed) notes.emplace_back(gone->handle, gone->param);
  for (const auto& [h, param] : notes) {
    NMTREEVIEWA nm{};
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemOld.hItem = h;
    nm.itemOld.lParam = param;
    Notify(hwnd, TVN_DELETEITEMA, &nm);
    d->items.erase(h);
  }
}

BOOL Delete(HWND hwnd, const std::shared_ptr<TreeData>& d, HTREEITEM h) {
  if (!h || h == TVI_ROOT) {
    if (d->caret) Select(hwnd, d, nullptr, TVC_UNKNOWN, true);
    while (TreeItem* top = d->root.first) RemoveSubtree(hwnd, d, top);
    d->top_row = 0;
    Repaint(hwnd);
    return TRUE;
  }
  TreeItem* item = Lookup(*d, h);
  if (!item) return FALSE;
  if (d->caret && IsAncestor(item, d->caret)) {
    // The selection goes to the next sibling, else the previous one, else the parent.
    TreeItem* heir = item->next ? item->next : item->prev;
    if (!heir && item->parent != &d->root) heir = item->parent;
    Select(hwnd, d, heir ? heir->handle : nullptr, TVC_UNKNOWN, true);
    item = Lookup(*d, h);
    if (!item) return TRUE;
  }
  RemoveSubtree(hwnd, d, item);
  Repaint(hwnd);
  return TRUE;
}

void DeleteChildrenOf(HWND hwnd, const std::shared_ptr<TreeData>& d, TreeItem* parent) {
  const HTREEITEM ph = parent->handle;
  for (;;) {
    TreeItem* p = Lookup(*d, ph);
    if (!p || !p->first) return;
    Delete(hwnd, d, p->first->handle);
  }
}

// Expands, collapses or toggles an item. The tree view expands and notifies only an item that
// has children. TVM_EXPAND notifies only an item's first expansion (until a collapse with
// TVE_COLLAPSERESET clears TVIS_EXPANDEDONCE); the user's expansions always notify.
BOOL Expand(HWND hwnd, const std::shared_ptr<TreeData>& d, HTREEITEM h, UINT code, bool by_user) {
  TreeItem* item = Lookup(*d, h);
  if (!item) return FALSE;
  UINT action = code & TVE_ACTIONMASK;
  if (action == TVE_TOGGLE) action = (item->state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
  const bool notify = by_user || !(item->state & TVIS_EXPANDEDONCE);

  if (action == TVE_EXPAND) {
    if (!HasChildren(*item)) return FALSE;
    if (item->state & TVIS_EXPANDED) return TRUE;
    NMTREEVIEWA nm{};
    nm.action = TVE_EXPAND;
    FillItem(item, &nm.itemNew);
    if (notify && Notify(hwnd, TVN_ITEMEXPANDINGA, &nm) != 0) return FALSE;
    if (!(item = Lookup(*d, h))) return FALSE;
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    Repaint(hwnd);
    if (notify) {
      FillItem(item, &nm.itemNew);
      Notify(hwnd, TVN_ITEMEXPANDEDA, &nm);
    }
    return TRUE;
  }

  if (action != TVE_COLLAPSE) return FALSE;
  const bool reset = (code & TVE_COLLAPSERESET) != 0;
  if (!(item->state & TVIS_EXPANDED) && !reset) return HasChildren(*item) ? TRUE : FALSE;
  // A selection inside the collapsed part moves up to the item first.
  if (d->caret && d->caret != item && IsAncestor(item, d->caret)) {
    Select(hwnd, d, h, TVC_UNKNOWN, true);
    if (!(item = Lookup(*d, h))) return FALSE;
  }
  NMTREEVIEWA nm{};
  nm.action = TVE_COLLAPSE;
  FillItem(item, &nm.itemNew);
  if (notify && Notify(hwnd, TVN_ITEMEXPANDINGA, &nm) != 0) return FALSE;
  if (!(item = Lookup(*d, h))) return FALSE;
  item->state &= ~TVIS_EXPANDED;
  if (reset) {
    DeleteChildrenOf(hwnd, d, item);
    if (!(item = Lookup(*d, h))) return FALSE;
    item->state &= ~TVIS_EXPANDEDONCE;
  }
  ClampScroll(hwnd, *d);
  Repaint(hwnd);
  if (notify) {
    FillItem(item, &nm.itemNew);
    Notify(hwnd, TVN_ITEMEXPANDEDA, &nm);
  }
  return TRUE;
}

HTREEITEM Insert(HWND hwnd, TreeData& d, const TVINSERTSTRUCTA& ins) {
  TreeItem* parent = ParentArg(d, ins.hParent);
  if (!parent) return nullptr;
  TreeItem* after = nullptr;  // null: first
  const HTREEITEM where = ins.hInsertAfter;
  if (where == TVI_FIRST) {
    after = nullptr;
  } else if (where == TVI_LAST || where == nullptr || where == TVI_ROOT) {
    after = parent->last;
  } else if (where == TVI_SORT) {
    after = nullptr;
    const char* text =
        (ins.item.mask & TVIF_TEXT) && ins.item.pszText && ins.item.pszText != LPSTR_TEXTCALLBACKA
            ? ins.item.pszText
            : "";
    for (TreeItem* c = parent->first; c; c = c->next) {
      if (lstrcmpiA(c->text.c_str(), text) > 0) break;
      after = c;
    }
  } else {
    after = Lookup(d, where);
    if (!after || after->parent != parent) return nullptr;
  }

  auto owned = std::make_unique<TreeItem>();
  TreeItem* item = owned.get();
  item->handle = NewItemHandle();
  item->parent = parent;
  const TVITEMA& src = ins.item;
  if ((src.mask & TVIF_TEXT) && src.pszText && src.pszText != LPSTR_TEXTCALLBACKA) {
    item->text = src.pszText;
    item->text_cols = -1;
  }
  if (src.mask & TVIF_IMAGE) item->image = src.iImage;
  if (src.mask & TVIF_SELECTEDIMAGE) item->selected_image = src.iSelectedImage;
  if (src.mask & TVIF_STATE) item->state = src.state & src.stateMask & ~TVIS_SELECTED;
  if (src.mask & TVIF_PARAM) item->param = src.lParam;
  if (src.mask & TVIF_CHILDREN) {
    item->children = src.cChildren;
    item->children_set = true;
  }
  item->prev = after;
  item->next = after ? after->next : parent->first;
  if (item->next) {
    item->next->prev = item;
  } else {
    parent->last = item;
  }
  if (after) {
    after->next = item;
  } else {
    parent->first = item;
  }
  const HTREEITEM handle = item->handle;
  d.items.emplace(handle, std::move(owned));
  Repaint(hwnd);
  return handle;
}

BOOL GetItem(TreeData& d, TVITEMA* out) {
  if (!out) return FALSE;
  TreeItem* item = Lookup(d, out->hItem);
  if (!item) return FALSE;
  if (out->mask & TVIF_TEXT) {
    if (out->pszText && out->cchTextMax > 0) {
      const std::size_t n =
          std::min(item->text.size(), static_cast<std::size_t>(out->cchTextMax - 1));
      std::memcpy(out->pszText, item->text.data(), n);
      out->pszText[n] = '\0';
    }
  }
  if (out->mask & TVIF_IMAGE) out->iImage = item->image;
  if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = item->selected_image;
  if (out->mask & TVIF_STATE) out->state = item->state & out->stateMask;
  if (out->mask & TVIF_PARAM) out->lParam = item->param;
  if (out->mask & TVIF_CHILDREN) out->cChildren = HasChildren(*item) ? 1 : 0;
  return TRUE;
}

BOOL SetItem(HWND hwnd, TreeData& d, const TVITEMA* in) {
  if (!in) return FALSE;
  TreeItem* item = Lookup(d, in->hItem);
  if (!item) return FALSE;
  if ((in->mask & TVIF_TEXT) && in->pszText && in->pszText != LPSTR_TEXTCALLBACKA) {
    item->text = in->pszText;
    item->text_cols = -1;
  }
  if (in->mask & TVIF_IMAGE) item->image = in->iImage;
  if (in->mask & TVIF_SELECTEDIMAGE) item->selected_image = in->iSelectedImage;
  if (in->mask & TVIF_STATE) {
    // The selection changes only through TVM_SELECTITEM.
    const UINT mask = in->stateMask & ~TVIS_SELECTED;
    item->state = (item->state & ~mask) | (in->state & mask);
  }
  if (in->mask & TVIF_PARAM) item->param = in->lParam;
  if (in->mask & TVIF_CHILDREN) {
    item->children = in->cChildren;
    item->children_set = true;
  }
  Repaint(hwnd);
  return TRUE;
}

HTREEITEM NextItem(TreeData& d, HTREEITEM h, UINT code) {
  TreeItem* item = Lookup(d, h);
  auto handle = [](TreeItem* i) { return i ? i->handle : nullptr; };
  switch (code) {
    case TVGN_ROOT:
      return handle(d.root.first);
    case TVGN_CARET:
      return handle(d.caret);
    case TVGN_DROPHILITE:
      return handle(d.drop);
    case TVGN_CHILD: {
      TreeItem* parent = ParentArg(d, h);
      return parent ? handle(parent->first) : nullptr;
    }
    case TVGN_FIRSTVISIBLE: {
      std::vector<TreeItem*> rows = ShownItems(d);
      return d.top_row < static_cast<int>(rows.size()) ? handle(rows[d.top_row]) : nullptr;
    }
    case TVGN_LASTVISIBLE: {
      TreeItem* last = d.root.last;
      return last ? handle(LastShownBelow(last)) : nullptr;
    }
    default:
      break;
  }
  if (!item) return nullptr;
  switch (code) {
    case TVGN_NEXT:
      return handle(item->next);
    case TVGN_PREVIOUS:
      return handle(item->prev);
    case TVGN_PARENT:
      return item->parent == &d.root ? nullptr : handle(item->parent);
    case TVGN_NEXTVISIBLE:
      return IsShown(*item) ? handle(NextShown(item)) : nullptr;
    case TVGN_PREVIOUSVISIBLE:
      return IsShown(*item) ? handle(PrevShown(item)) : nullptr;
    default:
      return nullptr;
  }
}

void SortChildren(HWND hwnd, TreeData& d, HTREEITEM h) {
  TreeItem* parent = ParentArg(d, h);
  if (!parent) return;
  std::vector<TreeItem*> children;
  for (TreeItem* c = parent->first; c; c = c->next) children.push_back(c);
  std::stable_sort(children.begin(), children.end(), [](const TreeItem* a, const TreeItem* b) {
    return lstrcmpiA(a->text.c_str(), b->text.c_str()) < 0;
  });
  parent->first = parent->last = nullptr;
  TreeItem* prev = nullptr;
  for (TreeItem* c : children) {
    c->prev = prev;
    c->next = nullptr;
    if (prev) {
      prev->next = c;
    } else {
      parent->first = c;
    }
    prev = c;
  }
  parent->last = prev;
  Repaint(hwnd);
}

// ---- Hit testing ----

struct Hit {
  TreeItem* item = nullptr;
  UINT flags = TVHT_NOWHERE;
};

Hit HitAtCell(HWND hwnd, TreeData& d, int col, int row) {
  Hit hit;
  std::vector<TreeItem*> rows = ShownItems(d);
  const Layout l = LayoutOf(hwnd, d, static_cast<int>(rows.size()));
  if (row < l.top) {
    hit.flags = TVHT_ABOVE;
    return hit;
  }
  if (col < l.left) {
    hit.flags = TVHT_TOLEFT;
    return hit;
  }
  if (col >= l.left + l.cols) {
    hit.flags = TVHT_TORIGHT;
    return hit;
  }
  const int index = d.top_row + (row - l.top);
  if (row >= l.top + l.rows) {
    hit.flags = TVHT_BELOW;
    return hit;
  }
  if (index < 0 || index >= static_cast<int>(rows.size())) return hit;
  TreeItem* item = rows[static_cast<std::size_t>(index)];
  const RowParts parts = PartsOf(hwnd, d, *item);
  const int x = col - l.left + d.left_col;
  hit.item = item;
  if (parts.button >= 0 && x == parts.button) {
    hit.flags = TVHT_ONITEMBUTTON;
  } else if (x < parts.image) {
    hit.flags = TVHT_ONITEMINDENT;
  } else if (x < parts.text) {
    hit.flags = TVHT_ONITEMICON;
  } else if (x < std::max(parts.text_end, parts.text + 1)) {
    hit.flags = TVHT_ONITEMLABEL;
  } else {
    hit.flags = TVHT_ONITEMRIGHT;
  }
  return hit;
}

Hit HitAtPoint(HWND hwnd, TreeData& d, POINT pt) {
  int col = 0;
  int row = 0;
  ui::PointToCell(hwnd, pt, &col, &row);
  return HitAtCell(hwnd, d, col, row);
}

// ---- Painting ----

void Paint(HWND hwnd, TreeData& d) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  if (p.valid()) {
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    const CellAttr field = ui::ControlAttr(hwnd, CellRole::kField);
    p.Fill(CellRect{0, 0, p.cols(), p.rows()}, U' ', field);
    std::vector<TreeItem*> rows = ShownItems(d);
    const Layout l = LayoutOf(hwnd, d, static_cast<int>(rows.size()));
    const bool focused = ui::HasFocus(hwnd);
    if (l.left > 0) {
      CellAttr frame{CellRole::kFrame, field.flags};
      if (focused) frame.flags |= kCellFocused;
      p.Frame(CellRect{0, 0, p.cols(), p.rows()}, frame);
    }
    const bool show_selection = focused || (style & TVS_SHOWSELALWAYS);
    const int indent = IndentCols(d);
    const bool lines = (style & TVS_HASLINES) != 0;
    if (d.scroll_to_caret && d.caret) {
      ScrollToRow(hwnd, d, RowOf(d, d.caret));
      // Sideways too: as much of the caret's image and text in view as fits, its start first.
      const RowParts caret = PartsOf(hwnd, d, *d.caret);
      if (caret.text_end - d.left_col > l.cols) d.left_col = caret.text_end - l.cols;
      if (caret.image < d.left_col) d.left_col = caret.image;
    }
    d.scroll_to_caret = false;
    d.top_row = std::clamp(d.top_row, 0, std::max(0, static_cast<int>(rows.size()) - l.rows));
    d.left_col = std::clamp(d.left_col, 0, MaxLeftCol(l));
    const int shift = d.left_col;
    for (int r = 0; r < l.rows; ++r) {
      const int index = d.top_row + r;
      if (index >= static_cast<int>(rows.size())) break;
      const TreeItem& item = *rows[static_cast<std::size_t>(index)];
      const RowParts parts = PartsOf(hwnd, d, item);
      const int y = l.top + r;
      const int right = l.left + l.cols;
      auto put = [&](int x, char32_t ch, CellAttr a) {
        x -= shift;
        if (x >= 0 && l.left + x < right) p.Put(l.left + x, y, ch, a);
      };
      // Lines of the ancestors that have items below this one, then this item's own connector.
      if (lines) {
        const int own = parts.image - indent;
        int x = own - indent;
        for (const TreeItem* a = item.parent; a && a->parent && x >= 0; a = a->parent) {
          if (a->next) put(x, U'│', field);
          x -= indent;
        }
        if (own >= 0) {
          put(own, item.next ? U'├' : U'└', field);
          for (int i = 1; i < indent; ++i) put(own + i, U'─', field);
        }
      }
      if (parts.button >= 0) {
        put(parts.button, (item.state & TVIS_EXPANDED) ? U'⊟' : U'⊞', field);
      }
      const bool selected = &item == d.caret && show_selection;
      CellAttr label = field;
      if (selected) {
        label.role = CellRole::kSelection;
        if (focused) label.flags |= kCellFocused;
      } else if (&item == d.drop) {
        label.role = CellRole::kSelection;
      }
      if (d.normal && parts.image >= shift && parts.image - shift < l.cols) {
        const int image = &item == d.caret ? item.selected_image : item.image;
        PaintImage(p, d.normal, image, l.left + parts.image - shift, y, field,
                   std::max(0, l.cols - (parts.image - shift)), 1);
      }
      if (parts.text - shift < l.cols) {
        std::u32string text = ui::AnsiToCells(item.text);
        if (text.empty() && selected) text.push_back(U' ');
        // The part scrolled off to the left is left out, whole characters at a time.
        int x = parts.text;
        std::size_t from = 0;
        while (x < shift && from < text.size()) x += CharWidth(text[from++]);
        if (from < text.size() || (from == 0 && !text.empty())) {
          p.Text(l.left + x - shift, y, std::u32string_view(text).substr(from), label,
                 l.cols - (x - shift));
        }
      }
    }
    if (l.scroll_bar) {
      // As the list box draws its scroll bar.
      const int x = l.left + l.cols;
      const int shown = static_cast<int>(rows.size());
      const CellAttr bar{CellRole::kFrame, field.flags};
      for (int r = 0; r < l.rows; ++r) p.Put(x, l.top + r, U'░', bar);
      if (l.rows >= 3) {
        p.Put(x, l.top, U'▲', bar);
        p.Put(x, l.top + l.rows - 1, U'▼', bar);
        const int track = l.rows - 2;
        const int max_top = std::max(1, shown - l.rows);
        const int thumb = std::min(track - 1, d.top_row * (track - 1) / max_top);
        p.Put(x, l.top + 1 + thumb, U'█', bar);
      }
    }
    if (l.hscroll_bar) {
      const int y = l.top + l.rows;
      const CellAttr bar{CellRole::kFrame, field.flags};
      for (int c = 0; c < l.cols; ++c) p.Put(l.left + c, y, U'░', bar);
      p.Put(l.left, y, U'◄', bar);
      p.Put(l.left + l.cols - 1, y, U'►', bar);
      const int track = l.cols - 2;
      if (track > 0) {
        const int thumb =
            std::min(track - 1, d.left_col * (track - 1) / std::max(1, MaxLeftCol(l)));
        p.Put(l.left + 1 + thumb, y, U'█', bar);
      }
    }
  }
  EndPaint(hwnd, &ps);
}

// ---- Input ----

void SelectByUser(HWND hwnd, const std::shared_ptr<TreeData>& d, TreeItem* item, UINT action) {
  if (item) Select(hwnd, d, item->handle, action, false);
}

void SendSimpleNotify(HWND hwnd, UINT code, LRESULT* result = nullptr) {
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
  const int before = d.left_col;
  d.left_col = std::clamp(d.left_col + direction * std::max(1, l.cols / 2), 0, MaxLeftCol(l));
  if (d.left_col == before) return false;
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

void ScrollBarClick(HWND hwnd, TreeData& d, int row) {
  std::vector<TreeItem*> rows = ShownItems(d);
  const Layout l = LayoutOf(hwnd, d, static_cast<int>(rows.size()));
  const int r = row - l.top;
  if (r <= 0) {
    --d.top_row;
  } else if (r >= l.rows - 1) {
    ++d.top_row;
  } else if (r < l.rows / 2) {
    d.top_row -= std::max(1, l.rows - 1);
  } else {
    d.top_row += std::max(1, l.rows - 1);
  }
  ClampScroll(hwnd, d);
  Repaint(hwnd);
}

// A click on the horizontal scroll bar: the arrows scroll two columns, the track a page.
void HScrollBarClick(HWND hwnd, TreeData& d, int col) {
  std::vector<TreeItem*> rows = ShownItems(d);
  const Layout l = LayoutOf(hwnd, d, static_cast<int>(rows.size()));
  const int c = col - l.left;
  if (c <= 0) {
    d.left_col -= 2;
  } else if (c >= l.cols - 1) {
    d.left_col += 2;
  } else {
    const int track = std::max(1, l.cols - 2);
    const int thumb =
        1 + std::min(track - 1, d.left_col * (track - 1) / std::max(1, MaxLeftCol(l)));
    d.left_col += c < thumb ? -std::max(1, l.cols - 1) : std::max(1, l.cols - 1);
  }
  d.left_col = std::clamp(d.left_col, 0, MaxLeftCol(l));
  Repaint(hwnd);
}

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<TreeData> d = DataOf(hwnd);
  if (!d) {
    if (!IsWindow(hwnd) || message == WM_NCDESTROY) {
      return DefWindowProcA(hwnd, message, wparam, lparam);
    }
    d = std::make_shared<TreeData>();
    ui::SetWindowData(hwnd, d);
  }
  switch (message) {
    case TVM_INSERTITEMA:
      if (!lparam) return 0;
      return reinterpret_cast<LRESULT>(
          Insert(hwnd, *d, *reinterpret_cast<const TVINSERTSTRUCTA*>(lparam)));
    case TVM_DELETEITEM:
      return Delete(hwnd, d, reinterpret_cast<HTREEITEM>(lparam));
    case TVM_EXPAND:
      return Expand(hwnd, d, reinterpret_cast<HTREEITEM>(lparam), static_cast<UINT>(wparam), false);
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(
          NextItem(*d, reinterpret_cast<HTREEITEM>(lparam), static_cast<UINT>(wparam)));
    case TVM_SELECTITEM: {
      const HTREEITEM h = reinterpret_cast<HTREEITEM>(lparam);
      switch (wparam) {
        case TVGN_CARET:
          return Select(hwnd, d, h, TVC_UNKNOWN, false);
        case TVGN_DROPHILITE:
          if (h && !Lookup(*d, h)) return FALSE;
          d->drop = Lookup(*d, h);
          Repaint(hwnd);
          return TRUE;
        case TVGN_FIRSTVISIBLE: {
          TreeItem* item = Lookup(*d, h);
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
    case TVM_GETITEMA:
      return GetItem(*d, reinterpret_cast<TVITEMA*>(lparam));
    case TVM_SETITEMA:
      return SetItem(hwnd, *d, reinterpret_cast<const TVITEMA*>(lparam));
    case TVM_SETIMAGELIST: {
      HIMAGELIST& slot = wparam == TVSIL_STATE ? d->state_list : d->normal;
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lparam);
      Repaint(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wparam == TVSIL_STATE ? d->state_list : d->normal);
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(d->items.size());
    case TVM_GETINDENT:
      return d->indent_px;
    case TVM_SETINDENT:
      d->indent_px = std::max(ui::kCellWidth, static_cast<int>(wparam));
      Repaint(hwnd);
      return 0;
    case TVM_GETVISIBLECOUNT:
      return LayoutOf(hwnd, *d, 0).rows;
    case TVM_ENSUREVISIBLE: {
      const HTREEITEM h = reinterpret_cast<HTREEITEM>(lparam);
      TreeItem* item = Lookup(*d, h);
      if (!item) return FALSE;
      std::vector<HTREEITEM> collapsed;
      for (TreeItem* p = item->parent; p && p->parent; p = p->parent) {
        if (!(p->state & TVIS_EXPANDED)) collapsed.push_back(p->handle);
      }
      for (auto it = collapsed.rbegin(); it != collapsed.rend(); ++it) {
        Expand(hwnd, d, *it, TVE_EXPAND, true);
      }
      if (!(item = Lookup(*d, h))) return FALSE;
      ScrollToRow(hwnd, *d, RowOf(*d, item));
      Repaint(hwnd);
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lparam);
      if (!rect) return FALSE;
      HTREEITEM h;
      std::memcpy(&h, rect, sizeof h);
      TreeItem* item = Lookup(*d, h);
      if (!item || !IsShown(*item)) return FALSE;
      std::vector<TreeItem*> rows = ShownItems(*d);
      const Layout l = LayoutOf(hwnd, *d, static_cast<int>(rows.size()));
      const int row = RowOf(*d, item) - d->top_row;
      if (row < 0 || row >= l.rows) return FALSE;
      const RowParts parts = PartsOf(hwnd, *d, *item);
      const int c0 = wparam ? l.left + parts.text - d->left_col : l.left;
      const int c1 = wparam ? l.left + parts.text_end - d->left_col : l.left + l.cols;
      *rect = RECT{c0 * ui::kCellWidth, (l.top + row) * ui::kCellHeight, c1 * ui::kCellWidth,
                   (l.top + row + 1) * ui::kCellHeight};
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lparam);
      if (!info) return 0;
      const Hit hit = HitAtPoint(hwnd, *d, info->pt);
      info->flags = hit.flags;
      info->hItem = hit.item ? hit.item->handle : nullptr;
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_SORTCHILDREN:
      SortChildren(hwnd, *d, reinterpret_cast<HTREEITEM>(lparam));
      return TRUE;
    case WM_SETREDRAW: {
      const LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
      if (wparam) Repaint(hwnd);
      return r;
    }
    case WM_PAINT:
      Paint(hwnd, *d);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      ClampScroll(hwnd, *d);
      Repaint(hwnd);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Repaint(hwnd);
      SendSimpleNotify(hwnd, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      KeyDown(hwnd, d, static_cast<UINT>(wparam));
      return 0;
    case WM_CHAR:
      Char(hwnd, d, static_cast<char32_t>(wparam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      int col = 0;
      int row = 0;
      ui::PointToCell(hwnd, pt, &col, &row);
      std::vector<TreeItem*> rows = ShownItems(*d);
      const Layout l = LayoutOf(hwnd, *d, static_cast<int>(rows.size()));
      if (l.scroll_bar && col == l.left + l.cols && row >= l.top && row < l.top + l.rows) {
        ScrollBarClick(hwnd, *d, row);
        return 0;
      }
      if (l.hscroll_bar && row == l.top + l.rows && col >= l.left && col < l.left + l.cols) {
        HScrollBarClick(hwnd, *d, col);
        return 0;
      }
      Click(hwnd, d, pt, message == WM_LBUTTONDBLCLK);
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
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

}  // namespace

void RegisterTreeViewClass() {
  ui::RegisterControlClass(ui::ControlClass{WC_TREEVIEWA, TreeViewProc, CS_DBLCLKS, TreeAction});
}

}  // namespace refit::platform::commctrl

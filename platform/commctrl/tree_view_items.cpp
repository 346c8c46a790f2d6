// The tree view's items: looking them up, walking the shown ones, and the operations that
// insert, delete, expand, select, read, change and sort them. Item handles are never reused, so a
// deleted item's handle stays invalid. The parent's handlers run inside these operations.
#include "tree_view_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "win32_system.h"

namespace refit::platform::commctrl::tree {

// One counter serves each tree view in the process, so a handle from one tree is not found in
// another's map. The first handle given out is 0x7E00004, far from the TVI_ constants at the top
// of the address range.
HTREEITEM NewItemHandle() {
  static ULONG_PTR next = 0x7E00000;
  next += 4;
  return reinterpret_cast<HTREEITEM>(next);
}

// The cast is unchecked, so the window must be a tree view. A caller that holds the returned
// pointer keeps the data alive even if a parent handler destroys the window in the middle of an
// operation.
std::shared_ptr<TreeData> DataOf(HWND hwnd) {
  return std::static_pointer_cast<TreeData>(ui::GetWindowDataPtr(hwnd));
}

// The pointer is owned by d.items and is good only until a handler may have run; after that, look
// the handle up again. A detached item is still in the map while its deletion is being announced,
// but counts as gone.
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

// A count given by the program overrides the real child list. An item can thus be expandable
// before it has children, which lets a TVN_ITEMEXPANDING handler insert them on demand.
bool HasChildren(const TreeItem& item) {
  if (item.children_set) return item.children != 0;
  return item.first != nullptr;
}

// An item counts as its own ancestor here, which the deletion code relies on. Callers that need a
// strict ancestor test for equality first.
bool IsAncestor(const TreeItem* ancestor, const TreeItem* item) {
  for (const TreeItem* p = item; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

// The invisible root is the only node without a parent and is not counted: a top-level item has
// depth 0, its child depth 1.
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

// Steps into an expanded item's children, else climbs to the nearest ancestor with a next sibling.
// If A is expanded with the single child A1 and B follows A, the step from A1 climbs to A and
// gives B. The item passed in must itself be shown.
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

// The row above is the deepest shown last descendant of the previous sibling, or the parent for a
// first child. A first top-level item has only the invisible root above it and yields null.
TreeItem* PrevShown(TreeItem* item) {
  if (item->prev) return LastShownBelow(item->prev);
  return item->parent && item->parent->parent ? item->parent : nullptr;
}

// The index in this list is the row number that d.top_row refers to. The raw pointers must not be
// kept across a notification.
std::vector<TreeItem*> ShownItems(TreeData& d) {
  std::vector<TreeItem*> rows;
  for (TreeItem* item = d.root.first; item; item = NextShown(item)) rows.push_back(item);
  return rows;
}

// Gives -1 for a null target or an item under a collapsed ancestor, since the walk does not reach
// either.
int RowOf(TreeData& d, const TreeItem* target) {
  int row = 0;
  for (TreeItem* item = d.root.first; item; item = NextShown(item), ++row) {
    if (item == target) return row;
  }
  return -1;
}

// A null item leaves a zero handle, state and param, which is how a missing old or new selection
// is reported. No text is filled in, as the mask shows.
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

// ---- Operations (each may run parent handlers; item pointers are looked up again after) ----

// Moves the caret to `h` (null: no item). `forced` moves caused by deleting the selected item
// cannot be refused by the parent and expand nothing.
BOOL Select(HWND hwnd, const std::shared_ptr<TreeData>& d, HTREEITEM h, UINT action, bool forced) {
  TreeItem* target = Lookup(*d, h);
  // A null handle passes as a request for no selection; a non-null handle that finds nothing is an
  // error.
  if (h && !target) return FALSE;
  // Choosing the current item again sends no notification and does not ask for a scroll.
  if (target == d->caret) return TRUE;
  if (target && !forced) {
    // A selected item is always shown: expand its collapsed ancestors, from the top down.
    std::vector<HTREEITEM> collapsed;
    // Handles are collected instead of pointers because each expansion below runs parent handlers
    // that may delete items. The parent may refuse an expansion; the selection still goes on.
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
  // The notification goes out for forced moves too; only its answer is ignored then.
  if (Notify(hwnd, TVN_SELCHANGINGA, &nm) != 0 && !forced) return FALSE;
  target = Lookup(*d, h);
  if (h && !target) return FALSE;
  // d->caret is read afresh, because the handler may have moved the selection or deleted the item
  // that was selected when itemOld was filled.
  if (d->caret) d->caret->state &= ~TVIS_SELECTED;
  d->caret = target;
  if (target) {
    target->state |= TVIS_SELECTED;
    // Only a request: Paint does the scrolling, once the rows and their layout are known, and then
    // clears the flag.
    d->scroll_to_caret = true;
  }
  // Filled again so that TVN_SELCHANGED carries the state with TVIS_SELECTED set.
  FillItem(target, &nm.itemNew);
  Repaint(hwnd);
  Notify(hwnd, TVN_SELCHANGEDA, &nm);
  return TRUE;
}

void DeleteChildrenOf(HWND hwnd, const std::shared_ptr<TreeData>& d, TreeItem* parent);

// Needs a non-null parent, so it must not be given the root. The item keeps its parent pointer and
// its own children; only the sibling chain and the parent's ends are closed around it.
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
  // Both pointers are cleared before any handler runs, since they would otherwise point at freed
  // items. IsAncestor includes the item itself, so deleting exactly the selected item is covered.
  if (d->caret && IsAncestor(item, d->caret)) d->caret = nullptr;
  if (d->drop && IsAncestor(item, d->drop)) d->drop = nullptr;
  Unlink(item);
  // Must be done for the whole subtree before the first notification: from here Lookup refuses
  // these handles, although the map still owns the items.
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
    // Erasing frees the item, and only after its own notification. Children come before their
    // parent, so no remaining item of the subtree has a dangling parent pointer.
    d->items.erase(h);
  }
}

BOOL Delete(HWND hwnd, const std::shared_ptr<TreeData>& d, HTREEITEM h) {
  if (!h || h == TVI_ROOT) {
    // The selection is dropped first, while the items still exist, so the parent hears of one
    // change to no selection instead of a move from item to item.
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
    // The selection moves before the removal, so the handlers can still read the old item. With
    // children A, B, C, deleting the selected C selects B; deleting a lone child selects its
    // parent; a lone top-level item leaves no selection.
    Select(hwnd, d, heir ? heir->handle : nullptr, TVC_UNKNOWN, true);
    item = Lookup(*d, h);
    // A selection handler may already have deleted the item, which is the result asked for.
    if (!item) return TRUE;
  }
  RemoveSubtree(hwnd, d, item);
  Repaint(hwnd);
  return TRUE;
}

void DeleteChildrenOf(HWND hwnd, const std::shared_ptr<TreeData>& d, TreeItem* parent) {
  // Only the handle is kept, and the first child is fetched anew on each pass, because the
  // handlers run by Delete may remove siblings or the parent itself.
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
  // Decided once, before the state changes, so the notifications before and after belong together.
  // Otherwise setting TVIS_EXPANDEDONCE below would silence the second one.
  const bool notify = by_user || !(item->state & TVIS_EXPANDEDONCE);

  if (action == TVE_EXPAND) {
    if (!HasChildren(*item)) return FALSE;
    if (item->state & TVIS_EXPANDED) return TRUE;
    NMTREEVIEWA nm{};
    nm.action = TVE_EXPAND;
    FillItem(item, &nm.itemNew);
    // A refusal leaves TVIS_EXPANDEDONCE clear, so the next attempt asks the parent again.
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
  // Collapsing a collapsed item changes nothing. With TVE_COLLAPSERESET the code goes on, because
  // the children still have to be deleted.
  if (!(item->state & TVIS_EXPANDED) && !reset) return HasChildren(*item) ? TRUE : FALSE;
  // A selection inside the collapsed part moves up to the item first.
  if (d->caret && d->caret != item && IsAncestor(item, d->caret)) {
    // Forced, so the parent cannot hold the selection on a row that is about to be hidden.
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
    // Cleared only after the children are gone, so that the next expansion notifies again and the
    // parent can refill the item.
    item->state &= ~TVIS_EXPANDEDONCE;
  }
  // Collapsing shortens the list of rows, so the scroll position may now lie past its end.
  // Expanding only adds rows and needs no such step.
  ClampScroll(hwnd, *d);
  Repaint(hwnd);
  if (notify) {
    FillItem(item, &nm.itemNew);
    Notify(hwnd, TVN_ITEMEXPANDEDA, &nm);
  }
  return TRUE;
}

// Sends no notification, so the raw pointers found here stay good to the end. A stale parent
// handle, or a sibling under another parent, inserts nothing and gives null.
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
    // Stops at the first child with a greater text, which relies on the siblings being sorted
    // already. With "a" and "c" present, "b" goes after "a"; an equal text goes after its equals.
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
  // LPSTR_TEXTCALLBACKA is a marker value, not an address, and must not be read as a string.
  if ((src.mask & TVIF_TEXT) && src.pszText && src.pszText != LPSTR_TEXTCALLBACKA) {
    item->text = src.pszText;
    item->text_px = -1;
  }
  if (src.mask & TVIF_IMAGE) item->image = src.iImage;
  if (src.mask & TVIF_SELECTEDIMAGE) item->selected_image = src.iSelectedImage;
  // Only bits named in stateMask are taken. TVIS_SELECTED is stripped because the flag and d.caret
  // have to change together, in Select.
  if (src.mask & TVIF_STATE) item->state = src.state & src.stateMask & ~TVIS_SELECTED;
  if (src.mask & TVIF_PARAM) item->param = src.lParam;
  if (src.mask & TVIF_CHILDREN) {
    item->children = src.cChildren;
    item->children_set = true;
  }
  item->prev = after;
  // The following neighbour is read before any link changes; at the front it is the old first
  // child.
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
  // The map takes ownership. Only the unique_ptr moves, not the item, so the links made above stay
  // valid.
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
      // Leaves room for the NUL: "Folder" with a cchTextMax of 4 comes back as "Fol".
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
    item->text_px = -1;
  }
  if (in->mask & TVIF_IMAGE) item->image = in->iImage;
  if (in->mask & TVIF_SELECTEDIMAGE) item->selected_image = in->iSelectedImage;
  if (in->mask & TVIF_STATE) {
    // The selection changes only through TVM_SELECTITEM.
    const UINT mask = in->stateMask & ~TVIS_SELECTED;
    // Bits outside the mask keep their value: state 0x20 with mask 0x10 and new bits 0x10 becomes
    // 0x30. Setting TVIS_EXPANDED this way notifies nobody.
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
  // May be null, which the first switch accepts: its codes do not need a live item. The codes of
  // the second switch do.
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
      // The last row of the whole list, whether or not it is scrolled into view.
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
      // NextShown and PrevShown assume a shown starting point, so an item under a collapsed
      // ancestor gives null.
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
  // Stable, so children whose texts differ only in case keep their order. Just the direct children
  // are sorted; deeper levels stay as they are.
  std::stable_sort(children.begin(), children.end(), [](const TreeItem* a, const TreeItem* b) {
    return lstrcmpiA(a->text.c_str(), b->text.c_str()) < 0;
  });
  // The chain is rebuilt from nothing. Items keep their handles and addresses, so the selection is
  // not affected.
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

}  // namespace refit::platform::commctrl::tree

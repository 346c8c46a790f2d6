// What the parts of the tree view control share: its items and data, the layout of its rows,
// and the operations, painting and input that tree_view.cpp's window procedure dispatches to.
// Private to the control's files.
#ifndef TTFREFIT_PLATFORM_COMMCTRL_TREE_VIEW_INTERNAL_H_
#define TTFREFIT_PLATFORM_COMMCTRL_TREE_VIEW_INTERNAL_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "commctrl_internal.h"

namespace refit::platform::commctrl::tree {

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
  std::string text;  // ANSI
  int text_px = -1;  // the text's width on the surface, -1 until measured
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
  int left_px = 0;               // pixels scrolled off to the left (horizontal scroll position)
  int wheel_rest = 0;            // a part of a wheel notch not yet scrolled
  bool scroll_to_caret = false;  // bring the caret into view at the next paint
  HIMAGELIST normal = nullptr;
  HIMAGELIST state_list = nullptr;
  int indent_px = 2 * ui::kCellWidth;
};

// ---- Items (tree_view_items.cpp) ----

std::shared_ptr<TreeData> DataOf(HWND hwnd);
TreeItem* Lookup(TreeData& d, HTREEITEM h);
TreeItem* ParentArg(TreeData& d, HTREEITEM h);
bool HasChildren(const TreeItem& item);
bool IsAncestor(const TreeItem* ancestor, const TreeItem* item);
int Depth(const TreeItem& item);
bool IsShown(const TreeItem& item);
TreeItem* NextShown(TreeItem* item);
TreeItem* LastShownBelow(TreeItem* item);
TreeItem* PrevShown(TreeItem* item);
std::vector<TreeItem*> ShownItems(TreeData& d);
int RowOf(TreeData& d, const TreeItem* target);
void FillItem(const TreeItem* item, TVITEMA* out);
LRESULT Notify(HWND hwnd, UINT code, NMTREEVIEWA* nm);

// Operations: each may run parent handlers; item pointers are looked up again after.
BOOL Select(HWND hwnd, const std::shared_ptr<TreeData>& d, HTREEITEM h, UINT action, bool forced);
BOOL Delete(HWND hwnd, const std::shared_ptr<TreeData>& d, HTREEITEM h);
BOOL Expand(HWND hwnd, const std::shared_ptr<TreeData>& d, HTREEITEM h, UINT code, bool by_user);
HTREEITEM Insert(HWND hwnd, TreeData& d, const TVINSERTSTRUCTA& ins);
BOOL GetItem(TreeData& d, TVITEMA* out);
BOOL SetItem(HWND hwnd, TreeData& d, const TVITEMA* in);
HTREEITEM NextItem(TreeData& d, HTREEITEM h, UINT code);
void SortChildren(HWND hwnd, TreeData& d, HTREEITEM h);

// ---- Geometry and hit testing (tree_view_geometry.cpp) ----

// The tree's layout in the pixels of its surface, from the surface's metrics.
struct Layout {
  SurfaceMetrics m;
  DWORD style = 0;  // the window's
  int left = 0;     // the items' area inside the border
  int top = 0;
  int width = 0;   // without the scroll bars
  int height = 0;  // without the horizontal scroll bar
  int rows = 0;    // whole rows the area shows
  int item_height = 0;
  int indent = 0;
  int image_width = 0;  // of the normal image list's images, 0 without one
  bool scroll_bar = false;
  bool hscroll_bar = false;  // along the bottom, when a shown item is wider than the area
  int widest = 0;            // pixels from a row's start to the end of the widest shown item
  PixelRect vbar;            // the scroll bars, when shown
  PixelRect hbar;
};

// Where an item's parts start on its row, relative to the row's start, in pixels.
struct RowParts {
  int button = -1;  // the button's start, -1 when the item shows none
  int button_end = -1;
  int image = 0;
  int text = 0;  // the label, text and its margins
  int text_end = 0;
};

struct Hit {
  TreeItem* item = nullptr;
  UINT flags = TVHT_NOWHERE;
};

// The indentation of a level on a surface with metrics `m`.
int IndentPx(const TreeData& d, const SurfaceMetrics& m);
// The width of an item's text, measured on `surface` once.
int TextPx(WindowSurface& surface, TreeItem& item);
Layout LayoutOf(HWND hwnd, WindowSurface& surface, TreeData& d, int shown_rows);
Layout LayoutOf(HWND hwnd, TreeData& d, int shown_rows);
int MaxLeftPx(const Layout& l);
RowParts PartsOf(WindowSurface& surface, const Layout& l, TreeData& d, const TreeItem& item);
void ScrollToRow(HWND hwnd, TreeData& d, int row);
void ClampScroll(HWND hwnd, TreeData& d);
void Repaint(HWND hwnd);
// What surface pixel x,y (the painter's pixels) hits.
Hit HitAtPixel(HWND hwnd, WindowSurface& surface, TreeData& d, int x, int y);
// What client pixel `pt` hits.
Hit HitAtPoint(HWND hwnd, TreeData& d, POINT pt);

// ---- Painting (tree_view_painting.cpp) ----

void Paint(HWND hwnd, TreeData& d);

// ---- Input and script actions (tree_view_input.cpp) ----

void SelectByUser(HWND hwnd, const std::shared_ptr<TreeData>& d, TreeItem* item, UINT action);
void SendSimpleNotify(HWND hwnd, UINT code, LRESULT* result = nullptr);
void KeyDown(HWND hwnd, const std::shared_ptr<TreeData>& d, UINT vk);
void Char(HWND hwnd, const std::shared_ptr<TreeData>& d, char32_t ch);
void Click(HWND hwnd, const std::shared_ptr<TreeData>& d, POINT pt, bool double_click);
// A press on the vertical scroll bar `along` pixels from its top, on the horizontal one `along`
// pixels from its left.
void ScrollBarClick(HWND hwnd, TreeData& d, int along);
void HScrollBarClick(HWND hwnd, TreeData& d, int along);
// The mouse wheel turned by `delta` (WHEEL_DELTA a notch, positive away from the user).
void Wheel(HWND hwnd, TreeData& d, int delta);
ActionOutcome TreeAction(HWND hwnd, const ScriptAction& action);

}  // namespace refit::platform::commctrl::tree

#endif  // TTFREFIT_PLATFORM_COMMCTRL_TREE_VIEW_INTERNAL_H_

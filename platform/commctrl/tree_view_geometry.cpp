// The tree view's geometry: where its rows, their parts and its scroll bars lie in the client
// cells, scrolling, and what a point hits.
#include "tree_view_internal.h"

#include <algorithm>
#include <vector>

namespace refit::platform::commctrl::tree {

// ---- Geometry ----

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

// ---- Hit testing ----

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

}  // namespace refit::platform::commctrl::tree

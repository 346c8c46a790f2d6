// The tree view's geometry: where its rows, their parts and its scroll bars lie, in the pixels of
// the surface it is drawn on and from that surface's metrics, scrolling, and what a point hits.
// On a surface of cells every size is whole cells, so the rows land on the cells they always did.
#include "tree_view_internal.h"

#include <algorithm>
#include <vector>

namespace refit::platform::commctrl::tree {

namespace {

// The margin of a label's text inside its selection.
int LabelMargin(const SurfaceMetrics& m) {
  return Gap(m, 2);
}

}  // namespace

// ---- Geometry ----

int IndentPx(const TreeData& d, const SurfaceMetrics& m) {
  if (m.cells) return std::clamp(d.indent_px / m.char_width, 1, 4) * m.char_width;
  // Room for a button beside the image of the level below, as the tree view keeps.
  const int image = d.normal ? ImageWidth(d.normal, m) : 16;
  return std::max(d.indent_px, image + 3);
}

int TextPx(WindowSurface& surface, TreeItem& item) {
  if (item.text_px < 0) item.text_px = surface.TextWidth(ui::AnsiToCells(item.text));
  return item.text_px;
}

RowParts PartsOf(WindowSurface& surface, const Layout& l, TreeData& d, const TreeItem& item) {
  const DWORD style = l.style;
  const bool root_lines = (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
  const int level = Depth(item) + (root_lines ? 1 : 0);
  RowParts parts;
  const int own = (level - 1) * l.indent;
  if (level > 0 && (style & TVS_HASBUTTONS) && HasChildren(item)) {
    parts.button = own;
    // On a surface of cells the button is the first cell of the indentation.
    parts.button_end = own + (l.m.cells ? l.m.char_width : l.indent);
  }
  parts.image = level * l.indent;
  parts.text = parts.image + (d.normal ? l.image_width + Gap(l.m, 1) : 0);
  parts.text_end = parts.text + TextPx(surface, const_cast<TreeItem&>(item)) + 2 * LabelMargin(l.m);
  return parts;
}

Layout LayoutOf(HWND hwnd, WindowSurface& surface, TreeData& d, int shown_rows) {
  Layout l;
  l.m = surface.metrics();
  const SurfaceMetrics& m = l.m;
  const ui::Painter& p = surface.painter();
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  l.style = style;
  const bool border = (style & WS_BORDER) && p.width() > 2 * m.edge_x && p.height() > 2 * m.edge_y;
  l.left = border ? m.edge_x : 0;
  l.top = border ? m.edge_y : 0;
  l.width = std::max(0, p.width() - 2 * l.left);
  l.height = std::max(0, p.height() - 2 * l.top);
  l.indent = IndentPx(d, m);
  l.image_width = d.normal ? ImageWidth(d.normal, m) : 0;
  l.item_height = std::max(m.line_height, d.normal ? ImageHeight(d.normal, m) : 0);
  l.rows = l.height / std::max(1, l.item_height);
  // Without TVS_NOHSCROLL, items wider than the window scroll sideways, with a scroll bar
  // along the bottom, as the tree view does.
  if (!(style & TVS_NOHSCROLL) && l.rows > 1 && shown_rows > 0) {
    for (TreeItem* item : ShownItems(d)) {
      l.widest = std::max(l.widest, PartsOf(surface, l, d, *item).text_end);
    }
  }
  l.scroll_bar = shown_rows > l.rows && l.width > m.scroll_size;
  if (l.scroll_bar) l.width -= m.scroll_size;
  l.hscroll_bar = l.widest > l.width && l.rows > 1 && l.width > 2 * ScrollArrow(m, false);
  if (l.hscroll_bar) {
    l.height = std::max(0, l.height - HScrollHeight(m));
    l.rows = l.height / std::max(1, l.item_height);
    if (!l.scroll_bar && shown_rows > l.rows && l.width > m.scroll_size) {
      l.scroll_bar = true;
      l.width -= m.scroll_size;
    }
  }
  if (l.scroll_bar) {
    l.vbar = PixelRect{l.left + l.width, l.top, l.left + l.width + m.scroll_size, l.top + l.height};
  }
  if (l.hscroll_bar) {
    l.hbar =
        PixelRect{l.left, l.top + l.height, l.left + l.width, l.top + l.height + HScrollHeight(m)};
  }
  return l;
}

Layout LayoutOf(HWND hwnd, TreeData& d, int shown_rows) {
  WindowSurface surface(hwnd);
  return LayoutOf(hwnd, surface, d, shown_rows);
}

int MaxLeftPx(const Layout& l) {
  return std::max(0, l.widest - l.width);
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

Hit HitAtPixel(HWND hwnd, WindowSurface& surface, TreeData& d, int x, int y) {
  Hit hit;
  std::vector<TreeItem*> rows = ShownItems(d);
  const Layout l = LayoutOf(hwnd, surface, d, static_cast<int>(rows.size()));
  if (y < l.top) {
    hit.flags = TVHT_ABOVE;
    return hit;
  }
  if (x < l.left) {
    hit.flags = TVHT_TOLEFT;
    return hit;
  }
  if (x >= l.left + l.width) {
    hit.flags = TVHT_TORIGHT;
    return hit;
  }
  if (y >= l.top + l.rows * l.item_height) {
    hit.flags = TVHT_BELOW;
    return hit;
  }
  const int index = d.top_row + (y - l.top) / std::max(1, l.item_height);
  if (index < 0 || index >= static_cast<int>(rows.size())) return hit;
  TreeItem* item = rows[static_cast<std::size_t>(index)];
  const RowParts parts = PartsOf(surface, l, d, *item);
  const int at = x - l.left + d.left_px;
  hit.item = item;
  if (parts.button >= 0 && at >= parts.button && at < parts.button_end) {
    hit.flags = TVHT_ONITEMBUTTON;
  } else if (at < parts.image) {
    hit.flags = TVHT_ONITEMINDENT;
  } else if (at < parts.text) {
    hit.flags = TVHT_ONITEMICON;
  } else if (at < std::max(parts.text_end, parts.text + l.m.char_width)) {
    hit.flags = TVHT_ONITEMLABEL;
  } else {
    hit.flags = TVHT_ONITEMRIGHT;
  }
  return hit;
}

Hit HitAtPoint(HWND hwnd, TreeData& d, POINT pt) {
  WindowSurface surface(hwnd);
  const POINT at = surface.FromClient(pt);
  return HitAtPixel(hwnd, surface, d, at.x, at.y);
}

}  // namespace refit::platform::commctrl::tree

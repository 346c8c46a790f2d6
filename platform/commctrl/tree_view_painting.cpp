// The tree view drawn on its surface in pixels: the ancestors' lines, each item's connector,
// button, image and text, the selection, the scroll bars and the border.
#include "tree_view_internal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace refit::platform::commctrl::tree {

void Paint(HWND hwnd, TreeData& d) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  WindowSurface measure(hwnd);
  ui::Painter p(hdc);
  if (p.valid()) {
    DrawingSurface& s = p.surface();
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    const CellAttr field = ui::ControlAttr(hwnd, CellRole::kField);
    s.FillRect(p.client(), field);
    std::vector<TreeItem*> rows = ShownItems(d);
    const Layout l = LayoutOf(hwnd, measure, d, static_cast<int>(rows.size()));
    const SurfaceMetrics& m = l.m;
    const bool focused = ui::HasFocus(hwnd);
    const bool show_selection = focused || (style & TVS_SHOWSELALWAYS);
    const bool lines = (style & TVS_HASLINES) != 0;
    if (d.scroll_to_caret && d.caret) {
      ScrollToRow(hwnd, d, RowOf(d, d.caret));
      // Sideways too: as much of the caret's image and text in view as fits, its start first.
      const RowParts caret = PartsOf(measure, l, d, *d.caret);
      if (caret.text_end - d.left_px > l.width) d.left_px = caret.text_end - l.width;
      if (caret.image < d.left_px) d.left_px = caret.image;
    }
    d.scroll_to_caret = false;
    d.top_row = std::clamp(d.top_row, 0, std::max(0, static_cast<int>(rows.size()) - l.rows));
    d.left_px = std::clamp(d.left_px, 0, MaxLeftPx(l));
    const int shift = d.left_px;
    const int right = l.left + l.width;
    const int label_margin = Gap(m, 2);
    for (int r = 0; r < l.rows; ++r) {
      const int index = d.top_row + r;
      if (index >= static_cast<int>(rows.size())) break;
      const TreeItem& item = *rows[static_cast<std::size_t>(index)];
      const RowParts parts = PartsOf(measure, l, d, item);
      const int y = l.top + r * l.item_height;
      const int bottom = y + l.item_height;
      // The lines of one indentation, starting at row pixel x, cut at the area's edges: with
      // its start scrolled off, only the part of the line to the right is left.
      auto tree_lines = [&](int x, std::uint8_t bits) {
        int x0 = l.left + x - shift;
        const int x1 = std::min(right, x0 + l.indent);
        if (x1 <= l.left || x0 >= right) return;
        if (x0 < l.left) {
          bits &= kTreeLineRight;
          x0 = l.left;
        }
        if (bits) s.DrawTreeLines(PixelRect{x0, y, x1, bottom}, bits, field);
      };
      // Lines of the ancestors that have items below this one, then this item's own connector.
      if (lines) {
        const int own = parts.image - l.indent;
        int x = own - l.indent;
        for (const TreeItem* a = item.parent; a && a->parent && x >= 0; a = a->parent) {
          if (a->next) tree_lines(x, kTreeLineUp | kTreeLineDown);
          x -= l.indent;
        }
        if (own >= 0) {
          tree_lines(own, static_cast<std::uint8_t>(kTreeLineUp | kTreeLineRight |
                                                    (item.next ? kTreeLineDown : 0)));
        }
      }
      if (parts.button >= 0) {
        const int x0 = l.left + parts.button - shift;
        if (x0 >= l.left && x0 < right) {
          s.DrawFrameControl(
              PixelRect{x0, y, std::min(right, l.left + parts.button_end - shift), bottom},
              FrameKind::kTreeExpander, (item.state & TVIS_EXPANDED) ? kFrameChecked : 0, field);
        }
      }
      const bool selected = &item == d.caret && show_selection;
      CellAttr label = field;
      if (selected) {
        label.role = CellRole::kSelection;
        if (focused) label.flags |= kCellFocused;
        // Without the focus a selection kept shown (TVS_SHOWSELALWAYS) is grey on pixels, as
        // Windows 2000 draws it; on cells the selection's unfocused look says so.
        if (!focused && !m.cells) label.role = CellRole::kFace;
      } else if (&item == d.drop) {
        label.role = CellRole::kSelection;
      }
      const int image_x = l.left + parts.image - shift;
      if (d.normal && image_x >= l.left && image_x < right) {
        const int image = &item == d.caret ? item.selected_image : item.image;
        const int image_h = std::min(l.item_height, ImageHeight(d.normal, m));
        PaintImage(p, d.normal, image, image_x, y + (l.item_height - image_h) / 2, field,
                   right - image_x, l.item_height);
      }
      if (l.left + parts.text - shift < right) {
        std::u32string text = ui::AnsiToCells(item.text);
        if (text.empty() && selected) text.push_back(U' ');
        // The part scrolled off to the left is left out, whole characters at a time.
        int x = parts.text + label_margin;
        std::size_t from = 0;
        while (x < shift && from < text.size()) {
          x += measure.TextWidth(std::u32string_view(text).substr(from, 1));
          ++from;
        }
        if (from < text.size() || (from == 0 && !text.empty())) {
          const std::u32string_view shown = std::u32string_view(text).substr(from);
          const int tx = l.left + x - shift;
          const int room = right - tx;
          if (selected || &item == d.drop) {
            // The selection covers the label: its text and margins.
            const int lx = std::max(l.left, tx - label_margin);
            const PixelRect mark{lx, y, std::min(right, tx + s.TextWidth(shown) + label_margin),
                                 bottom};
            s.FillRect(mark, label);
            if (selected && focused) s.DrawFocusRect(mark);
          }
          s.DrawText(tx, y + (l.item_height - m.line_height) / 2, TextRun{shown, label}, room);
        }
      }
    }
    const CellAttr bar{CellRole::kFrame, field.flags};
    if (l.scroll_bar) {
      const int shown = static_cast<int>(rows.size());
      DrawScrollBar(s, m, l.vbar, true, d.top_row, shown - l.rows, l.rows, bar);
    }
    if (l.hscroll_bar) {
      DrawScrollBar(s, m, l.hbar, false, d.left_px, MaxLeftPx(l), l.width, bar);
    }
    if (l.left > 0) {
      CellAttr frame{CellRole::kFrame, field.flags};
      if (focused) frame.flags |= kCellFocused;
      s.DrawEdge(p.client(),
                 (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? EdgeKind::kSunken
                                                                        : EdgeKind::kFlat,
                 frame);
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace refit::platform::commctrl::tree

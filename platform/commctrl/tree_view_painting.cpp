// The tree view drawn into cells: the ancestors' lines, each item's connector, button, image
// and text, the selection, the border and the scroll bars.
#include "tree_view_internal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace refit::platform::commctrl::tree {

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

}  // namespace refit::platform::commctrl::tree

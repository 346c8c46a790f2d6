// The classic look of a shown window in pixels. The window's cells say what is where (roles,
// flags and the characters the controls drew: "[ 确定 ]", "(*)", "[X]", box-drawing frames,
// scroll-bar and progress characters); this file draws each of those as the classic dialog
// does: 3D edges of push buttons, sunken fields, etched group frames, radio and check glyphs,
// progress blocks, scroll bars, the tree's dotted lines and +/- boxes, and the text through
// Pango.
#include "classic_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace refit::platform::window {

namespace {

// Roles without a case of their own (buttons, frames, menus, progress bars) fall to the dialog
// face. Besides the background fill, InteriorColor and Picture use this to match the colour of a
// neighbouring cell, so a new role needs its entry here to blend in with all three.
std::uint32_t Background(CellRole role) {
  switch (role) {
    case CellRole::kDesktop:
      return syscolor::kDesktop;
    case CellRole::kField:
      return syscolor::kWindow;
    case CellRole::kSelection:
    case CellRole::kMenuHighlight:
      return syscolor::kSelection;
    case CellRole::kCaption:
      return syscolor::kCaption;
    case CellRole::kCaptionInactive:
      return syscolor::kInactive;
    default:
      return syscolor::kFace;
  }
}

// Used for enabled text in TextRun; disabled text is drawn in highlight and grey there without
// asking here. The desktop role shares the white of selected text because its background is dark.
std::uint32_t Foreground(CellRole role) {
  switch (role) {
    case CellRole::kSelection:
    case CellRole::kMenuHighlight:
    case CellRole::kCaption:
    case CellRole::kDesktop:
      return syscolor::kSelectionText;
    case CellRole::kCaptionInactive:
      return syscolor::kInactiveText;
    default:
      return syscolor::kWindowText;
  }
}

bool IsBoxChar(char32_t ch) {
  return (ch >= 0x2500 && ch <= 0x257F);
}

bool IsQuadrant(char32_t ch) {
  return ch >= 0x2596 && ch <= 0x259F ? true : ch == U'▀' || ch == U'▄' || ch == U'▌' || ch == U'▐';
}

// Quadrants of a block character: bit 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
int QuadrantBits(char32_t ch) {
  // The bits add up: '▙' is 1 + 4 + 8 = 13, the top left with both bottom quadrants. Anything
  // unknown gives 0, which makes Quadrants draw nothing.
  switch (ch) {
    case U'▘':
      return 1;
    case U'▝':
      return 2;
    case U'▖':
      return 4;
    case U'▗':
      return 8;
    case U'▀':
      return 3;
    case U'▄':
      return 12;
    case U'▌':
      return 5;
    case U'▐':
      return 10;
    case U'▚':
      return 9;
    case U'▞':
      return 6;
    case U'▛':
      return 7;
    case U'▜':
      return 11;
    case U'▙':
      return 13;
    case U'▟':
      return 14;
    case U'█':
      return 15;
    default:
      return 0;
  }
}

// Arms of a box-drawing character: 1 left, 2 right, 4 up, 8 down.
int Arms(char32_t ch) {
  // For example '├' goes right, up and down: 2 + 4 + 8 = 14. Characters of the box-drawing block
  // that are not listed have no arms, and BoxChar then draws no line for them in its sunken,
  // raised and etched styles.
  switch (ch) {
    case U'─':
      return 3;
    case U'│':
      return 12;
    case U'┌':
      return 10;
    case U'┐':
      return 9;
    case U'└':
      return 6;
    case U'┘':
      return 5;
    case U'├':
      return 14;
    case U'┤':
      return 13;
    case U'┬':
      return 11;
    case U'┴':
      return 7;
    case U'┼':
      return 15;
    default:
      return 0;
  }
}

// Paints the client cells of one window for one paint call. It keeps references to the window,
// layout and text painter, so these must outlive it. Backgrounds go down first, then each row is
// read from left to right and handed piece by piece to the method that knows the shape, and the
// pictures come last.
class CellPainter {
 public:
  // The cells are dereferenced here, so w.cells must not be null; PaintRows and PaintWindow return
  // early when it is.
  CellPainter(cairo_t* cr, const ShownWindow& w, const WindowLayout& l, TextPainter& text)
      : cr_(cr), w_(w), g_(*w.cells), l_(l), text_(text) {}

  // last_row is one past the end while the other Paint takes an inclusive last row, hence the - 1.
  // The default band takes in the rows of any ordinary grid, so here they are painted in full.
  void Paint() { Paint(l_.first_row, l_.last_row - 1); }

  // Rows outside [band_first, band_last] are only drawn for what reaches out of them (push
  // buttons and the message box icons).
  void Paint(int first, int last, int band_first = -1, int band_last = 1 << 20) {
    // The band is kept in members because PaintRow asks for it on each row.
    band_first_ = band_first;
    band_last_ = band_last;
    // PaintRows asks for one row more on either side of its band, which can lie outside the client
    // cells; clamping keeps g_.at within them.
    first = std::max(first, l_.first_row);
    last = std::min(last, l_.last_row - 1);
    // The backgrounds, one rectangle for each run of cells of one colour.
    for (int r = first; r <= last; ++r) {
      int c = l_.first_col;
      while (c < l_.last_col) {
        // Runs are split by colour and not by role, so neighbouring button and face cells become
        // one rectangle.
        const std::uint32_t rgb = Background(g_.at(c, r).attr.role);
        int end = c + 1;
        while (end < l_.last_col && Background(g_.at(end, r).attr.role) == rgb) ++end;
        Fill(cr_, X(c), Y(r), (end - c) * kCellW, kCellH, rgb);
        c = end;
      }
    }
    // This must wait until the backgrounds of all rows are down: push buttons, field edges and
    // message box icons reach into the rows above and below, and a background filled later would
    // wipe those parts out.
    for (int r = first; r <= last; ++r) PaintRow(r);
    for (const ShownWindow::Picture& p : w_.pictures) {
      // Draws a picture if any of its rows falls in the range. One at row 3 with 2 rows covers
      // rows 3 and 4, so it is drawn for a range starting at 4 (3 + 2 > 4) but not for one
      // starting at 5.
      if (p.row <= last && p.row + p.rows > first) Picture(p);
    }
  }

 private:
  // Left edge of a column in pixels. The column after the last is a fair argument too: callers
  // pass an exclusive end to get the right edge of a run.
  double X(int col) const { return l_.client_x + (col - l_.first_col) * kCellW; }
  double Y(int row) const { return l_.client_y + (row - l_.first_row) * kCellH; }
  bool In(int c, int r) const {
    return c >= l_.first_col && c < l_.last_col && r >= l_.first_row && r < l_.last_row;
  }
  // Null outside the client cells, so code that looks at neighbours can step over the border and
  // needs just a null check.
  const Cell* At(int c, int r) const { return In(c, r) ? &g_.at(c, r) : nullptr; }

  // The inside of a sunken field or a menu, as seen from its frame.
  bool Interior(int c, int r, CellRole frame_role) const {
    const Cell* cell = At(c, r);
    if (!cell) return false;
    const CellRole role = cell->attr.role;
    // Box-drawing cells with a menu role are the menu's own border and separators, so they do not
    // count as its inside.
    if (frame_role == CellRole::kMenu) {
      return (role == CellRole::kMenu || role == CellRole::kMenuHighlight) && !IsBoxChar(cell->ch);
    }
    if (role == CellRole::kField || role == CellRole::kSelection ||
        role == CellRole::kProgressEmpty || role == CellRole::kProgressFill) {
      return !IsBoxChar(cell->ch) || role != CellRole::kFrame;
    }
    // Scroll bar cells carry the same role as the frame but lie within it, so they are told apart
    // by their characters.
    if (role == CellRole::kFrame &&
        (cell->ch == U'░' || cell->ch == U'▲' || cell->ch == U'▼' || cell->ch == U'█')) {
      return true;
    }
    return false;
  }

  void PaintRow(int r) {
    // Outside the band the ordinary text and glyphs stay within their row and would be clipped
    // away, so the shapes that spill over are enough.
    if (r < band_first_ || r > band_last_) {
      PaintReachingParts(r);
      return;
    }
    int c = l_.first_col;
    while (c < l_.last_col) {
      const Cell& cell = g_.at(c, r);
      // A cell of width 0 is the second half of a wide character, which was drawn with the cell
      // before it.
      if (cell.width == 0) {
        ++c;
        continue;
      }
      const CellRole role = cell.attr.role;
      // The order of these tests matters. Buttons come first so that their brackets and '▼' are
      // not taken for something else, and check and radio glyphs come before plain text, which
      // would otherwise show them as typed characters. Every branch moves c forward, or the loop
      // would not end.
      if (role == CellRole::kButton) {
        c = Button(c, r);
      } else if (role == CellRole::kProgressEmpty || role == CellRole::kProgressFill) {
        c = Progress(c, r);
      } else if (IsBoxChar(cell.ch)) {
        BoxChar(c, r);
        ++c;
      } else if (cell.ch == U'⊞' || cell.ch == U'⊟') {
        PlusMinus(c, r, cell.ch == U'⊞');
        c += std::max<int>(1, cell.width);
      } else if (role == CellRole::kFrame &&
                 (cell.ch == U'▲' || cell.ch == U'▼' || cell.ch == U'░' || cell.ch == U'█')) {
        ScrollPart(c, r, cell.ch);
        ++c;
      } else if (role == CellRole::kFrame && (cell.ch == U'[' || cell.ch == U']') &&
                 NextToProgress(c, r)) {
        ++c;  // the brackets of a progress bar: its sunken edge stands for them
      } else if (role == CellRole::kIcon && IconGlyph(c, r)) {
        // IconGlyph has already drawn the picture when it returns true; the three cells "(i)" are
        // used up.
        c += 3;
      } else if (role == CellRole::kIcon && IsQuadrant(cell.ch)) {
        Quadrants(c, r, QuadrantBits(cell.ch));
        ++c;
      } else if (const int used = Glyph(c, r)) {
        c += used;
      } else {
        c = TextRun(c, r);
      }
    }
    // The edge lies around the field's cells, partly over neighbouring ones, so it is drawn after
    // the row's contents.
    FieldEdges(r);
  }

  // An edit field's cells (white, no frame characters round them) get the sunken edge of a
  // field drawn just outside them; a drop-down button at their right end is taken in.
  bool FieldLike(int c, int r) const {
    // Cells of a tree's lines and +/- boxes are excluded though they have the field role, so they
    // end a run of field cells.
    const Cell* cell = At(c, r);
    if (!cell) return false;
    const CellRole role = cell->attr.role;
    return (role == CellRole::kField || role == CellRole::kSelection) && !IsBoxChar(cell->ch) &&
           cell->ch != U'⊞' && cell->ch != U'⊟';
  }
  bool Bounding(int c, int r) const {
    // True for the cells of a drawn frame, including its scroll bar. Outside the client area it is
    // false, so a field at the very border still gets its edge.
    const Cell* cell = At(c, r);
    return cell && (IsBoxChar(cell->ch) || cell->attr.role == CellRole::kFrame);
  }

  // Finds each run of field cells in the row and gives it an edge unless a frame touches it on
  // some side, since BoxChar draws the edge in that case.
  void FieldEdges(int r) {
    int c = l_.first_col;
    while (c < l_.last_col) {
      if (!FieldLike(c, r)) {
        ++c;
        continue;
      }
      int end = c;
      while (end < l_.last_col && FieldLike(end, r)) ++end;
      const int from = c;
      c = end;
      if (Bounding(from - 1, r) || Bounding(end, r)) continue;  // a list's inside
      // The arrow of a drop-down has the button role, so it ended the run above; adding its one
      // cell puts the field and its arrow inside one edge.
      if (const Cell* b = At(end, r); b && b->attr.role == CellRole::kButton && b->ch == U'▼') {
        ++end;
      }
      bool above = false;
      bool below = false;
      for (int k = from; k < end; ++k) {
        above = above || Bounding(k, r - 1);
        below = below || Bounding(k, r + 1);
      }
      if (above || below) continue;
      // A field of several rows gets its top line on the first row and its bottom line on the
      // last, with just the sides between. The rows are compared at the leftmost cell of the run.
      const bool top = !FieldLike(from, r - 1);
      const bool bottom = !FieldLike(from, r + 1);
      // The edge is two pixels wide and lies outside the cells: cells covering x 40 to 120 get an
      // edge from 38 to 122.
      const double x0 = X(from) - 2;
      const double x1 = X(end) + 2;
      const double y0 = Y(r) - (top ? 2 : 0);
      const double y1 = Y(r) + kCellH + (bottom ? 2 : 0);
      if (top) {
        // The top line stops one pixel short, leaving the top right corner to the white line of
        // the right side. The lines below are shortened in the same way, so the dark ring ends
        // where the light one takes over.
        HLine(cr_, x0, x1 - 1, y0, syscolor::kShadow);
        HLine(cr_, x0 + 1, x1 - 2, y0 + 1, syscolor::kDarkShadow);
      }
      if (bottom) {
        HLine(cr_, x0, x1, y1 - 1, syscolor::kHighlight);
        HLine(cr_, x0 + 1, x1 - 1, y1 - 2, syscolor::kFace);
      }
      VLine(cr_, x0, y0, y1 - (bottom ? 1 : 0), syscolor::kShadow);
      VLine(cr_, x0 + 1, y0 + (top ? 1 : 0), y1 - (bottom ? 2 : 0), syscolor::kDarkShadow);
      VLine(cr_, x1 - 1, y0, y1, syscolor::kHighlight);
      VLine(cr_, x1 - 2, y0 + (top ? 1 : 0), y1 - (bottom ? 1 : 0), syscolor::kFace);
    }
  }

  // For a row just outside the band, draws what can extend into it: field edges by 2 pixels, push
  // buttons by up to 4, and message box icons, which are taller than a row. The caller's clip cuts
  // off the rest.
  void PaintReachingParts(int r) {
    FieldEdges(r);
    for (int c = l_.first_col; c < l_.last_col;) {
      const Cell& cell = g_.at(c, r);
      if (cell.attr.role == CellRole::kButton && cell.width != 0) {
        c = Button(c, r);
      } else if (cell.attr.role == CellRole::kIcon && IconGlyph(c, r)) {
        c += 3;
      } else {
        ++c;
      }
    }
  }

  // Brackets are dropped only beside progress cells; Progress widens its own edge over them.
  bool NextToProgress(int c, int r) const {
    for (int d : {-1, 1}) {
      const Cell* n = At(c + d, r);
      if (n &&
          (n->attr.role == CellRole::kProgressEmpty || n->attr.role == CellRole::kProgressFill)) {
        return true;
      }
    }
    return false;
  }

  // ---- Text ----

  // A run of cells with one look, drawn as one string so proportional text keeps its shape.
  int TextRun(int c, int r) {
    const Cell& first = g_.at(c, r);
    // The underline flag is left out of the comparison, otherwise an underlined letter would split
    // its word into separately placed strings.
    const auto look = [](const Cell& cell) {
      return CellAttr{cell.attr.role, static_cast<std::uint8_t>(cell.attr.flags & ~kCellUnderline)};
    };
    const CellAttr attr = look(first);
    std::u32string text;
    // Index of the underlined character within text, not a column: wide characters count once. It
    // stays -1 when nothing is underlined, and the last one wins if there are several.
    int underline = -1;
    int end = c;
    while (end < l_.last_col) {
      const Cell& cell = g_.at(end, r);
      if (cell.width == 0) {
        ++end;
        continue;
      }
      if (!(look(cell) == attr) || IsBoxChar(cell.ch) || cell.ch == U'⊞' || cell.ch == U'⊟' ||
          (cell.attr.role == CellRole::kIcon && IsQuadrant(cell.ch))) {
        break;
      }
      // Stops before a check box or radio button further along, so that PaintRow comes back to it
      // and draws the glyph. The first cell needs no such test, as PaintRow has already tried
      // Glyph there.
      if (end > c && (cell.ch == U'(' || cell.ch == U'[') && GlyphAt(end, r) != 0) break;
      if (cell.attr.flags & kCellUnderline) underline = static_cast<int>(text.size());
      text.push_back(cell.ch);
      end += std::max<int>(1, cell.width);
    }
    // Keeps the loop in PaintRow moving even if no cell was taken.
    if (end == c) return c + 1;
    // A run of blanks needs no text drawn; its background is already there.
    const std::size_t lead = text.find_first_not_of(U' ');
    if (lead != std::u32string::npos) {
      const std::string utf8 = EncodeUtf8(text);
      const bool disabled = attr.flags & kCellDisabled;
      const double x = X(c);
      if (disabled && attr.role != CellRole::kMenu) {
        // Disabled text looks engraved: a white copy one pixel to the right and below, then the
        // grey text over it. The order matters, as the grey must lie on top.
        text_.Draw(cr_, x + 1, Y(r) + 1, kCellH, utf8, syscolor::kHighlight, underline);
        text_.Draw(cr_, x, Y(r), kCellH, utf8, syscolor::kGrayText, underline);
      } else if (disabled) {
        text_.Draw(cr_, x + 1, Y(r) + 1, kCellH, utf8, syscolor::kHighlight, underline);
        text_.Draw(cr_, x, Y(r), kCellH, utf8, syscolor::kGrayText, underline);
      } else {
        text_.Draw(cr_, x, Y(r), kCellH, utf8, Foreground(attr.role), underline);
      }
      if ((attr.flags & kCellFocused) &&
          (attr.role == CellRole::kFace || attr.role == CellRole::kSelection)) {
        const std::size_t last = text.find_last_not_of(U' ');
        const std::string shown = EncodeUtf8(text.substr(lead, last - lead + 1));
        // The leading blanks are counted in cells to find where the visible text starts, while its
        // width is measured from the text itself. Two blanks in cells 8 pixels wide put the left
        // side of the focus rectangle at x + 15, one pixel before the text.
        int skip = 0;
        for (std::size_t i = 0; i < lead; ++i) skip += CharWidth(text[i]);
        const double fx = x + skip * kCellW - 1;
        FocusRect(cr_, fx, Y(r) + 1, text_.Width(cr_, shown) + 3, kCellH - 2);
      }
    }
    return end;
  }

  // ---- Push buttons ----

  bool BlankFace(int c0, int c1, int r) const {
    for (int c = c0; c < c1; ++c) {
      // Cells outside the client area count as not blank, so a button in the first or last row
      // does not grow past it. A flag on a blank cell, such as focus, also prevents growth.
      const Cell* cell = At(c, r);
      if (!cell || cell->attr.role != CellRole::kFace || cell->ch != U' ' || cell->attr.flags) {
        return false;
      }
    }
    return true;
  }

  // Takes the whole stretch of button cells from c, draws it as one button and returns the column
  // after it. Buttons that touch would become one, so a cell of another role has to lie between
  // them.
  int Button(int c, int r) {
    int end = c;
    std::uint8_t flags = 0;
    std::u32string text;
    int underline = -1;
    while (end < l_.last_col && g_.at(end, r).attr.role == CellRole::kButton) {
      const Cell& cell = g_.at(end, r);
      // A flag on any one of the cells applies to the whole button.
      flags |= cell.attr.flags;
      if (cell.width != 0) {
        if (cell.attr.flags & kCellUnderline) underline = static_cast<int>(text.size());
        text.push_back(cell.ch);
      }
      ++end;
    }
    const double x = X(c);
    const double w = (end - c) * kCellW;
    // A lone '▼' is the arrow of a drop-down field; it keeps the height of its row so that it fits
    // in the field's edge.
    if (end - c == 1 && text == U"▼") {
      DrawArrowButton(cr_, x, Y(r), w, kCellH, Arrow::kDown, flags & kCellPressed);
      return end;
    }
    // A button gets some of the blank face above and below, as its template height gives it.
    const double up = BlankFace(c, end, r - 1) ? 4 : 0;
    // The space above and below is judged separately. With rows 16 pixels high and blank face on
    // both sides, the button is 24 pixels high and starts 4 above its row. BlankFace wants the
    // full width blank, so the button does not cover text.
    const double down = BlankFace(c, end, r + 1) ? 4 : 0;
    const double y = Y(r) - up;
    const double h = kCellH + up + down;
    // The label without the brackets the cells show.
    std::size_t from = 0;
    std::size_t to = text.size();
    // "[ 确定 ]" loses the brackets here and the blanks in the loops below, which leaves "确定". The
    // checks of from against to keep an empty or blank label from running past its ends.
    if (to > 0 && (text[0] == U'[' || text[0] == U'<')) ++from;
    if (to > from && (text[to - 1] == U']' || text[to - 1] == U'>')) --to;
    while (from < to && text[from] == U' ') ++from;
    while (to > from && text[to - 1] == U' ') --to;
    const std::u32string label = text.substr(from, to - from);
    // The index counted the removed characters too: in "[ OK ]" the O has index 2, and with from =
    // 2 it becomes 0 in the label.
    if (underline >= 0) underline -= static_cast<int>(from);
    const bool is_default = flags & kCellDefault;
    const bool pressed = flags & kCellPressed;
    double inner[4];
    DrawPushButton(cr_, x, y, w, h, is_default, pressed, inner);
    const double bx = inner[0];
    const double by = inner[1];
    const double bw = inner[2];
    const double bh = inner[3];
    const std::string utf8 = EncodeUtf8(label);
    const int tw = text_.Width(cr_, utf8);
    // Rounded down to whole pixels: a label of 25 in a width of 74 starts 24 in, not 24.5. A
    // pressed button moves its label one pixel right and down.
    const double tx = std::floor(bx + (bw - tw) / 2) + (pressed ? 1 : 0);
    const double ty = std::floor(by + (bh - kCellH) / 2) + (pressed ? 1 : 0);
    if (flags & kCellDisabled) {
      text_.Draw(cr_, tx + 1, ty + 1, kCellH, utf8, syscolor::kHighlight, underline);
      text_.Draw(cr_, tx, ty, kCellH, utf8, syscolor::kGrayText, underline);
    } else {
      text_.Draw(cr_, tx, ty, kCellH, utf8, syscolor::kWindowText, underline);
    }
    if (flags & kCellFocused) FocusRect(cr_, bx + 3, by + 3, bw - 6, bh - 6);
    return end;
  }

  // ---- Frames ----

  enum class Style { kSunken, kRaised, kEtched, kDotted };

  // Draws one cell of a frame or line. The role picks the style: sunken for the frames of fields
  // and lists, raised for menus, dotted for the lines of a tree, and etched for everything else.
  // Lines run through the middle of the cell, so neighbouring cells join up.
  void BoxChar(int c, int r) {
    const Cell& cell = g_.at(c, r);
    const int arms = Arms(cell.ch);
    const double x = X(c);
    const double y = Y(r);
    const double cx = x + kCellW / 2;
    const double cy = y + kCellH / 2;
    Style style = Style::kEtched;
    switch (cell.attr.role) {
      case CellRole::kFrame:
        style = Style::kSunken;
        break;
      case CellRole::kMenu:
      case CellRole::kMenuHighlight:
        style = Style::kRaised;
        break;
      case CellRole::kField:
      case CellRole::kSelection:
        style = Style::kDotted;
        break;
      default:
        break;
    }
    // A side without an arm ends at the centre pixel. In a cell of 8 x 16 at 0,0 the corner '┌'
    // runs from x 4 to 8 and from y 8 to 16.
    const double left = (arms & 1) ? x : cx;
    const double right = (arms & 2) ? x + kCellW : cx + 1;
    const double top = (arms & 4) ? y : cy;
    const double bottom = (arms & 8) ? y + kCellH : cy + 1;
    if (style == Style::kDotted) {
      for (double px = left; px < right; px += 1) {
        // The parity is taken from the window's pixels and not from the cell's, so the dots stay
        // evenly spaced from one cell to the next and where lines meet.
        if ((static_cast<int>(px) + static_cast<int>(cy)) % 2 == 0) {
          Fill(cr_, px, cy, 1, 1, syscolor::kShadow);
        }
      }
      for (double py = top; py < bottom; py += 1) {
        if ((static_cast<int>(cx) + static_cast<int>(py)) % 2 == 0) {
          Fill(cr_, cx, py, 1, 1, syscolor::kShadow);
        }
      }
      return;
    }
    // Junctions are etched even in a sunken or raised frame, because they have no single inside
    // for the edge colours to depend on.
    if (style == Style::kEtched || (cell.ch == U'├' || cell.ch == U'┤' || cell.ch == U'┬' ||
                                    cell.ch == U'┴' || cell.ch == U'┼')) {
      if (style == Style::kRaised && (cell.ch == U'├' || cell.ch == U'┤')) {
        // A menu separator: an etched line, the menu's edge going on beside it.
        HLine(cr_, left, right, cy, syscolor::kShadow);
        HLine(cr_, left, right, cy + 1, syscolor::kHighlight);
        // The menu's own edge has to pass through the separator's row, light on the left side and
        // dark on the right.
        const bool is_left = cell.ch == U'├';
        VLine(cr_, cx, y, y + kCellH, is_left ? syscolor::kHighlight : syscolor::kDarkShadow);
        return;
      }
      if (arms & 3) {
        HLine(cr_, left, right, cy, syscolor::kShadow);
        HLine(cr_, left + ((arms & 1) ? 0 : 1), right, cy + 1, syscolor::kHighlight);
      }
      if (arms & 12) {
        VLine(cr_, cx, top, bottom, syscolor::kShadow);
        // Without an arm up, the light line starts one pixel lower; in '┌' it would otherwise
        // overwrite a pixel of the dark horizontal line at cy.
        VLine(cr_, cx + 1, top + ((arms & 4) ? 0 : 1), bottom, syscolor::kHighlight);
      }
      return;
    }
    // Sunken (fields) or raised (menus): which side is inside decides the colours.
    const CellRole frame_role = style == Style::kRaised ? CellRole::kMenu : CellRole::kField;
    bool inside_below = false;
    bool inside_right = false;
    switch (cell.ch) {
      case U'─':
        // A horizontal line with the inside above it is the bottom of the frame; in any other case
        // it counts as the top. Vertical lines are decided the same way by the cell to their left,
        // while the corners say it by their shape.
        inside_below = !Interior(c, r - 1, frame_role);
        break;
      case U'│':
        inside_right = !Interior(c - 1, r, frame_role);
        break;
      case U'┌':
        inside_below = inside_right = true;
        break;
      case U'┐':
        inside_below = true;
        break;
      case U'└':
        inside_right = true;
        break;
      default:
        break;
    }
    const bool sunken = style == Style::kSunken;
    // Top/left ring colours (outer, inner) and bottom/right ones.
    const std::uint32_t tl_outer = sunken ? syscolor::kShadow : syscolor::kFace;
    const std::uint32_t tl_inner = sunken ? syscolor::kDarkShadow : syscolor::kHighlight;
    const std::uint32_t br_outer = sunken ? syscolor::kHighlight : syscolor::kDarkShadow;
    const std::uint32_t br_inner = sunken ? syscolor::kFace : syscolor::kShadow;
    // The frame's cells have the face colour as background, so the part of the cell within the
    // edge is filled with the colour of what is inside; otherwise a grey strip would show between
    // a list's edge and its white entries.
    const std::uint32_t inside_color =
        sunken ? InteriorColor(c, r, inside_below, inside_right) : syscolor::kFace;
    if (arms & 3) {
      if (inside_below) {
        // With a cell 16 high, the top edge takes rows 8 and 9 and this fills the 6 rows below.
        // Where there is no left arm it starts 2 pixels in, clear of the vertical edge.
        Fill(cr_, left + ((arms & 1) ? 0 : 2), cy + 2, right - left - ((arms & 1) ? 0 : 2),
             y + kCellH - cy - 2, inside_color);
        HLine(cr_, left, right, cy, tl_outer);
        HLine(cr_, left + ((arms & 1) ? 0 : 1), right, cy + 1, tl_inner);
      } else {
        Fill(cr_, left + ((arms & 1) ? 0 : 2), y, right - left - ((arms & 1) ? 0 : 2), cy - 1 - y,
             inside_color);
        HLine(cr_, left, right, cy, br_outer);
        HLine(cr_, left + ((arms & 1) ? 0 : 1), right - ((arms & 2) ? 0 : 1), cy - 1, br_inner);
      }
    }
    if (arms & 12) {
      if (inside_right) {
        Fill(cr_, cx + 2, top + ((arms & 4) ? 0 : 2), x + kCellW - cx - 2,
             bottom - top - ((arms & 4) ? 0 : 2), inside_color);
        VLine(cr_, cx, top, bottom, tl_outer);
        VLine(cr_, cx + 1, top + ((arms & 4) ? 0 : 1), bottom, tl_inner);
      } else {
        Fill(cr_, x, top + ((arms & 4) ? 0 : 2), cx - 1 - x, bottom - top - ((arms & 4) ? 0 : 2),
             inside_color);
        VLine(cr_, cx, top, bottom, br_outer);
        VLine(cr_, cx - 1, top + ((arms & 4) ? 0 : 1), bottom - ((arms & 8) ? 0 : 1), br_inner);
      }
    }
  }

  std::uint32_t InteriorColor(int c, int r, bool below, bool right) const {
    // Steps across the line towards the inside: a corner '┌' looks at the cell diagonally below
    // and to the right, a '─' at the top straight down.
    const int dc = (Arms(g_.at(c, r).ch) & 12) ? (right ? 1 : -1) : 0;
    const int dr = (Arms(g_.at(c, r).ch) & 3) ? (below ? 1 : -1) : 0;
    const Cell* in = At(c + dc, r + dr);
    if (!in) return syscolor::kWindow;
    // The field's own white, not the colour of a selected entry next to the frame.
    if (in->attr.role == CellRole::kFrame || in->attr.role == CellRole::kSelection) {
      return syscolor::kWindow;
    }
    return Background(in->attr.role);
  }

  void PlusMinus(int c, int r, bool plus) {
    // Centres the 9 x 9 box over two cells: in 16 x 16 pixels it starts 3 in and 3 down.
    DrawPlusMinus(cr_, std::floor(X(c) + (kCellW * 2 - 9) / 2.0),
                  std::floor(Y(r) + (kCellH - 9) / 2.0), plus);
  }

  void ScrollPart(int c, int r, char32_t ch) {
    const double x = X(c);
    const double y = Y(r);
    if (ch == U'░') {
      DrawScrollTrack(cr_, x, y, kCellW, kCellH);
    } else if (ch == U'█') {
      DrawScrollThumb(cr_, x, y, kCellW, kCellH);
    } else {
      DrawArrowButton(cr_, x, y, kCellW, kCellH, ch == U'▲' ? Arrow::kUp : Arrow::kDown, false);
    }
  }

  // ---- Progress bars ----

  int Progress(int c, int r) {
    // filled_end ends up just after the last filled cell and stays at c when the bar is empty.
    int end = c;
    int filled_end = c;
    while (end < l_.last_col) {
      const CellRole role = g_.at(end, r).attr.role;
      if (role == CellRole::kProgressFill) {
        filled_end = end + 1;
      } else if (role != CellRole::kProgressEmpty) {
        break;
      }
      ++end;
    }
    const bool bracketed = At(c - 1, r) && At(c - 1, r)->ch == U'[';
    // PaintRow skips the brackets of "[...]", so the sunken edge reaches half a cell over each one
    // that is there.
    const double x = X(c) - (bracketed ? kCellW / 2 : 0);
    const double right = X(end) + (At(end, r) && At(end, r)->ch == U']' ? kCellW / 2 : 0);
    const double y = Y(r) + 1;
    const double h = kCellH - 2;
    Fill(cr_, x, y, right - x, h, syscolor::kFace);
    Ring(cr_, x, y, right - x, h, syscolor::kShadow, syscolor::kHighlight);
    // The classic blocks: two thirds as wide as the bar is high, two pixels apart.
    const double block = std::max(2.0, std::floor((h - 4) * 2 / 3));
    const double fill_right = std::min(right - 2, X(filled_end));
    // The test of filled_end is needed for an empty bar: after a bracket x lies half a cell before
    // the first cell, so with cells 8 wide x + 2 is still left of fill_right and a sliver would be
    // drawn. The last block is cut at fill_right.
    for (double bx = x + 2; filled_end > c && bx < fill_right; bx += block + 2) {
      Fill(cr_, bx, y + 2, std::min(block, fill_right - bx), h - 4, syscolor::kSelection);
    }
    return end;
  }

  // ---- Radio buttons, check boxes, icons ----

  // 1 for a radio button "(*)"/"( )", 2 for a check box "[X]"/"[ ]", 0 for neither.
  int GlyphAt(int c, int r) const {
    const Cell* a = At(c, r);
    const Cell* b = At(c + 1, r);
    const Cell* z = At(c + 2, r);
    if (!a || !b || !z) return 0;
    // All three cells must have the plain face role, so the same characters in a field, list or
    // button stay text.
    const CellRole role = a->attr.role;
    if (role != CellRole::kFace || b->attr.role != role || z->attr.role != role) return 0;
    if (a->ch == U'(' && z->ch == U')' && (b->ch == U'*' || b->ch == U' ')) return 1;
    if (a->ch == U'[' && z->ch == U']' && (b->ch == U'X' || b->ch == U' ')) return 2;
    return 0;
  }

  // Draws the glyph that GlyphAt finds and returns the number of cells used, 0 if there is none;
  // PaintRow relies on that 0 to go on to TextRun.
  int Glyph(int c, int r) {
    const int kind = GlyphAt(c, r);
    if (kind == 0) return 0;
    const bool checked = g_.at(c + 1, r).ch != U' ';
    const bool disabled = g_.at(c, r).attr.flags & kCellDisabled;
    // Centres the 13 x 13 glyph in three cells: with cells of 8 x 16 it starts 5 pixels in and 1
    // down.
    const double x = std::floor(X(c) + (kCellW * 3 - 13) / 2.0);
    const double y = std::floor(Y(r) + (kCellH - 13) / 2.0);
    if (kind == 2) {
      DrawCheckGlyph(cr_, x, y, checked, false, disabled);
    } else {
      DrawRadioGlyph(cr_, x, y, checked, disabled);
    }
    return 3;
  }

  // The message box icons "(i)", "(!)", "(X)", "(?)" as the classic pictures, 32 x 32 around
  // the middle cell.
  bool IconGlyph(int c, int r) {
    const Cell* a = At(c, r);
    const Cell* b = At(c + 1, r);
    const Cell* z = At(c + 2, r);
    if (!a || !b || !z || a->ch != U'(' || z->ch != U')') return false;
    const double cx = X(c) + kCellW * 1.5;
    const double cy = Y(r) + kCellH / 2.0;
    cairo_save(cr_);
    cairo_set_line_width(cr_, 1);
    // The mark is a single byte of UTF-8, so a character beyond ASCII is replaced by a question
    // mark.
    std::string mark(1, static_cast<char>(b->ch < 0x80 ? b->ch : '?'));
    std::uint32_t mark_rgb = 0x0000FF;
    if (b->ch == U'!') {
      cairo_move_to(cr_, cx, cy - 15);
      cairo_line_to(cr_, cx + 15, cy + 14);
      cairo_line_to(cr_, cx - 15, cy + 14);
      cairo_close_path(cr_);
      SetRgb(cr_, 0xFFFF00);
      // The path is kept after filling, since the outline is stroked along it next.
      cairo_fill_preserve(cr_);
      SetRgb(cr_, 0);
      cairo_stroke(cr_);
      mark_rgb = 0;
    } else {
      cairo_arc(cr_, cx, cy, 15, 0, 2 * M_PI);
      SetRgb(cr_, b->ch == U'X' ? 0xFF0000 : 0xFFFFFF);
      cairo_fill_preserve(cr_);
      SetRgb(cr_, b->ch == U'X' ? 0x800000 : 0);
      cairo_stroke(cr_);
      if (b->ch == U'X') {
        cairo_set_line_width(cr_, 3);
        SetRgb(cr_, 0xFFFFFF);
        cairo_move_to(cr_, cx - 7, cy - 7);
        cairo_line_to(cr_, cx + 7, cy + 7);
        cairo_move_to(cr_, cx + 7, cy - 7);
        cairo_line_to(cr_, cx - 7, cy + 7);
        cairo_stroke(cr_);
        // The cross has been drawn as two thick lines, so no letter follows.
        mark.clear();
      }
    }
    // Brings back the caller's line width and colour before the text is drawn.
    cairo_restore(cr_);
    if (!mark.empty()) {
      const int w = text_.Width(cr_, mark, true);
      // The exclamation mark sits 3 pixels lower, where the triangle is wide enough for it.
      text_.Draw(cr_, cx - w / 2.0, cy - kCellH / 2.0 + (b->ch == U'!' ? 3 : 0), kCellH, mark,
                 mark_rgb, -1, true);
    }
    return true;
  }

  // Fills just the set quadrants in black; the others keep the background painted earlier.
  void Quadrants(int c, int r, int bits) {
    const double x = X(c);
    const double y = Y(r);
    const double hw = kCellW / 2.0;
    const double hh = kCellH / 2.0;
    if (bits & 1) Fill(cr_, x, y, hw, hh, syscolor::kWindowText);
    if (bits & 2) Fill(cr_, x + hw, y, hw, hh, syscolor::kWindowText);
    if (bits & 4) Fill(cr_, x, y + hh, hw, hh, syscolor::kWindowText);
    if (bits & 8) Fill(cr_, x + hw, y + hh, hw, hh, syscolor::kWindowText);
  }

  // An icon in its own pixels over the cells that stand for it (32 x 32 is 4 x 2 cells).
  void Picture(const ShownWindow::Picture& p) {
    // Cairo reads size * size pixels from the buffer without knowing its length, so a picture
    // whose data does not match its size is not drawn.
    if (p.size <= 0 || p.argb.size() != static_cast<std::size_t>(p.size * p.size)) return;
    const double x = X(p.col);
    const double y = Y(p.row);
    const Cell* left = At(p.col - 1, p.row);
    // Covers the characters the cells hold, in the colour to the left of the picture, so that its
    // transparent parts blend in with what surrounds it.
    Fill(cr_, x, y, p.cols * kCellW, p.rows * kCellH,
         left ? Background(left->attr.role) : syscolor::kFace);
    // The surface uses the picture's own memory without a copy, and it is destroyed before this
    // method returns. It serves only as a source, so casting away const does not lead to a write.
    // Cairo takes this format as alpha-premultiplied, in native byte order.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(p.argb.data())),
        CAIRO_FORMAT_ARGB32, p.size, p.size, p.size * 4);
    cairo_save(cr_);
    // The picture is not scaled: what is larger than its cells is cut off here.
    cairo_rectangle(cr_, x, y, p.cols * kCellW, p.rows * kCellH);
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, image, x, y);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(image);
  }

  int band_first_ = -1;
  int band_last_ = 1 << 20;
  cairo_t* cr_;
  const ShownWindow& w_;
  const CellGrid& g_;
  const WindowLayout& l_;
  TextPainter& text_;
};

// Draws the bar, then the icon, the title and the close box. The title's room depends on the other
// two: it starts after the icon if there is one and ends 2 pixels before the close box.
void PaintCaption(cairo_t* cr, const ShownWindow& w, const WindowLayout& l, TextPainter& text) {
  DrawCaptionBar(cr, l.caption_x, l.caption_y, l.caption_w, l.caption_h, w.active && w.foreground);
  int text_x = l.caption_x + 3;
  if (w.system_menu && w.menu_picture) {
    // An icon of any other size, or without its 256 pixels, is replaced by the plain window
    // picture.
    if (w.icon_size == 16 && w.icon_argb.size() == 256) {
      cairo_surface_t* icon = cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(w.icon_argb.data())),
          CAIRO_FORMAT_ARGB32, 16, 16, 16 * 4);
      cairo_set_source_surface(cr, icon, l.icon_x, l.icon_y);
      cairo_paint(cr);
      cairo_surface_destroy(icon);
    } else {
      // A window without an icon of its own shows the plain window picture.
      DrawWindowPicture(cr, l.icon_x, l.icon_y);
    }
    text_x = l.icon_x + 16 + 3;
  }
  const int text_right = w.system_menu ? l.close_x - 2 : l.caption_x + l.caption_w - 2;
  cairo_save(cr);
  // In a very narrow window the text's start can lie beyond its end; the width is then 0 and no
  // title shows.
  cairo_rectangle(cr, text_x, l.caption_y, std::max(0, text_right - text_x), l.caption_h);
  cairo_clip(cr);
  text.Draw(cr, text_x, l.caption_y + 1, l.caption_h - 2, w.caption,
            w.active && w.foreground ? syscolor::kCaptionText : syscolor::kInactiveText, -1, true);
  cairo_restore(cr);
  // Drawn after the clip for the title is lifted, since the box lies outside it.
  if (w.system_menu) DrawCloseBox(cr, l.close_x, l.close_y, l.close_w, l.close_h, w.close_greyed);
}

}  // namespace

// Works out where everything lies in pixels. PaintWindow, PaintRows and HitTest must be given the
// layout of the same window, or clicks and drawing would disagree. last_col and last_row are one
// past the end.
WindowLayout LayoutOf(const ShownWindow& w) {
  WindowLayout l;
  const int cols = w.cells ? w.cells->cols() : 0;
  const int rows = w.cells ? w.cells->rows() : 0;
  // Without a frame, or when iconic or too small to have one, the whole grid is client area
  // starting at cell 0,0.
  if (!w.framed || w.iconic || cols < 2 || rows < 2) {
    l.width = cols * kCellW;
    l.height = rows * kCellH;
    l.last_col = cols;
    l.last_row = rows;
    return l;
  }
  l.caption = w.captioned;
  l.client_x = kFrameWidth;
  l.client_y = kFrameWidth + (w.captioned ? kCaptionHeight + 1 : 0);
  // The outermost cells of a framed window stand for its border, which is drawn in pixels instead.
  // A grid of 40 columns therefore shows columns 1 to 38, and its width is 38 cells plus two frame
  // widths.
  l.first_col = 1;
  l.first_row = 1;
  l.last_col = cols - 1;
  l.last_row = rows - 1;
  l.width = 2 * kFrameWidth + (cols - 2) * kCellW;
  l.height = l.client_y + (rows - 2) * kCellH + kFrameWidth;
  if (l.caption) {
    l.caption_x = kFrameWidth;
    l.caption_y = kFrameWidth;
    l.caption_w = l.width - 2 * kFrameWidth;
    l.caption_h = kCaptionHeight;
    l.icon_x = l.caption_x + 2;
    l.icon_y = l.caption_y + 1;
    l.close_w = 16;
    l.close_h = 14;
    // Measured from the right end of the caption, leaving 2 pixels free beside the box.
    l.close_x = l.caption_x + l.caption_w - 2 - l.close_w;
    l.close_y = l.caption_y + 2;
  }
  return l;
}

// Turns a point in window pixels into the part that lies there. col and row may be null, and they
// are written only when the answer is kClient; border points give kNowhere.
Part HitTest(const ShownWindow& w, const WindowLayout& l, int x, int y, int* col, int* row) {
  if (x < 0 || y < 0 || x >= l.width || y >= l.height) return Part::kNowhere;
  if (l.caption && y >= l.caption_y && y < l.caption_y + l.caption_h) {
    if (w.system_menu && x >= l.close_x && x < l.close_x + l.close_w && y >= l.close_y &&
        y < l.close_y + l.close_h) {
      return Part::kClose;
    }
    // Just x is compared, so the icon's column reacts over the full height of the caption.
    if (w.system_menu && w.menu_picture && x >= l.icon_x && x < l.icon_x + 16) {
      return Part::kSystemMenu;
    }
    return Part::kCaption;
  }
  // Division rounds towards zero, so a point 1 pixel left of the client area would land in the
  // first column (-1 / 8 is 0). Taking off 1 more moves it outside, and the check below turns it
  // away.
  const int c = l.first_col + (x - l.client_x) / kCellW - (x < l.client_x ? 1 : 0);
  const int r = l.first_row + (y - l.client_y) / kCellH - (y < l.client_y ? 1 : 0);
  if (c < l.first_col || c >= l.last_col || r < l.first_row || r >= l.last_row) {
    return Part::kNowhere;
  }
  if (col) *col = c;
  if (row) *row = r;
  return Part::kClient;
}

// Both rows are included: rows 3 to 4, with first_row 1 and rows 16 high, give 32 pixels starting
// 32 below the top of the client area.
void RowBand(const WindowLayout& l, int first, int last, int* y, int* height) {
  *y = l.client_y + (first - l.first_row) * kCellH;
  *height = (last - first + 1) * kCellH;
}

// Repaints the rows first to last, both included, leaving the caption and the border alone.
void PaintRows(cairo_t* cr, const ShownWindow& w, const WindowLayout& l, TextPainter& text,
               int first, int last) {
  if (!w.cells) return;
  int y = 0;
  int height = 0;
  RowBand(l, first, last, &y, &height);
  cairo_save(cr);
  cairo_rectangle(cr, l.client_x, y, (l.last_col - l.first_col) * kCellW, height);
  cairo_clip(cr);
  // One more row on either side is visited for what it extends into the band, and the clip holds
  // the drawing to the band. What the band's own buttons extend into the rows outside is cut off
  // as well, so a changed button needs those rows in the band to show fully.
  CellPainter(cr, w, l, text).Paint(first - 1, last + 1, first, last);
  cairo_restore(cr);
}

// Paints everything from the back to the front: the face, the raised border, the caption, then the
// cells. Without cells just the face is filled.
void PaintWindow(cairo_t* cr, const ShownWindow& w, const WindowLayout& l, TextPainter& text) {
  Fill(cr, 0, 0, l.width, l.height, syscolor::kFace);
  if (!w.cells) return;
  if (w.framed && !w.iconic) DrawRaisedEdge(cr, 0, 0, l.width, l.height);
  if (l.caption) PaintCaption(cr, w, l, text);
  CellPainter(cr, w, l, text).Paint();
}

}  // namespace refit::platform::window

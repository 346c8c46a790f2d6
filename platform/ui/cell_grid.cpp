// The grid of cells the core composes and presentations show, with the clipping rules of
// double-width characters, and its text snapshot.
#include <string>

#include "cell_grid.h"

namespace refit::platform {

CellGrid::CellGrid(int cols, int rows, Cell fill) {
  Resize(cols, rows, fill);
}

void CellGrid::Resize(int cols, int rows, Cell fill) {
  cols_ = cols > 0 ? cols : 0;
  rows_ = rows > 0 ? rows : 0;
  cells_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), fill);
}

void CellGrid::Fill(Cell fill) {
  cells_.assign(cells_.size(), fill);
}

// Before a cell is overwritten: if it is one half of a wide character, the other half becomes
// a blank with the same attributes, so no half character is ever left behind.
void CellGrid::BreakWide(int col, int row) {
  Cell& c = cells_[Index(col, row)];
  if (c.width == 2 && col + 1 < cols_) {
    Cell& trail = cells_[Index(col + 1, row)];
    trail = Cell{U' ', trail.attr, 1};
  } else if (c.width == 0 && col > 0) {
    Cell& lead = cells_[Index(col - 1, row)];
    lead = Cell{U' ', lead.attr, 1};
  }
}

int CellGrid::Put(int col, int row, char32_t ch, CellAttr attr, int clip_right) {
  if (clip_right < 0 || clip_right > cols_) clip_right = cols_;
  if (row < 0 || row >= rows_ || col < 0 || col >= clip_right) return 0;
  if (ch < 0x20 || ch == 0x7F) ch = U' ';
  int width = CharWidth(ch);
  if (width == 0) return 0;
  if (width == 2 && col + 1 >= clip_right) {
    // The right half would fall outside: a blank takes the one cell that is left.
    ch = U' ';
    width = 1;
  }
  BreakWide(col, row);
  if (width == 2) {
    BreakWide(col + 1, row);
    cells_[Index(col, row)] = Cell{ch, attr, 2};
    cells_[Index(col + 1, row)] = Cell{U' ', attr, 0};
  } else {
    cells_[Index(col, row)] = Cell{ch, attr, 1};
  }
  return width;
}

int CellGrid::PutText(int col, int row, std::u32string_view text, CellAttr attr, int clip_right) {
  for (char32_t ch : text) {
    int w = CharWidth(ch);
    if (w == 0 && ch >= 0x20) continue;
    if (w == 0) w = 1;
    Put(col, row, ch, attr, clip_right);
    col += w;
  }
  return col;
}

void CellGrid::Set(int col, int row, const Cell& cell) {
  if (!Contains(col, row)) return;
  cells_[Index(col, row)] = cell;
}

void CellGrid::Blit(const CellGrid& source, int col, int row) {
  for (int r = 0; r < source.rows(); ++r) {
    const int y = row + r;
    if (y < 0 || y >= rows_) continue;
    for (int c = 0; c < source.cols(); ++c) {
      const int x = col + c;
      if (x < 0 || x >= cols_) continue;
      const Cell& s = source.at(c, r);
      BreakWide(x, y);
      if (s.width == 2 && x + 1 >= cols_) {
        cells_[Index(x, y)] = Cell{U' ', s.attr, 1};
      } else if (s.width == 0 && (c == 0 || x == 0)) {
        // A trail whose lead was clipped away shows as a blank.
        cells_[Index(x, y)] = Cell{U' ', s.attr, 1};
      } else {
        cells_[Index(x, y)] = s;
      }
    }
  }
}

std::string CellGrid::ToText() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    std::u32string line;
    for (int c = 0; c < cols_; ++c) {
      const Cell& cell = cells_[Index(c, r)];
      if (cell.width == 0) continue;
      line += cell.ch;
    }
    while (!line.empty() && line.back() == U' ') line.pop_back();
    out += EncodeUtf8(line);
    out += '\n';
  }
  return out;
}

char AttributeLetter(const CellAttr& attr) {
  if (attr.flags & kCellFocused) return 'F';
  if (attr.flags & kCellDisabled) return 'd';
  if (attr.flags & kCellUnderline) return '_';
  switch (attr.role) {
    case CellRole::kDesktop:
      return ' ';
    case CellRole::kFace:
      return '.';
    case CellRole::kFrame:
      return '#';
    case CellRole::kCaption:
      return 'C';
    case CellRole::kCaptionInactive:
      return 'c';
    case CellRole::kButton:
      return (attr.flags & kCellDefault) ? 'B' : 'b';
    case CellRole::kField:
      return 'f';
    case CellRole::kSelection:
      return 'S';
    case CellRole::kProgressEmpty:
      return 'p';
    case CellRole::kProgressFill:
      return 'P';
    case CellRole::kMenu:
      return 'm';
    case CellRole::kMenuHighlight:
      return 'M';
    case CellRole::kIcon:
      return 'i';
  }
  return '?';
}

std::string CellGrid::AttributesText() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    std::string line;
    for (int c = 0; c < cols_; ++c) line += AttributeLetter(cells_[Index(c, r)].attr);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace refit::platform

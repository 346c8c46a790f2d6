// The core's grid of character cells and the width of a code point in it: a wide character is a
// lead cell and a trail cell, with the clipping rules below. The core composes its screen in a
// CellGrid; the headless presentation keeps what it was sent in one.
#ifndef TTFREFIT_PLATFORM_INCLUDE_UI_CELL_GRID_H_
#define TTFREFIT_PLATFORM_INCLUDE_UI_CELL_GRID_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "presentation.h"
#include "utf8.h"

namespace refit::platform {

// Columns a code point takes: 2 for East Asian Wide and Fullwidth characters (from the core's
// own Unicode table, never the locale), 0 for combining marks and controls, else 1.
int CharWidth(char32_t ch);

// A rectangle of cells with the clipping rules of wide characters: writing over either half of
// a wide character blanks its other half; a wide character that does not fit before the right
// edge of the grid or of the clip is drawn as a blank.
class CellGrid {
 public:
  CellGrid() = default;
  CellGrid(int cols, int rows, Cell fill = {});

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  bool Contains(int col, int row) const {
    return col >= 0 && row >= 0 && col < cols_ && row < rows_;
  }
  const Cell& at(int col, int row) const { return cells_[Index(col, row)]; }
  void Resize(int cols, int rows, Cell fill = {});
  void Fill(Cell fill);

  // Writes one character (with its width) at col,row; returns the columns used (0 when it was
  // clipped). `clip_right` is the first column that must stay untouched (cols() when none).
  int Put(int col, int row, char32_t ch, CellAttr attr, int clip_right = -1);
  // Writes a run of text from col; returns the column after the last cell written.
  int PutText(int col, int row, std::u32string_view text, CellAttr attr, int clip_right = -1);
  // Copies a whole cell, trail cells included; used when grids are laid over each other.
  void Set(int col, int row, const Cell& cell);
  // Copies `source` with its top-left cell at col,row, clipped to this grid.
  void Blit(const CellGrid& source, int col, int row);

  // The grid as text: one line per row, trail cells left out (their lead shows two columns
  // wide), trailing blanks cut.
  std::string ToText() const;
  // One letter per cell (two for a wide character) naming its role and flags; see
  // docs/headless.md.
  std::string AttributesText() const;

 private:
  std::size_t Index(int col, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col);
  }
  void BreakWide(int col, int row);

  int cols_ = 0;
  int rows_ = 0;
  std::vector<Cell> cells_;
};

// The letter for a cell's attributes in AttributesText.
char AttributeLetter(const CellAttr& attr);

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_INCLUDE_UI_CELL_GRID_H_

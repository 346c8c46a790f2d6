// The surface of character cells: pixels to cells, and each shape of the drawing surface in the
// characters the terminal and headless presentations have always shown.
#include "cell_surface.h"

#include <algorithm>
#include <array>
#include <memory>

namespace refit::platform {

namespace {

// One character cell stands for 8 by 16 pixels. The conversions in this surface, into cells and
// back to pixels, go through these two values, so they have to agree with the metrics that
// controls lay themselves out with.
constexpr int kCellW = 8;
constexpr int kCellH = 16;

// Rounds towards minus infinity, where C++ division rounds towards zero. A position left of the
// surface needs this: -1 / 8 would give column 0, while FloorDiv(-1, 8) is -((1 + 7) / 8) = -1.
// The divisor must be positive.
int FloorDiv(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
// Rounds up by flooring the negated value: CeilDiv(9, 8) is -FloorDiv(-9, 8) = 2, and an exact 16
// stays at 2.
int CeilDiv(int a, int b) {
  return -FloorDiv(-a, b);
}

// Columns a character takes when drawn: control characters show as one blank column,
// combining marks take none.
int DrawnWidth(char32_t ch) {
  const int w = CharWidth(ch);
  return (w == 0 && ch < 0x20) ? 1 : w;
}

// The nearest of the 16 standard terminal colours (black, maroon, green, olive, navy, purple,
// teal, silver, then grey and the bright forms) to a colour.
std::uint8_t TerminalColour(std::uint32_t argb) {
  static constexpr int kTones[16][3] = {
      {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
      {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  const int r = static_cast<int>((argb >> 16) & 0xFF);
  const int g = static_cast<int>((argb >> 8) & 0xFF);
  const int b = static_cast<int>(argb & 0xFF);
  int best = 0;
  int best_distance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int dr = r - kTones[i][0];
    const int dg = g - kTones[i][1];
    const int db = b - kTones[i][2];
    const int distance = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lower index on a tie: (64, 0, 0) is 4096 away from both
    // black and maroon and becomes black. Alpha plays no part here; DrawPicture sorts out
    // transparent pixels before it calls this.
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

const SurfaceMetrics& CellMetrics() {
  static const SurfaceMetrics metrics{};
  return metrics;
}

// Only whole cells are kept: a width of 100 gives 12 columns, and width() then answers 96. The old
// contents are lost, as the grid is refilled with blank face cells.
void CellSurface::Resize(int width, int height) {
  grid_.Resize(std::max(0, width / kCellW), std::max(0, height / kCellH),
               Cell{U' ', CellAttr{CellRole::kFace, 0}, 1});
  // Forces SetViewport to recompute the clip. If a 160-pixel clip had been cut down to a 10-column
  // grid and the grid now grew to 20 columns, the same rectangle would take the early return and
  // leave drawing limited to 10 columns.
  viewport_set_ = false;
  SetViewport(0, 0, PixelRect{0, 0, this->width(), this->height()});
}

int CellSurface::width() const {
  return grid_.cols() * kCellW;
}

int CellSurface::height() const {
  return grid_.rows() * kCellH;
}

// The clip is in surface pixels and is not shifted by the origin, unlike the rectangles given to
// the drawing calls.
void CellSurface::SetViewport(int origin_x, int origin_y, const PixelRect& clip) {
  // A painter sets its viewport before every drawing call; most calls find it set already.
  if (viewport_set_ && origin_x == origin_x_ && origin_y == origin_y_ &&
      clip.left == clip_px_.left && clip.top == clip_px_.top && clip.right == clip_px_.right &&
      clip.bottom == clip_px_.bottom) {
    return;
  }
  viewport_set_ = true;
  clip_px_ = clip;
  origin_x_ = origin_x;
  origin_y_ = origin_y;
  // The clip grows outwards to whole cells, then is cut to the grid: pixels 12 to 20 give columns
  // 1 up to, but not including, 3.
  clip_ =
      CellSpan{std::max(0, FloorDiv(clip.left, kCellW)), std::max(0, FloorDiv(clip.top, kCellH)),
               std::min(grid_.cols(), CeilDiv(clip.right, kCellW)),
               std::min(grid_.rows(), CeilDiv(clip.bottom, kCellH))};
}

// Returns every cell the rectangle touches, as a half-open span, after adding the origin: with an
// origin of 4, pixels 0 to 8 cover columns 0 and 1. The span is not clipped and may lie outside
// the grid, so callers draw through PutSurface or clip it themselves.
CellSurface::CellSpan CellSurface::CellsOf(const PixelRect& rect) const {
  if (rect.empty()) return CellSpan{};
  return CellSpan{FloorDiv(origin_x_ + rect.left, kCellW), FloorDiv(origin_y_ + rect.top, kCellH),
                  CeilDiv(origin_x_ + rect.right, kCellW),
                  CeilDiv(origin_y_ + rect.bottom, kCellH)};
}

void CellSurface::PutSurface(int col, int row, char32_t ch, CellAttr attr) {
  if (col < clip_.col0 || row < clip_.row0 || row >= clip_.row1) return;
  // The right limit goes to Put instead of being tested above, because Put needs it to replace a
  // wide character that would straddle the edge with a blank.
  grid_.Put(col, row, ch, attr, clip_.col1);
}

int CellSurface::TextWidth(std::u32string_view text) const {
  int cols = 0;
  for (char32_t ch : text) cols += DrawnWidth(ch);
  return cols * kCellW;
}

// Returns a count of characters, not columns. A width of 30 has room for 3 columns, so of two
// double-width characters only the first fits and the result is 1. Combining marks after a
// character that fits are counted with it.
int CellSurface::FitText(std::u32string_view text, int width) const {
  const int room = FloorDiv(std::max(0, width), kCellW);
  int cols = 0;
  int n = 0;
  for (char32_t ch : text) {
    const int w = DrawnWidth(ch);
    if (cols + w > room) break;
    cols += w;
    ++n;
  }
  return n;
}

void CellSurface::FillRect(const PixelRect& rect, CellAttr attr) {
  // A progress bar's parts are blocks: the reached part full, the rest shaded.
  char32_t ch = U' ';
  if (attr.role == CellRole::kProgressFill) ch = U'█';
  if (attr.role == CellRole::kProgressEmpty) ch = U'░';
  // A partly covered cell is filled whole. Two fills that meet at pixel 20 both cover column 2,
  // and the later one decides what it shows.
  const CellSpan s = CellsOf(rect);
  for (int r = s.row0; r < s.row1; ++r) {
    for (int c = s.col0; c < s.col1; ++c) PutSurface(c, r, ch, attr);
  }
}

// Unlike in FillRect, the role does not choose the character: the block is solid for any
// attribute.
void CellSurface::FillBlock(const PixelRect& rect, CellAttr attr) {
  const CellSpan s = CellsOf(rect);
  for (int r = s.row0; r < s.row1; ++r) {
    for (int c = s.col0; c < s.col1; ++c) PutSurface(c, r, U'█', attr);
  }
}

void CellSurface::DrawEdgeSides(const PixelRect& rect, EdgeKind edge, std::uint8_t sides,
                                CellAttr attr) {
  // DrawEdge supplies the corner characters, which separate sides do not have.
  if ((sides & kEdgeAllSides) == kEdgeAllSides) {
    DrawEdge(rect, edge, attr);
    return;
  }
  // Each side a line of box characters along the cells the rectangle covers.
  const CellSpan s = CellsOf(rect);
  if (s.col1 <= s.col0 || s.row1 <= s.row0) return;
  for (int c = s.col0; c < s.col1; ++c) {
    if (sides & kEdgeTop) PutSurface(c, s.row0, U'─', attr);
    if (sides & kEdgeBottom) PutSurface(c, s.row1 - 1, U'─', attr);
  }
  // The verticals come second, so where two requested sides meet the corner cell shows the
  // vertical bar.
  for (int r = s.row0; r < s.row1; ++r) {
    if (sides & kEdgeLeft) PutSurface(s.col0, r, U'│', attr);
    if (sides & kEdgeRight) PutSurface(s.col1 - 1, r, U'│', attr);
  }
}

void CellSurface::DrawEdge(const PixelRect& rect, EdgeKind edge, CellAttr attr) {
  (void)edge;  // every edge is one line of box characters
  const CellSpan s = CellsOf(rect);
  // A rectangle of 40 by 16 pixels on cell boundaries is 5 columns by 1 row and gets brackets in
  // columns 0 and 4; the cells between them keep their contents.
  if (s.row1 - s.row0 == 1 && s.col1 - s.col0 >= 3) {
    // One row has no room for a box: the edge's sides are brackets.
    PutSurface(s.col0, s.row0, U'[', attr);
    PutSurface(s.col1 - 1, s.row0, U']', attr);
    return;
  }
  // A box needs two cells each way for its corners; anything smaller that did not get brackets
  // draws nothing.
  if (s.col1 - s.col0 < 2 || s.row1 - s.row0 < 2) return;
  const int c0 = s.col0;
  const int c1 = s.col1 - 1;
  const int r0 = s.row0;
  const int r1 = s.row1 - 1;
  PutSurface(c0, r0, U'┌', attr);
  PutSurface(c1, r0, U'┐', attr);
  PutSurface(c0, r1, U'└', attr);
  PutSurface(c1, r1, U'┘', attr);
  for (int c = c0 + 1; c < c1; ++c) {
    PutSurface(c, r0, U'─', attr);
    PutSurface(c, r1, U'─', attr);
  }
  for (int r = r0 + 1; r < r1; ++r) {
    PutSurface(c0, r, U'│', attr);
    PutSurface(c1, r, U'│', attr);
  }
}

void CellSurface::DrawFrameControl(const PixelRect& rect, FrameKind kind, std::uint8_t state,
                                   CellAttr attr) {
  const CellSpan s = CellsOf(rect);
  if (s.col1 <= s.col0 || s.row1 <= s.row0) return;
  if (state & kFrameFocused) attr.flags |= kCellFocused;
  if (state & kFrameInactive) attr.flags |= kCellDisabled;
  // The row a one-line shape is drawn on: the middle of the rectangle.
  const int row = s.row0 + (s.row1 - s.row0 - 1) / 2;
  // Advances one column per character, so it suits only single-width text. Text that does not fit
  // is cut at the rectangle's right side.
  auto put_text = [&](int col, std::u32string_view text) {
    for (char32_t ch : text) {
      if (col >= s.col1) return;
      PutSurface(col++, row, ch, attr);
    }
  };
  auto fill = [&](char32_t ch) {
    for (int r = s.row0; r < s.row1; ++r) {
      for (int c = s.col0; c < s.col1; ++c) PutSurface(c, r, ch, attr);
    }
  };
  switch (kind) {
    case FrameKind::kPushButton: {
      // One row: "[ label ]", "<" and ">" for the default button.
      if (state & kFrameDefault) attr.flags |= kCellDefault;
      if (state & kFramePushed) attr.flags |= kCellPressed;
      // Blanks the whole row, so a label has to be drawn after the frame, as PaintPush does. The
      // button's other rows are left as they were.
      for (int c = s.col0; c < s.col1; ++c) PutSurface(c, row, U' ', attr);
      if (s.col1 - s.col0 >= 2) {
        const bool def = (state & kFrameDefault) != 0;
        PutSurface(s.col0, row, def ? U'<' : U'[', attr);
        PutSurface(s.col1 - 1, row, def ? U'>' : U']', attr);
      }
      return;
    }
    case FrameKind::kCheckBox:
      // The mixed state wins if both it and the checked state are set.
      put_text(s.col0, (state & kFrameMixed) ? U"[-]" : (state & kFrameChecked) ? U"[X]" : U"[ ]");
      return;
    case FrameKind::kRadioButton:
      put_text(s.col0, (state & kFrameChecked) ? U"(*)" : U"( )");
      return;
    case FrameKind::kScrollUp:
      fill(U'▲');
      return;
    case FrameKind::kScrollDown:
    case FrameKind::kComboButton:
      fill(U'▼');
      return;
    case FrameKind::kScrollLeft:
      fill(U'◄');
      return;
    case FrameKind::kScrollRight:
      fill(U'►');
      return;
    case FrameKind::kScrollThumb:
      fill(U'█');
      return;
    case FrameKind::kScrollTrack:
      fill(U'░');
      return;
    case FrameKind::kTreeExpander:
      PutSurface(s.col0, row, (state & kFrameChecked) ? U'⊟' : U'⊞', attr);
      return;
    case FrameKind::kCaptionClose:
      put_text(s.col0, U"[X]");
      return;
    case FrameKind::kSystemMenu:
      put_text(s.col0, U"[-]");
      return;
  }
}

// Marks the characters already in the cells, so it has to come after them: a later Put would
// replace the attributes and lose the mark.
void CellSurface::DrawFocusRect(const PixelRect& rect) {
  const CellSpan s = CellsOf(rect);
  // Clipped here because the cells are written without PutSurface. Going through Put would blank
  // the other half of each wide character it touched; Set keeps characters and widths as they are.
  for (int r = std::max(s.row0, clip_.row0); r < std::min(s.row1, clip_.row1); ++r) {
    for (int c = std::max(s.col0, clip_.col0); c < std::min(s.col1, clip_.col1); ++c) {
      Cell cell = grid_.at(c, r);
      cell.attr.flags |= kCellFocused;
      grid_.Set(c, r, cell);
    }
  }
}

// Returns the x where the text ended, relative to the origin, which PaintCheck uses to size its
// focus rectangle. Characters left of the clip are not drawn but still advance the position. A
// negative max_width means that only the clip limits the text.
int CellSurface::DrawText(int x, int y, const TextRun& run, int max_width) {
  int col = FloorDiv(origin_x_ + x, kCellW);
  const int row = FloorDiv(origin_y_ + y, kCellH);
  int limit = clip_.col1;
  if (max_width >= 0) limit = std::min(limit, col + FloorDiv(max_width, kCellW));
  int index = 0;
  for (char32_t ch : run.text) {
    // Counts skipped combining marks too, so that the index stays comparable with run.mnemonic, a
    // position in the whole text.
    const int i = index++;
    int w = CharWidth(ch);
    if (w == 0 && ch >= 0x20) continue;
    if (w == 0) w = 1;
    if (col + w > limit) {
      // A wide character with one column left becomes a blank there: at column 4 with a limit of
      // 5, the text ends at 5. Text that starts beyond the limit keeps its own column.
      if (col < limit) PutSurface(col, row, U' ', run.attr);
      col = std::max(col, limit);
      break;
    }
    CellAttr a = run.attr;
    if (i == run.mnemonic) a.flags |= kCellUnderline;
    PutSurface(col, row, ch, a);
    col += w;
  }
  return col * kCellW - origin_x_;
}

void CellSurface::DrawTreeLines(const PixelRect& rect, std::uint8_t lines, CellAttr attr) {
  const CellSpan s = CellsOf(rect);
  const bool up = (lines & kTreeLineUp) != 0;
  const bool down = (lines & kTreeLineDown) != 0;
  const bool right = (lines & kTreeLineRight) != 0;
  char32_t first = U' ';
  if (up && down) {
    first = right ? U'├' : U'│';
  } else if (up) {
    first = right ? U'└' : U'│';
  } else if (down) {
    first = right ? U'┌' : U'│';
  } else if (right) {
    first = U'─';
  }
  // The same pattern repeats on each row of the rectangle, and a cell without a line is left
  // untouched.
  for (int r = s.row0; r < s.row1; ++r) {
    if (first != U' ') PutSurface(s.col0, r, first, attr);
    if (!right) continue;
    for (int c = s.col0 + 1; c < s.col1; ++c) PutSurface(c, r, U'─', attr);
  }
}

void CellSurface::DrawPicture(const PixelRect& rect, const Picture& picture) {
  const CellSpan s = CellsOf(rect);
  const int max_cols = s.col1 - s.col0;
  const int max_rows = s.row1 - s.row0;
  if (max_cols <= 0 || max_rows <= 0) return;
  const int w = picture.width;
  const int h = picture.height;
  // Symbol rows where the picture has them (the shell's icons and the system icons), else its
  // pixels as half blocks.
  const bool symbols = !picture.symbol_rows[0].empty() || !picture.symbol_rows[1].empty();
  if (symbols || !picture.argb || w <= 0 || h <= 0) {
    for (int r = 0; r < 2 && r < max_rows; ++r) {
      if (picture.symbol_rows[r].empty()) continue;
      // DrawText adds the origin again, so it is subtracted here to land exactly on the cell.
      DrawText(s.col0 * kCellW - origin_x_, (s.row0 + r) * kCellH - origin_y_,
               TextRun{picture.symbol_rows[r], picture.attr}, max_cols * kCellW);
    }
    return;
  }
  // Each cell shows two blocks of 8 x 8 pixels, the upper one in the foreground of an upper
  // half block, the lower one in its background, in the picture's own colours. A block takes the
  // colour of its detail (the most common colour other than the picture's main one) when that
  // covers a quarter of it, else the main colour when it is mostly opaque, else stays
  // transparent (the dialog's face).
  const int cols = std::min(max_cols, (w + kCellW - 1) / kCellW);
  // Rounded up so that a partial cell is still shown: 20 by 20 pixels take 3 columns and 2 rows.
  const int rows = std::min(max_rows, (h + kCellH - 1) / kCellH);
  std::vector<int> colour(static_cast<std::size_t>(w * h), -1);  // -1: transparent
  std::array<int, 16> counts{};
  for (int i = 0; i < w * h; ++i) {
    const std::uint32_t p = picture.argb[static_cast<std::size_t>(i)];
    // Only a fully transparent pixel is left out; one with any alpha counts as opaque.
    if ((p >> 24) == 0) continue;
    const int c = TerminalColour(p);
    colour[static_cast<std::size_t>(i)] = c;
    ++counts[static_cast<std::size_t>(c)];
  }
  const int main_colour =
      static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  const int half = kCellH / 2;
  auto block_colour = [&](int x0, int y0) -> std::uint8_t {
    std::array<int, 16> seen{};
    int total = 0;
    int opaque = 0;
    for (int y = y0; y < y0 + half && y < h; ++y) {
      for (int x = x0; x < x0 + kCellW && x < w; ++x) {
        // Counts only pixels inside the picture, so a block cut off by its edge is judged by the
        // part that exists.
        ++total;
        const int c = colour[static_cast<std::size_t>(y * w + x)];
        if (c < 0) continue;
        ++opaque;
        ++seen[static_cast<std::size_t>(c)];
      }
    }
    int detail = -1;
    for (int c = 0; c < 16; ++c) {
      if (c == main_colour || seen[static_cast<std::size_t>(c)] == 0) continue;
      if (detail < 0 ||
          seen[static_cast<std::size_t>(c)] > seen[static_cast<std::size_t>(detail)]) {
        detail = c;
      }
    }
    // A block can lie wholly below the picture: at a height of 20, the second row's lower block
    // starts at 24. Without this test 0 * 2 >= 0 would give it the main colour.
    if (total == 0) return kNoColour;
    // In a full block of 64 pixels, 16 of the detail colour are enough, even if the other 48 have
    // the main colour. Thin outlines would otherwise vanish.
    if (detail >= 0 && seen[static_cast<std::size_t>(detail)] * 4 >= total) {
      return static_cast<std::uint8_t>(detail);
    }
    if (opaque * 2 >= total) return static_cast<std::uint8_t>(main_colour);
    return kNoColour;
  };
  const CellAttr base{CellRole::kIcon, 0};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::uint8_t top = block_colour(c * kCellW, r * kCellH);
      const std::uint8_t bottom = block_colour(c * kCellW, r * kCellH + half);
      CellAttr cell = base;
      char32_t ch = U' ';
      if (top != kNoColour) {
        ch = U'▀';
        cell.fg = top;
        cell.bg = bottom;
      } else if (bottom != kNoColour) {
        // With only the lower block coloured, the lower half character carries it as foreground,
        // and the background stays unset for the upper half.
        ch = U'▄';
        cell.fg = bottom;
      }
      PutSurface(s.col0 + c, s.row0 + r, ch, cell);
    }
  }
}

void CellSurface::DrawSeparator(const PixelRect& rect, CellAttr attr) {
  const CellSpan s = CellsOf(rect);
  if (s.col1 <= s.col0 || s.row1 <= s.row0) return;
  // Only the first row is used. The end pieces are meant to meet a frame's sides, so the rectangle
  // should include those columns; a single column gets just the left piece.
  PutSurface(s.col0, s.row0, U'├', attr);
  for (int c = s.col0 + 1; c < s.col1 - 1; ++c) PutSurface(c, s.row0, U'─', attr);
  if (s.col1 - s.col0 >= 2) PutSurface(s.col1 - 1, s.row0, U'┤', attr);
}

Presentation::Presentation() = default;
Presentation::~Presentation() = default;

// The presentation owns the surface. The pointer stays valid while others are added, since the
// list holds pointers, and ends with DropSurface or the presentation itself.
DrawingSurface* Presentation::NewSurface() {
  surfaces_.push_back(std::make_unique<CellSurface>());
  return surfaces_.back().get();
}

// Destroys the surface, so the caller's pointer is dead afterwards. A pointer that is not in the
// list changes nothing.
void Presentation::DropSurface(DrawingSurface* surface) {
  std::erase_if(surfaces_,
                [&](const std::unique_ptr<DrawingSurface>& s) { return s.get() == surface; });
}

SurfaceMetrics Presentation::Metrics() {
  return CellMetrics();
}

}  // namespace refit::platform

// The surface of cells: pixels to cells, the viewport and its clip, each shape in its
// characters, text measuring and pictures as half blocks or symbols.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_surface.h"

namespace refit::platform {
namespace {

constexpr CellAttr kFace{CellRole::kFace, 0};

// A surface of cols x rows cells filled with dots, so that what a shape leaves alone shows.
CellSurface Dotted(int cols, int rows) {
  CellSurface s;
  s.Resize(cols * 8, rows * 16);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) s.grid().Put(c, r, U'.', kFace);
  }
  return s;
}

TEST(UiCellSurface, MetricsAndSizeAreWholeCells) {
  CellSurface s;
  const SurfaceMetrics& m = s.Metrics();
  EXPECT_TRUE(m.cells);
  EXPECT_EQ(m.char_width, 8);
  EXPECT_EQ(m.line_height, 16);
  EXPECT_EQ(m.scroll_size, 8);
  s.Resize(83, 40);  // rounds down to whole cells
  EXPECT_EQ(s.grid().cols(), 10);
  EXPECT_EQ(s.grid().rows(), 2);
  EXPECT_EQ(s.width(), 80);
  EXPECT_EQ(s.height(), 32);
  EXPECT_EQ(s.cells(), &s.grid());
  EXPECT_EQ(s.grid().at(0, 0).attr.role, CellRole::kFace);
}

TEST(UiCellSurface, ShapesAreDrawnInTheirCharacters) {
  struct Case {
    const char* name;
    FrameKind kind;
    std::uint8_t state;
    int cols;  // width of the rectangle in cells (one row)
    const char* text;
  };
  const Case cases[] = {
      {"push", FrameKind::kPushButton, 0, 6, "[    ]"},
      {"default", FrameKind::kPushButton, kFrameDefault, 6, "<    >"},
      {"check", FrameKind::kCheckBox, kFrameChecked, 3, "[X]"},
      {"mixed", FrameKind::kCheckBox, kFrameChecked | kFrameMixed, 3, "[-]"},
      {"unchecked", FrameKind::kCheckBox, 0, 3, "[ ]"},
      {"radio", FrameKind::kRadioButton, kFrameChecked, 3, "(*)"},
      {"radio off", FrameKind::kRadioButton, 0, 3, "( )"},
      {"up", FrameKind::kScrollUp, 0, 1, "▲"},
      {"down", FrameKind::kScrollDown, 0, 1, "▼"},
      {"left", FrameKind::kScrollLeft, 0, 1, "◄"},
      {"right", FrameKind::kScrollRight, 0, 1, "►"},
      {"thumb", FrameKind::kScrollThumb, 0, 2, "██"},
      {"track", FrameKind::kScrollTrack, 0, 3, "░░░"},
      {"combo", FrameKind::kComboButton, 0, 1, "▼"},
      {"collapsed", FrameKind::kTreeExpander, 0, 1, "⊞"},
      {"expanded", FrameKind::kTreeExpander, kFrameChecked, 1, "⊟"},
      {"close", FrameKind::kCaptionClose, 0, 3, "[X]"},
      {"system", FrameKind::kSystemMenu, 0, 3, "[-]"},
  };
  for (const Case& c : cases) {
    CellSurface s = Dotted(c.cols + 2, 1);
    s.DrawFrameControl(PixelRect{8, 0, 8 + c.cols * 8, 16}, c.kind, c.state, kFace);
    EXPECT_EQ(s.grid().ToText(), std::string(".") + c.text + ".\n") << c.name;
  }
}

TEST(UiCellSurface, ButtonStateBecomesFlagsOnItsMiddleRow) {
  CellSurface s = Dotted(4, 3);
  const CellAttr button{CellRole::kButton, kCellDisabled};
  s.DrawFrameControl(PixelRect{0, 0, 32, 48}, FrameKind::kPushButton,
                     kFrameDefault | kFramePushed | kFrameFocused, button);
  EXPECT_EQ(s.grid().ToText(), "....\n<  >\n....\n");
  const std::uint8_t flags = s.grid().at(1, 1).attr.flags;
  EXPECT_EQ(flags, kCellDisabled | kCellDefault | kCellPressed | kCellFocused);
  EXPECT_EQ(s.grid().at(0, 1).attr.role, CellRole::kButton);
}

TEST(UiCellSurface, EdgesAreBoxesAndTreeLinesJoin) {
  CellSurface s = Dotted(5, 3);
  s.DrawEdge(PixelRect{0, 0, 40, 48}, EdgeKind::kSunken, kFace);
  EXPECT_EQ(s.grid().ToText(), "┌───┐\n│...│\n└───┘\n");
  // Too small for a box: nothing.
  CellSurface t = Dotted(2, 1);
  t.DrawEdge(PixelRect{0, 0, 16, 16}, EdgeKind::kEtched, kFace);
  EXPECT_EQ(t.grid().ToText(), "..\n");

  struct Case {
    std::uint8_t lines;
    const char* text;
  };
  const Case cases[] = {
      {kTreeLineUp | kTreeLineDown | kTreeLineRight, "├──"},
      {kTreeLineUp | kTreeLineRight, "└──"},
      {kTreeLineUp | kTreeLineDown, "│.."},
      {kTreeLineRight, "───"},
  };
  for (const Case& c : cases) {
    CellSurface u = Dotted(3, 1);
    u.DrawTreeLines(PixelRect{0, 0, 24, 16}, c.lines, kFace);
    EXPECT_EQ(u.grid().ToText(), std::string(c.text) + "\n") << int{c.lines};
  }
}

TEST(UiCellSurface, TextIsMeasuredAndCutInColumns) {
  CellSurface s = Dotted(8, 1);
  EXPECT_EQ(s.TextWidth(U"ab中"), 32);
  EXPECT_EQ(s.TextWidth(U"e\u0301"), 8);  // a combining mark takes no column
  EXPECT_EQ(s.FitText(U"ab中文", 31), 2);
  EXPECT_EQ(s.FitText(U"ab中文", 32), 3);
  EXPECT_EQ(s.FitText(U"ab", -5), 0);
  // Cut at max_width: a wide character that does not fit leaves a blank; the mnemonic is
  // underlined; the x after the text comes back in pixels.
  const int end = s.DrawText(8, 0, TextRun{U"a中文", kFace, 0}, 32);
  EXPECT_EQ(end, 40);
  EXPECT_EQ(s.grid().ToText(), ".a中 ...\n");
  EXPECT_TRUE(s.grid().at(1, 0).attr.flags & kCellUnderline);
  EXPECT_FALSE(s.grid().at(2, 0).attr.flags & kCellUnderline);
}

TEST(UiCellSurface, ViewportMovesTheOriginAndClips) {
  CellSurface s = Dotted(8, 3);
  // Origin at cell 2,1; clip to cells 2..5 of row 1.
  s.SetViewport(16, 16, PixelRect{16, 16, 48, 32});
  s.FillRect(PixelRect{-8, -16, 64, 48}, CellAttr{CellRole::kField, 0});
  EXPECT_EQ(s.grid().ToText(), "........\n..    ..\n........\n");
  EXPECT_EQ(s.grid().at(2, 1).attr.role, CellRole::kField);
  EXPECT_EQ(s.grid().at(1, 1).attr.role, CellRole::kFace);
  s.DrawText(0, 0, TextRun{U"abcdef", kFace});
  EXPECT_EQ(s.grid().ToText(), "........\n..abcd..\n........\n");
  // The focus rectangle marks the cells it covers inside the clip and keeps their text.
  s.DrawFocusRect(PixelRect{8, 0, 64, 16});
  EXPECT_EQ(s.grid().ToText(), "........\n..abcd..\n........\n");
  EXPECT_FALSE(s.grid().at(2, 1).attr.flags & kCellFocused);
  EXPECT_TRUE(s.grid().at(3, 1).attr.flags & kCellFocused);
  EXPECT_TRUE(s.grid().at(5, 1).attr.flags & kCellFocused);
  EXPECT_FALSE(s.grid().at(6, 1).attr.flags & kCellFocused);
  // A rectangle that is not on whole cells covers every cell it touches.
  CellSurface t = Dotted(4, 1);
  t.FillRect(PixelRect{7, 0, 9, 4}, kFace);
  EXPECT_EQ(t.grid().ToText(), "  ..\n");
}

TEST(UiCellSurface, PicturesAreHalfBlocksOrSymbols) {
  // 16 x 16: the top half red, the bottom half transparent, so its 2 x 1 cells show upper half
  // blocks with a red foreground over nothing.
  std::vector<std::uint32_t> argb(16 * 16, 0);
  for (int i = 0; i < 16 * 8; ++i) argb[static_cast<std::size_t>(i)] = 0xFFFF0000u;
  CellSurface s = Dotted(4, 2);
  Picture red{16, 16, argb.data(), 0, {}};
  s.DrawPicture(PixelRect{0, 0, 32, 32}, red);
  EXPECT_EQ(s.grid().ToText(), "▀▀..\n....\n");
  EXPECT_EQ(s.grid().at(0, 0).attr.role, CellRole::kIcon);
  EXPECT_EQ(s.grid().at(0, 0).attr.fg, 9);  // bright red
  EXPECT_EQ(s.grid().at(0, 0).attr.bg, kNoColour);

  CellSurface t = Dotted(4, 2);
  Picture symbol{};
  symbol.symbol_rows[0] = U"(i)";
  symbol.symbol_rows[1] = U"abcdef";
  t.DrawPicture(PixelRect{0, 0, 24, 32}, symbol);
  EXPECT_EQ(t.grid().ToText(), "(i).\nabc.\n");
  EXPECT_EQ(t.grid().at(0, 0).attr.role, CellRole::kIcon);
}

}  // namespace
}  // namespace refit::platform

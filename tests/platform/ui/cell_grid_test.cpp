// The cell grid: character widths from the core's own table, the clipping rules of double-width
// characters, UTF-8 decoding and the text snapshot.
#include <gtest/gtest.h>

#include "cell_grid.h"

namespace refit::platform {
namespace {

TEST(UiCellGrid, CharacterWidthsComeFromTheUnicodeTable) {
  struct Case {
    char32_t ch;
    int width;
  };
  const Case cases[] = {
      {U'A', 1},          {U'中', 2},     {U'雁', 2},     {U'，', 2},  // full-width comma
      {U'！', 2},         {U'\u3000', 2}, {U'\u0301', 0},              // combining acute accent
      {U'\U0001F600', 2},                                              // emoji
      {U'─', 1},          {U'é', 1},      {U'\a', 0},     {U'ｱ', 1},   // half-width katakana
      {U'\U00020000', 2},                                              // CJK extension B
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharWidth(c.ch), c.width) << "U+" << std::hex << static_cast<unsigned>(c.ch);
  }
}

TEST(UiCellGrid, WideCharactersNeverLeaveAHalfBehind) {
  const CellAttr a{CellRole::kFace, 0};
  CellGrid g(6, 1);
  // A wide character that would not fit before the right edge becomes a blank.
  EXPECT_EQ(g.PutText(0, 0, U"ab中文", a), 6);
  EXPECT_EQ(g.ToText(), "ab中文\n");
  EXPECT_EQ(g.Put(5, 0, U'字', a), 1);
  EXPECT_EQ(g.ToText(), "ab中\n");
  // Writing over a trail blanks the lead, over a lead blanks the trail.
  g.Put(3, 0, U'x', a);
  EXPECT_EQ(g.ToText(), "ab x\n");
  g.PutText(0, 0, U"中文", a);
  g.Put(0, 0, U'y', a);
  EXPECT_EQ(g.ToText(), "y 文\n");
  // A clip right of the lead keeps the trail out, too.
  CellGrid h(6, 1);
  h.PutText(0, 0, U"中文", a, 3);
  EXPECT_EQ(h.ToText(), "中\n");
}

TEST(UiCellGrid, BlitClipsWideCharactersAtTheEdges) {
  const CellAttr a{CellRole::kFace, 0};
  CellGrid src(4, 1);
  src.PutText(0, 0, U"中文", a);
  CellGrid dst(3, 1, Cell{U'.', a, 1});
  dst.Blit(src, -1, 0);  // the first lead is cut off: its trail shows as a blank
  EXPECT_EQ(dst.ToText(), " 文\n");
  CellGrid right(3, 1, Cell{U'.', a, 1});
  right.Blit(src, 1, 0);  // the second wide character would hang over the edge
  EXPECT_EQ(right.ToText(), ".中\n");
}

TEST(UiCellGrid, SnapshotShowsTextAndAttributes) {
  CellGrid g(8, 2);
  g.PutText(1, 0, U"确定", CellAttr{CellRole::kButton, kCellDefault});
  g.Put(6, 0, U'x', CellAttr{CellRole::kFace, kCellFocused});
  g.PutText(0, 1, U"ab", CellAttr{CellRole::kField, kCellDisabled});
  EXPECT_EQ(g.ToText(), " 确定 x\nab\n");
  EXPECT_EQ(g.AttributesText(), " BBBB F\ndd\n");
}

TEST(UiCellGrid, DecodesUtf8AndReplacesWhatIsNotUtf8) {
  EXPECT_EQ(DecodeUtf8("a雁丘"), U"a雁丘");
  EXPECT_EQ(DecodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong
  EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // a surrogate
  EXPECT_EQ(DecodeUtf8("x\xE4\xB8"), U"x\uFFFD");                // cut short
  EXPECT_EQ(EncodeUtf8(U"雁丘\U0001F600"), "雁丘\U0001F600");
}

}  // namespace
}  // namespace refit::platform

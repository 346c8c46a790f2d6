// The pixel surface on its own: each op drawn into an image and probed where the look does not
// depend on the font (colours of roles, the rings of edges, the shapes of frame controls, the
// dotted lines, pictures in their pixels), and text measured sanely with whatever Song face
// fontconfig gives (ASCII half as wide as CJK, fitting what was measured).
#include "pixel_surface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace refit::platform::window {
namespace {

constexpr std::uint32_t kFace = syscolor::kFace;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kShadow = syscolor::kShadow;
constexpr std::uint32_t kDark = syscolor::kDarkShadow;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kBlue = syscolor::kSelection;

// The colour of surface pixel x,y (its first device pixel).
std::uint32_t At(PixelSurface& s, int x, int y) {
  cairo_surface_t* image = s.image();
  const int dx = static_cast<int>(x * s.scale());
  const int dy = static_cast<int>(y * s.scale());
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  std::uint32_t p = 0;
  std::memcpy(&p, data + dy * stride + dx * 4, 4);
  return p & 0xFFFFFF;
}

bool IsBlack(std::uint32_t rgb) {
  return rgb == 0;
}

// Light: text in white, antialiased, over a dark background.
bool IsLight(std::uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) > 0xB0 && ((rgb >> 8) & 0xFF) > 0xB0 && (rgb & 0xFF) > 0xB0;
}

// Lighter than the dialog face: the white shadow of greyed text.
bool IsLighterThanFace(std::uint32_t rgb) {
  for (int shift : {0, 8, 16}) {
    if (((rgb >> shift) & 0xFF) < ((syscolor::kFace >> shift) & 0xFF) + 0x10) return false;
  }
  return true;
}

// Mid grey, as greyed text is.
bool IsGrey(std::uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  return r >= 0x60 && r <= 0xA8 && std::abs(r - g) < 8 && std::abs(g - b) < 8;
}

// Anything drawn over the dialog face.
bool IsInk(std::uint32_t rgb) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((rgb >> shift) & 0xFF) -
                 static_cast<int>((syscolor::kFace >> shift) & 0xFF)) > 0x40) {
      return true;
    }
  }
  return false;
}

bool IsDark(std::uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60;
}

// Counts the pixels of [x0, x1) x [y0, y1) for which `pred` holds.
template <typename Pred>
int Count(PixelSurface& s, int x0, int y0, int x1, int y1, Pred pred) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += pred(At(s, x, y)) ? 1 : 0;
  }
  return n;
}

PixelRect Rect(int x, int y, int w, int h) {
  return PixelRect{x, y, x + w, y + h};
}

CellAttr Role(CellRole role, std::uint8_t flags = 0) {
  CellAttr a;
  a.role = role;
  a.flags = flags;
  return a;
}

class PixelSurfaceTest : public testing::TestWithParam<double> {
 protected:
  void SetUp() override { s_.Resize(200, 120); }
  PixelSurface s_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Scales, PixelSurfaceTest, testing::Values(1.0, 2.0),
                         [](const testing::TestParamInfo<double>& info) {
                           return info.param == 1.0 ? std::string("Scale1") : std::string("Scale2");
                         });

TEST_P(PixelSurfaceTest, ImageIsTheSurfaceTimesTheScale) {
  EXPECT_EQ(s_.width(), 200);
  EXPECT_EQ(s_.height(), 120);
  EXPECT_EQ(cairo_image_surface_get_width(s_.image()), static_cast<int>(200 * GetParam()));
  EXPECT_EQ(cairo_image_surface_get_height(s_.image()), static_cast<int>(120 * GetParam()));
  // A new surface is the dialog face.
  EXPECT_EQ(At(s_, 0, 0), kFace);
  EXPECT_EQ(At(s_, 199, 119), kFace);
  EXPECT_FALSE(s_.Metrics().cells);
}

TEST_P(PixelSurfaceTest, RolesFillWithTheirSystemColours) {
  const struct {
    CellRole role;
    std::uint32_t rgb;
  } cases[] = {
      {CellRole::kDesktop, syscolor::kDesktop},
      {CellRole::kFace, kFace},
      {CellRole::kFrame, kFace},
      {CellRole::kButton, kFace},
      {CellRole::kField, kWhite},
      {CellRole::kSelection, kBlue},
      {CellRole::kMenu, kFace},
      {CellRole::kMenuHighlight, kBlue},
      {CellRole::kProgressEmpty, kFace},
  };
  for (const auto& c : cases) {
    s_.FillRect(Rect(10, 10, 20, 10), Role(c.role));
    EXPECT_EQ(At(s_, 15, 15), c.rgb) << static_cast<int>(c.role);
    EXPECT_EQ(At(s_, 30, 15), kFace) << "outside the rectangle, role " << static_cast<int>(c.role);
  }
  // A picture's own colour from the 16-colour palette.
  CellAttr yellow = Role(CellRole::kIcon);
  yellow.bg = 11;
  s_.FillRect(Rect(10, 10, 20, 10), yellow);
  EXPECT_EQ(At(s_, 15, 15), 0xFFFF00u);
  // The caption's gradient runs from dark blue to light blue, inactive from grey to grey.
  s_.FillRect(Rect(0, 30, 200, 18), Role(CellRole::kCaption));
  EXPECT_EQ(At(s_, 0, 35), syscolor::kCaption);
  EXPECT_GT(At(s_, 199, 35) & 0xFF, 0xE0u);
  s_.FillRect(Rect(0, 30, 200, 18), Role(CellRole::kCaptionInactive));
  EXPECT_EQ(At(s_, 0, 35), syscolor::kInactive);
}

TEST_P(PixelSurfaceTest, ViewportMovesTheOriginAndClips) {
  s_.SetViewport(50, 40, Rect(50, 40, 30, 20));
  s_.FillRect(Rect(-10, -10, 100, 100), Role(CellRole::kField));
  EXPECT_EQ(At(s_, 50, 40), kWhite);
  EXPECT_EQ(At(s_, 79, 59), kWhite);
  EXPECT_EQ(At(s_, 80, 59), kFace);
  EXPECT_EQ(At(s_, 79, 60), kFace);
  EXPECT_EQ(At(s_, 49, 45), kFace);
  // Relative to the origin: 5,5 of the viewport is 55,45 of the surface.
  s_.FillRect(Rect(5, 5, 1, 1), Role(CellRole::kSelection));
  EXPECT_EQ(At(s_, 55, 45), kBlue);
  EXPECT_EQ(At(s_, 54, 45), kWhite);
  // A clip beyond the surface is cut to it.
  s_.SetViewport(0, 0, Rect(-50, -50, 1000, 1000));
  s_.FillRect(Rect(0, 0, 200, 120), Role(CellRole::kDesktop));
  EXPECT_EQ(At(s_, 199, 119), syscolor::kDesktop);
}

// What a presentation shows again: the union of what was drawn, in surface pixels.
TEST_P(PixelSurfaceTest, DamageIsWhatWasDrawn) {
  const auto same = [](const PixelRect& a, const PixelRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  EXPECT_TRUE(same(s_.TakeDamage(), Rect(0, 0, 200, 120)));  // a new surface: all of it
  EXPECT_TRUE(s_.TakeDamage().empty());
  s_.SetViewport(20, 30, Rect(20, 30, 100, 50));
  s_.FillRect(Rect(5, 5, 10, 10), Role(CellRole::kField));
  s_.DrawEdge(Rect(50, 0, 200, 10), EdgeKind::kSunken, Role(CellRole::kFace));
  // Offset by the origin, cut at the clip.
  EXPECT_TRUE(same(s_.TakeDamage(), PixelRect{25, 30, 120, 45}));
  s_.DrawFocusRect(Rect(-40, -40, 10, 10));  // wholly outside the clip
  EXPECT_TRUE(s_.TakeDamage().empty());
}

// Texts kept for the tests' look-ups: where each shown text lies; drawn over or covered, gone.
TEST_P(PixelSurfaceTest, KeptTextsAreTheOnesShown) {
  EXPECT_TRUE(s_.texts().empty());  // not kept unless asked
  s_.DrawText(1, 1, TextRun{U"x", Role(CellRole::kFace), -1});
  EXPECT_TRUE(s_.texts().empty());
  s_.KeepTexts(true);
  s_.SetViewport(10, 20, Rect(10, 20, 150, 80));
  s_.DrawText(5, 5, TextRun{U"添加", Role(CellRole::kFace), -1});
  s_.DrawText(5, 40, TextRun{U"OK", Role(CellRole::kButton), -1});
  ASSERT_EQ(s_.texts().size(), 2u);
  EXPECT_EQ(s_.texts()[0].text, U"添加");
  EXPECT_EQ(s_.texts()[0].rect.left, 15);
  EXPECT_EQ(s_.texts()[0].rect.top, 25);
  EXPECT_EQ(s_.texts()[0].rect.right, 15 + s_.TextWidth(U"添加"));
  EXPECT_EQ(s_.texts()[0].rect.bottom, 25 + s_.Metrics().line_height);
  // Drawn again over the first: replaced; a fill over the second: gone.
  s_.DrawText(5, 5, TextRun{U"取消", Role(CellRole::kFace), -1});
  s_.FillRect(Rect(0, 30, 100, 40), Role(CellRole::kFace));
  ASSERT_EQ(s_.texts().size(), 1u);
  EXPECT_EQ(s_.texts()[0].text, U"取消");
  // A fill that covers only part of a text leaves it.
  s_.FillRect(Rect(0, 0, 6, 6), Role(CellRole::kFace));
  EXPECT_EQ(s_.texts().size(), 1u);
}

TEST_P(PixelSurfaceTest, EdgesAreTheirRings) {
  // Outer top-left, inner top-left, inner bottom-right, outer bottom-right.
  const struct {
    EdgeKind edge;
    std::uint32_t outer_tl, inner_tl, inner_br, outer_br;
  } cases[] = {
      {EdgeKind::kSunken, kShadow, kDark, kFace, kWhite},
      {EdgeKind::kRaised, kFace, kWhite, kShadow, kDark},
      {EdgeKind::kEtched, kShadow, kWhite, kShadow, kWhite},
  };
  for (const auto& c : cases) {
    s_.FillRect(Rect(0, 0, 200, 120), Role(CellRole::kField));
    s_.DrawEdge(Rect(10, 10, 40, 30), c.edge, Role(CellRole::kFace));
    const int k = static_cast<int>(c.edge);
    EXPECT_EQ(At(s_, 20, 10), c.outer_tl) << k;
    EXPECT_EQ(At(s_, 10, 20), c.outer_tl) << k;
    EXPECT_EQ(At(s_, 20, 11), c.inner_tl) << k;
    EXPECT_EQ(At(s_, 20, 38), c.inner_br) << k;
    EXPECT_EQ(At(s_, 48, 20), c.inner_br) << k;
    EXPECT_EQ(At(s_, 20, 39), c.outer_br) << k;
    EXPECT_EQ(At(s_, 49, 20), c.outer_br) << k;
    // The inside is left alone.
    EXPECT_EQ(At(s_, 30, 25), kWhite) << k;
  }
  s_.DrawEdge(Rect(10, 10, 40, 30), EdgeKind::kThinSunken, Role(CellRole::kFace));
  EXPECT_EQ(At(s_, 20, 10), kShadow);
  EXPECT_EQ(At(s_, 20, 39), kWhite);
  s_.DrawEdge(Rect(60, 10, 40, 30), EdgeKind::kFlat, Role(CellRole::kFace));
  EXPECT_EQ(At(s_, 70, 10), kBlack);
  EXPECT_EQ(At(s_, 99, 20), kBlack);
  EXPECT_EQ(At(s_, 70, 11), kWhite);
}

// The etched lines of static controls and menu separators, one side at a time.
TEST_P(PixelSurfaceTest, EdgeSidesAndSeparators) {
  s_.FillRect(Rect(0, 0, 200, 120), Role(CellRole::kField));
  s_.DrawEdgeSides(Rect(10, 10, 50, 20), EdgeKind::kEtched, kEdgeTop, Role(CellRole::kFace));
  EXPECT_EQ(At(s_, 30, 10), kShadow);
  EXPECT_EQ(At(s_, 30, 11), kWhite);
  EXPECT_EQ(At(s_, 30, 12), kWhite);  // the rest is left alone
  EXPECT_EQ(At(s_, 10, 20), kWhite);
  EXPECT_EQ(At(s_, 30, 29), kWhite);
  s_.DrawEdgeSides(Rect(10, 40, 20, 50), EdgeKind::kSunken, kEdgeLeft | kEdgeBottom,
                   Role(CellRole::kFace));
  EXPECT_EQ(At(s_, 10, 60), kShadow);
  EXPECT_EQ(At(s_, 11, 60), kDark);
  EXPECT_EQ(At(s_, 20, 89), kWhite);
  EXPECT_EQ(At(s_, 20, 88), kFace);
  EXPECT_EQ(At(s_, 29, 60), kWhite);  // no right side
  s_.FillRect(Rect(0, 0, 200, 120), Role(CellRole::kMenu));
  s_.DrawSeparator(Rect(100, 10, 80, 8), Role(CellRole::kMenu));
  EXPECT_EQ(At(s_, 120, 13), kShadow);
  EXPECT_EQ(At(s_, 120, 14), kWhite);
  EXPECT_EQ(At(s_, 120, 12), kFace);
  EXPECT_EQ(At(s_, 120, 15), kFace);
  s_.FillBlock(Rect(100, 40, 10, 10), Role(CellRole::kFrame));
  EXPECT_EQ(At(s_, 105, 45), kBlack);
}

TEST_P(PixelSurfaceTest, PushButtonsDefaultPressedAndFocused) {
  const PixelRect r = Rect(10, 10, 75, 23);
  s_.DrawFrameControl(r, FrameKind::kPushButton, 0, Role(CellRole::kButton));
  EXPECT_EQ(At(s_, 30, 10), kWhite);  // raised: highlight outside at the top
  EXPECT_EQ(At(s_, 30, 32), kDark);   // dark shadow outside at the bottom
  EXPECT_EQ(At(s_, 30, 31), kShadow);
  EXPECT_EQ(At(s_, 30, 20), kFace);
  // The default button: a black line round it, the raised edge inside.
  s_.DrawFrameControl(r, FrameKind::kPushButton, kFrameDefault, Role(CellRole::kButton));
  EXPECT_EQ(At(s_, 30, 10), kBlack);
  EXPECT_EQ(At(s_, 10, 20), kBlack);
  EXPECT_EQ(At(s_, 84, 20), kBlack);
  EXPECT_EQ(At(s_, 30, 11), kWhite);
  // Pressed: a flat shadow line.
  s_.DrawFrameControl(r, FrameKind::kPushButton, kFramePushed, Role(CellRole::kButton));
  EXPECT_EQ(At(s_, 30, 10), kShadow);
  EXPECT_EQ(At(s_, 30, 32), kShadow);
  // The focus is not the frame control's: DrawFocusRect draws it.
  s_.DrawFrameControl(r, FrameKind::kPushButton, kFrameFocused, Role(CellRole::kButton));
  EXPECT_EQ(Count(s_, 12, 12, 83, 31, IsDark), 0);
}

TEST_P(PixelSurfaceTest, CheckAndRadioGlyphs) {
  const auto ink = [&] { return Count(s_, 13, 13, 23, 23, IsDark); };
  const PixelRect box = Rect(10, 10, 13, 13);
  s_.DrawFrameControl(box, FrameKind::kCheckBox, 0, Role(CellRole::kFace));
  EXPECT_EQ(At(s_, 10, 10), kShadow);
  EXPECT_EQ(At(s_, 11, 11), kDark);
  EXPECT_EQ(At(s_, 16, 16), kWhite);
  EXPECT_EQ(ink(), 0);
  s_.DrawFrameControl(box, FrameKind::kCheckBox, kFrameChecked, Role(CellRole::kFace));
  EXPECT_GE(ink(), 15);  // the check mark, three pixels thick and seven wide
  s_.DrawFrameControl(box, FrameKind::kCheckBox, kFrameChecked | kFrameInactive,
                      Role(CellRole::kFace));
  EXPECT_EQ(ink(), 0);
  EXPECT_EQ(At(s_, 12, 16), kFace);  // greyed: the face inside, the mark grey
  EXPECT_GE(Count(s_, 13, 13, 23, 23, [](std::uint32_t p) { return p == kShadow; }), 15);
  s_.DrawFrameControl(box, FrameKind::kCheckBox, kFrameMixed, Role(CellRole::kFace));
  EXPECT_EQ(ink(), 0);
  EXPECT_GE(Count(s_, 13, 13, 23, 23, [](std::uint32_t p) { return p == kShadow; }), 15);

  // A radio button: round (its corners keep the background), a dot when checked.
  s_.FillRect(Rect(40, 10, 13, 13), Role(CellRole::kFace));
  s_.DrawFrameControl(Rect(40, 10, 13, 13), FrameKind::kRadioButton, 0, Role(CellRole::kFace));
  EXPECT_EQ(At(s_, 40, 10), kFace);
  EXPECT_EQ(At(s_, 46, 16), kWhite);
  s_.DrawFrameControl(Rect(40, 10, 13, 13), FrameKind::kRadioButton, kFrameChecked,
                      Role(CellRole::kFace));
  EXPECT_TRUE(IsDark(At(s_, 46, 16)));
  // Centred in a larger rectangle.
  s_.DrawFrameControl(Rect(80, 10, 21, 21), FrameKind::kRadioButton, kFrameChecked,
                      Role(CellRole::kFace));
  EXPECT_TRUE(IsDark(At(s_, 90, 20)));
}

TEST_P(PixelSurfaceTest, ScrollBarPartsAndTheComboButton) {
  // Where a triangle's ink lies: the first and last row (or column) with ink and the widest.
  const auto extent = [&](int x0, int y0, bool rows, int* widest_at, int* narrow_at) {
    int best = 0;
    int least = 1 << 20;
    for (int i = 2; i < 14; ++i) {
      const int n = rows ? Count(s_, x0 + 2, y0 + i, x0 + 14, y0 + i + 1, IsBlack)
                         : Count(s_, x0 + i, y0 + 2, x0 + i + 1, y0 + 14, IsBlack);
      if (n > best) {
        best = n;
        *widest_at = i;
      }
      if (n > 0 && n < least) {
        least = n;
        *narrow_at = i;
      }
    }
  };
  const struct {
    FrameKind kind;
    bool rows;
    bool point_first;  // the tip (narrowest) comes before the base
  } arrows[] = {
      {FrameKind::kScrollUp, true, true},     {FrameKind::kScrollDown, true, false},
      {FrameKind::kScrollLeft, false, true},  {FrameKind::kScrollRight, false, false},
      {FrameKind::kComboButton, true, false},
  };
  for (const auto& a : arrows) {
    s_.DrawFrameControl(Rect(10, 10, 16, 16), a.kind, 0, Role(CellRole::kFrame));
    EXPECT_EQ(At(s_, 10, 10), kFace) << static_cast<int>(a.kind);
    EXPECT_EQ(At(s_, 11, 11), kWhite) << static_cast<int>(a.kind);
    EXPECT_EQ(At(s_, 25, 25), kDark) << static_cast<int>(a.kind);
    int widest = -1;
    int narrow = -1;
    extent(10, 10, a.rows, &widest, &narrow);
    ASSERT_GE(widest, 0) << static_cast<int>(a.kind);
    EXPECT_EQ(narrow < widest, a.point_first) << static_cast<int>(a.kind);
  }
  // Inactive: no black ink, the arrow grey.
  s_.DrawFrameControl(Rect(10, 10, 16, 16), FrameKind::kScrollUp, kFrameInactive,
                      Role(CellRole::kFrame));
  EXPECT_EQ(Count(s_, 12, 12, 24, 24, [](std::uint32_t p) { return p == kBlack; }), 0);
  EXPECT_GT(Count(s_, 12, 12, 24, 24, [](std::uint32_t p) { return p == kShadow; }), 3);
  // The track: highlight and face in a checkerboard.
  s_.DrawFrameControl(Rect(40, 10, 16, 40), FrameKind::kScrollTrack, 0, Role(CellRole::kFrame));
  EXPECT_NE(At(s_, 41, 20), At(s_, 42, 20));
  EXPECT_EQ(At(s_, 41, 20), At(s_, 42, 21));
  EXPECT_EQ(Count(s_, 40, 10, 56, 50, [](std::uint32_t p) { return p == kWhite; }), 16 * 40 / 2);
  // The thumb: a raised face.
  s_.DrawFrameControl(Rect(60, 10, 16, 30), FrameKind::kScrollThumb, 0, Role(CellRole::kFrame));
  EXPECT_EQ(At(s_, 61, 11), kWhite);
  EXPECT_EQ(At(s_, 75, 39), kDark);
  EXPECT_EQ(At(s_, 68, 25), kFace);
}

TEST_P(PixelSurfaceTest, TreeExpanderAndDottedLines) {
  s_.FillRect(Rect(0, 0, 200, 120), Role(CellRole::kField));
  // The +/- box: 9 x 9, a vertical stroke only for "+" (not expanded).
  s_.DrawFrameControl(Rect(10, 10, 17, 17), FrameKind::kTreeExpander, 0, Role(CellRole::kField));
  EXPECT_EQ(At(s_, 14, 14), kShadow);  // the box's ring
  EXPECT_EQ(At(s_, 18, 18), kBlack);   // the middle
  EXPECT_EQ(At(s_, 18, 16), kBlack);   // the vertical stroke
  s_.DrawFrameControl(Rect(10, 10, 17, 17), FrameKind::kTreeExpander, kFrameChecked,
                      Role(CellRole::kField));
  EXPECT_EQ(At(s_, 18, 18), kBlack);
  EXPECT_EQ(At(s_, 18, 16), kWhite);

  // Lines through the middle of the rectangle, every other pixel.
  s_.DrawTreeLines(Rect(40, 20, 16, 16), kTreeLineUp | kTreeLineRight, Role(CellRole::kField));
  const int grey_up = Count(s_, 48, 20, 49, 28, [](std::uint32_t p) { return p == kShadow; });
  EXPECT_GE(grey_up, 4);
  EXPECT_LE(grey_up, 5);
  EXPECT_EQ(Count(s_, 48, 29, 49, 36, [](std::uint32_t p) { return p == kShadow; }), 0);
  EXPECT_GE(Count(s_, 49, 28, 56, 29, [](std::uint32_t p) { return p == kShadow; }), 3);
  EXPECT_EQ(Count(s_, 40, 28, 48, 29, [](std::uint32_t p) { return p == kShadow; }), 0);
  for (int y = 20; y < 28; ++y) {
    EXPECT_NE(At(s_, 48, y), At(s_, 48, y + 1)) << y;  // dotted, not solid
  }
  // Two items' lines meet: the dots keep their rhythm across the boundary.
  s_.DrawTreeLines(Rect(80, 20, 16, 15), kTreeLineUp | kTreeLineDown, Role(CellRole::kField));
  s_.DrawTreeLines(Rect(80, 35, 16, 15), kTreeLineUp | kTreeLineDown, Role(CellRole::kField));
  for (int y = 20; y < 49; ++y) EXPECT_NE(At(s_, 88, y), At(s_, 88, y + 1)) << y;
}

TEST_P(PixelSurfaceTest, ProgressBlocksAndTheFocusRectangle) {
  s_.FillRect(Rect(10, 10, 100, 14), Role(CellRole::kProgressFill));
  s_.FillRect(Rect(110, 10, 50, 14), Role(CellRole::kProgressEmpty));
  // Blocks of the selection colour with face between them, a pixel in from the edges.
  int blocks = 0;
  for (int x = 11; x < 109; ++x) {
    if (At(s_, x, 17) == kBlue && At(s_, x - 1, 17) != kBlue) ++blocks;
  }
  EXPECT_GE(blocks, 8);
  EXPECT_LE(blocks, 12);
  EXPECT_EQ(At(s_, 10, 17), kFace);
  EXPECT_EQ(At(s_, 11, 10), kFace);
  EXPECT_EQ(At(s_, 11, 11), kBlue);
  EXPECT_EQ(Count(s_, 110, 10, 160, 24, [](std::uint32_t p) { return p != kFace; }), 0);

  s_.FillRect(Rect(10, 40, 60, 20), Role(CellRole::kField));
  s_.DrawFocusRect(Rect(10, 40, 60, 20));
  for (int x = 10; x < 69; ++x) EXPECT_EQ(At(s_, x, 40), x % 2 == 0 ? kBlack : kWhite) << x;
  EXPECT_EQ(At(s_, 10, 42), kBlack);
  EXPECT_EQ(At(s_, 10, 43), kWhite);
  EXPECT_EQ(At(s_, 40, 50), kWhite);
}

TEST_P(PixelSurfaceTest, CaptionCloseBoxAndSystemMenuBox) {
  s_.DrawFrameControl(Rect(10, 10, 16, 14), FrameKind::kCaptionClose, 0, Role(CellRole::kCaption));
  EXPECT_EQ(At(s_, 10, 10), kWhite);
  EXPECT_EQ(At(s_, 25, 23), kDark);
  EXPECT_GE(Count(s_, 12, 12, 24, 22, IsDark), 12);  // the cross
  s_.DrawFrameControl(Rect(10, 10, 16, 14), FrameKind::kCaptionClose, kFrameInactive,
                      Role(CellRole::kCaption));
  EXPECT_EQ(Count(s_, 12, 12, 24, 22, [](std::uint32_t p) { return p == kBlack; }), 0);
  s_.DrawFrameControl(Rect(40, 10, 16, 16), FrameKind::kSystemMenu, 0, Role(CellRole::kCaption));
  EXPECT_EQ(At(s_, 41, 12), kBlack);  // the window picture's frame
  EXPECT_EQ(At(s_, 43, 13), syscolor::kCaption);
}

TEST_P(PixelSurfaceTest, PicturesInTheirOwnPixels) {
  // A 4 x 4 picture: red, a transparent pixel, green, half-transparent blue.
  std::vector<std::uint32_t> argb(16, 0xFFFF0000);
  argb[1] = 0x00000000;
  argb[2] = 0xFF00FF00;
  argb[3] = 0x800000FF;
  Picture p;
  p.width = 4;
  p.height = 4;
  p.argb = argb.data();
  s_.FillRect(Rect(0, 0, 200, 120), Role(CellRole::kField));
  s_.DrawPicture(Rect(10, 10, 4, 4), p);
  EXPECT_EQ(At(s_, 10, 10), 0xFF0000u);
  EXPECT_EQ(At(s_, 11, 10), kWhite);  // transparent: the background stays
  EXPECT_EQ(At(s_, 12, 10), 0x00FF00u);
  const std::uint32_t half = At(s_, 13, 10);
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 0xFF, 2);
  EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 0x7F, 3);  // blue over white, half
  EXPECT_EQ(At(s_, 14, 10), kWhite);                            // nothing beyond it
  // Drawn into a larger rectangle, each pixel becomes a block (no blur between them).
  s_.DrawPicture(Rect(20, 10, 8, 8), p);
  EXPECT_EQ(At(s_, 20, 10), 0xFF0000u);
  EXPECT_EQ(At(s_, 21, 11), 0xFF0000u);
  EXPECT_EQ(At(s_, 22, 10), kWhite);
  EXPECT_EQ(At(s_, 25, 11), 0x00FF00u);
}

TEST_P(PixelSurfaceTest, SystemIconsInTheirColours) {
  const auto has = [&](int x0, int y0, std::uint32_t rgb) {
    return Count(s_, x0, y0, x0 + 32, y0 + 32, [rgb](std::uint32_t p) { return p == rgb; });
  };
  const struct {
    int idi;
    std::uint32_t main;  // the picture's own colour
    std::uint32_t mark;
  } cases[] = {
      {32516, 0xFFFFFF, 0x0000FF},  // information: white bubble, blue "i"
      {32514, 0xFFFFFF, 0x0000FF},  // question: white bubble, blue "?"
      {32515, 0xFFFF00, 0x000000},  // warning: yellow triangle, black "!"
      {32513, 0xFF0000, 0xFFFFFF},  // error: red circle, white cross
  };
  for (const auto& c : cases) {
    s_.FillRect(Rect(0, 0, 200, 120), Role(CellRole::kFace));
    Picture p;
    p.system_icon = c.idi;
    s_.DrawPicture(Rect(20, 20, 32, 32), p);
    EXPECT_GT(has(20, 20, c.main), 200) << c.idi;
    EXPECT_GT(has(20, 20, c.mark), 15) << c.idi;
    // Nothing outside its 32 x 32 pixels.
    EXPECT_EQ(Count(s_, 0, 0, 200, 20, [](std::uint32_t px) { return px != kFace; }), 0) << c.idi;
    EXPECT_EQ(Count(s_, 52, 0, 200, 120, [](std::uint32_t px) { return px != kFace; }), 0) << c.idi;
  }
}

TEST_P(PixelSurfaceTest, TextIsDrawnWhereItIsMeasured) {
  const TextRun run{U"Hello 你好", Role(CellRole::kFace), -1};
  const int w = s_.TextWidth(run.text);
  const int line = s_.Metrics().line_height;
  EXPECT_EQ(s_.DrawText(10, 10, run), 10 + w);
  EXPECT_GT(Count(s_, 10, 10, 10 + w, 10 + line, IsDark), 20);
  EXPECT_EQ(Count(s_, 10 + w + 1, 0, 200, 120, IsDark), 0);
  EXPECT_EQ(Count(s_, 0, 10 + line, 200, 120, IsDark), 0);
  // Cut at a width: nothing beyond it, and the x after what was drawn.
  EXPECT_EQ(s_.DrawText(10, 60, run, 20), 30);
  EXPECT_GT(Count(s_, 10, 60, 30, 60 + line, IsDark), 5);
  EXPECT_EQ(Count(s_, 30, 60, 200, 60 + line, IsDark), 0);
}

TEST_P(PixelSurfaceTest, TextColoursByRoleAndState) {
  const auto count = [&](bool (*pred)(std::uint32_t)) {
    return Count(s_, 10, 10, 110, 10 + s_.Metrics().line_height, pred);
  };
  // Opaque in the role's background: white on the selection's blue.
  s_.DrawText(10, 10, TextRun{U"WWWW", Role(CellRole::kSelection), -1});
  EXPECT_EQ(At(s_, 10, 10), kBlue);
  EXPECT_GT(count(IsLight), 5);
  EXPECT_EQ(count(IsBlack), 0);
  // Disabled: grey with a white shadow, no black.
  s_.FillRect(Rect(0, 0, 200, 120), Role(CellRole::kFace));
  s_.DrawText(10, 10, TextRun{U"WWWW", Role(CellRole::kFace, kCellDisabled), -1});
  EXPECT_GT(count(IsGrey), 5);
  EXPECT_GT(count(IsLighterThanFace), 5);
  EXPECT_EQ(count(IsDark), 0);
  // On a field: black on white.
  s_.DrawText(10, 10, TextRun{U"WWWW", Role(CellRole::kField), -1});
  EXPECT_EQ(At(s_, 10, 10), kWhite);
  EXPECT_GT(count(IsDark), 5);
  // On a caption's gradient the text is transparent.
  s_.FillRect(Rect(0, 0, 200, 30), Role(CellRole::kCaption));
  const std::uint32_t before = At(s_, 150, 12);
  s_.DrawText(140, 10, TextRun{U"  ", Role(CellRole::kCaption), -1});
  EXPECT_EQ(At(s_, 150, 12), before);
}

// Small Latin text at 96 dpi is drawn sharp, as Windows draws its 9-point Song text: the
// pixels of file names on a field are black or white, with no grey of smoothing, and the
// letters smoothing blurs into one another keep shapes of their own ("s" and "c", "l" and "1",
// "i" and "l"). At a scale of 2 the text is smoothed.
TEST(PixelSurfaceText, SmallLatinTextIsSharpAndItsLettersStayApart) {
  PixelSurface s(1.0);
  s.Resize(240, 80);
  const int line = s.Metrics().line_height;
  const TextRun names{U"plain-sans.ttf 1i-shared", Role(CellRole::kField), -1};
  const int width = s.TextWidth(names.text);
  s.DrawText(4, 4, names);
  EXPECT_GT(Count(s, 4, 4, 4 + width, 4 + line, IsBlack), 40);
  EXPECT_EQ(Count(s, 4, 4, 4 + width, 4 + line,
                  [](std::uint32_t px) { return px != kBlack && px != kWhite; }),
            0)
      << "grey pixels in small text";
  // Each letter alone on the field, as a set of black pixels.
  const auto shape = [&](char32_t ch, int x) {
    s.DrawText(x, 40, TextRun{std::u32string(1, ch), Role(CellRole::kField), -1});
    std::vector<bool> ink;
    for (int y = 40; y < 40 + line; ++y) {
      for (int dx = 0; dx < 8; ++dx) ink.push_back(IsBlack(At(s, x + dx, y)));
    }
    return ink;
  };
  const auto differ = [](const std::vector<bool>& a, const std::vector<bool>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  };
  EXPECT_GE(differ(shape(U's', 10), shape(U'c', 30)), 4);
  EXPECT_GE(differ(shape(U'l', 50), shape(U'1', 70)), 4);
  EXPECT_GE(differ(shape(U'i', 90), shape(U'l', 110)), 4);
  // Twice as large, the same text is smoothed.
  PixelSurface large(2.0);
  large.Resize(240, 40);
  large.DrawText(4, 4, names);
  EXPECT_GT(Count(large, 4, 4, 4 + width, 4 + line,
                  [](std::uint32_t px) { return px != kBlack && px != kWhite; }),
            0);
}

// The caption's text is bold at 96 dpi too: a face without a bold of its own, where no
// fontconfig rule emboldens it (a fontconfig setup naming the Song face alone), is struck
// twice, so the caption's text has clearly more ink than the same text in the regular weight.
TEST(PixelSurfaceText, CaptionTextIsBoldWithoutABoldFace) {
  char dir[] = "/tmp/refit-fonts-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string conf = std::string(dir) + "/fonts.conf";
  {
    std::FILE* f = std::fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                 "<fontconfig><dir>/usr/share/fonts/truetype/arphic-gbsn00lp</dir>"
                 "<cachedir>%s/cache</cachedir></fontconfig>\n",
                 dir);
    std::fclose(f);
  }
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  PixelSurface s(1.0);
  s.Resize(240, 60);
  const std::u32string text = U"平台层演示";
  s.FillRect(Rect(0, 0, 240, 30), Role(CellRole::kSelection));
  s.DrawText(4, 4, TextRun{text, Role(CellRole::kSelection), -1});
  s.FillRect(Rect(0, 30, 240, 30), Role(CellRole::kCaption));
  s.DrawText(4, 34, TextRun{text, Role(CellRole::kCaption), -1});
  const int regular = Count(s, 0, 0, 120, 30, IsLight);
  const int bold = Count(s, 0, 30, 120, 60, IsLight);
  EXPECT_GT(regular, 40);
  EXPECT_GT(bold, regular * 5 / 4) << "regular " << regular << ", caption " << bold;
  std::system((std::string("rm -rf '") + dir + "'").c_str());
}

TEST_P(PixelSurfaceTest, MnemonicIsUnderlined) {
  const int line = s_.Metrics().line_height;
  s_.DrawText(10, 10, TextRun{U"OK", Role(CellRole::kFace), -1});
  s_.DrawText(10, 40, TextRun{U"OK", Role(CellRole::kFace), 0});
  const int w = s_.TextWidth(U"O");
  // The underline lies under the first letter only: a solid line of it below the baseline,
  // the second letter alike.
  const int base = s_.Metrics().ascent;
  const int plain = Count(s_, 10, 10 + base, 10 + w, 12 + line, IsBlack);
  const int marked = Count(s_, 10, 40 + base, 10 + w, 42 + line, IsBlack);
  EXPECT_GE(marked, plain + w - 1);
  EXPECT_EQ(Count(s_, 10 + w, 10, 60, 12 + line, IsInk),
            Count(s_, 10 + w, 40, 60, 42 + line, IsInk));
}

// Measuring does not depend on drawing: the same results at every scale, ASCII narrower than
// CJK, and FitText the inverse of TextWidth.
TEST_P(PixelSurfaceTest, MeasuresAsciiAndCjk) {
  const int a = s_.TextWidth(U"A");
  const int cjk = s_.TextWidth(U"宋");
  EXPECT_GT(a, 3);
  EXPECT_LE(a, 9);
  EXPECT_GE(cjk, 10);
  EXPECT_LE(cjk, 14);
  EXPECT_NEAR(s_.TextWidth(U"宋体宋体"), 4 * cjk, 2);
  EXPECT_NEAR(s_.TextWidth(U"0123456789"), 10 * s_.TextWidth(U"0"), 2);
  EXPECT_EQ(s_.TextWidth(U""), 0);
  const std::u32string text = U"Font 字体 repair 修复";
  const int whole = s_.TextWidth(text);
  EXPECT_EQ(s_.FitText(text, whole), static_cast<int>(text.size()));
  EXPECT_EQ(s_.FitText(text, whole + 50), static_cast<int>(text.size()));
  EXPECT_EQ(s_.FitText(text, 0), 0);
  for (std::size_t n : {1u, 4u, 6u, 10u}) {
    const int w = s_.TextWidth(text.substr(0, n));
    EXPECT_EQ(s_.FitText(text, w), static_cast<int>(n)) << n;
    EXPECT_EQ(s_.FitText(text, w - 1), static_cast<int>(n) - 1) << n;
  }
}

TEST(PixelMetrics, FromTheDialogFontAtEveryScale) {
  PixelSurface one(1);
  PixelSurface two(2);
  PixelSurface half(1.5);
  const SurfaceMetrics& m = one.Metrics();
  EXPECT_FALSE(m.cells);
  // 9-point Song at 96 dpi: letters about 6 pixels wide, lines about 12 high.
  EXPECT_GE(m.char_width, 5);
  EXPECT_LE(m.char_width, 8);
  EXPECT_GE(m.line_height, 11);
  EXPECT_LE(m.line_height, 17);
  EXPECT_GT(m.ascent, m.line_height / 2);
  EXPECT_LT(m.ascent, m.line_height);
  // The base unit x is the 52 letters' average width, rounded.
  const int letters = one.TextWidth(U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  EXPECT_NEAR(m.char_width, letters / 52.0, 0.5 + 1.0 / 52);
  EXPECT_EQ(m.scroll_size, 16);
  EXPECT_EQ(m.edge_x, 2);
  EXPECT_EQ(m.frame_x, 3);
  EXPECT_EQ(m.check_size, 13);
  EXPECT_EQ(m.icon_size, 32);
  // A window keeps its layout at every scale: only the image grows.
  for (const PixelSurface* s : {&two, &half}) {
    EXPECT_NEAR(s->Metrics().char_width, m.char_width, 1);
    EXPECT_NEAR(s->Metrics().line_height, m.line_height, 1);
  }
}

}  // namespace
}  // namespace refit::platform::window

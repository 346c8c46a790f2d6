// What the terminal shows for each cell role and flag, at every colour depth.
#include "terminal_style.h"

#include <gtest/gtest.h>

#include <string>

namespace refit::platform::terminal {
namespace {

constexpr ColourDepth kDepths[] = {ColourDepth::kMonochrome, ColourDepth::k8, ColourDepth::k16,
                                   ColourDepth::k256};
constexpr CellRole kRoles[] = {
    CellRole::kDesktop,
    CellRole::kFace,
    CellRole::kFrame,
    CellRole::kCaption,
    CellRole::kCaptionInactive,
    CellRole::kButton,
    CellRole::kField,
    CellRole::kSelection,
    CellRole::kProgressEmpty,
    CellRole::kProgressFill,
    CellRole::kMenu,
    CellRole::kMenuHighlight,
    CellRole::kIcon,
};

CellLook Look(CellRole role, std::uint8_t flags, ColourDepth depth) {
  return LookFor(CellAttr{role, flags}, depth);
}

std::string Name(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kMonochrome:
      return "monochrome";
    case ColourDepth::k8:
      return "8 colours";
    case ColourDepth::k16:
      return "16 colours";
    case ColourDepth::k256:
      return "256 colours";
  }
  return "?";
}

TEST(TerminalStyle, DepthFollowsTheTerminalAndNoColor) {
  struct Case {
    bool has_colors;
    int colors;
    bool no_color;
    ColourDepth expected;
  };
  const Case cases[] = {
      {false, 0, false, ColourDepth::kMonochrome}, {true, 8, false, ColourDepth::k8},
      {true, 16, false, ColourDepth::k16},         {true, 88, false, ColourDepth::k16},
      {true, 256, false, ColourDepth::k256},       {true, 256, true, ColourDepth::kMonochrome},
      {true, 2, false, ColourDepth::kMonochrome},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DepthFor(c.has_colors, c.colors, c.no_color), c.expected)
        << c.has_colors << " " << c.colors << " " << c.no_color;
  }
}

// A person must tell apart the dialog face, the control with the focus and a disabled
// control, also without colours.
TEST(TerminalStyle, FaceFocusAndDisabledLookDifferentAtEveryDepth) {
  for (ColourDepth depth : kDepths) {
    for (CellRole role : {CellRole::kFace, CellRole::kButton, CellRole::kField}) {
      const CellLook plain = Look(role, 0, depth);
      const CellLook focused = Look(role, kCellFocused, depth);
      const CellLook disabled = Look(role, kCellDisabled, depth);
      EXPECT_NE(plain, focused) << Name(depth) << " role " << static_cast<int>(role);
      EXPECT_NE(plain, disabled) << Name(depth) << " role " << static_cast<int>(role);
      EXPECT_NE(focused, disabled) << Name(depth) << " role " << static_cast<int>(role);
    }
    const std::string at = Name(depth);
    EXPECT_NE(Look(CellRole::kButton, kCellDefault, depth), Look(CellRole::kButton, 0, depth))
        << at;
    EXPECT_NE(Look(CellRole::kCaption, 0, depth), Look(CellRole::kCaptionInactive, 0, depth)) << at;
    EXPECT_NE(Look(CellRole::kSelection, kCellFocused, depth), Look(CellRole::kSelection, 0, depth))
        << at;
    EXPECT_NE(Look(CellRole::kProgressFill, 0, depth), Look(CellRole::kProgressEmpty, 0, depth))
        << at;
    EXPECT_NE(Look(CellRole::kMenuHighlight, 0, depth), Look(CellRole::kMenu, 0, depth)) << at;
    EXPECT_NE(Look(CellRole::kFace, 0, depth), Look(CellRole::kCaption, 0, depth)) << at;
    // The mnemonic letter is underlined wherever it stands.
    for (CellRole role : kRoles) {
      EXPECT_TRUE(Look(role, kCellUnderline, depth).attrs & kLookUnderline) << at;
    }
  }
}

TEST(TerminalStyle, EveryColouredCellHasTextUnlikeItsBackground) {
  for (ColourDepth depth : {ColourDepth::k8, ColourDepth::k16, ColourDepth::k256}) {
    for (CellRole role : kRoles) {
      for (int flags = 0; flags < 32; ++flags) {
        const CellLook look = Look(role, static_cast<std::uint8_t>(flags), depth);
        EXPECT_NE(look.fg, look.bg)
            << Name(depth) << " role " << static_cast<int>(role) << " flags " << flags;
        EXPECT_GE(look.fg, 0);
        EXPECT_LT(look.fg, depth == ColourDepth::k8 ? 8 : depth == ColourDepth::k16 ? 16 : 256);
      }
    }
  }
}

TEST(TerminalStyle, MonochromeUsesReverseBoldAndDim) {
  const ColourDepth mono = ColourDepth::kMonochrome;
  EXPECT_EQ(Look(CellRole::kFace, 0, mono), (CellLook{-1, -1, 0}));
  EXPECT_TRUE(Look(CellRole::kButton, kCellFocused, mono).attrs & kLookReverse);
  EXPECT_TRUE(Look(CellRole::kButton, kCellDisabled, mono).attrs & kLookDim);
  EXPECT_FALSE(Look(CellRole::kButton, kCellDisabled | kCellDefault, mono).attrs & kLookBold);
  EXPECT_TRUE(Look(CellRole::kCaption, 0, mono).attrs & kLookReverse);
  // The reached part is drawn as full blocks: reversed they would show as blanks.
  EXPECT_FALSE(Look(CellRole::kProgressFill, 0, mono).attrs & kLookReverse);
  // A focused list stays readable: its selection bar must not vanish into a reversed field.
  EXPECT_NE(Look(CellRole::kField, kCellFocused, mono).attrs,
            Look(CellRole::kSelection, kCellFocused, mono).attrs);
}

// A picture's own colours win over its role's; eight-colour terminals take the plain form of
// the bright ones; cells without colours of their own keep the role's.
TEST(TerminalStyle, PictureColoursOverTheRoleFoldedForEightColours) {
  CellAttr attr{CellRole::kIcon, 0};
  attr.fg = 15;  // white
  attr.bg = 4;   // navy
  EXPECT_EQ(LookFor(attr, ColourDepth::k256).fg, 15);
  EXPECT_EQ(LookFor(attr, ColourDepth::k256).bg, 4);
  EXPECT_EQ(LookFor(attr, ColourDepth::k16).fg, 15);
  EXPECT_EQ(LookFor(attr, ColourDepth::k8).fg, 7);
  EXPECT_EQ(LookFor(attr, ColourDepth::k8).bg, 4);
  attr.bg = kNoColour;
  EXPECT_EQ(LookFor(attr, ColourDepth::k256).bg, Look(CellRole::kIcon, 0, ColourDepth::k256).bg);
  EXPECT_EQ(LookFor(attr, ColourDepth::kMonochrome),
            Look(CellRole::kIcon, 0, ColourDepth::kMonochrome));
}

// The selection of a list without the focus reads as text on grey: its text is not the light
// grey of an inactive caption, which on the darker grey had about 2:1 contrast.
TEST(TerminalStyle, SelectionWithoutTheFocusHasDarkTextWhereTheGreyIsLight) {
  for (ColourDepth depth : {ColourDepth::k16, ColourDepth::k256}) {
    const CellLook look = Look(CellRole::kSelection, 0, depth);
    EXPECT_EQ(look.fg, Look(CellRole::kFace, 0, depth).fg) << Name(depth);
    EXPECT_NE(look.bg, Look(CellRole::kFace, 0, depth).bg) << Name(depth);
  }
  const CellLook eight = Look(CellRole::kSelection, 0, ColourDepth::k8);
  EXPECT_NE(eight.fg, eight.bg);
}

}  // namespace
}  // namespace refit::platform::terminal

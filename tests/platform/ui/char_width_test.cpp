// Column widths against known East Asian widths, the defaults EastAsianWidth.txt states for code
// points it does not list, and the zero-width marks; and the checked-in table against the one
// the script makes from the installed Unicode data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cell_grid.h"

namespace refit::platform {
namespace {

// Checks CharWidth from two sides. A hand-picked table compares single code points with the
// columns expected of them, and a run of the generator script in its check mode compares the
// checked-in header with what the script would write. The table runs inside the test process; the
// second check starts Python and reads the tree at REFIT_SOURCE_DIR. They share no state, so
// either can run alone.
TEST(UiCharWidth, KnownWidths) {
  struct Case {
    char32_t ch;
    int width;
    // Printed only when a case fails; it takes no part in the comparison.
    const char* why;
  };
  // Several entries sit on both sides of a limit: U+3FFFD still gets the plane's default of 2, and
  // the next code point, U+3FFFE, is back to 1.
  const Case cases[] = {
      {U'A', 1, "Na"},
      {U'\u00A1', 1, "A (ambiguous) counts as narrow"},
      {U'\u20A9', 1, "H: won sign"},
      {U'\u0378', 1, "unassigned, Greek block: N"},
      {U'\u0890', 1, "Arabic Extended-B, assigned since 14.0: N"},
      {U'\u1160', 0, "Hangul medial vowel filler"},
      {U'\u1100', 2, "W: Hangul initial consonant"},
      {U'\u200B', 0, "zero width space"},
      {U'\u0301', 0, "Mn: combining acute accent"},
      {U'\u20DD', 0, "Me: combining enclosing circle"},
      {U'\u2E80', 2, "W: CJK radical"},
      {U'\u3000', 2, "F: ideographic space"},
      {U'\u3400', 2, "W: CJK extension A"},
      {U'\u9FFF', 2, "CJK Unified Ideographs block end"},
      {U'\uA4D0', 1, "Lisu: N"},
      {U'\uAC00', 2, "W: Hangul syllable"},
      {U'\uD7B0', 1, "Hangul Jamo Extended-B: N"},
      {U'\uE000', 1, "private use: A"},
      {U'\uFAFF', 2, "unassigned, CJK Compatibility Ideographs: W by default"},
      {U'\uFF01', 2, "F: fullwidth exclamation mark"},
      {U'\uFF61', 1, "H: halfwidth ideographic full stop"},
      {U'\uFFFD', 1, "A: replacement character"},
      {U'\U0001F600', 2, "W: emoji"},
      {U'\U0001FFFD', 1, "unassigned, plane 1: N"},
      {U'\U00020000', 2, "W: CJK extension B"},
      {U'\U0002FFFD', 2, "unassigned, plane 2: W by default"},
      {U'\U0003FFFD', 2, "unassigned, plane 3: W by default"},
      {U'\U0003FFFE', 1, "noncharacter past the plane 3 default"},
      {U'\U000E0001', 1, "Cf: language tag"},
      {U'\U000E0100', 0, "Mn: variation selector 17"},
      {U'\U0010FFFD', 1, "private use, plane 16: A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharWidth(c.ch), c.width)
        << "U+" << std::hex << static_cast<unsigned>(c.ch) << " (" << c.why << ")";
  }
}

TEST(UiCharWidth, TableIsTheOneTheScriptMakes) {
  const std::string command = std::string("/usr/bin/python3 ") + REFIT_SOURCE_DIR +
                              "/scripts/make_char_width_table.py --check " + REFIT_SOURCE_DIR +
                              "/platform/ui/char_width_table.h";
  // A missing interpreter or script also gives a nonzero status, so the whole command is printed
  // to be run by hand.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace refit::platform

// The window presentation's scale factor from TTFREFIT_SCALE, GDK_SCALE and Xft.dpi.
#include "window_scale.h"

#include <gtest/gtest.h>

namespace refit::platform::window {
namespace {

struct ScaleCase {
  const char* ttfrefit_scale;
  const char* gdk_scale;
  const char* xft_dpi;
  double scale;
};

TEST(WindowScale, FirstSetVariableInHalfStepsAtLeastOne) {
  const ScaleCase cases[] = {
      {"", "", "", 1},                                // nothing set
      {"", "", "96", 1},                              // the usual resolution
      {"", "", "144", 1.5},                           // 150 %
      {"", "", "192", 2},                             // 200 %
      {"", "", "120", 1.5},                           // 125 % rounds to the nearer half step
      {"", "", "72", 1},                              // never below 1
      {"", "2", "96", 2},                             // GDK_SCALE over Xft.dpi
      {"", "1.5", "", 2},                             // GDK_SCALE is a whole number
      {"1.5", "2", "192", 1.5},                       // TTFREFIT_SCALE over both
      {"3", "", "", 3},         {"x", "", "192", 2},  // what does not parse is passed over
      {"-2", "abc", "", 1},     {"0", "", "", 1},    {"100", "", "", 8},  // at most 8
  };
  for (const ScaleCase& c : cases) {
    EXPECT_EQ(ScaleFactor(c.ttfrefit_scale, c.gdk_scale, c.xft_dpi), c.scale)
        << "TTFREFIT_SCALE=" << c.ttfrefit_scale << " GDK_SCALE=" << c.gdk_scale
        << " Xft.dpi=" << c.xft_dpi;
  }
}

}  // namespace
}  // namespace refit::platform::window

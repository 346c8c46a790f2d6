/*
 * Turns the first usable of three scale settings into a window scale in half steps between 1 and
 * 8.
 */
#include "window_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace refit::platform::window {

namespace {

// A positive number, or 0 when the text is not one.
double Parse(std::string_view text) {
  if (text.empty()) return 0;
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Trailing text such as "2x" makes the whole value count as not set.
  if (end == s.c_str() || *end != '\0' || !std::isfinite(v) || v <= 0) return 0;
  return v;
}

double Steps(double v) {
  // 1.3 doubles to 2.6, rounds to 3 and gives 1.5; 0.2 gives 0, lifted to 1.
  return std::clamp(std::round(v * 2) / 2, 1.0, 8.0);
}

}  // namespace

double ScaleFactor(std::string_view ttfrefit_scale, std::string_view gdk_scale,
                   std::string_view xft_dpi) {
  if (const double v = Parse(ttfrefit_scale)) return Steps(v);
  if (const double v = Parse(gdk_scale)) return Steps(std::round(v));
  if (const double v = Parse(xft_dpi)) return Steps(v / 96);
  return 1;
}

}  // namespace refit::platform::window

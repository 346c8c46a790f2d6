// How the terminal shows a cell's role and flags: colours after the classic Windows scheme
// (teal desktop, grey dialog face, navy caption and selection, white fields), a light cyan
// background for the control with the focus, grey text for disabled controls; and video
// attributes alone (reverse, bold, dim, underline) where the terminal has no colours or
// NO_COLOR asks for none.
#ifndef TTFREFIT_PLATFORM_PRESENT_TERMINAL_STYLE_H_
#define TTFREFIT_PLATFORM_PRESENT_TERMINAL_STYLE_H_

#include <cstdint>

#include "presentation.h"

namespace refit::platform::terminal {

enum class ColourDepth : std::uint8_t {
  kMonochrome,  // video attributes only
  k8,           // the eight ANSI colours
  k16,          // with their bright forms
  k256,         // the xterm 256-colour palette: the exact classic tones
};

// Picks the depth from the number of colours the terminal has; `no_color` (NO_COLOR set and
// not empty) asks for monochrome.
ColourDepth DepthFor(bool has_colors, int colors, bool no_color);

// Video attributes, our own bits (mapped onto A_BOLD and the rest where the screen is drawn).
enum LookAttr : std::uint8_t {
  kLookBold = 1,
  kLookDim = 2,
  kLookReverse = 4,
  kLookUnderline = 8,
};

struct CellLook {
  int fg = -1;  // palette index; -1 in monochrome
  int bg = -1;
  std::uint8_t attrs = 0;

  friend bool operator==(const CellLook&, const CellLook&) = default;
};

CellLook LookFor(const CellAttr& attr, ColourDepth depth);

}  // namespace refit::platform::terminal

#endif  // TTFREFIT_PLATFORM_PRESENT_TERMINAL_STYLE_H_

#include "terminal_style.h"

namespace refit::platform::terminal {
namespace {

// The tones of one colour depth, as palette indices.
struct Palette {
  int text;           // black text
  int face;           // dialog face, buttons, menus
  int field;          // inside of lists and fields
  int desktop;        // the screen behind the windows
  int navy;           // caption, selection, progress fill
  int dark;           // inactive caption, selection of a list without the focus
  int bright_text;    // text on navy
  int inactive_text;  // text of the inactive caption
  int focus;          // background of the control with the focus
  int greyed;         // text of disabled controls
};

constexpr Palette k8Colours = {0, 7, 7, 6, 4, 0, 7, 7, 6, 6};
constexpr Palette k16Colours = {0, 7, 15, 6, 4, 8, 15, 7, 14, 8};
// Classic tones in the 256-colour cube: face #bcbcbc, desktop #008787, navy #000087, dark grey
// #808080, white #ffffff, focus #87d7ff.
constexpr Palette k256Colours = {16, 250, 231, 30, 18, 244, 231, 250, 117, 244};

const Palette& PaletteFor(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::k8:
      return k8Colours;
    case ColourDepth::k16:
      return k16Colours;
    default:
      return k256Colours;
  }
}

CellLook ColourLook(const CellAttr& attr, const Palette& p) {
  const bool focused = (attr.flags & kCellFocused) != 0;
  CellLook look{p.text, p.face, 0};
  switch (attr.role) {
    case CellRole::kDesktop:
      look = {p.text, p.desktop, 0};
      break;
    case CellRole::kFace:
    case CellRole::kFrame:
    case CellRole::kButton:
    case CellRole::kProgressEmpty:
    case CellRole::kMenu:
      break;
    case CellRole::kField:
      look = {p.text, p.field, 0};
      break;
    case CellRole::kCaption:
      look = {p.bright_text, p.navy, kLookBold};
      break;
    case CellRole::kCaptionInactive:
      look = {p.inactive_text, p.dark, 0};
      break;
    case CellRole::kSelection:
      // A list without the focus keeps its selection visible, in grey, its text dark where
      // the grey is light enough to read it on.
      look = focused ? CellLook{p.bright_text, p.navy, kLookBold}
                     : CellLook{p.dark == p.text ? p.inactive_text : p.text, p.dark, 0};
      break;
    case CellRole::kProgressFill:
      // The core fills the reached part with full blocks: drawn in navy, as Windows does.
      look = {p.navy, p.face, 0};
      break;
    case CellRole::kMenuHighlight:
      look = {p.bright_text, p.navy, 0};
      break;
    case CellRole::kIcon:
      look = {p.navy, p.face, 0};
      break;
  }
  const bool on_navy = attr.role == CellRole::kSelection || attr.role == CellRole::kCaption ||
                       attr.role == CellRole::kMenuHighlight;
  const bool disabled = (attr.flags & kCellDisabled) != 0;
  // A disabled control cannot hold the focus; its grey wins.
  if (focused && !on_navy && !disabled) {
    look.fg = p.text;
    look.bg = p.focus;
    look.attrs |= kLookBold;
  }
  if ((attr.flags & kCellDefault) != 0) look.attrs |= kLookBold;
  if (disabled) {
    look.attrs &= static_cast<std::uint8_t>(~kLookBold);
    if (p.greyed != look.bg) {
      look.fg = p.greyed;
    } else {
      look.attrs |= kLookDim;  // grey on grey would vanish: dim the normal text instead
    }
  }
  if ((attr.flags & kCellUnderline) != 0) look.attrs |= kLookUnderline;
  if ((attr.flags & kCellPressed) != 0) look.attrs |= kLookReverse;
  return look;
}

CellLook MonochromeLook(const CellAttr& attr) {
  const bool focused = (attr.flags & kCellFocused) != 0;
  std::uint8_t attrs = 0;
  switch (attr.role) {
    case CellRole::kCaption:
      attrs = kLookReverse | kLookBold;
      break;
    case CellRole::kCaptionInactive:
    case CellRole::kMenuHighlight:
      attrs = kLookReverse;
      break;
    case CellRole::kProgressFill:
      // Full blocks show the reached part by themselves; reversed they would look empty.
      attrs = kLookBold;
      break;
    case CellRole::kSelection:
      attrs = focused ? kLookReverse | kLookBold : kLookReverse;
      break;
    case CellRole::kField:
      // Reversing a whole list would hide its selection bar; the focus shows in bold.
      attrs = focused ? kLookBold : 0;
      break;
    default:
      attrs = focused ? kLookReverse : 0;
      break;
  }
  if ((attr.flags & kCellDefault) != 0) attrs |= kLookBold;
  if ((attr.flags & kCellDisabled) != 0) {
    attrs = static_cast<std::uint8_t>((attrs & ~kLookBold) | kLookDim);
  }
  if ((attr.flags & kCellUnderline) != 0) attrs |= kLookUnderline;
  if ((attr.flags & kCellPressed) != 0) attrs |= kLookReverse | kLookBold;
  return {-1, -1, attrs};
}

}  // namespace

ColourDepth DepthFor(bool has_colors, int colors, bool no_color) {
  if (!has_colors || no_color || colors < 8) return ColourDepth::kMonochrome;
  if (colors >= 256) return ColourDepth::k256;
  if (colors >= 16) return ColourDepth::k16;
  return ColourDepth::k8;
}

CellLook LookFor(const CellAttr& attr, ColourDepth depth) {
  if (depth == ColourDepth::kMonochrome) return MonochromeLook(attr);
  CellLook look = ColourLook(attr, PaletteFor(depth));
  // A picture's colours: eight-colour terminals take the plain form of the bright ones.
  const auto own = [depth](std::uint8_t colour) {
    return depth == ColourDepth::k8 ? colour & 7 : static_cast<int>(colour);
  };
  if (attr.fg != kNoColour) look.fg = own(attr.fg);
  if (attr.bg != kNoColour) look.bg = own(attr.bg);
  return look;
}

}  // namespace refit::platform::terminal

/*
 * Maps one raw ncurses read to a key, and one mouse button state to a click or a wheel notch.
 * Characters and key codes take separate paths; a key code is tried against the fixed codes, then
 * the function key range, then its terminfo name. Alt is added to the finished key afterwards. Key
 * decoding keeps nothing between calls, while clicks are compared with the press before, so mouse
 * reports must be passed in the order they came. An empty result means the input stands for
 * nothing the core is to see.
 */
#include "terminal_input.h"

#include <curses.h>

#include <string_view>

namespace refit::platform::terminal {
namespace {

// The flags are positional, in the order shift, ctrl, alt; the calls below depend on it.
KeyInput Key(KeyCode code, bool shift = false, bool ctrl = false, bool alt = false) {
  KeyInput key;
  key.code = code;
  key.shift = shift;
  key.ctrl = ctrl;
  key.alt = alt;
  return key;
}

KeyInput Char(char32_t ch, bool ctrl = false) {
  KeyInput key = Key(KeyCode::kChar, false, ctrl);
  key.ch = ch;
  return key;
}

std::optional<KeyInput> DecodeChar(int ch) {
  // These cases must come before the control range below: 8, 9, 10 and 13 lie within 1 to 26 and
  // would otherwise become Ctrl+H, I, J and M.
  switch (ch) {
    case '\t':
      return Key(KeyCode::kTab);
    case '\n':
    case '\r':
      return Key(KeyCode::kEnter);
    case 27:
      return Key(KeyCode::kEscape);
    case 8:
    case 127:
      return Key(KeyCode::kBackspace);
    case ' ':
      return Key(KeyCode::kSpace);
    case 0:  // Ctrl+Space
      return Key(KeyCode::kSpace, false, true);
    default:
      break;
  }
  // Control characters count from Ctrl+A at 1, so 3 becomes Ctrl with 'c'.
  if (ch >= 1 && ch <= 26) return Char(static_cast<char32_t>('a' + ch - 1), true);
  if (ch >= 28 && ch <= 31) return Char(static_cast<char32_t>(ch + 64), true);
  // C1 controls, surrogates and values past Unicode are no keys.
  if (ch < 32 || (ch >= 0x80 && ch < 0xA0) || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
    return std::nullopt;
  }
  return Char(static_cast<char32_t>(ch));
}

// ncurses has codes for 64 function keys, F0 to F63.
constexpr int kFunctionKeys = 63;

// Function keys as xterm numbers them: F13 to F24 are Shift+F1..F12, then Ctrl, Ctrl+Shift,
// Alt and Alt+Shift in blocks of twelve.
std::optional<KeyInput> DecodeFunctionKey(int number) {
  if (number < 1 || number > kFunctionKeys) return std::nullopt;
  // Number 28 falls in block 2 at index 3, which is Ctrl+F4. The highest, 63, is in block 5 at
  // index 2, Alt+Shift+F3, so six entries per table are enough.
  const int block = (number - 1) / 12;
  const int index = (number - 1) % 12;
  static constexpr bool kShift[] = {false, true, false, true, false, true};
  static constexpr bool kCtrl[] = {false, false, true, true, false, false};
  static constexpr bool kAlt[] = {false, false, false, false, true, true};
  // Needs kF1 to kF12 to stay consecutive and in order in KeyCode.
  const auto code = static_cast<KeyCode>(static_cast<int>(KeyCode::kF1) + index);
  return Key(code, kShift[block], kCtrl[block], kAlt[block]);
}

// Codes past KEY_MAX that terminfo names after the key and xterm's modifier number
// (2 Shift, 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Shift+Ctrl, 7 Alt+Ctrl, 8 all three).
std::optional<KeyInput> DecodeNamedKey(std::string_view name) {
  struct Named {
    std::string_view stem;
    KeyCode code;
  };
  static constexpr Named kNamed[] = {
      {"kUP", KeyCode::kUp},      {"kDN", KeyCode::kDown},      {"kLFT", KeyCode::kLeft},
      {"kRIT", KeyCode::kRight},  {"kHOM", KeyCode::kHome},     {"kEND", KeyCode::kEnd},
      {"kPRV", KeyCode::kPageUp}, {"kNXT", KeyCode::kPageDown}, {"kDC", KeyCode::kDelete},
      {"kIC", KeyCode::kInsert},
  };
  // Also keeps back() off an empty name.
  if (name.size() < 2) return std::nullopt;
  const char digit = name.back();
  if (digit < '2' || digit > '8') return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - 1);
  for (const Named& named : kNamed) {
    if (named.stem == stem) {
      // Less one, the modifier number is a bit set: 1 shift, 2 alt, 4 ctrl. "kLFT3" gives 2,
      // Alt+Left; a final 6 gives 5, Shift+Ctrl.
      const int bits = digit - '1';
      return Key(named.code, (bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0);
    }
  }
  return std::nullopt;
}

std::optional<KeyInput> DecodeCode(int code, std::string_view name) {
  switch (code) {
    case KEY_ENTER:
      return Key(KeyCode::kEnter);
    case KEY_BACKSPACE:
      return Key(KeyCode::kBackspace);
    case KEY_DC:
      return Key(KeyCode::kDelete);
    case KEY_SDC:
      return Key(KeyCode::kDelete, true);
    case KEY_IC:
      return Key(KeyCode::kInsert);
    case KEY_SIC:
      return Key(KeyCode::kInsert, true);
    case KEY_UP:
      return Key(KeyCode::kUp);
    // xterm's Shift+Up and Shift+Down arrive under curses' scroll key codes, KEY_SR and KEY_SF.
    case KEY_SR:
      return Key(KeyCode::kUp, true);
    case KEY_DOWN:
      return Key(KeyCode::kDown);
    case KEY_SF:
      return Key(KeyCode::kDown, true);
    case KEY_LEFT:
      return Key(KeyCode::kLeft);
    case KEY_SLEFT:
      return Key(KeyCode::kLeft, true);
    case KEY_RIGHT:
      return Key(KeyCode::kRight);
    case KEY_SRIGHT:
      return Key(KeyCode::kRight, true);
    case KEY_HOME:
    case KEY_A1:
      return Key(KeyCode::kHome);
    case KEY_SHOME:
      return Key(KeyCode::kHome, true);
    case KEY_END:
    case KEY_C1:
      return Key(KeyCode::kEnd);
    case KEY_SEND:
      return Key(KeyCode::kEnd, true);
    case KEY_PPAGE:
    case KEY_A3:
      return Key(KeyCode::kPageUp);
    case KEY_SPREVIOUS:
      return Key(KeyCode::kPageUp, true);
    case KEY_NPAGE:
    case KEY_C3:
      return Key(KeyCode::kPageDown);
    case KEY_SNEXT:
      return Key(KeyCode::kPageDown, true);
    case KEY_BTAB:
      return Key(KeyCode::kTab, true);
    default:
      break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(kFunctionKeys)) return DecodeFunctionKey(code - KEY_F0);
  // ncurses hands out these codes at run time, so they cannot be switch cases; only the name
  // identifies the key.
  if (code > KEY_MAX) return DecodeNamedKey(name);
  return std::nullopt;
}

}  // namespace

std::optional<KeyInput> DecodeKey(const RawKey& raw) {
  return raw.is_code ? DecodeCode(raw.value, raw.name) : DecodeChar(raw.value);
}

std::optional<KeyInput> DecodeAltKey(const RawKey& raw) {
  std::optional<KeyInput> key = DecodeKey(raw);
  if (key) key->alt = true;
  return key;
}

std::optional<MouseInput> ClickTracker::Decode(int col, int row, unsigned long bstate,
                                               Clock::time_point now) {
  constexpr unsigned long kLeft =
      BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON1_TRIPLE_CLICKED;
  constexpr unsigned long kRight =
      BUTTON3_PRESSED | BUTTON3_CLICKED | BUTTON3_DOUBLE_CLICKED | BUTTON3_TRIPLE_CLICKED;
  MouseInput click;
  click.col = col;
  click.row = row;
  // The wheel returns before the remembered press is touched, so a notch between two presses does
  // not stop them from making a double click.
  if ((bstate & BUTTON4_PRESSED) != 0) {
    click.wheel = 1;
    return click;
  }
#ifdef BUTTON5_PRESSED
  if ((bstate & BUTTON5_PRESSED) != 0) {
    click.wheel = -1;
    return click;
  }
#endif
  if ((bstate & kLeft) != 0) {
    click.right = false;
  } else if ((bstate & kRight) != 0) {
    click.right = true;
  } else {
    // Releases and other buttons end here and leave the remembered press as it was.
    return std::nullopt;
  }
  const bool reported_double = (bstate & (BUTTON1_DOUBLE_CLICKED | BUTTON3_DOUBLE_CLICKED)) != 0;
  // A press that was itself a double click cannot start another: presses on one cell at 0, 200,
  // 400 and 600 ms give single, double, single, double.
  const bool repeated = have_last_ && last_.right == click.right && last_.col == col &&
                        last_.row == row && !last_.double_click &&
                        now - last_time_ <= kDoubleClickTime;
  click.double_click = reported_double || repeated;
  // Where the terminal passes Shift or Ctrl with a press on (many keep Shift+click for their
  // own selection).
  click.shift = (bstate & BUTTON_SHIFT) != 0;
  click.control = (bstate & BUTTON_CTRL) != 0;
  // Stored only after the comparison above, which needs the previous press.
  have_last_ = true;
  last_ = click;
  last_time_ = now;
  return click;
}

}  // namespace refit::platform::terminal

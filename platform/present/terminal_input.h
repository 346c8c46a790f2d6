// Turning what a terminal sends into the core's input events. Keys come from ncursesw's
// get_wch as a character or a key code; Alt arrives as ESC followed by the key, modified
// cursor and function keys as xterm-style codes. Mouse reports come as ncurses button states.
// Both decoders are free of terminal state so they can be checked without a terminal.
#ifndef TTFREFIT_PLATFORM_PRESENT_TERMINAL_INPUT_H_
#define TTFREFIT_PLATFORM_PRESENT_TERMINAL_INPUT_H_

#include <chrono>
#include <optional>
#include <string>

#include "presentation.h"

namespace refit::platform::terminal {

// One read of get_wch: a character, or a key code (KEY_UP, KEY_F(4), ...) with the name
// keyname() gives it; the name tells the modifiers of codes past KEY_MAX ("kLFT3", "kDN5").
struct RawKey {
  bool is_code = false;
  int value = 0;
  std::string name;
};

// The key for one raw read, or nothing when it stands for no key the dialogs know.
std::optional<KeyInput> DecodeKey(const RawKey& raw);
// The key for ESC followed by `raw` within the escape delay: the same key with Alt held.
std::optional<KeyInput> DecodeAltKey(const RawKey& raw);

// How long ncurses waits after ESC for the rest of a key's sequence. A key that follows
// within that time and starts no sequence (ESC a) is Alt+that key; a lone ESC is Escape.
inline constexpr int kEscapeDelayMs = 40;

// Turns ncurses mouse reports into clicks at cells. A press (or a click, on terminals that
// report only those) is a click; releases and motion are not. A second press of the same
// button on the same cell within the double-click time is a double click, as on Windows. The
// wheel (buttons 4 and 5) is a notch away from or towards the user, and no click.
class ClickTracker {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDoubleClickTime{500};

  // `bstate` holds ncurses' BUTTONn_* bits.
  std::optional<MouseInput> Decode(int col, int row, unsigned long bstate, Clock::time_point now);

 private:
  bool have_last_ = false;
  MouseInput last_;
  Clock::time_point last_time_;
};

}  // namespace refit::platform::terminal

#endif  // TTFREFIT_PLATFORM_PRESENT_TERMINAL_INPUT_H_

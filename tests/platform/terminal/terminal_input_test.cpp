// Keys and clicks as terminals send them, turned into the core's input.
#include "terminal_input.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refit::platform::terminal {
namespace {

// Feeds the decoders what curses would deliver and checks the resulting core input. Keys go as a
// RawKey, either a character from Ch or a function key from Code, through DecodeKey or
// DecodeAltKey, and both sides are compared as text from Describe. Mouse reports go through a
// ClickTracker, which remembers earlier presses, so the order and the times of the calls within a
// test matter.
RawKey Ch(int ch) {
  return {false, ch, {}};
}
// The name matters for extended keys, whose codes above KEY_MAX are not fixed and say nothing by
// themselves.
RawKey Code(int code, std::string name = {}) {
  return {true, code, std::move(name)};
}

// Turns a key into text so that a failed comparison is readable. The character is written for
// kChar alone, so a difference in ch on any other key goes unnoticed here.
std::string Describe(const std::optional<KeyInput>& key) {
  if (!key) return "none";
  std::string text;
  if (key->ctrl) text += "ctrl+";
  if (key->alt) text += "alt+";
  if (key->shift) text += "shift+";
  text += std::to_string(static_cast<int>(key->code));
  if (key->code == KeyCode::kChar) text += ":" + std::to_string(static_cast<unsigned>(key->ch));
  return text;
}

// The flags come in the order shift, ctrl, alt, while Describe prints ctrl, alt, shift.
KeyInput Expect(KeyCode code, bool shift = false, bool ctrl = false, bool alt = false,
                char32_t ch = 0) {
  KeyInput key;
  key.code = code;
  key.ch = ch;
  key.shift = shift;
  key.ctrl = ctrl;
  key.alt = alt;
  return key;
}

// An empty expected value means that the read must produce no key at all.
struct KeyCase {
  const char* what;
  RawKey raw;
  std::optional<KeyInput> expected;
};

TEST(TerminalKeys, RawReadsBecomeTheKeysOfTheDialogManager) {
  // Modified function keys come in blocks of twelve: F13 to F24 are shift, F25 to F36 ctrl, F49 to
  // F60 alt. So F52 is 48 + 4, alt+F4. In the extended names the last digit is one plus shift 1,
  // alt 2, ctrl 4: kLFT3 is alt, kEND6 is ctrl+shift. Control characters map to letters by
  // position, 3 to c, except those with a key of their own, such as 8, 9 and 27.
  const std::vector<KeyCase> cases = {
      {"tab", Ch('\t'), Expect(KeyCode::kTab)},
      {"back tab is shift+tab", Code(KEY_BTAB), Expect(KeyCode::kTab, true)},
      {"line feed", Ch('\n'), Expect(KeyCode::kEnter)},
      {"carriage return (nonl)", Ch('\r'), Expect(KeyCode::kEnter)},
      {"keypad enter", Code(KEY_ENTER), Expect(KeyCode::kEnter)},
      {"lone escape", Ch(27), Expect(KeyCode::kEscape)},
      {"space", Ch(' '), Expect(KeyCode::kSpace)},
      {"delete char is backspace", Ch(127), Expect(KeyCode::kBackspace)},
      {"^H is backspace", Ch(8), Expect(KeyCode::kBackspace)},
      {"arrow", Code(KEY_DOWN), Expect(KeyCode::kDown)},
      {"shift+up", Code(KEY_SR), Expect(KeyCode::kUp, true)},
      {"page down", Code(KEY_NPAGE), Expect(KeyCode::kPageDown)},
      {"keypad home", Code(KEY_A1), Expect(KeyCode::kHome)},
      {"F4", Code(KEY_F(4)), Expect(KeyCode::kF4)},
      {"xterm alt+F4 (F52)", Code(KEY_F(52)), Expect(KeyCode::kF4, false, false, true)},
      {"xterm shift+F1 (F13)", Code(KEY_F(13)), Expect(KeyCode::kF1, true)},
      {"xterm ctrl+F12 (F36)", Code(KEY_F(36)), Expect(KeyCode::kF12, false, true)},
      {"alt+left by name", Code(KEY_MAX + 7, "kLFT3"), Expect(KeyCode::kLeft, false, false, true)},
      {"ctrl+shift+end by name", Code(KEY_MAX + 9, "kEND6"), Expect(KeyCode::kEnd, true, true)},
      {"unknown extended key", Code(KEY_MAX + 11, "kxIN"), std::nullopt},
      {"letter keeps its case", Ch('A'), Expect(KeyCode::kChar, false, false, false, U'A')},
      {"ctrl+c", Ch(3), Expect(KeyCode::kChar, false, true, false, U'c')},
      {"wide character", Ch(0x96C1), Expect(KeyCode::kChar, false, false, false, U'雁')},
      {"C1 control", Ch(0x85), std::nullopt},
      {"surrogate", Ch(0xD800), std::nullopt},
      {"mouse code is no key", Code(KEY_MOUSE), std::nullopt},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Describe(DecodeKey(c.raw)), Describe(c.expected)) << c.what;
  }
}

TEST(TerminalKeys, EscapePrefixAddsAlt) {
  // The raw value is the read that came after the ESC. Alt is added to whatever it decodes to, so
  // back tab keeps its shift, and a read that decodes to nothing stays nothing.
  const std::vector<KeyCase> cases = {
      {"alt+space opens the system menu", Ch(' '), Expect(KeyCode::kSpace, false, false, true)},
      {"alt+letter for a mnemonic", Ch('a'), Expect(KeyCode::kChar, false, false, true, U'a')},
      {"ESC before F4 is alt+F4", Code(KEY_F(4)), Expect(KeyCode::kF4, false, false, true)},
      {"ESC before back tab", Code(KEY_BTAB), Expect(KeyCode::kTab, true, false, true)},
      {"ESC before nothing known", Ch(0x85), std::nullopt},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Describe(DecodeAltKey(c.raw)), Describe(c.expected)) << c.what;
  }
}

TEST(TerminalMouse, PressesAreClicksAndQuickRepeatsDoubleClicks) {
  using namespace std::chrono_literals;
  ClickTracker tracker;
  // Times are passed in rather than read from a clock, so the result does not depend on how fast
  // the test runs.
  const auto t0 = ClickTracker::Clock::time_point{} + 10s;
  // The time is counted from t0, not from the step before.
  struct Step {
    const char* what;
    int col, row;
    unsigned long bstate;
    std::chrono::milliseconds at;
    bool click, right, double_click;
  };
  // One tracker runs through all rows. The press at 200ms pairs with the one at 0ms, and that uses
  // up the pair, so the press at 300ms is single although it is just 100ms later. At 1000ms the
  // last press on the cell is 600ms old, which is too long. The terminal's own double click report
  // needs no earlier press.
  const Step steps[] = {
      {"press", 10, 5, BUTTON1_PRESSED, 0ms, true, false, false},
      {"its release is no click", 10, 5, BUTTON1_RELEASED, 60ms, false, false, false},
      {"second press on the cell", 10, 5, BUTTON1_PRESSED, 200ms, true, false, true},
      {"third press starts anew", 10, 5, BUTTON1_PRESSED, 300ms, true, false, false},
      {"press on another cell", 11, 5, BUTTON1_PRESSED, 400ms, true, false, false},
      {"too late for a double click", 11, 5, BUTTON1_PRESSED, 1000ms, true, false, false},
      {"right button", 11, 5, BUTTON3_PRESSED, 1100ms, true, true, false},
      {"motion alone", 12, 6, REPORT_MOUSE_POSITION, 1200ms, false, false, false},
      {"a terminal's own click report", 3, 4, BUTTON1_CLICKED, 3000ms, true, false, false},
      {"a terminal's double click report", 3, 4, BUTTON1_DOUBLE_CLICKED, 9000ms, true, false, true},
  };
  for (const Step& s : steps) {
    const std::optional<MouseInput> click = tracker.Decode(s.col, s.row, s.bstate, t0 + s.at);
    ASSERT_EQ(click.has_value(), s.click) << s.what;
    // Releases and plain motion give no input, so there are no fields to check.
    if (!click) continue;
    EXPECT_EQ(click->col, s.col) << s.what;
    EXPECT_EQ(click->row, s.row) << s.what;
    EXPECT_EQ(click->right, s.right) << s.what;
    EXPECT_EQ(click->double_click, s.double_click) << s.what;
  }
}

// Shift and Ctrl come with the press, as the terminal reports them.
TEST(TerminalMouse, ModifiersComeWithThePress) {
  using namespace std::chrono_literals;
  ClickTracker tracker;
  const auto t0 = ClickTracker::Clock::time_point{} + 10s;
  const struct {
    unsigned long bstate;
    bool shift, control;
  } cases[] = {{BUTTON1_PRESSED, false, false},
               {BUTTON1_PRESSED | BUTTON_SHIFT, true, false},
               {BUTTON1_PRESSED | BUTTON_CTRL, false, true},
               {BUTTON3_PRESSED | BUTTON_SHIFT | BUTTON_CTRL, true, true}};
  int at = 0;
  for (const auto& c : cases) {
    // A full second apart, beyond the double click time, so presses on the same cell do not pair
    // up.
    at += 1000;
    const std::optional<MouseInput> click =
        tracker.Decode(10, 5, c.bstate, t0 + std::chrono::milliseconds(at));
    ASSERT_TRUE(click.has_value()) << c.bstate;
    EXPECT_EQ(click->shift, c.shift) << c.bstate;
    EXPECT_EQ(click->control, c.control) << c.bstate;
  }
}

TEST(TerminalMouse, TheWheelIsNotchesAndNoClick) {
  using namespace std::chrono_literals;
  ClickTracker tracker;
  const auto t0 = ClickTracker::Clock::time_point{} + 10s;
  ASSERT_TRUE(tracker.Decode(10, 5, BUTTON1_PRESSED, t0).has_value());
  // A wheel notch does come back as a MouseInput, with wheel set to 1 for up and -1 for down, so a
  // receiver has to look at wheel before taking it for a click.
  const std::optional<MouseInput> up = tracker.Decode(10, 5, BUTTON4_PRESSED, t0 + 50ms);
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->wheel, 1);
  EXPECT_EQ(up->col, 10);
  EXPECT_EQ(up->row, 5);
#ifdef BUTTON5_PRESSED
  // Curses headers with the older mouse interface have no fifth button, so the downward notch is
  // tested where the macro exists.
  const std::optional<MouseInput> down = tracker.Decode(10, 5, BUTTON5_PRESSED, t0 + 100ms);
  ASSERT_TRUE(down.has_value());
  EXPECT_EQ(down->wheel, -1);
#endif
  // The wheel between two presses does not keep them from being a double click.
  const std::optional<MouseInput> second = tracker.Decode(10, 5, BUTTON1_PRESSED, t0 + 150ms);
  ASSERT_TRUE(second.has_value());
  // The press pairs with the one 150ms earlier, and no notch is carried over from the wheel
  // reports in between.
  EXPECT_EQ(second->wheel, 0);
  EXPECT_TRUE(second->double_click);
}

}  // namespace
}  // namespace refit::platform::terminal

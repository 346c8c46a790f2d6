// The headless presentation turns an action script into input events: key names into keys,
// comments and blank lines skipped, `resize` into a new screen size, everything else into
// actions with their line, words and text; the end of the script says where it ended.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cell_grid.h"
#include "headless_presentation.h"
#include "presentation.h"

namespace refit::platform {
namespace {

TEST(UiHeadless, KeyNamesBecomeKeys) {
  struct Case {
    const char* name;
    KeyCode code;
    char32_t ch;
    bool shift;
    bool alt;
    bool ctrl;
  };
  const Case cases[] = {
      {"enter", KeyCode::kEnter, 0, false, false, false},
      {"Escape", KeyCode::kEscape, 0, false, false, false},
      {"shift+tab", KeyCode::kTab, 0, true, false, false},
      {"alt+space", KeyCode::kSpace, 0, false, true, false},
      {"alt+f4", KeyCode::kF4, 0, false, true, false},
      {"pagedown", KeyCode::kPageDown, 0, false, false, false},
      {"alt+a", KeyCode::kChar, U'a', false, true, false},
      {"ctrl+shift+home", KeyCode::kHome, 0, true, false, true},
      {"A", KeyCode::kChar, U'A', false, false, false},
      {"确", KeyCode::kChar, U'确', false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = MakeHeadlessPresentation(std::string("key ") + c.name + "\n", "s", ".");
    InputEvent ev = p->NextEvent();
    ASSERT_EQ(ev.kind, InputEvent::Kind::kKey);
    EXPECT_EQ(ev.key.code, c.code);
    EXPECT_EQ(ev.key.ch, c.ch);
    EXPECT_EQ(ev.key.shift, c.shift);
    EXPECT_EQ(ev.key.alt, c.alt);
    EXPECT_EQ(ev.key.ctrl, c.ctrl);
  }
}

TEST(UiHeadless, ActionsKeepTheirLineWordsAndText) {
  auto p = MakeHeadlessPresentation(
      "# a comment\n\n   \nexpect 1004 c:\\fonts  two  blanks\r\nkey hyper+x\nresize 60 20\n"
      "click 1\n",
      "run.txt", "/scripts");
  InputEvent ev = p->NextEvent();
  ASSERT_EQ(ev.kind, InputEvent::Kind::kAction);
  EXPECT_EQ(ev.action.line, 4);
  EXPECT_EQ(ev.action.verb, "expect");
  EXPECT_EQ(ev.action.words, (std::vector<std::string>{"1004", "c:\\fonts", "two", "blanks"}));
  EXPECT_EQ(ev.action.text, "c:\\fonts  two  blanks");  // blanks kept, the CR dropped
  EXPECT_EQ(ev.action.script_dir, "/scripts");
  // An unknown key name reaches the core as an action, which reports it.
  ev = p->NextEvent();
  ASSERT_EQ(ev.kind, InputEvent::Kind::kAction);
  EXPECT_EQ(ev.action.verb, "key");
  EXPECT_EQ(ev.action.line, 5);
  ev = p->NextEvent();
  ASSERT_EQ(ev.kind, InputEvent::Kind::kResize);
  EXPECT_EQ(p->ScreenSize().cols, 60);
  EXPECT_EQ(p->ScreenSize().rows, 20);
  EXPECT_EQ(p->UnusedInput(), "run.txt:7: the program ended before this action: click 1");
  ev = p->NextEvent();
  EXPECT_EQ(ev.action.verb, "click");
  EXPECT_EQ(p->UnusedInput(), "");
  ev = p->NextEvent();
  ASSERT_EQ(ev.kind, InputEvent::Kind::kEnd);
  EXPECT_EQ(ev.end_line, 8);
  EXPECT_EQ(ev.end_reason, "the script ended");
  // It stays at its end.
  EXPECT_EQ(p->NextEvent().kind, InputEvent::Kind::kEnd);
}

TEST(UiHeadless, KeepsTheCellsItIsSent) {
  auto p = MakeHeadlessPresentation("", "s", ".", GridSize{10, 2});
  EXPECT_EQ(p->ScreenSize().cols, 10);
  const Cell run[] = {{U'中', CellAttr{CellRole::kFace, 0}, 2},
                      {U' ', CellAttr{CellRole::kFace, 0}, 0},
                      {U'x', CellAttr{CellRole::kFace, kCellFocused}, 1}};
  p->DrawRun(3, 1, run, 3);
  p->Flush();
  const CellGrid* shown = HeadlessShown(p.get());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->ToText(), "\n   中x\n");
  EXPECT_EQ(shown->AttributesText(), "\n   ..F\n");
}

}  // namespace
}  // namespace refit::platform

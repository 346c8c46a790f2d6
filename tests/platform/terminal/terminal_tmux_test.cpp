// The layer's demo dialog program in a real terminal: tmux runs it in a detached session of
// fixed size, the tests press keys and click as a person would and read back the screen tmux
// shows (text, and with -e the colours and attributes).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "presentation.h"
#include "tests/support/test_files.h"
#include "tmux_session.h"

namespace refit::test {
namespace {

constexpr int kCols = 100;
constexpr int kRows = 32;

struct Pos {
  int col = -1;
  int row = -1;
};

// Where `text` starts on the screen, counting columns as the terminal shows them.
std::optional<Pos> Find(const StyledScreen& screen, std::u32string_view text) {
  for (int row = 0; row < static_cast<int>(screen.size()); ++row) {
    const std::vector<StyledCell>& cells = screen[row];
    for (int col = 0; col < static_cast<int>(cells.size()); ++col) {
      std::size_t matched = 0;
      for (int c = col; c < static_cast<int>(cells.size()) && matched < text.size(); ++c) {
        if (cells[c].text.empty()) continue;  // right half of a wide character
        if (cells[c].text[0] != text[matched]) break;
        ++matched;
      }
      if (matched == text.size()) return Pos{col, row};
    }
  }
  return std::nullopt;
}

// The lowest row where `text` starts (the dialog's bottom corner, below those of its lists).
std::optional<Pos> FindLast(const StyledScreen& screen, std::u32string_view text) {
  for (int row = static_cast<int>(screen.size()) - 1; row >= 0; --row) {
    const StyledScreen one_row(1, screen[row]);
    if (std::optional<Pos> at = Find(one_row, text)) return Pos{at->col, row};
  }
  return std::nullopt;
}

const StyledCell& At(const StyledScreen& screen, Pos pos) {
  static const StyledCell kBlank;
  if (pos.row < 0 || pos.row >= static_cast<int>(screen.size())) return kBlank;
  const std::vector<StyledCell>& cells = screen[pos.row];
  if (pos.col < 0 || pos.col >= static_cast<int>(cells.size())) return kBlank;
  return cells[pos.col];
}

// How a cell looks, without its text.
using Look = std::tuple<int, int, bool, bool, bool>;
Look LookOf(const StyledCell& cell) {
  return {cell.fg, cell.bg, cell.bold, cell.dim, cell.reverse};
}

// The demo in a tmux session, with its own stand-in root, console log and transcript.
class Demo {
 public:
  Demo(int cols = kCols, int rows = kRows) : tmux_(dir_.path(), cols, rows) {}

  const ScratchDir& dir() const { return dir_; }
  TmuxSession& tmux() { return tmux_; }

  // The shell words that start the demo with `env_words` (NAME=VALUE ...) added. The
  // presentation is not named: a terminal on stdin and stdout must bring up the terminal one.
  std::string DemoCommand(const std::string& env_words = "") const {
    return "env -u TTFREFIT_UI -u TTFREFIT_SCRIPT -u TTFREFIT_SCREEN -u DISPLAY -u LC_ALL "
           "LANG=C.UTF-8 " +
           std::string("TTFREFIT_ROOT=") + ShellQuote(dir_.File("root")) +
           " TTFREFIT_CONSOLE=" + ShellQuote(dir_.File("console.log")) +
           " TTFREFIT_LOG=" + ShellQuote(dir_.File("transcript.log")) + " " + env_words + " " +
           ShellQuote(REFIT_DEMO_PROGRAM);
  }

  // Starts the demo and waits for its dialog.
  void Start(const std::string& env_words = "") { StartShell("exec " + DemoCommand(env_words)); }

  // Starts a shell command line that runs the demo; waits for the dialog.
  void StartShell(const std::string& command) {
    ASSERT_TRUE(tmux_.Start(command));
    std::string screen;
    ASSERT_TRUE(tmux_.WaitForText("平台层演示", &screen)) << screen;
  }

  StyledScreen Styled() const { return ParseStyledScreen(tmux_.Screen(true)); }

  // Clicks the first cell of `label`.
  void ClickOn(std::u32string_view label) {
    const std::optional<Pos> at = Find(Styled(), label);
    ASSERT_TRUE(at.has_value()) << tmux_.Screen();
    tmux_.Click(at->col, at->row);
  }

  std::string Transcript() const { return ReadFileBytes(dir_.File("transcript.log")); }

 private:
  ScratchDir dir_;
  TmuxSession tmux_;
};

class TerminalTmux : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!TmuxSession::Available(&why)) GTEST_SKIP() << why;
  }
};

// The dialog comes up in the terminal by default, Chinese text takes two columns a character
// (so the frame stays straight on every row), and Tab moves the focus.
TEST_F(TerminalTmux, DialogShowsChineseAtDoubleWidthAndTabMovesTheFocus) {
  Demo demo;
  demo.Start();
  const std::string text = demo.tmux().Screen();
  // The description, wrapped by the core to its box (where it breaks is the core's matter).
  EXPECT_NE(text.find("平台层演示：按钮、单选、复选、列表"), std::string::npos) << text;
  EXPECT_NE(text.find("嵌套的对话框。"), std::string::npos) << text;

  StyledScreen screen = demo.Styled();
  const std::optional<Pos> close_box = Find(screen, U"[X]");
  const std::optional<Pos> bottom = FindLast(screen, U"└");
  ASSERT_TRUE(close_box && bottom) << text;
  // The right edge of the frame: one column on every row, Chinese or not.
  int right_edge = -1;
  for (int row = close_box->row + 1; row < bottom->row; ++row) {
    int last = -1;
    for (int col = 0; col < static_cast<int>(screen[row].size()); ++col) {
      if (screen[row][col].text == U"│") last = col;
    }
    if (right_edge < 0) right_edge = last;
    EXPECT_EQ(last, right_edge) << "row " << row << "\n" << text;
  }
  EXPECT_GT(right_edge, close_box->col + 2);
  // The dialog is centred: as much desktop left of its frame as right of it (give or take one).
  const int left_edge = bottom->col;
  EXPECT_LE(std::abs(left_edge - (kCols - 1 - right_edge)), 1) << text;

  // The first tab stop, the radio button, has the focus; the check box does not.
  const Pos mode_one = *Find(screen, U"模式一");
  const Pos show = *Find(screen, U"显示进度");
  const Look focused = LookOf(At(screen, mode_one));
  const Look plain = LookOf(At(screen, show));
  EXPECT_NE(focused, plain);
  // The mnemonic "(&1)" shows as "(1)" with the 1 underlined.
  const Pos mnemonic = *Find(screen, U"模式一(1)");
  EXPECT_TRUE(At(screen, Pos{mnemonic.col + 7, mnemonic.row}).underline) << text;

  demo.tmux().Keys({"Tab"});
  ASSERT_TRUE(demo.tmux().WaitFor(
      [&](const std::string&) {
        screen = demo.Styled();
        return LookOf(At(screen, show)) == focused;
      },
      nullptr))
      << demo.tmux().Screen(true);
  EXPECT_EQ(LookOf(At(screen, mode_one)), plain);

  // Space checks and clears the focused check box; cleared, it hides the progress bar.
  demo.tmux().Keys({"Space"});
  std::string after;
  ASSERT_TRUE(demo.tmux().WaitForText("[ ] 显示进度(S)", &after)) << after;
  EXPECT_EQ(after.find("░"), std::string::npos) << after;

  // Shift+Tab goes back.
  demo.tmux().Keys({"BTab"});
  ASSERT_TRUE(demo.tmux().WaitFor(
      [&](const std::string&) { return LookOf(At(demo.Styled(), mode_one)) == focused; }, nullptr));
}

// The face, the focused control and a disabled control look different from each other at
// every colour depth the terminal may have, and without colours at all.
TEST_F(TerminalTmux, FaceFocusAndDisabledControlsAreToldApartAtEachColourDepth) {
  struct Case {
    const char* what;
    const char* env;
    bool colours;
  };
  const Case cases[] = {
      {"256 colours", "TERM=tmux-256color", true},
      {"8 colours", "TERM=screen", true},
      {"monochrome by NO_COLOR", "NO_COLOR=1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo;
    demo.Start(c.env);
    const StyledScreen screen = demo.Styled();
    const StyledCell& focused = At(screen, *Find(screen, U"模式一"));
    const StyledCell& face = At(screen, *Find(screen, U"显示进度"));
    const StyledCell& disabled = At(screen, *Find(screen, U"运行"));
    EXPECT_NE(LookOf(focused), LookOf(face));
    EXPECT_NE(LookOf(disabled), LookOf(face));
    EXPECT_NE(LookOf(disabled), LookOf(focused));
    const StyledCell& desktop = At(screen, Pos{0, 0});
    if (c.colours) {
      EXPECT_NE(face.bg, desktop.bg);
      EXPECT_NE(face.fg, face.bg);
      EXPECT_NE(disabled.fg, disabled.bg);
    } else {
      for (const std::vector<StyledCell>& row : screen) {
        for (const StyledCell& cell : row) {
          ASSERT_EQ(cell.fg, -1) << demo.tmux().Screen(true);
          ASSERT_EQ(cell.bg, -1) << demo.tmux().Screen(true);
        }
      }
      EXPECT_TRUE(focused.reverse);
      EXPECT_TRUE(disabled.dim);
      EXPECT_TRUE(At(screen, *Find(screen, U"平台层演示")).reverse);  // the caption
    }
  }
}

// A click on a button opens a message box over the dialog; Enter answers it with its default
// button; a click on a list entry selects it.
TEST_F(TerminalTmux, ClicksOpenAMessageBoxOverTheDialogAndSelectListEntries) {
  Demo demo;
  demo.Start();
  demo.ClickOn(U"提问");
  std::string screen;
  ASSERT_TRUE(demo.tmux().WaitForText("要继续吗？", &screen)) << screen;
  // Drawn over its owner: the dialog's caption is still on the screen around the box.
  EXPECT_NE(screen.find("平台层演示"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[-] demo"), std::string::npos) << screen;  // the application's name
  EXPECT_NE(screen.find("是(Y)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("否(N)"), std::string::npos) << screen;

  demo.tmux().Keys({"Enter"});
  ASSERT_TRUE(demo.tmux().WaitForText("回答：是", &screen)) << screen;
  EXPECT_EQ(screen.find("要继续吗？"), std::string::npos) << screen;

  // A click on a radio button selects it and clears the other.
  demo.ClickOn(U"模式二");
  ASSERT_TRUE(demo.tmux().WaitForText("( ) 模式一(1)     (*) 模式二(2)", &screen)) << screen;

  // The nested dialog opens over the main one with its field filled in; Escape cancels it.
  demo.ClickOn(U"详细");
  ASSERT_TRUE(demo.tmux().WaitForText("名称(N)：", &screen)) << screen;
  EXPECT_NE(screen.find("宋体"), std::string::npos) << screen;
  EXPECT_NE(screen.find("平台层演示"), std::string::npos) << screen;
  demo.tmux().Keys({"Escape"});
  ASSERT_TRUE(demo.tmux().WaitForText("已取消", &screen)) << screen;
  EXPECT_EQ(screen.find("名称(N)："), std::string::npos) << screen;

  // Alt+A is the mnemonic of "添加(&A)": five entries in sorted order.
  demo.tmux().Keys({"M-a"});
  ASSERT_TRUE(demo.tmux().WaitForText("共 5 项", &screen)) << screen;
  demo.ClickOn(U"A.ttf");
  ASSERT_TRUE(demo.tmux().WaitForText("选中：A.ttf", &screen)) << screen;
  const std::size_t upper = screen.find("A.ttf");
  EXPECT_LT(screen.find("10.ttf"), upper);
  EXPECT_LT(upper, screen.find("b.ttf"));

  // Ten entries do not fit: the list gets a scroll bar, and its down arrow scrolls by one.
  demo.tmux().Keys({"M-a"});
  ASSERT_TRUE(demo.tmux().WaitForText("共 10 项", &screen)) << screen;
  const Pos top = *Find(demo.Styled(), U"┌");
  auto first_entry = [&](const StyledScreen& styled) {
    std::u32string text;
    for (const StyledCell& cell : styled[top.row + 1]) text += cell.text;
    return text;
  };
  EXPECT_NE(first_entry(demo.Styled()).find(U"│_x.ttf"), std::u32string::npos);
  demo.ClickOn(U"▼");
  demo.ClickOn(U"▼");
  ASSERT_TRUE(demo.tmux().WaitFor(
      [&](const std::string&) {
        return first_entry(demo.Styled()).find(U"│10.ttf") != std::u32string::npos;
      },
      &screen))
      << screen;
}

// The nested dialog's field comes up with its text selected, shown in the highlight (bright on
// navy); a click puts the caret, Shift+click selects up to the clicked cell, and what is typed
// replaces the selection.
TEST_F(TerminalTmux, ShiftClickSelectsInAFieldShownInTheHighlight) {
  Demo demo;
  demo.Start();
  demo.ClickOn(U"详细");
  std::string screen;
  ASSERT_TRUE(demo.tmux().WaitForText("名称(N)：", &screen)) << screen;
  const StyledScreen first = demo.Styled();
  std::optional<Pos> field = Find(first, U"宋体");
  ASSERT_TRUE(field.has_value()) << screen;
  // Find may start at the right half of the "：" before it.
  while (At(first, *field).text.empty()) ++field->col;
  const auto looks = [&](const StyledScreen& styled) {
    // The cells of "宋" and of "体", and the one after them.
    return std::vector<Look>{LookOf(At(styled, *field)),
                             LookOf(At(styled, Pos{field->col + 2, field->row})),
                             LookOf(At(styled, Pos{field->col + 4, field->row}))};
  };
  std::vector<Look> all = looks(demo.Styled());
  EXPECT_EQ(all[0], all[1]) << "the whole text is selected";
  EXPECT_NE(all[0], all[2]) << "the selection looks unlike the rest of the field";
  const Look selected = all[0];

  demo.tmux().Click(field->col + 4, field->row);  // the caret after "体"
  ASSERT_TRUE(demo.tmux().WaitFor(
      [&](const std::string&) { return looks(demo.Styled())[1] != selected; }, &screen))
      << screen;
  const Look plain = looks(demo.Styled())[1];
  demo.tmux().Click(field->col + 2, field->row, true);  // Shift: back to before "体"
  ASSERT_TRUE(demo.tmux().WaitFor(
      [&](const std::string&) { return looks(demo.Styled())[1] == selected; }, &screen))
      << screen;
  EXPECT_EQ(looks(demo.Styled())[0], plain) << "only \"体\" is selected";
  demo.tmux().Keys({"x"});
  ASSERT_TRUE(demo.tmux().WaitForText("宋x", &screen)) << screen;
  EXPECT_EQ(screen.find("宋体"), std::string::npos) << screen;
  demo.tmux().Keys({"Escape"});
  ASSERT_TRUE(demo.tmux().WaitForText("已取消", &screen)) << screen;
}

// During a run the status line and the progress bar advance although the program reads no
// input; what the program prints goes to the console log, never onto the screen.
TEST_F(TerminalTmux, ProgressBarAdvancesVisiblyDuringARun) {
  Demo demo;
  demo.Start("DEMO_STEP_MS=300");
  std::string screen;
  demo.tmux().Keys({"Right"});  // mode two: five steps
  demo.tmux().Keys({"M-a"});
  ASSERT_TRUE(demo.tmux().WaitForText("共 5 项", &screen)) << screen;

  const Pos bar = *Find(demo.Styled(), U"░");
  auto filled = [&](const StyledScreen& s) {
    int count = 0;
    for (const StyledCell& cell : s[bar.row]) count += cell.text == U"█" ? 1 : 0;
    return count;
  };
  demo.tmux().Keys({"M-r"});
  std::vector<int> seen;
  bool saw_step = false;
  ASSERT_TRUE(demo.tmux().WaitFor(
      [&](const std::string& text) {
        // The box at the end may cover the bar: only the screens before it count.
        if (text.find("完成了 5 步。") != std::string::npos) return true;
        seen.push_back(filled(demo.Styled()));
        saw_step = saw_step || text.find("第 2 步") != std::string::npos ||
                   text.find("第 3 步") != std::string::npos;
        return false;
      },
      &screen))
      << screen;
  demo.tmux().Keys({"Enter"});
  ASSERT_TRUE(demo.tmux().WaitFor(
      [](const std::string& text) { return text.find("完成了") == std::string::npos; }, &screen))
      << screen;
  // The bar stays at its end after the run.
  const int full = filled(demo.Styled());
  EXPECT_GT(full, 20);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](int n) { return n > 0 && n < full; }))
      << "the bar was never seen part way";
  EXPECT_TRUE(saw_step);
  EXPECT_EQ(screen.find("step "), std::string::npos) << screen;
  // The console log has the lines once the program has ended and its output is flushed.
  demo.tmux().Keys({"Escape"});
  int status = -1;
  ASSERT_TRUE(demo.tmux().WaitForExit(&status));
  const std::string console = ReadFileBytes(demo.dir().File("console.log"));
  EXPECT_NE(console.find("step 1 of 5\nstep 2 of 5"), std::string::npos) << console;
  EXPECT_NE(console.find("step 5 of 5"), std::string::npos) << console;
}

// A resize while a run reads no input: the dialog stays whole and centred on the new size.
TEST_F(TerminalTmux, ResizeDuringARunKeepsTheDialogWholeAndCentred) {
  Demo demo;
  demo.Start("DEMO_STEP_MS=400");
  std::string screen;
  demo.tmux().Keys({"Right", "M-a"});
  ASSERT_TRUE(demo.tmux().WaitForText("共 5 项", &screen)) << screen;
  demo.tmux().Keys({"M-r"});
  ASSERT_TRUE(demo.tmux().WaitForText("第 1 步", &screen)) << screen;
  constexpr int kWide = 130;
  demo.tmux().Resize(kWide, kRows + 4);
  bool centred = false;
  ASSERT_TRUE(demo.tmux().WaitFor(
      [&](const std::string& text) {
        if (text.find("完成了") != std::string::npos) return true;
        const StyledScreen styled = demo.Styled();
        const std::optional<Pos> left = FindLast(styled, U"└");
        const std::optional<Pos> right = FindLast(styled, U"┘");
        centred = left && right && std::abs(left->col - (kWide - 1 - right->col)) <= 1 &&
                  text.find("平台层演示：") != std::string::npos;
        return centred;
      },
      &screen))
      << screen;
  EXPECT_TRUE(centred) << "the run ended before the dialog was seen centred\n" << screen;
  EXPECT_EQ(screen.find("完成了"), std::string::npos) << screen;
}

// Too small a terminal shows a notice instead of a cut dialog and drops the keys meanwhile;
// enlarged, the dialog is back as it was.
TEST_F(TerminalTmux, TooSmallTerminalSaysSoAndAResizeRedraws) {
  Demo demo;
  demo.Start();
  std::string screen;
  demo.tmux().Resize(40, 12);
  ASSERT_TRUE(demo.tmux().WaitForText("Terminal too small", &screen)) << screen;
  EXPECT_NE(screen.find("终端窗口太小"), std::string::npos) << screen;
  EXPECT_NE(screen.find("has 40×12"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("平台层演示"), std::string::npos) << screen;
  // Keys that would act on controls nobody can see are dropped.
  demo.tmux().Keys({"Tab", "Space"});

  demo.tmux().Resize(kCols, kRows);
  ASSERT_TRUE(demo.tmux().WaitForText("平台层演示", &screen)) << screen;
  EXPECT_EQ(screen.find("too small"), std::string::npos) << screen;
  EXPECT_EQ(demo.tmux().Query("#{pane_dead}"), "0");
  const StyledScreen styled = demo.Styled();
  const Pos left = *FindLast(styled, U"└");
  const Pos right = *FindLast(styled, U"┘");
  EXPECT_LE(std::abs(left.col - (kCols - 1 - right.col)), 1) << screen;

  // Escape still closes the window on top while the notice is shown, so a program on a
  // terminal too small for it can always be ended.
  demo.tmux().Resize(40, 12);
  ASSERT_TRUE(demo.tmux().WaitForText("Terminal too small", &screen)) << screen;
  demo.tmux().Keys({"Escape"});
  int status = -1;
  ASSERT_TRUE(demo.tmux().WaitForExit(&status)) << demo.tmux().Screen();
  EXPECT_EQ(status, 0);
}

// The system menu by Alt+Space, minimising to an icon line, restoring it with a click, the
// About box through the appended item, and Alt+F4 closing the program.
TEST_F(TerminalTmux, SystemMenuMinimiseRestoreAndAltF4) {
  Demo demo;
  demo.Start();
  std::string screen;
  demo.tmux().Keys({"M-Space"});
  ASSERT_TRUE(demo.tmux().WaitForText("关于 demo(A)...", &screen)) << screen;
  EXPECT_NE(screen.find("最小化(N)"), std::string::npos) << screen;
  demo.tmux().Keys({"n"});
  ASSERT_TRUE(demo.tmux().WaitFor(
      [](const std::string& text) {
        return text.find("模式一") == std::string::npos &&
               text.find("平台层演示") != std::string::npos;
      },
      &screen))
      << screen;
  demo.ClickOn(U"平台层演示");
  ASSERT_TRUE(demo.tmux().WaitForText("模式一(1)", &screen)) << screen;

  demo.tmux().Keys({"M-Space"});
  ASSERT_TRUE(demo.tmux().WaitForText("关于 demo(A)...", &screen)) << screen;
  demo.tmux().Keys({"a"});
  ASSERT_TRUE(demo.tmux().WaitForText("demo 1.0 版", &screen)) << screen;
  demo.tmux().Keys({"Enter"});
  ASSERT_TRUE(demo.tmux().WaitFor(
      [](const std::string& text) { return text.find("demo 1.0 版") == std::string::npos; },
      &screen))
      << screen;

  demo.tmux().Keys({"M-F4"});
  int status = -1;
  ASSERT_TRUE(demo.tmux().WaitForExit(&status));
  EXPECT_EQ(status, 0);
  EXPECT_NE(demo.Transcript().find("closed\t200\t2"), std::string::npos) << demo.Transcript();
}

// However the program ends - closed, or killed by a signal - the terminal is given back: the
// main screen, the cursor, no mouse reports, and the tty's line editing and echo.
TEST_F(TerminalTmux, TerminalIsRestoredOnEveryWayOut) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // pressed in the dialog
    int signal;                     // else sent to the program
    int status;
  };
  const Case cases[] = {
      {"the close box", {}, 0, 0},          {"Alt+F4", {"M-F4"}, 0, 0},
      {"Ctrl+C", {"C-c"}, 0, 128 + SIGINT}, {"SIGTERM", {}, SIGTERM, 128 + SIGTERM},
      {"SIGHUP", {}, SIGHUP, 128 + SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo;
    const std::string pid_file = demo.dir().File("pid");
    const std::string modes_file = demo.dir().File("modes");
    // The shell keeps the pane after the program and reports how it ended and the tty modes;
    // its trap (not an ignore, which the program would inherit) keeps Ctrl+C from ending it.
    demo.StartShell(
        "trap : INT; sh -c " +
        ShellQuote("echo $$ > " + ShellQuote(pid_file) + "; exec " + demo.DemoCommand()) +
        "; echo \"status=$?\"; stty -a > " + ShellQuote(modes_file) + "; sleep 60");
    if (c.signal != 0) {
      const std::string pid = ReadFileBytes(pid_file);
      ASSERT_FALSE(pid.empty());
      ASSERT_EQ(kill(std::stoi(pid), c.signal), 0);
    } else if (!c.keys.empty()) {
      demo.tmux().Keys(c.keys);
    } else {
      demo.ClickOn(U"[X]");
    }
    std::string screen;
    const std::string want = "status=" + std::to_string(c.status);
    ASSERT_TRUE(demo.tmux().WaitForText(want, &screen)) << screen;
    EXPECT_EQ(screen.find("平台层演示"), std::string::npos) << screen;
    EXPECT_EQ(demo.tmux().Query("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{keypad_flag}"),
              "0 1 0 0");
    std::string modes;
    ASSERT_TRUE(demo.tmux().WaitFor(
        [&](const std::string&) {
          modes = ReadFileBytes(modes_file);
          return modes.find("icanon") != std::string::npos;
        },
        nullptr));
    EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
  }
}

}  // namespace
}  // namespace refit::test

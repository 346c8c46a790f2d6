// ttfrefit in the terminal presentation, driven under tmux as a person would: the folder mode
// picked, "确定" and the message box's button pressed with the keyboard, the result message
// read off the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_grid.h"
#include "standin_system.h"
#include "tests/platform/terminal/tmux_session.h"
#include "tests/support/real_tools.h"
#include "tests/support/test_files.h"
#include "tests/ttfrefit/refit_harness.h"

namespace refit::test {
namespace {

using refit::standin::RootBuilder;

// The screen cell (column, row) where `text` starts on the screen, or {-1, -1}. Columns count
// cells: a wide character before the text takes two.
std::pair<int, int> FindOnScreen(const std::string& screen, const std::string& text) {
  std::vector<std::string> rows = Lines(screen);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    std::size_t at = rows[row].find(text);
    if (at == std::string::npos) continue;
    int col = 0;
    for (char32_t ch : refit::platform::DecodeUtf8(rows[row].substr(0, at))) {
      col += refit::platform::CharWidth(ch);
    }
    return {col, static_cast<int>(row)};
  }
  return {-1, -1};
}

TEST(RefitTerminal, FolderModeShowsTheCountOnTheScreen) {
  std::string why;
  if (!TmuxSession::Available(&why)) GTEST_SKIP() << why;

  RootBuilder root;
  root.AddDrive('C');
  std::vector<std::pair<std::string, std::string>> fonts;
  for (std::uint16_t gap : {2, 4, 8}) {
    std::string bytes = BrandFontNeedingRepair(gap);
    fonts.emplace_back(root.AddFile("C:/fontcd/fonts/gap" + std::to_string(gap) + ".ttf", bytes),
                       bytes);
  }
  const std::string right = BrandFontAlreadyRight();
  const std::string right_host = root.AddFile("C:/fontcd/fonts/right.ttf", right);
  // The terminal has no action script to fill in the folder label, and the picker is not
  // needed for this: with no folder chosen, the pass searches the current directory.
  root.SetSetting("current_directory = C:\\fontcd\\fonts");
  root.Activate();

  // The terminal draws Chinese text in a UTF-8 locale, whatever the test runs under.
  ScratchDir work;
  TmuxSession tmux(work.path(), 100, 40);
  ASSERT_TRUE(tmux.Start("cd " + ShellQuote(work.path()) +
                         " && exec env -u LC_ALL LANG=C.UTF-8 TTFREFIT_UI=terminal TTFREFIT_ROOT=" +
                         ShellQuote(root.root()) + " " + ShellQuote(TTFREFIT_PROGRAM)));
  std::string screen;
  ASSERT_TRUE(tmux.WaitForText("雁丘2003 PC  SP4 Truetype升级", &screen)) << screen;
  ASSERT_NE(screen.find("(*) 对已安装在系统中的雁丘字库进行升级"), std::string::npos) << screen;

  // The radio buttons have no tab stop, as in the template: the mouse selects the mode.
  auto [col, row] = FindOnScreen(screen, "( ) 选择字库文件进行升级");
  ASSERT_GE(col, 0) << screen;
  tmux.Click(col + 1, row);
  ASSERT_TRUE(tmux.WaitForText("(*) 选择字库文件进行升级", &screen)) << screen;
  EXPECT_NE(screen.find("( ) 对已安装在系统中的雁丘字库进行升级"), std::string::npos) << screen;

  // Enter runs the dialog's default command, "确定".
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("共升级了3款字库", &screen)) << screen;
  EXPECT_NE(screen.find("雁丘升级程序"), std::string::npos) << screen;

  // Closing the message ends the dialog and the program.
  tmux.Keys({"Enter"});
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Screen();
  EXPECT_EQ(status, 0);

  for (const auto& [host, bytes] : fonts) {
    EXPECT_FALSE(FileHolds(host, bytes)) << host << " not repaired";
    FontToolsReport report = CheckWithFontTools(host);
    EXPECT_TRUE(report.ok) << report.output;
  }
  EXPECT_TRUE(FileHolds(right_host, right));
}

// The command that starts ttfrefit in the session on `root`, in a UTF-8 locale.
std::string StartIn(const RootBuilder& root, const std::string& work,
                    const std::string& extra_env = "") {
  return "cd " + ShellQuote(work) + " && exec env -u LC_ALL LANG=C.UTF-8 " + extra_env +
         " TTFREFIT_UI=terminal TTFREFIT_ROOT=" + ShellQuote(root.root()) + " " +
         ShellQuote(TTFREFIT_PROGRAM);
}

// On a standard 80x24 terminal the main dialog, 26 rows tall, is seen through a viewport: every
// text of it readable at once with the focused button, a scroll bar in the last column, Shift
// with the arrows scrolling to its bottom edge; the folder picker and the About box open whole
// over it; the warning box of a folder with many damaged files fits and its text scrolls; the
// count message and the end are reached with the keyboard alone.
TEST(RefitTerminal, EveryDialogIsUsableOnAnEightyByTwentyFourTerminal) {
  std::string why;
  if (!TmuxSession::Available(&why)) GTEST_SKIP() << why;

  // The machines the program was made for: a floppy drive without a disk first, so the drive
  // list offers C: and D:.
  RootBuilder root;
  root.AddDrive('A', refit::standin::DriveType::kRemovable, "", false);
  root.AddDrive('C');
  root.AddDrive('D');
  const std::string good = root.AddFile("C:/fontcd/fonts/good.ttf", BrandFontNeedingRepair(4));
  for (int i = 0; i < 12; ++i) {
    root.AddFile("C:/fontcd/fonts/bad" + std::to_string(10 + i) + ".ttf", "not a font");
  }
  root.SetSetting("current_directory = C:\\fontcd\\fonts");
  root.Activate();

  ScratchDir work;
  TmuxSession tmux(work.path(), 80, 24);
  ASSERT_TRUE(tmux.Start(StartIn(root, work.path())));
  std::string screen;
  ASSERT_TRUE(tmux.WaitForText("<   确定    >", &screen)) << screen;
  EXPECT_EQ(screen.find("Terminal too small"), std::string::npos) << screen;
  for (const char* text :
       {"雁丘2003 PC  SP4 Truetype升级", "(*) 对已安装在系统中的雁丘字库进行升级",
        "如果字体已经安装进系统请使用该选项", "步骤1：请在您的光驱里放入雁丘字库光盘",
        "步骤4：按确定按钮开始升级", "[    选择目录     ]", "[   取消   ]", "如有疑问请打电话"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  }
  std::vector<std::string> rows = Lines(screen);
  ASSERT_EQ(rows.size(), 24u) << screen;
  EXPECT_NE(rows.front().find("▲"), std::string::npos) << screen;
  EXPECT_NE(rows.back().find("▼"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("└"), std::string::npos) << "the bottom edge is below the view";

  // Shift+Down scrolls the view down to the dialog's bottom edge; Shift+Up back.
  tmux.Keys({"S-Down", "S-Down"});
  ASSERT_TRUE(tmux.WaitForText("└", &screen)) << screen;
  EXPECT_EQ(screen.find("[-] 雁丘2003"), std::string::npos) << screen;
  tmux.Keys({"S-PageUp"});
  ASSERT_TRUE(tmux.WaitForText("[-] 雁丘2003", &screen)) << screen;

  // The About box from the system menu, whole, and closed with Escape.
  tmux.Keys({"M-Space"});
  ASSERT_TRUE(tmux.WaitForText("关于 name(A)...", &screen)) << screen;
  tmux.Keys({"a"});
  ASSERT_TRUE(tmux.WaitForText("name 1.0 版", &screen)) << screen;
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor(
      [](const std::string& s) { return s.find("name 1.0 版") == std::string::npos; }, &screen))
      << screen;

  // The folder picker: its caption, tree, drive list (on C:, the drive the tree shows) and
  // both buttons on the screen.
  tmux.Keys({"Tab", "Tab", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("请选择安装路径", &screen)) << screen;
  ASSERT_TRUE(tmux.WaitForText("(C:)", &screen)) << screen;
  for (const char* text : {"路径:  c:\\", "⊟─⊡ c:", "fontcd", "[  确定  ]", "[   取消   ]"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  }
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor(
      [](const std::string& s) { return s.find("请选择安装路径") == std::string::npos; }, &screen))
      << screen;

  // The folder mode with the mouse, then "确定": the warning box fits the terminal, its text in
  // a list that the arrow keys scroll, and Enter answers it.
  auto [col, row] = FindOnScreen(screen, "( ) 选择字库文件进行升级");
  ASSERT_GE(col, 0) << screen;
  tmux.Click(col + 1, row);
  ASSERT_TRUE(tmux.WaitForText("(*) 选择字库文件进行升级", &screen)) << screen;
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("以下 12 个文件未能升级", &screen)) << screen;
  EXPECT_NE(screen.find("<  确定  >"), std::string::npos) << screen;
  EXPECT_NE(screen.find("bad10.ttf（文件不是 TrueType 字库）"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("bad21.ttf"), std::string::npos) << screen;
  tmux.Keys({"PageDown", "PageDown", "PageDown"});
  ASSERT_TRUE(tmux.WaitForText("bad21.ttf（文件不是 TrueType 字库）", &screen)) << screen;
  EXPECT_NE(screen.find("<  确定  >"), std::string::npos) << screen;
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("共升级了1款字库", &screen)) << screen;
  tmux.Keys({"Enter"});
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Screen();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(CheckWithFontTools(good).ok);
}

// Below the smallest size that can work the notice stays, and Escape still ends the program;
// enlarged to 80x24, the dialog comes back.
TEST(RefitTerminal, TooSmallShowsTheNoticeAndEscapeStillEndsTheProgram) {
  std::string why;
  if (!TmuxSession::Available(&why)) GTEST_SKIP() << why;
  RootBuilder root;
  root.AddDrive('C');
  root.Activate();
  ScratchDir work;
  TmuxSession tmux(work.path(), 60, 20);
  ASSERT_TRUE(tmux.Start(StartIn(root, work.path())));
  std::string screen;
  ASSERT_TRUE(tmux.WaitForText("has 60×20", &screen)) << screen;
  EXPECT_NE(screen.find("终端窗口太小"), std::string::npos) << screen;
  // Other keys act on nothing unseen: Tab and Enter leave the program running.
  tmux.Keys({"Tab", "Enter"});
  tmux.Resize(80, 24);
  ASSERT_TRUE(tmux.WaitForText("<   确定    >", &screen)) << screen;
  EXPECT_EQ(screen.find("共升级了"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("升级完毕"), std::string::npos) << screen;
  tmux.Resize(60, 20);
  ASSERT_TRUE(tmux.WaitForText("has 60×20", &screen)) << screen;
  tmux.Keys({"Escape"});
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Screen();
  EXPECT_EQ(status, 0);
}

// Started with LC_ALL=C, whose character set has no Chinese, the program takes its characters
// from a UTF-8 locale of the system: the dialog's texts show, not question marks.
TEST(RefitTerminal, ACLocaleStillShowsTheChineseTexts) {
  std::string why;
  if (!TmuxSession::Available(&why)) GTEST_SKIP() << why;
  RootBuilder root;
  root.AddDrive('C');
  root.Activate();
  ScratchDir work;
  TmuxSession tmux(work.path(), 100, 32);
  ASSERT_TRUE(tmux.Start(StartIn(root, work.path(), "LC_ALL=C")));
  std::string screen;
  ASSERT_TRUE(tmux.WaitForText("雁丘2003 PC  SP4 Truetype升级", &screen)) << screen;
  EXPECT_NE(screen.find("步骤1：请在您的光驱里放入雁丘字库光盘"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("??"), std::string::npos) << screen;
  tmux.Keys({"Escape"});
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Screen();
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace refit::test

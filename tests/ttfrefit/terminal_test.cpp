// ttfrefit in the terminal presentation, driven under tmux as a person would: the folder mode
// picked, "确定" and the message box's button pressed with the keyboard, the result message
// read off the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation.h"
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

}  // namespace
}  // namespace refit::test

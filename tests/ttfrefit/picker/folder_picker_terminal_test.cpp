// The typical run in the terminal under tmux, the folder chosen with the keyboard: the picker's
// tree, drive list and path label as a person sees them, the arrow keys through the tree, Tab
// and Enter to end the picker, and the count message on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_grid.h"
#include "standin_system.h"
#include "tests/platform/terminal/tmux_session.h"
#include "tests/support/test_files.h"
#include "tests/ttfrefit/refit_harness.h"

namespace refit::test {
namespace {

using standin::DriveType;
using standin::RootBuilder;

// The screen cell (column, row) where `text` starts, or {-1, -1}; wide characters before it
// take two columns.
std::pair<int, int> FindOnScreen(const std::string& screen, const std::string& text) {
  std::vector<std::string> rows = Lines(screen);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const std::size_t at = rows[row].find(text);
    if (at == std::string::npos) continue;
    int col = 0;
    for (char32_t ch : platform::DecodeUtf8(rows[row].substr(0, at))) {
      col += platform::CharWidth(ch);
    }
    return {col, static_cast<int>(row)};
  }
  return {-1, -1};
}

bool Shows(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

TEST(FolderPickerTerminal, ChoosesTheFolderWithTheKeyboard) {
  std::string why;
  if (!TmuxSession::Available(&why)) GTEST_SKIP() << why;

  RootBuilder root;
  root.AddDrive('A', DriveType::kRemovable, "", false);
  root.AddDrive('C');
  root.AddFolder("C:/WINNT");
  std::vector<std::string> fonts;
  for (std::uint16_t gap : {2, 4, 8}) {
    fonts.push_back(root.AddFile("C:/fontcd/fonts/gap" + std::to_string(gap) + ".ttf",
                                 BrandFontNeedingRepair(gap)));
  }
  const std::string before = ReadFileBytes(fonts[0]);
  root.Activate();

  ScratchDir work;
  TmuxSession tmux(work.path(), 100, 40);
  ASSERT_TRUE(
      tmux.Start("exec env -u TTFREFIT_UI -u TTFREFIT_SCRIPT -u DISPLAY -u LC_ALL LANG=C.UTF-8 "
                 "TTFREFIT_ROOT=" +
                 ShellQuote(root.root()) + " " + ShellQuote(TTFREFIT_PROGRAM)));
  std::string screen;
  ASSERT_TRUE(tmux.WaitForText("雁丘2003 PC  SP4 Truetype升级", &screen)) << screen;

  // The mode buttons have no tab stop (as the template makes them): the mouse picks the
  // folder mode. Everything after that is keys.
  auto [col, row] = FindOnScreen(screen, "( ) 选择字库文件进行升级");
  ASSERT_GE(col, 0) << screen;
  tmux.Click(col + 1, row);
  ASSERT_TRUE(tmux.WaitForText("(*) 选择字库文件进行升级", &screen)) << screen;

  // The click left the focus on the mode button: Tab goes on to "确定", "取消" and "选择目录",
  // which Enter presses.
  tmux.Keys({"Tab", "Tab", "Tab", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("请选择安装路径", &screen)) << screen;
  // Drive C: with its folders, the drive list on C:, the label on c:\.
  EXPECT_TRUE(Shows(screen, "路径:  c:\\")) << screen;
  EXPECT_TRUE(Shows(screen, "⊟─⊡ c:")) << screen;
  EXPECT_TRUE(Shows(screen, "⊞─▪ fontcd")) << screen;
  EXPECT_TRUE(Shows(screen, "└─▪ WINNT")) << screen;
  EXPECT_TRUE(Shows(screen, "⊡ 本地磁盘 (C:)")) << screen;

  // Down to fontcd, Right expands it (its sibling goes), Right again to its folder fonts.
  tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitForText("路径:  c:\\fontcd\\", &screen)) << screen;
  tmux.Keys({"Right"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return !Shows(s, "WINNT"); }, &screen))
      << screen;
  EXPECT_TRUE(Shows(screen, "⊟─▫ fontcd")) << screen;
  tmux.Keys({"Right"});
  ASSERT_TRUE(tmux.WaitForText("路径:  c:\\fontcd\\fonts\\", &screen)) << screen;

  // Tab to the picker's "确定", Enter: the folder label shows the choice.
  tmux.Keys({"Tab", "Enter"});
  ASSERT_TRUE(tmux.WaitFor(
      [](const std::string& s) {
        return !Shows(s, "请选择安装路径") && Shows(s, "c:\\fontcd\\fonts\\");
      },
      &screen))
      << screen;

  // Back from "选择目录" past "取消" to "确定", Enter: the count message.
  tmux.Keys({"BTab", "BTab", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("共升级了3款字库", &screen)) << screen;
  tmux.Keys({"Enter"});
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Screen();
  EXPECT_EQ(status, 0);
  EXPECT_NE(ReadFileBytes(fonts[0]), before);
}

}  // namespace
}  // namespace refit::test

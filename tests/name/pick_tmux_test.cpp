// name in a terminal, driven under tmux as a person would: browse, pick two files with the
// keyboard, run, read the completion box.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "presentation.h"
#include "standin_system.h"
#include "tests/platform/terminal/tmux_session.h"
#include "tests/support/font_builder.h"
#include "tests/support/real_tools.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

using refit::standin::RootBuilder;

// One detached tmux session on a server of its own, so parallel tests never meet.
class Tmux {
 public:
  Tmux(int cols, int rows)
      : socket_("name-pick-" + std::to_string(::getpid())), cols_(cols), rows_(rows) {
    // No status line; the pane stays after the program ends, so its screen and exit status can
    // be read.
    std::ofstream(config_.File("tmux.conf")) << "set -g status off\n"
                                             << "set -g remain-on-exit on\n"
                                             << "set -g default-terminal tmux-256color\n";
  }
  ~Tmux() { RunCommand(Base() + "kill-server 2>/dev/null"); }

  static bool Available() { return RunCommand("command -v tmux >/dev/null").exit_code == 0; }

  bool Start(const std::string& command) {
    const std::string wrapped =
        command + "; echo $? > " + ShellQuote(config_.File("status") + ".new") + " && mv " +
        ShellQuote(config_.File("status") + ".new") + " " + ShellQuote(config_.File("status"));
    const std::string start = Base() + "new-session -d -x " + std::to_string(cols_) + " -y " +
                              std::to_string(rows_) + " " + ShellQuote(wrapped);
    return RunCommand(start).exit_code == 0;
  }
  void Keys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      RunCommand(Base() + "send-keys " + ShellQuote(key));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::string Screen() const { return RunCommand(Base() + "capture-pane -p").output; }
  // Polls the screen until it shows every one of `texts` (a screen may be caught half drawn,
  // so everything a check needs is waited for); the last screen goes to `screen`.
  bool WaitForTexts(const std::vector<std::string>& texts, std::string* screen) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      *screen = Screen();
      bool all = true;
      for (const std::string& text : texts) all = all && screen->find(text) != std::string::npos;
      if (all) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // The exit status the command's wrapper wrote (see Start): the pane's shell waits for the
  // program and records how it ended, which does not depend on tmux reaping it in time.
  bool WaitForExit(int* status) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const std::string text = ReadFileBytes(config_.File("status"));
      if (!text.empty() && text.back() == '\n') {
        *status = std::stoi(text);
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  // UTF-8 on whatever locale the tests run in; without the caller's TMUX, so the tests also run
  // inside a tmux session.
  std::string Base() const {
    return "env -u TMUX tmux -u -L " + ShellQuote(socket_) + " -f " +
           ShellQuote(config_.File("tmux.conf")) + " ";
  }

  ScratchDir config_;
  std::string socket_;
  int cols_;
  int rows_;
};

TEST(PickTerminal, BrowsePickTwoFilesWithTheKeyboardRunAndReadTheCompletionBox) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
  RootBuilder root;
  root.AddDrive('C');
  FontOptions options;
  options.names = BrandFontNames("YanQiu Term");
  options.checksums = Checksums::kWrong;
  const std::string bytes = BuildFont(options).bytes;
  std::vector<std::string> hosts;
  for (const char* name : {"1-宋体.ttf", "2-黑体.ttf", "3-楷体.ttf"}) {
    hosts.push_back(root.AddFile(std::string("C:/fonts/") + name, bytes));
  }
  root.SetSetting("current_directory = C:\\fonts");
  root.Activate();

  Tmux tmux(120, 40);
  // The program in a UTF-8 locale, as a Chinese user's terminal has it.
  const std::string command =
      "LC_ALL=C.UTF-8 TTFREFIT_UI=terminal TTFREFIT_ROOT=" + ShellQuote(root.root()) + " " +
      ShellQuote(TTFREFIT_NAME_PROGRAM);
  ASSERT_TRUE(tmux.Start(command));
  std::string screen;
  ASSERT_TRUE(tmux.WaitForTexts({"雁丘2003 PC Truetype升级", "浏览", "取消"}, &screen)) << screen;

  // "取消" has the focus; Tab goes to "浏览" and Space presses it. The open-file dialog lists
  // the fonts of the current folder.
  tmux.Keys({"Tab", "Space"});
  ASSERT_TRUE(tmux.WaitForTexts(
      {"文件夹: C:\\fonts", "1-宋体.ttf", "2-黑体.ttf", "3-楷体.ttf", "TrueType Files (*.ttf)"},
      &screen))
      << screen;
  // Into the file list; Space takes the first file, Down and Space the second.
  tmux.Keys({"Tab", "Space", "Down", "Space"});
  ASSERT_TRUE(tmux.WaitForTexts({"\"1-宋体.ttf\" \"2-黑体.ttf\""}, &screen)) << screen;
  tmux.Keys({"Enter"});
  ASSERT_TRUE(
      tmux.WaitForTexts({"C:\\fonts\\1-宋体.ttf", "C:\\fonts\\2-黑体.ttf", "确定"}, &screen))
      << screen;
  EXPECT_EQ(screen.find("C:\\fonts\\3-楷体.ttf"), std::string::npos) << screen;

  // Shift+Tab twice from "浏览" reaches "确定"; Enter runs the upgrade and the completion box
  // comes up.
  tmux.Keys({"BTab", "BTab", "Enter"});
  ASSERT_TRUE(
      tmux.WaitForTexts({"雁丘升级程序", "升级完毕", "WIN2003", "雁丘字库了", "确定"}, &screen))
      << screen;

  // The box closed, the program ends.
  tmux.Keys({"Enter"});
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Screen();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(CheckWithFontTools(hosts[0]).ok);
  EXPECT_TRUE(CheckWithFontTools(hosts[1]).ok);
  EXPECT_EQ(ReadFileBytes(hosts[2]), bytes) << "the third font was not chosen";
}

// The cells of `screen` that show `text` (columns as cells), or nothing.
std::vector<const StyledCell*> CellsOf(const StyledScreen& screen, const std::u32string& text) {
  for (const auto& row : screen) {
    std::u32string line;
    std::vector<std::size_t> starts;
    for (std::size_t col = 0; col < row.size(); ++col) {
      if (row[col].text.empty()) continue;
      starts.push_back(col);
      line += row[col].text;
    }
    const std::size_t at = line.find(text);
    if (at == std::u32string::npos) continue;
    std::vector<const StyledCell*> cells;
    for (std::size_t i = at; i < at + text.size(); ++i) cells.push_back(&row[starts[i]]);
    return cells;
  }
  return {};
}

// On a standard 80x24 terminal: the main dialog, the open-file dialog and the boxes fit whole;
// files chosen one by one all show in the selection's look, the one with the cursor marked,
// the count above the field and the field's end (the latest name) in view; the warning box
// and the completion box are read and answered with the keyboard.
TEST(PickTerminal, EightyByTwentyFourChoosingFilesOneByOneShowsEachAndTheCount) {
  std::string why;
  if (!TmuxSession::Available(&why)) GTEST_SKIP() << why;
  RootBuilder root;
  root.AddDrive('C');
  FontOptions options;
  options.names = BrandFontNames("YanQiu Term");
  options.checksums = Checksums::kWrong;
  options.string_offset = static_cast<std::uint16_t>(BuildFont(options).storage_start + 4);
  const std::string bytes = BuildFont(options).bytes;
  std::vector<std::string> hosts;
  for (int i = 0; i < 6; ++i) {
    hosts.push_back(
        root.AddFile("C:/fonts/font-with-a-long-name-" + std::to_string(i) + ".ttf", bytes));
  }
  root.AddFile("C:/fonts/zz-broken.ttf", "not a font");
  root.SetSetting("current_directory = C:\\fonts");
  root.Activate();

  ScratchDir work;
  TmuxSession tmux(work.path(), 80, 24);
  ASSERT_TRUE(tmux.Start("exec env -u LC_ALL LANG=C.UTF-8 TTFREFIT_UI=terminal TTFREFIT_ROOT=" +
                         ShellQuote(root.root()) + " " + ShellQuote(TTFREFIT_NAME_PROGRAM)));
  std::string screen;
  ASSERT_TRUE(tmux.WaitForText("雁丘2003 PC Truetype升级", &screen)) << screen;
  for (const char* text : {"请先确认您准备升级的TTF文件不是只读文件。", "浏览", "[   确定   ]",
                           "<   取消    >", "└"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  }
  EXPECT_EQ(screen.find("Terminal too small"), std::string::npos) << screen;

  // The About box's icon: half blocks in the picture's colours, the white page, the navy T
  // and the green arrow among them.
  tmux.Keys({"M-Space"});
  ASSERT_TRUE(tmux.WaitForText("关于 name(A)...", &screen)) << screen;
  tmux.Keys({"a"});
  ASSERT_TRUE(tmux.WaitForText("name 1.0 版", &screen)) << screen;
  {
    std::set<int> colours;
    for (const auto& row : ParseStyledScreen(tmux.Screen(true))) {
      for (const StyledCell& cell : row) {
        if (cell.text == U"▀" || cell.text == U"▄") {
          colours.insert(cell.fg);
          colours.insert(cell.bg);
        }
      }
    }
    for (int colour : {15, 4, 10}) EXPECT_EQ(colours.count(colour), 1u) << colour;
  }
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor(
      [](const std::string& s) { return s.find("name 1.0 版") == std::string::npos; }, &screen))
      << screen;

  tmux.Keys({"Tab", "Space"});
  ASSERT_TRUE(tmux.WaitForText("TrueType Files (*.ttf)", &screen)) << screen;
  for (const char* text : {"[-] 打开", "文件夹: C:\\fonts", "文件名(N):", "文件夹(D):",
                           "文件类型(T):", "确定", "取消", "[..]", "[-c-]"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  }
  // Into the file list: Space takes a file, Down moves on; five of the six.
  tmux.Keys({"Tab", "Space", "Down", "Space", "Down", "Space", "Down", "Space", "Down", "Space"});
  ASSERT_TRUE(tmux.WaitForText("已选 5 个文件", &screen)) << screen;
  // The field shows its end: the name chosen last, closed by its quote.
  EXPECT_NE(screen.find("font-with-a-long-name-4.ttf\""), std::string::npos) << screen;
  // The cursor's mark on the fifth file; every chosen file in the look of the selection, the
  // sixth (not chosen) not.
  EXPECT_NE(screen.find(">font-with-a-long-name-4.ttf"), std::string::npos) << screen;
  const StyledScreen styled = ParseStyledScreen(tmux.Screen(true));
  const auto first = CellsOf(styled, U"a-long-name-0.ttf");
  const auto caret = CellsOf(styled, U">font-with-a-long-name-4.ttf");
  const auto other = CellsOf(styled, U"a-long-name-5.ttf");
  ASSERT_FALSE(first.empty() || caret.empty() || other.empty()) << screen;
  EXPECT_EQ(first[0]->bg, caret[1]->bg);
  EXPECT_EQ(first[0]->fg, caret[1]->fg);
  EXPECT_NE(first[0]->bg, other[0]->bg);

  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("C:\\fonts\\font-with-a-long-name-4.ttf", &screen)) << screen;
  // Once more for the broken file, then "确定" (Shift+Tab twice from "浏览").
  tmux.Keys({"Space"});
  ASSERT_TRUE(tmux.WaitForText("zz-broken.ttf", &screen)) << screen;
  tmux.Keys({"Tab", "End", "Space", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("C:\\fonts\\zz-broken.ttf", &screen)) << screen;
  tmux.Keys({"BTab", "BTab", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("以下 1 个文件未能升级", &screen)) << screen;
  EXPECT_NE(screen.find("zz-broken.ttf（文件不是 TrueType 字库）"), std::string::npos) << screen;
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("升级完毕", &screen)) << screen;
  tmux.Keys({"Enter"});
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Screen();
  EXPECT_EQ(status, 0);
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(CheckWithFontTools(hosts[static_cast<std::size_t>(i)]).ok);
  EXPECT_EQ(ReadFileBytes(hosts[5]), bytes);
}

}  // namespace
}  // namespace refit::test

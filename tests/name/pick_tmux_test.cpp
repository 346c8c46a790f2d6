// name in a terminal, driven under tmux as a person would: browse, pick two files with the
// keyboard, run, read the completion box.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "standin_system.h"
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

}  // namespace
}  // namespace refit::test

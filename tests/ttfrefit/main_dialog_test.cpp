// The main dialog around the passes: its start, the About box from the system menu, the ways
// it ends without a pass, and the icon it draws while minimised.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "standin_system.h"
#include "tests/support/test_files.h"
#include "tests/ttfrefit/refit_harness.h"

namespace refit::test {
namespace {

using refit::standin::RootBuilder;

// A root whose current directory holds a font that a folder pass would repair, so a run that
// ends without a pass shows it left alone.
struct QuietRoot {
  RootBuilder root;
  std::string font_host;
  std::string font_bytes = BrandFontNeedingRepair(4);

  QuietRoot() {
    root.AddDrive('C');
    font_host = root.AddFile("C:/song.ttf", font_bytes);
    root.Activate();
  }
};

TEST(RefitDialog, StartsInTheInstalledModeWithEmptyLabels) {
  QuietRoot quiet;
  RefitRun run = RunRefit(quiet.root.root(),
                          "expect-dialog 102\n"
                          "expect-checked 1005 yes\n"
                          "expect-checked 1006 no\n"
                          "expect-focus 1\n"
                          "expect 1008 \n"
                          "expect 1004 \n"
                          "expect-visible 1002 no\n"
                          "expect-visible 1003 no\n"
                          "expect-enabled 1003 no\n"
                          // The radio buttons clear each other.
                          "click 1006\n"
                          "expect-checked 1005 no\n"
                          "click 1005\n"
                          "expect-checked 1006 no\n"
                          "key escape\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  ASSERT_FALSE(run.Lines("dialog").empty()) << run.Text();
  EXPECT_EQ(run.Lines("dialog")[0],
            (TranscriptLine{"dialog", "102", "雁丘2003 PC  SP4 Truetype升级"}));
  EXPECT_TRUE(run.Messages().empty()) << run.Text();
}

struct SysCommandCase {
  const char* label;
  const char* action;  // the script line that sends the command
  bool opens_about;
};

// Test names and failure messages show the case by its label.
void PrintTo(const SysCommandCase& c, std::ostream* out) {
  *out << c.label;
}

class RefitDialogSysCommand : public ::testing::TestWithParam<SysCommandCase> {};

// Only the command id masked with 0xFFF0 is compared, so 16 to 31 open the About box.
TEST_P(RefitDialogSysCommand, OpensTheAboutBoxForItsIds) {
  const SysCommandCase& c = GetParam();
  QuietRoot quiet;
  std::string script = std::string(c.action) + "\n";
  if (c.opens_about) {
    script += "expect-dialog 100\nexpect-caption 关于 name\nexpect-focus 1\nclick 1\n";
  }
  script += "expect-dialog 102\nkey escape\n";
  RefitRun run = RunRefit(quiet.root.root(), script);

  ASSERT_EQ(run.exit_code, 0) << run.Text();
  std::vector<TranscriptLine> expected_dialogs = {
      {"dialog", "102", "雁丘2003 PC  SP4 Truetype升级"}};
  std::vector<TranscriptLine> expected_closed;
  if (c.opens_about) {
    expected_dialogs.push_back({"dialog", "100", "关于 name"});
    expected_closed.push_back({"closed", "100", "1"});
  }
  expected_closed.push_back({"closed", "102", "2"});
  EXPECT_EQ(run.Lines("dialog"), expected_dialogs) << run.Text();
  EXPECT_EQ(run.Lines("closed"), expected_closed) << run.Text();
  EXPECT_TRUE(FileHolds(quiet.font_host, quiet.font_bytes)) << quiet.font_host;
}

INSTANTIATE_TEST_SUITE_P(Ids, RefitDialogSysCommand,
                         ::testing::Values(
                             // The menu item "关于 name(&A)..." carries id 16.
                             SysCommandCase{"MenuItem16", "sysmenu 16", true},
                             SysCommandCase{"Command17", "syscommand 17", true},
                             SysCommandCase{"Command31", "syscommand 31", true},
                             SysCommandCase{"Command32", "syscommand 32", false},
                             SysCommandCase{"Command15", "syscommand 15", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RefitDialog, AboutBoxClosesWithEscapeToo) {
  QuietRoot quiet;
  RefitRun run =
      RunRefit(quiet.root.root(), "sysmenu 16\nkey escape\nexpect-dialog 102\nclick 2\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_EQ(run.Lines("closed"),
            (std::vector<TranscriptLine>{{"closed", "100", "2"}, {"closed", "102", "2"}}));
}

class RefitDialogEnd : public ::testing::TestWithParam<const char*> {};

// Cancel, Escape and the close box end the dialog, and with it the program, without a pass.
TEST_P(RefitDialogEnd, EndsWithoutAPass) {
  QuietRoot quiet;
  RefitRun run = RunRefit(quiet.root.root(), std::string("click 1006\n") + GetParam() + "\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_EQ(run.Lines("closed"), (std::vector<TranscriptLine>{{"closed", "102", "2"}}));
  EXPECT_TRUE(run.Messages().empty()) << run.Text();
  EXPECT_TRUE(run.console.empty()) << run.console;
  EXPECT_TRUE(FileHolds(quiet.font_host, quiet.font_bytes)) << quiet.font_host;
}

INSTANTIATE_TEST_SUITE_P(Ways, RefitDialogEnd,
                         ::testing::Values("key escape", "close", "click 2", "key alt+f4"));

TEST(RefitDialog, DrawsItsIconCentredWhileMinimised) {
  QuietRoot quiet;
  RefitRun run = RunRefit(quiet.root.root(), "minimize\ndrag\nrestore\nexpect-focus 1\nclick 2\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();

  // The layer gives a minimised window a client area of 96 x 32 pixels; icons are 32 x 32.
  constexpr int kClientWidth = 96, kClientHeight = 32, kIcon = 32;
  const std::string x = std::to_string((kClientWidth - kIcon + 1) / 2);
  const std::string y = std::to_string((kClientHeight - kIcon + 1) / 2);

  // The background is erased before the icon is drawn, and the icon is the program's own.
  std::vector<std::string> kinds;
  for (const TranscriptLine& line : run.transcript) kinds.push_back(line[0]);
  auto erase = std::find(kinds.begin(), kinds.end(), "iconerasebkgnd");
  auto draw = std::find(kinds.begin(), kinds.end(), "drawicon");
  ASSERT_NE(erase, kinds.end()) << run.Text();
  ASSERT_NE(draw, kinds.end()) << run.Text();
  EXPECT_LT(erase - kinds.begin(), draw - kinds.begin());
  EXPECT_EQ(run.Lines("drawicon")[0], (TranscriptLine{"drawicon", x, y, "128"}));
  // Dragged while minimised, it shows the same icon.
  EXPECT_EQ(run.Lines("dragicon"), (std::vector<TranscriptLine>{{"dragicon", "128"}}));
  EXPECT_EQ(run.Lines("closed"), (std::vector<TranscriptLine>{{"closed", "102", "2"}}));
}

}  // namespace
}  // namespace refit::test

// The folder picker inside ttfrefit, run headless: how it starts, choosing a folder and a
// drive, the ways it ends, what it hands the main dialog, and the typical run from the
// choice of the folder mode to the count message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin_system.h"
#include "tests/support/test_files.h"
#include "tests/ttfrefit/refit_harness.h"

namespace refit::test {
namespace {

using standin::DriveType;
using standin::RootBuilder;

const TranscriptLine kPickerOpened = {"dialog", "132", "请选择安装路径"};

// A machine with a floppy drive without a disk, drive C: with a few folders, drive D: and a
// CD-ROM drive E:.
struct Machine {
  RootBuilder root;
  Machine() {
    root.AddDrive('A', DriveType::kRemovable, "", false);
    root.AddDrive('C');
    root.AddDrive('D');
    root.AddDrive('E', DriveType::kCdrom);
    root.AddFolder("C:/Fonts/TrueType");
    root.AddFolder("C:/WINNT");
    root.AddFolder("D:/copy");
    root.Activate();
  }
};

// The "closed" line of the picker, or an empty line when it did not close.
TranscriptLine PickerClosed(const RefitRun& run) {
  for (const TranscriptLine& line : run.Lines("closed")) {
    if (line.size() > 1 && line[1] == "132") return line;
  }
  return {};
}

// It starts on drive C: (the first entry of the drive list; the floppy drive A: and the CD-ROM
// drive are not offered), with c: expanded and selected and the label reading c:\.
TEST(FolderPicker, StartsOnDriveCWithItsFolders) {
  Machine machine;
  RefitRun run = RunRefit(machine.root.root(),
                          "click 1000\n"
                          "expect-dialog 132\n"
                          "expect 1007 c:\\\n"
                          "expect-selected 1009 本地磁盘 (C:)\n"
                          "expect-selected 1003 c:\n"
                          "expect-focus 1003\n"
                          // Escape: the picker ends and the label stays empty.
                          "key escape\n"
                          "expect-dialog 102\n"
                          "expect 1008 \n"
                          "key escape\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_EQ(run.Lines("dialog").at(1), kPickerOpened);
  EXPECT_EQ(PickerClosed(run), (TranscriptLine{"closed", "132", "2"}));
}

struct ChoiceCase {
  const char* label;
  const char* actions;  // in the picker, before it ends
  const char* ending;   // how it ends
  const char* shown;    // the picker's label before it ends
  const char* result;   // "1" (IDOK) or "2" (IDCANCEL)
  const char* folder;   // the main dialog's folder label afterwards
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.label;
}

class FolderPickerChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Whatever ends the picker, "确定" and Enter hand the chosen folder with one trailing
// backslash to the folder label; "取消", Escape and the close box leave the label as it was.
TEST_P(FolderPickerChoice, HandsTheChosenFolderToTheFolderLabel) {
  const ChoiceCase& c = GetParam();
  Machine machine;
  RefitRun run = RunRefit(machine.root.root(),
                          std::string("settext 1008 c:\\old\\\n") + "click 1000\n" + c.actions +
                              "expect 1007 " + c.shown + "\n" + c.ending +
                              "\nexpect-dialog 102\nexpect 1008 " + c.folder + "\nkey escape\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_EQ(PickerClosed(run), (TranscriptLine{"closed", "132", c.result})) << run.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, FolderPickerChoice,
    ::testing::Values(
        ChoiceCase{"fonts_ok", "select 1003 c:\\Fonts\n", "click 1006", "c:\\Fonts\\", "1",
                   "c:\\Fonts\\"},
        // The letter case of the folder on disk, also when chosen deeper down.
        ChoiceCase{"deeper_enter", "expand 1003 c:\\Fonts\nselect 1003 c:\\Fonts\\TrueType\n",
                   "key enter", "c:\\Fonts\\TrueType\\", "1", "c:\\Fonts\\TrueType\\"},
        ChoiceCase{"start_ok", "", "click 1006", "c:\\", "1", "c:\\"},
        ChoiceCase{"drive_d", "select 1009 本地磁盘 (D:)\nexpect-selected 1003 D:\n", "click 1006",
                   "D:\\", "1", "D:\\"},
        ChoiceCase{"cancel_button", "select 1003 c:\\Fonts\n", "click 1005", "c:\\Fonts\\", "2",
                   "c:\\old\\"},
        ChoiceCase{"escape", "select 1003 c:\\WINNT\n", "key escape", "c:\\WINNT\\", "2",
                   "c:\\old\\"},
        ChoiceCase{"close_box", "select 1009 本地磁盘 (D:)\n", "close", "D:\\", "2", "c:\\old\\"}),
    [](const auto& info) { return std::string(info.param.label); });

// Choosing a drive rebuilds the tree with that drive as its single top item, expanded and
// selected; choosing C: again brings c: back.
TEST(FolderPicker, ChoosingADriveShowsItAsTheOnlyTopItem) {
  Machine machine;
  RefitRun run = RunRefit(machine.root.root(),
                          "click 1000\n"
                          "select 1003 c:\\Fonts\n"
                          "select 1009 本地磁盘 (D:)\n"
                          "expect-selected 1003 D:\n"
                          "expect 1007 D:\\\n"
                          "select 1003 D:\\copy\n"
                          "expect 1007 D:\\copy\\\n"
                          "select 1009 本地磁盘 (C:)\n"
                          "expect-selected 1003 C:\n"
                          "expect 1007 C:\\\n"
                          "click 1006\n"
                          "expect 1008 C:\\\n"
                          "key escape\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
}

// Each run of the picker is a new dialog: it starts on c:\ again, and its drive list is filled
// again.
TEST(FolderPicker, EachRunStartsAnew) {
  Machine machine;
  RefitRun run = RunRefit(machine.root.root(),
                          "click 1000\n"
                          "select 1009 本地磁盘 (D:)\n"
                          "click 1006\n"
                          "expect 1008 D:\\\n"
                          "click 1000\n"
                          "expect 1007 c:\\\n"
                          "expect-selected 1009 本地磁盘 (C:)\n"
                          "select 1009 本地磁盘 (D:)\n"
                          "expect-selected 1003 D:\n"
                          "key escape\n"
                          "expect 1008 D:\\\n"
                          "key escape\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_EQ(run.Lines("dialog").size(), 3u) << run.Text();
}

// Without a floppy drive the system names C: first, so the list does not offer it: its first
// entry is selected and the tree shows that drive. Choosing the selected entry again from the
// open list takes effect: the tree is rebuilt on the drive, its top item selected.
TEST(FolderPicker, WithoutAFloppyDriveTheListAndTheTreeShowTheFirstEntry) {
  RootBuilder root;
  root.AddDrive('C');
  root.AddDrive('D');
  root.AddFolder("C:/Fonts");
  root.AddFolder("D:/copy");
  root.Activate();
  RefitRun run = RunRefit(root.root(),
                          "click 1000\n"
                          "expect-selected 1009 本地磁盘 (D:)\n"
                          "expect-selected 1003 D:\n"
                          "expect 1007 D:\\\n"
                          "select 1003 D:\\copy\n"
                          "expect 1007 D:\\copy\\\n"
                          "select 1009 本地磁盘 (D:)\n"
                          "expect-selected 1003 D:\n"
                          "expect 1007 D:\\\n"
                          "select 1003 D:\\copy\n"
                          "key tab\nkey tab\nkey tab\n"
                          "expect-focus 1009\n"
                          "key alt+down\n"
                          "key enter\n"
                          "expect-selected 1003 D:\n"
                          "expect 1007 D:\\\n"
                          "key escape\nkey escape\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
}

// The drive list's own drop-down list, with the keys: Alt+Down opens it, Down marks the next
// entry, Enter takes it. A drive without media shows as a top item without selection; the
// label keeps what the last selection notification gave it (clearing the tree left no item:
// "\").
TEST(FolderPicker, DropDownListAndADriveWithoutMedia) {
  RootBuilder root;
  root.AddDrive('A', DriveType::kRemovable, "", false);
  root.AddDrive('C');
  root.AddDrive('E', DriveType::kRemovable, "", false);
  root.Activate();
  RefitRun run = RunRefit(root.root(),
                          "click 1000\n"
                          "key tab\nkey tab\nkey tab\n"
                          "expect-focus 1009\n"
                          "key alt+down\n"
                          "key down\n"
                          "expect-selected 1009 本地磁盘 (C:)\n"
                          "key enter\n"
                          "expect-selected 1009 可移动磁盘 (E:)\n"
                          "expect-selected 1003 \n"
                          "expect 1007 \\\n"
                          "key escape\nkey escape\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
}

// The typical run: the folder mode, "选择目录", a folder of brand fonts chosen in the tree,
// "确定" in the picker, "确定" in the main dialog, the count message, and the program ends with
// the fonts repaired.
TEST(FolderPicker, TypicalRunFromTheChoiceToTheCountMessage) {
  RootBuilder root;
  root.AddDrive('A', DriveType::kRemovable, "", false);
  root.AddDrive('C');
  root.AddFolder("C:/WINNT");
  const std::string fonts[] = {
      root.AddFile("C:/fontcd/fonts/song.ttf", BrandFontNeedingRepair(4)),
      root.AddFile("C:/fontcd/fonts/hei.ttf", BrandFontNeedingRepair(8)),
      root.AddFile("C:/fontcd/fonts/kai.ttf", BrandFontNeedingRepair(2)),
  };
  root.AddFile("C:/fontcd/setup.exe", "MZ");
  const std::string before = ReadFileBytes(fonts[0]);
  root.Activate();
  RefitRun run = RunRefit(root.root(),
                          "click 1006\n"
                          "click 1000\n"
                          "expect-dialog 132\n"
                          "expand 1003 c:\\fontcd\n"
                          "select 1003 c:\\fontcd\\fonts\n"
                          "expect 1007 c:\\fontcd\\fonts\\\n"
                          "click 1006\n"
                          "expect 1008 c:\\fontcd\\fonts\\\n"
                          "click 1\n"
                          "message ok\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  const std::vector<TranscriptLine> messages = run.Messages();
  ASSERT_EQ(messages.size(), 1u) << run.Text();
  EXPECT_EQ(messages[0], (TranscriptLine{"message", std::string(kStyleInformation),
                                         std::string(kResultCaption), CountMessage(3)}));
  EXPECT_EQ(run.Lines("closed").back(), (TranscriptLine{"closed", "102", "1"})) << run.Text();
  EXPECT_NE(ReadFileBytes(fonts[0]), before);
}

}  // namespace
}  // namespace refit::test

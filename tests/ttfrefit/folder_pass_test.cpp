// Mode 1006: every *.ttf file of the folder in the folder label goes through the repair; the
// count message, the nothing-found message and the warning box for files that failed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "standin_system.h"
#include "tests/support/font_builder.h"
#include "tests/support/real_tools.h"
#include "tests/support/test_files.h"
#include "tests/ttfrefit/refit_harness.h"

namespace refit::test {
namespace {

using refit::standin::DriveType;
using refit::standin::RootBuilder;

// The script that picks the folder mode, puts `folder` into the folder label as the picker
// would, and presses "确定".
std::string FolderScript(std::string_view folder) {
  std::string script = "click 1006\n";
  if (!folder.empty()) script += "settext 1008 " + std::string(folder) + "\n";
  script += "click 1\n";
  return script;
}

// The warning's lines with the engine's words, which come broken over indented lines that fit
// the box, joined back into one line each.
std::vector<std::string> EntryLines(std::string_view warning) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(warning)) {
    if (!out.empty() && l.rfind("    ", 0) == 0 && out.back().rfind("    ", 0) == 0) {
      out.back() += " " + l.substr(4);
    } else {
      out.push_back(l);
    }
  }
  return out;
}

int CountLines(std::string_view text, std::string_view line) {
  int count = 0;
  for (const std::string& l : Lines(text)) count += l == line ? 1 : 0;
  return count;
}

bool OwnerCanWrite(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

struct FontFile {
  std::string name;   // stand-in path on drive C:, '/'-separated
  std::string bytes;  // as written
  bool repaired;      // the folder pass rewrites its naming table
  std::string host;   // filled in when written
};

TEST(RefitFolderPass, RepairsTheFolderCountsTheRebasedFontsAndCloses) {
  RootBuilder root;
  root.AddDrive('C');
  std::vector<FontFile> files = {
      {"C:/fontcd/fonts/song.ttf", BrandFontNeedingRepair(4), true, ""},
      {"C:/fontcd/fonts/hei.ttf", BrandFontNeedingRepair(8, u"\u96C1\u4E18\u9ED1\u4F53"), true, ""},
      {"C:/fontcd/fonts/kai.ttf", BrandFontNeedingRepair(2, u"\u96C1\u4E18\u6977\u4F53"), true, ""},
      {"C:/fontcd/fonts/right.ttf", BrandFontAlreadyRight(), false, ""},
      {"C:/fontcd/fonts/plain.ttf", PlainFontWithGap(), false, ""},
      {"C:/fontcd/fonts/readonly.ttf", BrandFontNeedingRepair(6), true, ""},
      {"C:/fontcd/fonts/x.TTF", BrandFontNeedingRepair(10), true, ""},
      // Not searched: a sub-folder, and a file that does not match *.ttf.
      {"C:/fontcd/fonts/sub/inner.ttf", BrandFontNeedingRepair(4), false, ""},
      {"C:/fontcd/fonts/notes.txt", BrandFontNeedingRepair(4), false, ""},
  };
  for (FontFile& file : files) file.host = root.AddFile(file.name, file.bytes);
  const std::string readonly_host = files[5].host;
  ASSERT_EQ(::chmod(readonly_host.c_str(), 0444), 0);
  root.Activate();

  // Names as fontTools reads them before the repair; the rebase keeps every string.
  std::vector<std::vector<NameString>> names_before;
  for (const FontFile& file : files) names_before.push_back(CheckWithFontTools(file.host).names);

  std::string script = FolderScript("C:\\fontcd\\fonts\\");
  // While the count message is shown, the status label holds the last file of the pass.
  script += "expect 1004 C:\\fontcd\\fonts\\x.TTF\nmessage ok\n";
  RefitRun run = RunRefit(root.root(), script);

  ASSERT_EQ(run.exit_code, 0) << run.Text();
  std::vector<TranscriptLine> messages = run.Messages();
  ASSERT_EQ(messages.size(), 1u) << run.Text();
  EXPECT_EQ(messages[0], (TranscriptLine{"message", std::string(kStyleInformation),
                                         std::string(kResultCaption), CountMessage(5)}));
  ASSERT_EQ(run.Lines("closed").size(), 1u) << run.Text();
  EXPECT_EQ(run.Lines("closed")[0], (TranscriptLine{"closed", "102", "1"}));

  // Every matching file went through the engine, the ones it left alone too.
  EXPECT_EQ(CountLines(run.console, "The file 'data2' was opened"), 7) << run.console;

  for (std::size_t i = 0; i < files.size(); ++i) {
    const FontFile& file = files[i];
    SCOPED_TRACE(file.name);
    if (!file.repaired) {
      EXPECT_TRUE(FileHolds(file.host, file.bytes)) << "changed";
      continue;
    }
    EXPECT_FALSE(FileHolds(file.host, file.bytes)) << "not repaired";
    FontToolsReport report = CheckWithFontTools(file.host);
    EXPECT_TRUE(report.ok) << report.output;
    EXPECT_TRUE(report.file_sum_right) << report.output;
    EXPECT_EQ(report.names, names_before[i]);
    FreeTypeReport freetype = CheckWithFreeType(file.host);
    EXPECT_TRUE(freetype.loaded) << freetype.error;
  }
  EXPECT_TRUE(OwnerCanWrite(readonly_host));
}

struct NothingFoundCase {
  const char* label;
  const char* folder;             // put into the folder label; empty: none chosen
  const char* current_directory;  // the stand-in's current directory
  int files_searched;             // files the engine opened
  const char* reason;             // the second line of a folder that could not be searched
};

// Test names and failure messages show the case by its label.
void PrintTo(const NothingFoundCase& c, std::ostream* out) {
  *out << c.label;
}

class RefitFolderNothingFound : public ::testing::TestWithParam<NothingFoundCase> {};

TEST_P(RefitFolderNothingFound, ShowsTheFolderAndStaysOpen) {
  const NothingFoundCase& c = GetParam();
  RootBuilder root;
  root.AddDrive('C');
  root.AddDrive('E', DriveType::kRemovable, "", /*has_media=*/false);
  const std::string right = BrandFontAlreadyRight();
  const std::string plain = PlainFontWithGap();
  const std::string repairable = BrandFontNeedingRepair(4);
  std::vector<std::pair<std::string, std::string>> written = {
      {root.AddFile("C:/fonts/right.ttf", right), right},
      {root.AddFile("C:/fonts/plain.ttf", plain), plain},
      {root.AddFile("C:/cwd/right.ttf", right), right},
      // Elsewhere: never searched.
      {root.AddFile("C:/other/song.ttf", repairable), repairable},
  };
  root.SetSetting(std::string("current_directory = ") + c.current_directory);
  root.Activate();

  // After the message the dialog is still there: the label keeps its text, and Escape ends it.
  std::string script =
      FolderScript(c.folder) + "message ok\nexpect 1008 " + c.folder + "\nkey escape\n";
  RefitRun run = RunRefit(root.root(), script);

  ASSERT_EQ(run.exit_code, 0) << run.Text();
  std::vector<TranscriptLine> messages = run.Messages();
  ASSERT_EQ(messages.size(), 1u) << run.Text();
  EXPECT_EQ(messages[0],
            (TranscriptLine{"message", std::string(kStyleInformation), std::string(kResultCaption),
                            NothingFoundMessage(c.folder) + c.reason}));
  EXPECT_EQ(run.Lines("closed"), (std::vector<TranscriptLine>{{"closed", "102", "2"}}));
  EXPECT_EQ(CountLines(run.console, "The file 'data2' was opened"), c.files_searched)
      << run.console;
  for (const auto& [host, bytes] : written) EXPECT_TRUE(FileHolds(host, bytes)) << host;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefitFolderNothingFound,
                         ::testing::Values(
                             // Fonts that need no naming-table repair still go through the engine.
                             NothingFoundCase{"FontsNeedingNothing", "C:\\fonts\\", "C:\\", 2, ""},
                             // No folder chosen: "*.ttf" alone, searched in the current directory.
                             NothingFoundCase{"NoFolderChosen", "", "C:\\cwd", 1, ""},
                             // A folder that cannot be searched says why on a second line.
                             NothingFoundCase{"MissingFolder", "C:\\missing\\", "C:\\", 0,
                                              "\n无法读取这个文件夹：文件夹不存在。"},
                             NothingFoundCase{
                                 "DriveNotReady", "E:\\", "C:\\", 0,
                                 "\n无法读取这个文件夹：驱动器没有准备好（里面没有磁盘）。"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RefitFolderPass, ListsFilesThatCouldNotBeOpenedOrRepairedBeforeTheCount) {
  RootBuilder root;
  root.AddDrive('C');
  const std::string garbage = "this is not a font, only text that ends in .ttf\n";
  FontOptions truncated_options;
  truncated_options.names = BrandFontNames();
  truncated_options.storage_gap = 4;
  std::string truncated = BuildFont(truncated_options).bytes.substr(0, 40);
  std::string good_host = root.AddFile("C:/f/good.ttf", BrandFontNeedingRepair(4));
  std::string garbage_host = root.AddFile("C:/f/broken.ttf", garbage);
  std::string truncated_host = root.AddFile("C:/f/cut.ttf", truncated);
  // A folder whose name matches the pattern is handed to the engine like a file.
  root.AddFolder("C:/f/folder.ttf");
  root.Activate();

  RefitRun run = RunRefit(root.root(), FolderScript("C:\\f\\") + "message ok\nmessage ok\n");

  ASSERT_EQ(run.exit_code, 0) << run.Text();
  std::vector<TranscriptLine> messages = run.Messages();
  ASSERT_EQ(messages.size(), 2u) << run.Text();
  // First the warning, then the result message with its usual text.
  EXPECT_EQ(messages[0][1], kStyleWarning);
  EXPECT_EQ(messages[0][2], kResultCaption);
  const std::string& warning = messages[0][3];
  std::vector<std::string> lines = EntryLines(warning);
  ASSERT_EQ(lines.size(), 8u) << warning;
  EXPECT_EQ(lines[0], "以下 3 个文件未能升级，文件保持原样：");
  // In the order the pass met them, each with the reason in Chinese from the engine's kind of
  // failure and the engine's own words on the line below.
  EXPECT_EQ(lines[2], "C:\\f\\broken.ttf（文件不是 TrueType 字库）");
  EXPECT_EQ(lines[3].rfind("    not a ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "C:\\f\\cut.ttf（文件已损坏，本程序不能安全地修改）");
  EXPECT_EQ(lines[5].rfind("    ", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6], "C:\\f\\folder.ttf（这不是普通文件（是文件夹或设备））");
  EXPECT_EQ(lines[7].rfind("    ", 0), 0u) << lines[7];
  EXPECT_EQ(messages[1], (TranscriptLine{"message", std::string(kStyleInformation),
                                         std::string(kResultCaption), CountMessage(1)}));
  EXPECT_EQ(run.Lines("closed"), (std::vector<TranscriptLine>{{"closed", "102", "1"}}));

  // Files that failed are left as they were.
  EXPECT_TRUE(FileHolds(garbage_host, garbage)) << garbage_host;
  EXPECT_TRUE(FileHolds(truncated_host, truncated)) << truncated_host;
  EXPECT_TRUE(CheckWithFontTools(good_host).ok);
}

TEST(RefitFolderPass, ManyFailuresAreCountedBeyondTheListedOnes) {
  RootBuilder root;
  root.AddDrive('C');
  for (int i = 0; i < 23; ++i) {
    root.AddFile("C:/f/broken" + std::to_string(100 + i) + ".ttf", "not a font");
  }
  root.Activate();

  RefitRun run =
      RunRefit(root.root(), FolderScript("C:\\f\\") + "message ok\nmessage ok\nkey escape\n");

  ASSERT_EQ(run.exit_code, 0) << run.Text();
  std::vector<TranscriptLine> messages = run.Messages();
  ASSERT_EQ(messages.size(), 2u) << run.Text();
  EXPECT_EQ(messages[0][1], kStyleWarning);
  std::vector<std::string> lines = EntryLines(messages[0][3]);
  ASSERT_EQ(lines.size(), 2u + 2 * 20 + 2) << messages[0][3];
  EXPECT_EQ(lines[0], "以下 23 个文件未能升级，文件保持原样：");
  EXPECT_EQ(lines[2], "C:\\f\\broken100.ttf（文件不是 TrueType 字库）");
  EXPECT_EQ(lines[40], "C:\\f\\broken119.ttf（文件不是 TrueType 字库）");
  EXPECT_EQ(lines.back(), "……另有 3 个文件未能升级。");
  // The result message follows, as after any pass that repaired nothing.
  EXPECT_EQ(messages[1][3], NothingFoundMessage("C:\\f\\"));
  EXPECT_EQ(run.Lines("closed"), (std::vector<TranscriptLine>{{"closed", "102", "2"}}));
}

TEST(RefitFolderPass, FontsWithManyTablesDoNotEndTheRun) {
  RootBuilder root;
  root.AddDrive('C');
  FontOptions options;
  options.names = BrandFontNames();
  options.storage_gap = 4;
  options.filler_tables = 16;  // 26 tables in all
  std::string many = BuildFont(options).bytes;
  std::string many_host = root.AddFile("C:/f/a-many.ttf", many);
  std::string next_host = root.AddFile("C:/f/b-next.ttf", BrandFontNeedingRepair(4));
  root.Activate();

  RefitRun run = RunRefit(root.root(), FolderScript("C:\\f\\") + "message ok\n");

  ASSERT_EQ(run.exit_code, 0) << run.Text();
  ASSERT_EQ(run.Messages().size(), 1u) << run.Text();
  EXPECT_EQ(run.Messages()[0][3], CountMessage(2));
  EXPECT_EQ(run.Lines("closed"), (std::vector<TranscriptLine>{{"closed", "102", "1"}}));
  FontToolsReport report = CheckWithFontTools(many_host);
  EXPECT_TRUE(report.ok) << report.output;
  EXPECT_TRUE(report.file_sum_right) << report.output;
  EXPECT_TRUE(CheckWithFontTools(next_host).ok);
}

// True when a process of the program `name` has the host file `path` open.
bool OpenedByProgram(const std::string& name, const std::string& path) {
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = process.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ReadFileBytes((process.path() / "comm").string()) != name + "\n") continue;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", error)) {
      std::error_code unreadable;
      if (std::filesystem::read_symlink(fd.path(), unreadable) == path) return true;
    }
  }
  return false;
}

// The pass is stalled on a lock after its search while a user of a shared folder swaps one of
// its fonts for a link to a read-only font outside it: the font outside keeps its bytes and its
// mode (neither the attribute call nor the repair goes through the link), and the entry is
// listed as not upgraded.
TEST(RefitFolderPass, ALinkSwappedInAfterTheSearchIsNotFollowed) {
  RootBuilder root;
  root.AddDrive('C');
  const std::string repairable = BrandFontNeedingRepair(4);
  const std::string first = root.AddFile("C:/shared/aa.ttf", repairable);
  const std::string last = root.AddFile("C:/shared/zz.ttf", repairable);
  const std::string outside = root.AddFile("C:/system/fonts/song.ttf", repairable);
  ASSERT_EQ(::chmod(outside.c_str(), 0444), 0);
  root.Activate();

  const int holder = ::open(first.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
  RefitRun run;
  std::thread program([&] {
    run = RunRefit(root.root(), FolderScript("C:\\shared\\") + "message ok\nmessage ok\n");
  });
  bool stalled = false;
  for (int tries = 0; tries < 400 && !stalled; ++tries) {
    stalled = OpenedByProgram("ttfrefit", first);
    if (!stalled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(stalled) << "the program never opened " << first;
  const std::string link = last + ".new";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  ASSERT_EQ(::rename(link.c_str(), last.c_str()), 0);
  ::close(holder);
  program.join();

  EXPECT_TRUE(FileHolds(outside, repairable)) << "written through the link\n" << run.Text();
  struct stat st {};
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_FALSE(FileHolds(first, repairable)) << run.Text();
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  std::vector<TranscriptLine> messages = run.Messages();
  ASSERT_EQ(messages.size(), 2u) << run.Text();
  EXPECT_EQ(messages[0][1], kStyleWarning);
  const std::vector<std::string> lines = EntryLines(messages[0][3]);
  ASSERT_EQ(lines.size(), 4u) << messages[0][3];
  EXPECT_EQ(lines[2].rfind("C:\\shared\\zz.ttf（", 0), 0u) << lines[2];
  EXPECT_EQ(lines[2], "C:\\shared\\zz.ttf（升级时文件被别的程序改动了，请再试一次）");
  EXPECT_EQ(lines[3],
            "    the folder's entry changed after the listing: it is no longer the file that was "
            "listed; the file was left alone");
  EXPECT_EQ(messages[1][3], CountMessage(1));
}

}  // namespace
}  // namespace refit::test

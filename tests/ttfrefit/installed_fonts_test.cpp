// Mode 1005: the brand fonts of the registry's font list are unloaded, repaired and loaded
// again; the AddFontResource box, the completion message, the key chosen by the platform.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "standin_system.h"
#include "tests/support/font_builder.h"
#include "tests/support/real_tools.h"
#include "tests/support/test_files.h"
#include "tests/ttfrefit/refit_harness.h"

namespace refit::test {
namespace {

using refit::standin::RootBuilder;

// Section headers of the hive text. Each ends its own line, so RegValue lines can be appended
// directly, and they belong to that key until the next header.
constexpr char kNtKey[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n";
constexpr char k9xKey[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts]\n";

// A .reg string: backslashes and quotes escaped.
std::string RegString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // The path C:\cd comes out as "C:\\cd", quotes included.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string RegValue(std::string_view name, std::string_view data) {
  return RegString(name) + "=" + RegString(data) + "\n";
}

// The script that runs the installed-font mode (preset) and closes `boxes` message boxes.
std::string InstalledScript(int boxes, std::string_view before_last = {}) {
  std::string script = "click 1\n";
  for (int i = 0; i < boxes; ++i) {
    // Placed ahead of the last "message ok", so these lines run while the last box is still open
    // and can check the dialog behind it. With no boxes they are dropped.
    if (i == boxes - 1) script += before_last;
    script += "message ok\n";
  }
  return script;
}

// Keeps the bytes as first written next to the host path, so a check after the run can tell
// whether the file changed.
struct Font {
  std::string host;
  std::string bytes;
};

Font Put(RootBuilder& root, const std::string& path, std::string bytes) {
  return {root.AddFile(path, bytes), bytes};
}

// A changed file is not enough: the result must also pass the fontTools check and carry a right
// file sum.
void ExpectRepaired(const Font& font) {
  EXPECT_FALSE(FileHolds(font.host, font.bytes)) << font.host;
  FontToolsReport report = CheckWithFontTools(font.host);
  EXPECT_TRUE(report.ok) << report.output;
  EXPECT_TRUE(report.file_sum_right) << report.output;
}

void ExpectUntouched(const Font& font) {
  EXPECT_TRUE(FileHolds(font.host, font.bytes)) << font.host;
}

// Seven list entries in one run. Four brand fonts are repaired; the other three show why an entry
// is left alone: no brand word in its name, brand bytes that only straddle characters, or a file
// that is no font. arial.ttf and cross.ttf hold repairable fonts, so it is their names that must
// keep them from being changed.
TEST(RefitInstalledFonts, RepairsTheBrandEntriesOfTheFontList) {
  RootBuilder root;
  root.AddDrive('C');
  // Moves the Windows folder away from the C:\WINDOWS used by the other tests, so bare file names
  // in the list have to be resolved against this setting.
  root.SetSetting("windows = C:\\WINNT");
  const std::string fonts = "C:/WINNT/Fonts/";

  Font arial = Put(root, fonts + "arial.ttf", BrandFontNeedingRepair(4));
  Font song = Put(root, fonts + "yqsong.ttf", BrandFontNeedingRepair(4));
  Font longname = Put(root, fonts + "yqlong.ttf", BrandFontNeedingRepair(6));
  Font hei = Put(root, "C:/cd/yqhei.ttf", BrandFontNeedingRepair(8));
  Font cross = Put(root, fonts + "cross.ttf", BrandFontNeedingRepair(4));
  Font bad = Put(root, fonts + "bad.ttf", "FreeType cannot load this");
  const std::string deep_folder =
      "C:/fontcd/a-folder-with-a-long-name/another-folder-with-a-long-name/and-one-more-"
      "folder-below-it/";
  Font deep = Put(root, deep_folder + "yqdeep.ttf", BrandFontNeedingRepair(2));
  std::string deep_path = deep_folder + "yqdeep.ttf";
  // AddFile takes the path with '/', while the registry data needs the Windows form of the same
  // path.
  for (char& c : deep_path) c = c == '/' ? '\\' : c;
  // Guards the premise: should the folder name be shortened, the long-path case would silently
  // stop being tested.
  ASSERT_GT(deep_path.size(), 100u);

  // Bytes D1 E3 C7 F0 (the brand word) lie across the characters B0D1 E3C7 F0A1.
  const std::string cross_name = FromAnsi("\xB0\xD1\xE3\xC7\xF0\xA1") + " (TrueType)";
  // Confirms that the brand bytes do occur in the ANSI name. A plain byte search would therefore
  // match, and cross.ttf staying untouched shows that whole characters are compared.
  ASSERT_NE(ToAnsi(cross_name).find("\xD1\xE3\xC7\xF0"), std::string::npos);
  std::string long_name = "雁丘";
  while (long_name.size() < 150) long_name += "长名字";
  // The loop stops at 6 + 16 * 9 = 150 UTF-8 bytes. With two ANSI bytes to a character that is
  // 100, and the 11 of this suffix make 111, above the 100 checked next.
  long_name += " (TrueType)";
  ASSERT_GT(ToAnsi(long_name).size(), 100u);

  std::string hive = "REGEDIT4\n\n";
  hive += kNtKey;
  hive += RegValue("Arial (TrueType)", "arial.ttf");
  hive += RegValue("雁丘宋体 (TrueType)", "yqsong.ttf");
  hive += RegValue(long_name, "yqlong.ttf");
  // Listed with a full path outside the Fonts folder, and with the brand word in the middle of the
  // name instead of at its start.
  hive += RegValue("方正雁丘黑体 (TrueType)", "C:\\cd\\yqhei.ttf");
  hive += RegValue(cross_name, "cross.ttf");
  hive += RegValue("雁丘坏字 (TrueType)", "bad.ttf");
  // Keep this entry last: the script below expects its name in the status label.
  hive += RegValue("雁丘深目录 (TrueType)", deep_path);
  root.AddHive("fonts.reg", hive);
  root.Activate();

  // While the completion message is shown, the status label holds the last brand entry.
  RefitRun run = RunRefit(root.root(), InstalledScript(3, "expect 1004 雁丘深目录 (TrueType)\n"));

  ASSERT_EQ(run.exit_code, 0) << run.Text();
  std::vector<TranscriptLine> messages = run.Messages();
  // The load error, the list of failed files and the completion message, in that order. The count
  // has to agree with the 3 given to InstalledScript.
  ASSERT_EQ(messages.size(), 3u) << run.Text();
  // The dialog's own box: no icon, the application's name as caption.
  EXPECT_EQ(messages[0], (TranscriptLine{"message", std::string(kStyleOk), "ttfrefit",
                                         "AddFontResource error! C:\\WINNT\\Fonts\\bad.ttf"}));
  EXPECT_EQ(messages[1][1], kStyleWarning);
  EXPECT_EQ(messages[1][2], kResultCaption);
  std::vector<std::string> warning = Lines(messages[1][3]);
  ASSERT_EQ(warning.size(), 4u) << messages[1][3];
  EXPECT_EQ(warning[0], "以下 1 个文件未能升级，文件保持原样：");
  // Compares the path and the opening bracket but not the reason after it, so a reworded reason
  // does not fail this test.
  EXPECT_EQ(warning[2].rfind("C:\\WINNT\\Fonts\\bad.ttf（", 0), 0u) << warning[2];
  EXPECT_EQ(warning[3].rfind("    ", 0), 0u) << warning[3];
  EXPECT_EQ(messages[2],
            (TranscriptLine{"message", std::string(kStyleInformation), std::string(kResultCaption),
                            std::string(kInstalledDone)}));
  EXPECT_EQ(run.Lines("closed"), (std::vector<TranscriptLine>{{"closed", "102", "1"}}));

  ExpectRepaired(song);
  ExpectRepaired(longname);
  ExpectRepaired(hei);
  ExpectRepaired(deep);
  ExpectUntouched(arial);
  ExpectUntouched(cross);
  ExpectUntouched(bad);
}

// The font itself could be repaired, so it is the entry's name that must keep it out of the pass.
TEST(RefitInstalledFonts, NoBrandFontInstalledStillReportsCompletion) {
  RootBuilder root;
  root.AddDrive('C');
  Font arial = Put(root, "C:/WINDOWS/Fonts/arial.ttf", BrandFontNeedingRepair(4));
  root.AddHive("fonts.reg",
               std::string("REGEDIT4\n\n") + kNtKey + RegValue("Arial (TrueType)", "arial.ttf"));
  root.Activate();

  // The status label keeps its (empty) text.
  RefitRun run = RunRefit(root.root(), InstalledScript(1, "expect 1004 \n"));

  ASSERT_EQ(run.exit_code, 0) << run.Text();
  ASSERT_EQ(run.Messages().size(), 1u) << run.Text();
  EXPECT_EQ(run.Messages()[0][3], kInstalledDone);
  EXPECT_EQ(run.Lines("closed"), (std::vector<TranscriptLine>{{"closed", "102", "1"}}));
  // The folder tests count the engine's opening lines in this console text; none here means that
  // no font reached the engine.
  EXPECT_TRUE(run.console.empty()) << run.console;
  ExpectUntouched(arial);
}

// One platform setting and its outcome. At most one of the two fonts is repaired in a case, and
// both flags are false where neither key is used.
struct PlatformCase {
  const char* label;
  const char* settings;  // settings lines of the root
  bool nt_repaired;      // the font the NT key lists
  bool win9x_repaired;   // the font the 9x key lists
  bool version_warning;  // the warning that the version could not be read
};

// Test names and failure messages show the case by its label.
void PrintTo(const PlatformCase& c, std::ostream* out) {
  *out << c.label;
}

class RefitInstalledFontsKey : public ::testing::TestWithParam<PlatformCase> {};

// Both keys list the same brand name but different files, so the file that changes tells which key
// was read.
TEST_P(RefitInstalledFontsKey, ReadsTheKeyOfThePlatform) {
  const PlatformCase& c = GetParam();
  RootBuilder root;
  root.AddDrive('C');
  // One case can carry several settings: "platform = 2\nversion_query = fails" is split into two
  // SetSetting calls.
  for (const std::string& line : Lines(c.settings)) root.SetSetting(line);
  Font nt = Put(root, "C:/WINDOWS/Fonts/yqnt.ttf", BrandFontNeedingRepair(4));
  Font win9x = Put(root, "C:/WINDOWS/Fonts/yq9x.ttf", BrandFontNeedingRepair(4));
  std::string hive = "REGEDIT4\n\n";
  hive += kNtKey + RegValue("雁丘宋体 (TrueType)", "yqnt.ttf") + "\n";
  hive += k9xKey + RegValue("雁丘宋体 (TrueType)", "yq9x.ttf");
  root.AddHive("fonts.reg", hive);
  root.Activate();

  // The version warning comes as an extra box before the completion message, so the script must
  // close two.
  const int boxes = c.version_warning ? 2 : 1;
  RefitRun run = RunRefit(root.root(), InstalledScript(boxes));

  ASSERT_EQ(run.exit_code, 0) << run.Text();
  std::vector<TranscriptLine> messages = run.Messages();
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(boxes)) << run.Text();
  if (c.version_warning) {
    EXPECT_EQ(messages[0],
              (TranscriptLine{"message", std::string(kStyleWarning), std::string(kResultCaption),
                              "无法读取系统版本（GetVersionExA "
                              "失败），已安装的字库没有升级。"}));
  }
  // The last box is the completion message in each case, even when neither font was repaired.
  EXPECT_EQ(messages.back()[3], kInstalledDone);
  EXPECT_EQ(run.Lines("closed"), (std::vector<TranscriptLine>{{"closed", "102", "1"}}));
  if (c.nt_repaired)
    ExpectRepaired(nt);
  else
    ExpectUntouched(nt);
  if (c.win9x_repaired)
    ExpectRepaired(win9x);
  else
    ExpectUntouched(win9x);
}

// Platform 3 repairs nothing and gives no warning. The failing query keeps platform = 2 and still
// expects nt untouched, so an unreadable version must not be taken for NT.
INSTANTIATE_TEST_SUITE_P(
    Platforms, RefitInstalledFontsKey,
    ::testing::Values(PlatformCase{"WindowsNt", "platform = 2", true, false, false},
                      // The 9x family answers only the plain version record.
                      PlatformCase{"Windows9x", "platform = 1", false, true, false},
                      PlatformCase{"OtherPlatform", "platform = 3", false, false, false},
                      PlatformCase{"VersionUnreadable", "platform = 2\nversion_query = fails",
                                   false, false, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace refit::test

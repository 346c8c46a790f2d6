// The name program run headless: the start state, choosing files in several passes, the run over
// the list with its progress bar and completion box, the repairs themselves, the About box and
// the minimised icon, and the faults the program mends.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/font_repair.h"
#include "standin_system.h"
#include "tests/name/pick_harness.h"
#include "tests/support/font_builder.h"
#include "tests/support/real_tools.h"
#include "tests/support/sfnt_reader.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

using refit::standin::RootBuilder;
using Lines = std::vector<PickLine>;

// A brand font whose stringOffset says 4 bytes past where its strings, stored back to back,
// really start; its glyph count, fixed-pitch flag and checksums are wrong as well. The repack
// points every record at its own string again.
FontOptions RepackableOptions(std::u16string_view chinese_family = u"\u96C1\u4E18\u5B8B\u4F53") {
  FontOptions options;
  options.names = BrandFontNames("YanQiu Test", chinese_family);
  options.is_fixed_pitch = 1;
  options.maxp_num_glyphs = 1;
  options.checksums = Checksums::kWrong;
  options.string_offset = static_cast<std::uint16_t>(BuildFont(options).storage_start + 4);
  return options;
}
BuiltFont RepackableBrandFont() {
  return BuildFont(RepackableOptions());
}

std::string PlainFont() {
  FontOptions options;
  options.names = PlainFontNames("Plain Sans");
  options.checksums = Checksums::kWrong;  // a repair would change it
  return BuildFont(options).bytes;
}

// Every record of the font resolves to the string it was built with.
void ExpectNamesResolve(const std::string& bytes, const std::vector<NameEntry>& names) {
  SfntView view = ReadSfnt(bytes);
  ASSERT_EQ(view.names.size(), names.size());
  for (const NameRecordView& record : view.names) {
    auto it = std::find_if(names.begin(), names.end(), [&](const NameEntry& e) {
      return e.platform_id == record.platform_id && e.encoding_id == record.encoding_id &&
             e.language_id == record.language_id && e.name_id == record.name_id;
    });
    ASSERT_NE(it, names.end());
    EXPECT_EQ(record.string, it->bytes) << "name id " << record.name_id;
  }
}

// The file's modification time set back, to tell later whether anything wrote to it.
struct Watched {
  std::string host;
  std::string bytes;
  struct timespec time;
};

class PickProgram : public ::testing::Test {
 protected:
  void SetUp() override { root_.AddDrive('C'); }

  // Writes a font at a stand-in path of drive C: ("C:/fonts/a.ttf") and returns its host path.
  std::string Add(const std::string& path, const std::string& bytes) {
    return root_.AddFile(path, bytes);
  }

  PickRun Run(std::string_view script) {
    root_.Activate();
    return RunPick(root_.root(), script);
  }

  RootBuilder root_;
};

// ---- Start state and ending ----

class PickStart : public PickProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(PickStart, EmptyListOkDisabledProgressHiddenAndEndingOpensNoFile) {
  const std::string host = Add("C:/fonts/a.ttf", RepackableBrandFont().bytes);
  const struct timespec before = BackdateFile(host);
  const std::string script = std::string(
                                 "expect-count 1002 0\n"
                                 "expect-enabled 1 no\n"
                                 "expect-visible 1003 no\n"
                                 "expect-enabled 1000 yes\n") +
                             GetParam() + "\n";
  PickRun run = Run(script);
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_EQ(run.Lines("dialog"), (Lines{{"dialog", "102", std::string(kMainCaption)}}));
  EXPECT_EQ(run.Lines("closed"), (Lines{{"closed", "102", "2"}}));
  EXPECT_TRUE(run.Lines("open").empty()) << run.Text();
  EXPECT_TRUE(run.Lines("message").empty()) << run.Text();
  EXPECT_TRUE(SameTime(ModificationTime(host), before));
}

INSTANTIATE_TEST_SUITE_P(Ways, PickStart,
                         ::testing::Values("click 2", "key escape", "close", "key alt+f4"));

// ---- Choosing files and the run ----

TEST_F(PickProgram, PassesListFullPathsSortedAndOkRepairsThemInListOrder) {
  std::vector<std::string> hosts;
  for (const char* name : {"a", "b", "c"}) {
    hosts.push_back(Add(std::string("C:/fonts/") + name + ".ttf", RepackableBrandFont().bytes));
  }
  hosts.push_back(Add("C:/upd/m.ttf", RepackableBrandFont().bytes));
  Add("C:/fonts/notes.txt", "not a font");

  const std::vector<std::string> listed = {"C:\\fonts\\a.ttf", "C:\\fonts\\b.ttf",
                                           "C:\\fonts\\c.ttf", "C:\\upd\\m.ttf", "C:\\upd\\m.ttf"};
  std::string script =
      // First pass: one file, by its full path in the file-name field.
      "click 1000\n"
      "type 1152 C:\\upd\\m.ttf\n"
      "click 1\n"
      "expect-count 1002 1\n"
      "expect-item 1002 0 C:\\upd\\m.ttf\n"
      "expect-enabled 1 yes\n"
      // Second pass: three files of one folder, chosen in the file list in another order.
      "click 1000\n"
      "type 1152 C:\\fonts\n"
      "click 1\n"
      "expect 1088 C:\\fonts\n"
      "expect-count 1120 3\n"
      "select 1120 c.ttf\n"
      "select 1120 a.ttf\n"
      "select 1120 b.ttf\n"
      "expect 1152 \"a.ttf\" \"b.ttf\" \"c.ttf\"\n"
      "click 1\n"
      "expect-count 1002 4\n"
      // Third pass: the first file again, found through the folder list.
      "click 1000\n"
      "expect 1088 C:\\fonts\n"
      "dblclick 1121 [..]\n"
      "dblclick 1121 [upd]\n"
      "select 1120 m.ttf\n"
      "click 1\n";
  for (std::size_t i = 0; i < listed.size(); ++i) {
    script += "expect-item 1002 " + std::to_string(i) + " " + listed[i] + "\n";
  }
  script +=
      "expect-visible 1003 no\n"
      "click 1\n"
      "expect-visible 1003 yes\n"
      "message ok\n";
  PickRun run = Run(script);
  ASSERT_EQ(run.exit_code, 0) << run.Text();

  // The files are opened in list order, the twice-listed one twice; after each the progress
  // bar stands at the number of files done, in a range of 0 to the number of entries.
  Lines expected;
  expected.push_back({"progress", "1003", "0", "0", "5"});
  for (std::size_t i = 0; i < listed.size(); ++i) {
    expected.push_back({"open", listed[i]});
    expected.push_back({"progress", "1003", std::to_string(i + 1), "0", "5"});
  }
  Lines run_lines;
  bool running = false;
  for (const PickLine& line : run.transcript) {
    if (line[0] == "progress") running = true;
    if (running && (line[0] == "open" || line[0] == "progress")) run_lines.push_back(line);
  }
  EXPECT_EQ(run_lines, expected) << run.Text();
  // The browse passes opened no file; the run ended with one completion box and the program.
  EXPECT_EQ(run.Lines("open").size(), listed.size());
  EXPECT_EQ(run.Lines("message"), (Lines{{"message", std::string(kStyleInformation),
                                          std::string(kCaption), std::string(kDoneText)}}));
  EXPECT_EQ(run.Lines("closed").back(), (PickLine{"closed", "102", "1"}));
  for (const std::string& host : hosts) {
    EXPECT_TRUE(CheckWithFontTools(host).ok) << host;
  }
}

TEST_F(PickProgram, KeyboardAloneBrowsesPicksTwoFilesAndRuns) {
  for (const char* name : {"a", "b", "c"}) {
    Add(std::string("C:/fonts/") + name + ".ttf", RepackableBrandFont().bytes);
  }
  PickRun run = Run(
      // "取消" has the focus ("确定" is disabled); Tab reaches "浏览".
      "key tab\nexpect-focus 1000\nkey space\n"
      // The file-name field has the focus: a folder typed and Enter opens it.
      "expect-focus 1152\n"
      "type 1152 C:\\fonts\nkey enter\nexpect 1088 C:\\fonts\n"
      // Into the file list: Space toggles the entry with the caret, the arrows move the caret.
      "key tab\nexpect-focus 1120\nkey space\nkey down\nkey down\nkey space\n"
      "expect 1152 \"a.ttf\" \"c.ttf\"\nkey enter\n"
      "expect-count 1002 2\n"
      // Back in the main dialog: Shift+Tab from "浏览" reaches "确定".
      "expect-focus 1000\nkey shift+tab\nkey shift+tab\nexpect-focus 1\nkey enter\n"
      "key enter\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_EQ(run.Lines("open"), (Lines{{"open", "C:\\fonts\\a.ttf"}, {"open", "C:\\fonts\\c.ttf"}}));
  EXPECT_EQ(run.Lines("message").size(), 1u);
  EXPECT_EQ(run.Lines("closed").back(), (PickLine{"closed", "102", "1"}));
}

class PickCancel : public PickProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(PickCancel, CancellingTheFileDialogChangesNothing) {
  const bool filled = GetParam();
  Add("C:/fonts/a.ttf", RepackableBrandFont().bytes);
  std::string script;
  if (filled) script += "click 1000\ntype 1152 C:\\fonts\\a.ttf\nclick 1\n";
  const std::string count = filled ? "1" : "0";
  const std::string enabled = filled ? "yes" : "no";
  // Cancelled with its button, with Escape, and with a name typed but not taken.
  for (const char* cancel : {"click 2", "key escape", "close"}) {
    script += std::string("click 1000\ntype 1152 C:\\fonts\nclick 1\nselect 1120 a.ttf\n") +
              cancel + "\n";
    script += "expect-count 1002 " + count + "\nexpect-enabled 1 " + enabled + "\n";
  }
  script += "click 1000\ntype 1152 C:\\fonts\\a.ttf\nclick 2\n";
  script += "expect-count 1002 " + count + "\nexpect-enabled 1 " + enabled + "\nclick 2\n";
  PickRun run = Run(script);
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_TRUE(run.Lines("open").empty()) << run.Text();
  EXPECT_EQ(run.Lines("closed").back(), (PickLine{"closed", "102", "2"}));
}

INSTANTIATE_TEST_SUITE_P(EmptyAndFilled, PickCancel, ::testing::Bool());

// ---- The repairs ----

TEST_F(PickProgram, RepacksBrandFontsLeavesOthersAndListsFilesThatFailed) {
  const FontOptions repackable = RepackableOptions();
  FontOptions right;
  right.names = BrandFontNames("YanQiu Right");
  right.checksums = Checksums::kZero;  // back to back at the standard start, checksums zero
  FontOptions shared;
  shared.names = BrandFontNames("YanQiu Shared");
  shared.names.push_back(shared.names[0]);  // an equal string, stored once
  shared.names.back().name_id = 16;
  shared.string_layout = StringLayout::kShared;
  shared.checksums = Checksums::kWrong;

  const std::string repack_host = Add("C:/fonts/1-repack.ttf", BuildFont(repackable).bytes);
  const std::string right_host = Add("C:/fonts/2-right.ttf", BuildFont(right).bytes);
  const std::string shared_host = Add("C:/fonts/3-shared.ttf", BuildFont(shared).bytes);
  const std::string plain_host = Add("C:/fonts/4-plain.ttf", PlainFont());
  const std::string readonly_host = Add("C:/fonts/5-readonly.ttf", RepackableBrandFont().bytes);
  ASSERT_EQ(::chmod(readonly_host.c_str(), 0444), 0);
  std::vector<Watched> unchanged;
  for (const std::string& host : {shared_host, plain_host, readonly_host}) {
    unchanged.push_back({host, ReadFileBytes(host), BackdateFile(host)});
  }

  PickRun run =
      Run("click 1000\n"
          "type 1152 C:\\fonts\n"
          "click 1\n"
          "type 1152 \"1-repack.ttf\" \"2-right.ttf\" \"3-shared.ttf\" \"4-plain.ttf\" "
          "\"5-readonly.ttf\"\n"
          "click 1\n"
          "click 1\n"
          "message ok\n"
          "message ok\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  // Each file once for its repair; the font with shared strings, whose storage starts after
  // its records, once more, for the check that finds its checksums wrong.
  EXPECT_EQ(run.Lines("open").size(), 6u);

  // One warning box, naming the read-only file and the brand font with shared strings, which
  // the engine leaves alone, each with its reason and the engine's own words below; then the
  // completion box.
  Lines messages = run.Lines("message");
  ASSERT_EQ(messages.size(), 2u) << run.Text();
  EXPECT_EQ(messages[0][1], kStyleWarning);
  EXPECT_EQ(messages[0][2], kCaption);
  const std::string& warning = messages[0][3];
  EXPECT_NE(
      warning.find("\nC:\\fonts\\3-shared.ttf（名称表的字符串是共用的或次序不对，本程序不能"
                   "安全地修改；请用 ttfrefit 升级）\n    unchanged: naming table left alone"),
      std::string::npos)
      << warning;
  EXPECT_NE(
      warning.find(
          "\nC:\\fonts\\5-readonly.ttf（无法打开文件进行修改（文件是只读的、不存在或无权访问））\n"
          "    "),
      std::string::npos)
      << warning;
  EXPECT_NE(warning.find("以下 2 个文件未能升级"), std::string::npos) << warning;
  for (const char* other : {"1-repack", "2-right", "4-plain"}) {
    EXPECT_EQ(warning.find(other), std::string::npos) << other << " in " << warning;
  }
  EXPECT_EQ(messages[1], (PickLine{"message", std::string(kStyleInformation), std::string(kCaption),
                                   std::string(kDoneText)}));

  // Repacked: the storage starts after the records, every record resolves to its string, the
  // table pass has run, and the real tools accept the result.
  for (const std::string& host : {repack_host, right_host}) {
    SCOPED_TRACE(host);
    const std::string bytes = ReadFileBytes(host);
    SfntView view = ReadSfnt(bytes);
    EXPECT_EQ(view.string_offset, 6 + 12 * view.name_count);
    ExpectNamesResolve(bytes, host == repack_host ? repackable.names : right.names);
    FontToolsReport report = CheckWithFontTools(host);
    EXPECT_TRUE(report.ok) << report.output;
    EXPECT_TRUE(report.file_sum_right) << report.output;
    EXPECT_EQ(report.is_fixed_pitch, 0);
    EXPECT_EQ(report.num_glyphs, report.loca_glyphs);
    EXPECT_TRUE(CheckWithOts(host).accepted) << CheckWithOts(host).output;
  }
  // Left alone: shared strings, no brand, read-only; byte for byte, never written.
  for (const Watched& file : unchanged) {
    EXPECT_EQ(ReadFileBytes(file.host), file.bytes) << file.host;
    EXPECT_TRUE(SameTime(ModificationTime(file.host), file.time)) << file.host;
  }
}

// ---- System menu and the minimised dialog ----

TEST_F(PickProgram, AboutBoxFromSystemMenuAndIconDrawnCentredWhileMinimised) {
  PickRun run =
      Run("sysmenu 16\n"
          "expect-dialog 100\n"
          "expect-caption 关于 name\n"
          "click 1\n"
          "syscommand 31\n"
          "expect-dialog 100\n"
          "key escape\n"
          "syscommand 32\n"  // 32 is not the About command: default processing, nothing opens
          "expect-dialog 102\n"
          "minimize\n"
          "drag\n"
          "restore\n"
          "click 2\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_EQ(run.Lines("dialog"), (Lines{{"dialog", "102", std::string(kMainCaption)},
                                        {"dialog", "100", "关于 name"},
                                        {"dialog", "100", "关于 name"}}));
  EXPECT_EQ(run.Lines("closed"),
            (Lines{{"closed", "100", "1"}, {"closed", "100", "2"}, {"closed", "102", "2"}}));
  // Both icons of the dialog are icon 128.
  EXPECT_EQ(run.Lines("seticon"), (Lines{{"seticon", "big", "128"}, {"seticon", "small", "128"}}));
  // A minimised window's client area is 96 x 32 pixels; the 32 x 32 icon goes in its middle,
  // after the background is erased, and is the icon dragged.
  auto kind_at = [&](std::string_view kind) {
    for (std::size_t i = 0; i < run.transcript.size(); ++i) {
      if (run.transcript[i][0] == kind) return static_cast<long>(i);
    }
    return -1L;
  };
  ASSERT_GE(kind_at("iconerasebkgnd"), 0) << run.Text();
  EXPECT_LT(kind_at("iconerasebkgnd"), kind_at("drawicon"));
  EXPECT_EQ(run.Lines("drawicon").at(0), (PickLine{"drawicon", std::to_string((96 - 32 + 1) / 2),
                                                   std::to_string((32 - 32 + 1) / 2), "128"}));
  EXPECT_EQ(run.Lines("dragicon"), (Lines{{"dragicon", "128"}}));
}

// ---- Mended faults ----

TEST_F(PickProgram, ThousandFilesOfOneFolderAreTakenWhole) {
  constexpr int kFiles = 1000;
  const std::string font = PlainFont();
  std::string script = "click 1000\ntype 1152 C:\\many fonts\\in one folder\nclick 1\n";
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "字库文件 number %04d.ttf", i);
    names.push_back(name);
    Add(std::string("C:/many fonts/in one folder/") + name, font);
  }
  // Every file toggled into the selection in the list, from the last to the first.
  for (int i = kFiles - 1; i >= 0; --i) script += "select 1120 " + names[i] + "\n";
  script += "click 1\nexpect-count 1002 " + std::to_string(kFiles) + "\n";
  for (int i : {0, 1, kFiles / 2, kFiles - 1}) {
    script += "expect-item 1002 " + std::to_string(i) + " C:\\many fonts\\in one folder\\" +
              names[i] + "\n";
  }
  script += "click 1\nmessage ok\n";
  PickRun run = Run(script);
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  ASSERT_EQ(run.Lines("open").size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(run.Lines("open")[i][1], "C:\\many fonts\\in one folder\\" + names[i]);
  }
  EXPECT_EQ(run.Lines("progress").back(),
            (PickLine{"progress", "1003", std::to_string(kFiles), "0", std::to_string(kFiles)}));
  EXPECT_EQ(run.Lines("message").size(), 1u);
}

TEST_F(PickProgram, FontsThatFailMidRunDoNotEndItAndAreListed) {
  FontOptions many;
  many.names = BrandFontNames("YanQiu Many");
  many.filler_tables = 15;  // 25 tables
  many.string_offset = static_cast<std::uint16_t>(BuildFont(many).storage_start + 2);
  std::string truncated = RepackableBrandFont().bytes.substr(0, 40);
  std::string not_a_font(600, 'x');

  const std::string many_host = Add("C:/fonts/1-many-tables.ttf", BuildFont(many).bytes);
  const std::string truncated_host = Add("C:/fonts/2-truncated.ttf", truncated);
  const std::string junk_host = Add("C:/fonts/3-junk.ttf", not_a_font);
  const std::string last_host = Add("C:/fonts/4-last.ttf", RepackableBrandFont().bytes);

  PickRun run =
      Run("click 1000\n"
          "type 1152 C:\\fonts\n"
          "click 1\n"
          "select 1120 1-many-tables.ttf\n"
          "select 1120 2-truncated.ttf\n"
          "select 1120 3-junk.ttf\n"
          "select 1120 4-last.ttf\n"
          "click 1\n"
          "click 1\n"
          "message ok\n"
          "message ok\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_EQ(run.Lines("open").size(), 4u);
  EXPECT_EQ(run.Lines("progress").back(), (PickLine{"progress", "1003", "4", "0", "4"}));

  Lines messages = run.Lines("message");
  ASSERT_EQ(messages.size(), 2u) << run.Text();
  EXPECT_EQ(messages[0][1], kStyleWarning);
  const std::string& warning = messages[0][3];
  EXPECT_NE(warning.find("2 个文件未能升级"), std::string::npos) << warning;
  // In Chinese, from the engine's kind of failure; the engine's English reason on the line
  // below.
  EXPECT_NE(
      warning.find("\nC:\\fonts\\2-truncated.ttf（文件已损坏，本程序不能安全地修改）\n    the "
                   "table directory"),
      std::string::npos)
      << warning;
  EXPECT_NE(
      warning.find("\nC:\\fonts\\3-junk.ttf（文件不是 TrueType 字库）\n    not a TrueType font"),
      std::string::npos)
      << warning;
  EXPECT_EQ(messages[1][3], kDoneText);

  // The fonts before and after the bad ones are repaired; the bad ones are as they were.
  EXPECT_TRUE(CheckWithFontTools(many_host).ok);
  EXPECT_TRUE(CheckWithFontTools(last_host).ok);
  EXPECT_EQ(ReadFileBytes(truncated_host), truncated);
  EXPECT_EQ(ReadFileBytes(junk_host), not_a_font);
}

TEST_F(PickProgram, ManyFailuresAreCountedBeyondTheListedOnes) {
  constexpr int kFiles = 23;
  std::string script = "click 1000\ntype 1152 C:\\ro\nclick 1\n";
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%02d.ttf", i);
    const std::string host = Add(std::string("C:/ro/") + name, RepackableBrandFont().bytes);
    ASSERT_EQ(::chmod(host.c_str(), 0444), 0);
    script += std::string("select 1120 ") + name + "\n";
  }
  script += "click 1\nclick 1\nmessage ok\nmessage ok\n";
  PickRun run = Run(script);
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  Lines messages = run.Lines("message");
  ASSERT_EQ(messages.size(), 2u) << run.Text();
  const std::string& warning = messages[0][3];
  EXPECT_NE(warning.find("以下 23 个文件未能升级"), std::string::npos) << warning;
  // The first 20 by name, the rest counted, so the box still fits a screen.
  EXPECT_NE(warning.find("C:\\ro\\f19.ttf"), std::string::npos) << warning;
  EXPECT_EQ(warning.find("C:\\ro\\f20.ttf"), std::string::npos) << warning;
  EXPECT_NE(warning.find("……另有 3 个文件未能升级。"), std::string::npos) << warning;
  EXPECT_EQ(messages[1][3], kDoneText);
}

// ---- The bundled samples ----

// The samples as a user of the demo system meets them: the one whose declared layout cannot
// hold is repacked; the brand fonts whose strings lie after a gap or are shared are left as
// they were and named in the warning box with the reason; the plain font and the one already
// right are neither changed nor named.
TEST_F(PickProgram, BundledSamplesRepairedOrNamedWithTheReason) {
  const char* kSamples[] = {"plain-sans.ttf",
                            "yanqiu-fangsong-repaired.ttf",
                            "yanqiu-hei-needs-repair.ttf",
                            "yanqiu-kai-needs-repair.ttf",
                            "yanqiu-li-shared-strings.ttf",
                            "yanqiu-song-needs-repair.ttf",
                            "yanqiu-yuan-wrong-offset.ttf"};
  std::string quoted;
  std::vector<std::string> hosts;
  for (const char* sample : kSamples) {
    hosts.push_back(Add(std::string("C:/fonts/") + sample,
                        ReadFileBytes(std::string(TTFREFIT_SAMPLES_DIR) + "/" + sample)));
    quoted += std::string(" \"") + sample + "\"";
  }
  PickRun run = Run("click 1000\ntype 1152 C:\\fonts\nclick 1\ntype 1152" + quoted +
                    "\nclick 1\nclick 1\nmessage ok\nmessage ok\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  Lines messages = run.Lines("message");
  ASSERT_EQ(messages.size(), 2u) << run.Text();
  const std::string& warning = messages[0][3];
  EXPECT_NE(warning.find("以下 4 个文件未能升级"), std::string::npos) << warning;
  for (const char* gap : {"hei", "kai", "song"}) {
    EXPECT_NE(warning.find(std::string("\nC:\\fonts\\yanqiu-") + gap +
                           "-needs-repair.ttf（名称表的字符串不是紧密排列的，本程序不能安全地修改；"
                           "请用 ttfrefit 升级）\n"),
              std::string::npos)
        << gap << ": " << warning;
  }
  EXPECT_NE(warning.find("yanqiu-li-shared-strings.ttf（名称表的字符串是共用的或次序不对"),
            std::string::npos)
      << warning;
  for (const char* quiet : {"plain-sans", "fangsong", "yuan"}) {
    EXPECT_EQ(warning.find(quiet), std::string::npos) << quiet << " in " << warning;
  }
  EXPECT_EQ(messages[1][3], kDoneText);

  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const std::string before = ReadFileBytes(std::string(TTFREFIT_SAMPLES_DIR) + "/" + kSamples[i]);
    const bool repaired = std::string(kSamples[i]) == "yanqiu-yuan-wrong-offset.ttf";
    EXPECT_EQ(ReadFileBytes(hosts[i]) != before, repaired) << kSamples[i];
  }
  // The repacked sample reads right in fontTools and OTS, its names resolving to their strings.
  const FontToolsReport report = CheckWithFontTools(hosts.back());
  EXPECT_TRUE(report.ok) << report.output;
  EXPECT_TRUE(report.file_sum_right) << report.output;
  EXPECT_EQ(report.num_glyphs, 8) << report.output;
  EXPECT_EQ(report.is_fixed_pitch, 0) << report.output;
  EXPECT_TRUE(CheckWithOts(hosts.back()).accepted) << CheckWithOts(hosts.back()).output;
  ExpectNamesResolve(ReadFileBytes(hosts.back()),
                     BrandFontNames("YanQiu Yuan", u"\u96C1\u4E18\u5706\u4F53"));
}

// The brand fonts name leaves alone (strings after a gap, shared strings) once ttfrefit has
// repaired them: their storage starts after the records and every checksum holds, so they need
// nothing. They are not named in the warning box, and name writes nothing to them.
TEST_F(PickProgram, FontsThatTtfrefitRepairedAreNotNamedAsLeftAlone) {
  const char* kSamples[] = {"yanqiu-hei-needs-repair.ttf", "yanqiu-kai-needs-repair.ttf",
                            "yanqiu-li-shared-strings.ttf", "yanqiu-song-needs-repair.ttf"};
  std::string quoted;
  std::vector<std::string> hosts;
  std::vector<std::string> repaired;
  for (const char* sample : kSamples) {
    const std::string host = Add(std::string("C:/fonts/") + sample,
                                 ReadFileBytes(std::string(TTFREFIT_SAMPLES_DIR) + "/" + sample));
    // What ttfrefit's pass does to each font: the rebase repair.
    engine::RebaseEngine rebase;
    const engine::RepairOutcome outcome = rebase.RepairFont(host);
    ASSERT_TRUE(outcome.ok) << sample << ": " << outcome.error;
    ASSERT_TRUE(outcome.bytes_changed) << sample;
    hosts.push_back(host);
    repaired.push_back(ReadFileBytes(host));
    quoted += std::string(" \"") + sample + "\"";
  }
  PickRun run = Run("click 1000\ntype 1152 C:\\fonts\nclick 1\ntype 1152" + quoted +
                    "\nclick 1\nclick 1\nmessage ok\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  Lines messages = run.Lines("message");
  ASSERT_EQ(messages.size(), 1u) << run.Text();
  EXPECT_EQ(messages[0][3], kDoneText);
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    EXPECT_EQ(ReadFileBytes(hosts[i]), repaired[i]) << kSamples[i];
  }
}

}  // namespace
}  // namespace refit::test

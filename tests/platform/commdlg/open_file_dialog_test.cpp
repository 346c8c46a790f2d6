// The open-file dialog run headless in a probe program: what the file-name field, the lists, the
// drives and the buttons do, what the caller gets back, and selections that do not fit the
// caller's buffer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "standin_system.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

using refit::standin::DriveType;
using refit::standin::RootBuilder;

struct ProbeRun {
  int exit_code = -1;
  std::vector<std::string> console;     // the probe's report lines (UTF-8)
  std::vector<std::string> transcript;  // transcript lines as written (UTF-8, tab-separated)
  std::vector<std::string> messages;    // the texts of the message boxes shown, in order
  std::string errors;

  bool Printed(const std::string& line) const {
    return std::find(console.begin(), console.end(), line) != console.end();
  }
  // The transcript lines that start with `kind` and a tab.
  std::vector<std::string> Lines(const std::string& kind) const {
    std::vector<std::string> lines;
    for (const std::string& line : transcript) {
      if (line.rfind(kind + "\t", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  std::string Text() const {
    std::string text = "console:\n";
    for (const std::string& line : console) text += "  " + line + "\n";
    text += "transcript:\n";
    for (const std::string& line : transcript) text += "  " + line + "\n";
    return text + "exit " + std::to_string(exit_code) + "; stderr: " + errors;
  }
};

class FileDialogRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.AddDrive('C');
    root_.AddDrive('D', DriveType::kCdrom, "", /*has_media=*/false);
    root_.AddDrive('E');
    for (const char* name : {"a.ttf", "b.ttf", "c.ttf", "notes.txt"}) {
      root_.AddFile(std::string("C:/fonts/") + name, "x");
    }
    root_.AddFile("C:/fonts/sub/inner.ttf", "x");
    root_.AddFile("C:/x.ttf", "x");
    root_.AddFile("C:/y.ttf", "x");
    root_.AddFile("E:/e.ttf", "x");
  }

  // Runs the probe with `env` (NAME=value words for the shell) and the action script.
  ProbeRun Run(const std::string& env, const std::string& script) {
    root_.Activate();
    ScratchDir scratch;
    {
      std::ofstream out(scratch.File("actions.txt"), std::ios::binary);
      out << script;
    }
    const std::string command =
        "TTFREFIT_UI=headless TTFREFIT_SCRIPT=" + ShellQuote(scratch.File("actions.txt")) +
        " TTFREFIT_LOG=" + ShellQuote(scratch.File("log.txt")) +
        " TTFREFIT_CONSOLE=" + ShellQuote(scratch.File("console.txt")) +
        " TTFREFIT_ROOT=" + ShellQuote(root_.root()) + " " + env + " " +
        ShellQuote(TTFREFIT_PROBE_PROGRAM) + " </dev/null 2>" + ShellQuote(scratch.File("err.txt"));
    ProbeRun run;
    run.exit_code = RunCommand(command).exit_code;
    for (const std::string& line : refit::test::Lines(ReadFileBytes(scratch.File("console.txt")))) {
      run.console.push_back(refit::standin::AnsiToUtf8(line));
    }
    run.transcript = refit::test::Lines(ReadFileBytes(scratch.File("log.txt")));
    for (const std::string& line : run.Lines("message")) {
      // message, style, caption, text; \n, \t and \\ stand for themselves in the text.
      std::string escaped = line.substr(line.find('\t', line.find('\t', 8) + 1) + 1);
      std::string text;
      for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size()) {
          const char next = escaped[++i];
          text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
          text += escaped[i];
        }
      }
      run.messages.push_back(text);
    }
    run.errors = ReadFileBytes(scratch.File("err.txt"));
    return run;
  }

  RootBuilder root_;
};

constexpr char kMulti[] =
    "PROBE_FLAGS=280204";  // OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY
constexpr char kSingle[] = "PROBE_FLAGS=4";  // OFN_HIDEREADONLY

// A caller's buffer of 24 characters holds "C:\fonts\a.ttf" but not three names of the folder
// (9 + 3 x 6 + 1 = 28 characters): the dialog says so, chooses nothing and stays open, so the
// user can choose fewer files.
class FileDialogBuffer : public FileDialogRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(FileDialogBuffer, SelectionThatDoesNotFitIsRefusedAndTheDialogStaysOpen) {
  const std::string api = GetParam();
  ProbeRun run = Run(std::string(kMulti) + " PROBE_API=" + api + " PROBE_BUFFER=24",
                     "type 1152 C:\\fonts\nclick 1\n"
                     "select 1120 a.ttf\nselect 1120 b.ttf\nselect 1120 c.ttf\n"
                     "click 1\n"
                     "message ok\n"
                     "expect 1088 C:\\fonts\n"
                     "select 1120 b.ttf\nselect 1120 c.ttf\n"
                     "expect 1152 a.ttf\n"
                     "click 1\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  ASSERT_EQ(run.messages.size(), 1u) << run.Text();
  EXPECT_EQ(run.Lines("message")[0].rfind("message\t0x30\t打开\t", 0), 0u) << run.Text();
  EXPECT_EQ(run.messages[0],
            "所选的 3 个文件的名称共需 28 个字符，超出了程序为文件名准备的 24 个字符。\n"
            "没有选中任何文件。请少选一些文件，然后重试。");
  if (api == "win32") {
    EXPECT_TRUE(run.Printed("result 1 error 0 filter 1")) << run.Text();
    EXPECT_TRUE(run.Printed("file C:\\fonts\\a.ttf||")) << run.Text();
  } else {
    EXPECT_TRUE(run.Printed("answer 1")) << run.Text();
    EXPECT_TRUE(run.Printed("path C:\\fonts\\a.ttf")) << run.Text();
    EXPECT_TRUE(run.Printed("paths 1")) << run.Text();
  }
}

INSTANTIATE_TEST_SUITE_P(Apis, FileDialogBuffer, ::testing::Values("win32", "afx"));

TEST_F(FileDialogRun, SeveralFilesComeBackAsTheFolderAndTheirNames) {
  // At a drive's root the folder keeps its backslash and paths get no second one.
  ProbeRun run = Run(std::string(kMulti) + " PROBE_API=afx PROBE_RUNS=2",
                     "type 1152 C:\\\nclick 1\nselect 1120 y.ttf\nselect 1120 x.ttf\nclick 1\n"
                     "expect 1088 C:\\\ntype 1152 fonts\\c.ttf\nclick 1\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  const std::vector<std::string> expected = {"answer 1",
                                             "pathname C:\\x.ttf",
                                             "readonly 0",
                                             "path C:\\x.ttf",
                                             "path C:\\y.ttf",
                                             "paths 2",
                                             "cwd C:\\",
                                             "answer 1",
                                             "pathname C:\\fonts\\c.ttf",
                                             "readonly 0",
                                             "path C:\\fonts\\c.ttf",
                                             "paths 1",
                                             "cwd C:\\fonts"};
  EXPECT_EQ(run.console, expected) << run.Text();

  run = Run(std::string(kMulti) + " PROBE_API=win32",
            "type 1152 C:\\fonts\nclick 1\n"
            "type 1152 \"c.ttf\" \"a.ttf\"\nclick 1\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_TRUE(run.Printed("file C:\\fonts|c.ttf|a.ttf||")) << run.Text();
  EXPECT_TRUE(run.Printed("offsets 9 11 readonly 0")) << run.Text();

  // A double click on a file chooses it with the others selected, whether it was selected
  // before or not.
  struct Case {
    std::string clicks, file;
  };
  const Case cases[] = {
      {"select 1120 b.ttf\ndblclick 1120 c.ttf\n", "file C:\\fonts|b.ttf|c.ttf||"},
      {"select 1120 b.ttf\ndblclick 1120 b.ttf\n", "file C:\\fonts\\b.ttf||"},
  };
  for (const Case& c : cases) {
    run =
        Run(std::string(kMulti) + " PROBE_API=win32", "type 1152 C:\\fonts\nclick 1\n" + c.clicks);
    ASSERT_EQ(run.exit_code, 0) << run.Text();
    EXPECT_TRUE(run.Printed(c.file)) << run.Text();
  }
}

// Ranges of files in the multiple-selection list, as in a Windows one: Shift with the arrows,
// Home or End and Shift+Space take in the files from the anchor (the file toggled last),
// Ctrl+A takes every file; the field and the count over it follow, and OK returns them.
TEST_F(FileDialogRun, ShiftTakesInARangeAndCtrlAEveryFile) {
  struct Case {
    std::string keys, field, file;
  };
  const Case cases[] = {
      {"select 1120 a.ttf\nkey shift+down\nkey shift+down\n", "\"a.ttf\" \"b.ttf\" \"c.ttf\"",
       "file C:\\fonts|a.ttf|b.ttf|c.ttf||"},
      {"select 1120 c.ttf\nkey shift+up\n", "\"b.ttf\" \"c.ttf\"", "file C:\\fonts|b.ttf|c.ttf||"},
      {"select 1120 c.ttf\nkey shift+home\n", "\"a.ttf\" \"b.ttf\" \"c.ttf\"",
       "file C:\\fonts|a.ttf|b.ttf|c.ttf||"},
      {"select 1120 a.ttf\nkey down\nkey down\nkey shift+space\n", "\"a.ttf\" \"b.ttf\" \"c.ttf\"",
       "file C:\\fonts|a.ttf|b.ttf|c.ttf||"},
      {"select 1120 b.ttf\nkey ctrl+a\n", "\"a.ttf\" \"b.ttf\" \"c.ttf\" \"notes.txt\"",
       "file C:\\fonts|a.ttf|b.ttf|c.ttf|notes.txt||"},
      // Without Shift the arrows only move the caret, and Space toggles one file.
      {"select 1120 a.ttf\nkey down\nkey down\nkey space\n", "\"a.ttf\" \"c.ttf\"",
       "file C:\\fonts|a.ttf|c.ttf||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ProbeRun run =
        Run(std::string(kMulti) + " PROBE_API=win32",
            "type 1152 C:\\fonts\nclick 1\n" + c.keys + "expect 1152 " + c.field + "\nclick 1\n");
    ASSERT_EQ(run.exit_code, 0) << run.Text();
    EXPECT_TRUE(run.Printed(c.file)) << run.Text();
  }
}

// What the file-name field asks for, typed in C:\fonts and taken with OK.
TEST_F(FileDialogRun, FileNameFieldTexts) {
  struct Case {
    std::string env;
    std::string typed;
    std::string then;     // actions after OK
    std::string message;  // the one message box shown, if any
    std::string printed;
  };
  const std::string invalid = "\n文件名无效。";
  const Case cases[] = {
      // A pattern lists what matches; a path with a pattern opens its folder too.
      {kSingle, "*.txt", "expect-count 1120 1\nselect 1120 notes.txt\nclick 1\n", "",
       "file C:\\fonts\\notes.txt||"},
      {kSingle, "E:\\*.ttf", "expect 1088 E:\\\nexpect-count 1120 1\nclick 2\n", "",
       "result 0 error 0 filter 1"},
      // A folder's name opens it; the field is emptied.
      {kSingle, "sub", "expect 1088 C:\\fonts\\sub\nexpect 1152 \nselect 1120 inner.ttf\nclick 1\n",
       "", "file C:\\fonts\\sub\\inner.ttf||"},
      // A name that does not exist is taken unless the file must exist.
      {kSingle, "new.ttf", "", "", "file C:\\fonts\\new.ttf||"},
      {"PROBE_FLAGS=1004", "new.ttf", "message ok\nclick 2\n",
       "C:\\fonts\\new.ttf\n找不到文件。\n请检查文件名是否正确。", "result 0 error 0 filter 1"},
      // The default extension goes on a name without one.
      {std::string(kSingle) + " PROBE_DEFEXT=ttf", "b", "", "", "file C:\\fonts\\b.ttf||"},
      // Several names only where several files may be chosen, each of the folder shown.
      {kSingle, "\"a.ttf\" \"b.ttf\"", "message ok\nclick 2\n", "\"a.ttf\" \"b.ttf\"" + invalid,
       "result 0 error 0 filter 1"},
      {kMulti, "\"a.ttf\" \"sub\\inner.ttf\"", "message ok\nclick 2\n",
       "sub\\inner.ttf" + invalid + "\n选择多个文件时，只能选择同一文件夹中的文件。",
       "result 0 error 0 filter 1"},
      {kMulti, "\"a.ttf", "message ok\nclick 2\n", "\"a.ttf" + invalid,
       "result 0 error 0 filter 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env + " typed: " + c.typed);
    ProbeRun run = Run(c.env + " PROBE_API=win32 PROBE_DIR=C:\\\\fonts",
                       "expect 1088 C:\\fonts\ntype 1152 " + c.typed + "\nclick 1\n" + c.then);
    EXPECT_EQ(run.exit_code, 0) << run.Text();
    EXPECT_EQ(run.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << run.Text();
    EXPECT_TRUE(run.Printed(c.printed)) << run.Text();
  }
}

TEST_F(FileDialogRun, ReadOnlyBoxFileTypesAndTitle) {
  // Without OFN_HIDEREADONLY the box shows, starts as OFN_READONLY says and is handed back.
  ProbeRun run =
      Run("PROBE_FLAGS=1 PROBE_API=win32 PROBE_DIR=C:\\\\fonts PROBE_TITLE=选择字库 "
          "PROBE_FILTER='TrueType (*.ttf)|*.ttf|Text|*.txt;*.doc||'",
          "expect-caption 选择字库\n"
          "expect-visible 1040 yes\nexpect-checked 1040 yes\nclick 1040\n"
          "expect-count 1120 3\nselect 1136 Text\nexpect-count 1120 1\n"
          "select 1120 notes.txt\nclick 1\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_TRUE(run.Printed("result 1 error 0 filter 2")) << run.Text();
  EXPECT_TRUE(run.Printed("offsets 9 15 readonly 0")) << run.Text();
  EXPECT_TRUE(run.Printed("title notes.txt")) << run.Text();

  run = Run(std::string(kSingle) + " PROBE_API=win32",
            "expect-visible 1040 no\nexpect-caption 打开\nclick 2\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_TRUE(run.Printed("result 0 error 0 filter 1")) << run.Text();
}

TEST_F(FileDialogRun, FolderListMovesThroughDrivesAndFolders) {
  ProbeRun run = Run(std::string(kSingle) + " PROBE_API=win32 PROBE_RUNS=2",
                     // From the current directory, C:\, into fonts and sub, and up again with OK.
                     "expect 1088 C:\\\n"
                     "dblclick 1121 [fonts]\n"
                     "expect-item 1121 0 [..]\nexpect-item 1121 1 [sub]\nexpect-item 1121 2 [-c-]\n"
                     "dblclick 1121 [sub]\nexpect 1088 C:\\fonts\\sub\n"
                     "select 1121 [..]\nclick 1\nexpect 1088 C:\\fonts\n"
                     // A drive without media says so and keeps the folder.
                     "dblclick 1121 [-d-]\nmessage ok\n"
                     "expect 1088 C:\\fonts\n"
                     "dblclick 1121 [-e-]\nexpect 1088 E:\\\nexpect-item 1120 0 e.ttf\n"
                     "select 1120 e.ttf\nclick 1\n"
                     // The next dialog opens where the last one chose a file.
                     "expect 1088 E:\\\nclick 2\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_TRUE(run.Printed("file E:\\e.ttf||")) << run.Text();
  EXPECT_EQ(run.messages, std::vector<std::string>{"D:\\\n设备未就绪。\n请插入磁盘，然后重试。"});
  EXPECT_EQ(run.console.back(), "cwd E:\\") << run.Text();

  // With the keyboard: Tab to the folder list, an arrow chooses an entry, Enter opens it; after
  // a file is chosen in the file list, Enter takes it.
  run = Run(std::string(kSingle) + " PROBE_API=win32",
            "expect-focus 1152\nkey tab\nkey tab\nexpect-focus 1121\nkey down\n"
            "expect-selected 1121 [fonts]\nkey enter\nexpect 1088 C:\\fonts\n"
            "key shift+tab\nexpect-focus 1120\nkey down\nkey down\nexpect 1152 b.ttf\nkey enter\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_TRUE(run.Printed("file C:\\fonts\\b.ttf||")) << run.Text();

  // OFN_NOCHANGEDIR keeps the current directory.
  run = Run("PROBE_FLAGS=c PROBE_API=win32 PROBE_RUNS=2",
            "dblclick 1121 [-e-]\nselect 1120 e.ttf\nclick 1\nexpect 1088 C:\\\nclick 2\n");
  ASSERT_EQ(run.exit_code, 0) << run.Text();
  EXPECT_EQ(run.console.back(), "cwd C:\\") << run.Text();
}

}  // namespace
}  // namespace refit::test

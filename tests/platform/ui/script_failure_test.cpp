// A script that cannot go on ends the process with status 3 and one line naming the script's
// line, the action and what was found; nothing waits for input that cannot come.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "afx_win.h"
#include "ui_test_util.h"

namespace refit::platform::test {
namespace {

struct FailureCase {
  const char* name;
  const char* script;
  // This text is spliced into a regular expression as it stands, so a literal plus sign or
  // parenthesis needs a double backslash in the source, as in the UnknownKey and NotTaken rows.
  const char* message;  // the stderr line after "test-script:"
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

// Runs inside the child process that EXPECT_EXIT starts and never returns. The rows below rely on
// its controls: 1201 is disabled, 1202 is a Static showing "shown", and IDCANCEL (2) is the one
// enabled button, which is why WrongFocus finds the focus on control 2.
void RunFailingDialog(const char* script) {
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  TemplateModule module({Template(1200, "Fails", 120, 50,
                                  {Item(1201, "Button", "Off", 4, 4, 40, 14, push | WS_DISABLED),
                                   Item(1202, "Static", "shown", 4, 22, 40, 8, WS_VISIBLE),
                                   Item(IDCANCEL, "Button", "Cancel", 60, 4, 40, 14, push)})});
  UseScript(script);
  CDialog dlg(1200);
  dlg.DoModal();
  // Reached only if the dialog ends normally; status 0 then fails the expectation of status 3.
  std::exit(0);
}

class UiScriptFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(UiScriptFailure, EndsWithStatusThreeAndOneLine) {
  const FailureCase& c = GetParam();
  // The anchors at both ends make the pattern cover the child's whole stderr, so a second line of
  // output fails the case too.
  EXPECT_EXIT(RunFailingDialog(c.script), testing::ExitedWithCode(3),
              std::string("^test-script:") + c.message + "\n$");
}

// The leading number is the script line. ScriptEnds reports 2 because its only line succeeds and
// the input runs out after it.
const FailureCase kFailureCases[] = {
    {"ScriptEnds", "expect 1202 shown\n",
     "2: the script ended while dialog 1200 \"Fails\" waits for input"},
    {"NoSuchControl", "click 99\n", "1: click 99: dialog 1200 \"Fails\" has no control 99"},
    {"Disabled", "click 1201\n", "1: click 1201: control 1201 is disabled"},
    {"NotAButton", "click 1202\n", "1: click 1202: control 1202 is a Static, not a button"},
    {"TextMismatch", "expect 1202 hidden\n", "1: expect 1202 hidden: control 1202 shows \"shown\""},
    {"NoMessageBox", "message ok\n", "1: message ok: no message box is open"},
    {"UnknownAction", "jump 3\n", "1: jump 3: unknown action \"jump\""},
    {"UnknownKey", "key hyper+q\n", "1: key hyper\\+q: unknown key \"hyper\\+q\""},
    {"NotTaken", "select 1202 x\n",
     "1: select 1202 x: control 1202 \\(Static\\) does not take \"select\""},
    {"MissingArgument", "click\n", "1: click: expects a control id"},
    {"WrongFocus", "expect-focus 1202\n",
     "1: expect-focus 1202: the focus is on control 2 of dialog 1200 \"Fails\""},
};

INSTANTIATE_TEST_SUITE_P(Scripts, UiScriptFailure, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(UiScriptFailureSnapshot, AScreenThatDiffersFromTheGoldenFileFails) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir_pattern[] = "/tmp/refit-ui-XXXXXX";
  ASSERT_NE(mkdtemp(dir_pattern), nullptr);
  const std::string golden = std::string(dir_pattern) + "/golden.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // child reads it.
  std::ofstream(golden) << "not the screen\n";
  const std::string script = "expect-snapshot " + golden + "\n";
  EXPECT_EXIT(
      RunFailingDialog(script.c_str()), testing::ExitedWithCode(3),
      "^test-script:1: expect-snapshot .*: the screen differs from .*golden.txt at line "
      "1: expected \"not the screen\", found \"\" \\(the screen is in golden.txt.actual\\)\n$");
  std::remove(golden.c_str());
  std::remove((std::string(dir_pattern) + "/golden.txt.actual").c_str());
  std::remove("golden.txt.actual");
  // Removing a directory works only once it is empty, so this comes after the files.
  std::remove(dir_pattern);
}

}  // namespace
}  // namespace refit::platform::test

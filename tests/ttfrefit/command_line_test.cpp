// The dialog programs' command line: --help and --version answer and exit before any dialog
// opens; every other argument is ignored.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/font_builder.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

struct ArgumentCase {
  const char* label;
  const char* program;    // the built program
  const char* arguments;  // for the shell
  const char* output;     // what standard output starts with; empty: the dialog runs
};

void PrintTo(const ArgumentCase& c, std::ostream* out) {
  *out << c.label;
}

class RefitCommandLine : public ::testing::TestWithParam<ArgumentCase> {};

// Headless, with a script that presses "确定" and a transcript: a program that answers the
// argument exits 0 before it writes a transcript line; one that ignores it runs the dialog.
TEST_P(RefitCommandLine, AnswersHelpAndVersionAndIgnoresTheRest) {
  const ArgumentCase& c = GetParam();
  ScratchDir dir;
  const std::string script = dir.File("run.txt");
  const std::string log = dir.File("log.txt");
  WriteFontFile(script, "key escape\n");
  const std::string root = dir.File("root");
  CommandResult result =
      RunCommand("cd " + ShellQuote(dir.path()) +
                 " && TTFREFIT_UI=headless TTFREFIT_ROOT=" + ShellQuote(root) +
                 " TTFREFIT_SCRIPT=" + ShellQuote(script) + " TTFREFIT_LOG=" + ShellQuote(log) +
                 " timeout 60 " + ShellQuote(c.program) + " " + c.arguments + " </dev/null 2>&1");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const std::string expected = c.output;
  if (expected.empty()) {
    EXPECT_TRUE(FileExists(log)) << "the dialog did not run: " << result.output;
    EXPECT_NE(ReadFileBytes(log).find("dialog\t102"), std::string::npos) << ReadFileBytes(log);
  } else {
    EXPECT_EQ(result.output.substr(0, expected.size()), expected) << result.output;
    EXPECT_FALSE(FileExists(log)) << "a dialog ran: " << ReadFileBytes(log);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefitCommandLine,
    ::testing::Values(
        ArgumentCase{"RefitHelp", TTFREFIT_PROGRAM, "--help", "usage: ttfrefit [--help"},
        ArgumentCase{"RefitVersionAfterOthers", TTFREFIT_PROGRAM, "-x file.ttf --version",
                     "ttfrefit (ttfrefit) " TTFREFIT_VERSION_TEXT "\n"},
        ArgumentCase{"RefitOtherArgumentsIgnored", TTFREFIT_PROGRAM, "-h --helpx /tmp", ""},
        ArgumentCase{"PickHelp", NAME_PROGRAM, "--help", "usage: name [--help"},
        ArgumentCase{"PickVersion", NAME_PROGRAM, "--version",
                     "name (ttfrefit) " TTFREFIT_VERSION_TEXT "\n"},
        ArgumentCase{"PickOtherArgumentsIgnored", NAME_PROGRAM, "--ver -V", ""}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.label; });

}  // namespace
}  // namespace refit::test

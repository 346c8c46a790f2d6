// The demo dialog program driven headless: each script in scripts/ runs the program as a user
// would; the run must end with the expected status, write exactly the expected transcript
// (scripts/<name>.log) and, for a failing script, the expected line on standard error. The
// scripts compare the screen with the golden snapshots in golden/ themselves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct DemoCase {
  const char* script;  // scripts/<script>.txt, transcript scripts/<script>.log
  int status;
  const char* stderr_line;  // the whole of standard error, or "" for none
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const DemoCase& c, std::ostream* out) {
  *out << c.script;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct DemoRun {
  int status = -1;
  std::string transcript;
  std::string err;
};

DemoRun RunDemo(const std::string& script) {
  char pattern[] = "/tmp/refit-demo-XXXXXX";
  const char* dir = mkdtemp(pattern);
  EXPECT_NE(dir, nullptr);
  const std::string work = dir ? dir : "/tmp";
  const std::string log = work + "/transcript.log";
  const std::string err = work + "/stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(127);
    setenv("TTFREFIT_UI", "headless", 1);
    setenv("TTFREFIT_SCRIPT", script.c_str(), 1);
    setenv("TTFREFIT_LOG", log.c_str(), 1);
    setenv("TTFREFIT_ROOT", (work + "/root").c_str(), 1);
    unsetenv("TTFREFIT_SCREEN");
    unsetenv("TTFREFIT_CONSOLE");
    if (!freopen(err.c_str(), "w", stderr)) _exit(127);
    if (!freopen("/dev/null", "r", stdin)) _exit(127);
    execl(REFIT_DEMO_PROGRAM, REFIT_DEMO_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  DemoRun run;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.transcript = ReadFile(log);
  run.err = ReadFile(err);
  std::system(("rm -rf '" + work + "'").c_str());
  return run;
}

class UiDemo : public testing::TestWithParam<DemoCase> {};

TEST_P(UiDemo, RunsItsScript) {
  const DemoCase& c = GetParam();
  const std::string base = std::string(REFIT_DEMO_SCRIPTS) + "/" + c.script;
  const DemoRun run = RunDemo(base + ".txt");
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.transcript, ReadFile(base + ".log"));
  const std::string want_err = *c.stderr_line ? base + ".txt:" + c.stderr_line + "\n" : "";
  EXPECT_EQ(run.err, want_err);
}

const DemoCase kCases[] = {
    // The dialog opens with its first tab stop focused and ends with Escape.
    {"start", 0, ""},
    // Tab order, radio group by click and by arrows, the check box hiding the progress bar.
    {"controls", 0, ""},
    // The sorted list, selection by the script and by the keys, the disabled button enabled.
    {"list", 0, ""},
    // The nested dialog over the main one, its edit field and check box, OK by Enter.
    {"nested", 0, ""},
    // A message box owned by the dialog, then a run with a box without owner: the dialog
    // stays usable meanwhile.
    {"messages", 0, ""},
    // The system menu by keys and by id, the About box, ids 16 and 31, the close box.
    {"sysmenu", 0, ""},
    // Minimised: the icon drawn centred, the drag icon, restored with the focus back.
    {"minimize", 0, ""},
    // Actions that cannot be carried out end the run with status 3 and one line.
    {"fail_end_of_script", 3,
     "3: the script ended while dialog 200 \"平台层演示\" waits for input"},
    {"fail_no_control", 3, "1: click 9999: dialog 200 \"平台层演示\" has no control 9999"},
    {"fail_disabled_control", 3, "1: click 1000: control 1000 is disabled"},
    {"fail_under_modal", 3,
     "2: click 1003: dialog 200 \"平台层演示\" is disabled while message box \"demo\" is open"},
    {"fail_text_mismatch", 3, "2: expect 1004 共 4 项: control 1004 shows \"共 5 项\""},
    {"fail_no_message_box", 3, "1: message ok: no message box is open"},
    {"fail_not_a_button", 3, "1: click 1006: control 1006 is a msctls_progress32, not a button"},
    {"fail_unused_actions", 3, "2: the program ended before this action: click 1"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, UiDemo, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DemoCase>& info) {
                           return std::string(info.param.script);
                         });

// Without TTFREFIT_UI, with no X display that opens and no terminal, the program stops with
// status 2 and one line saying how to choose; nothing is shown, nothing waits.
class UiChoice : public testing::TestWithParam<const char*> {};

TEST_P(UiChoice, NoDisplayAndNoTerminalStopsNamingTheVariable) {
  char pattern[] = "/tmp/refit-choice-XXXXXX";
  const char* dir = mkdtemp(pattern);
  ASSERT_NE(dir, nullptr);
  const std::string err = std::string(dir) + "/stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("TTFREFIT_UI");
    unsetenv("TTFREFIT_SCRIPT");
    if (*GetParam()) {
      setenv("DISPLAY", GetParam(), 1);
    } else {
      unsetenv("DISPLAY");
    }
    setenv("TTFREFIT_ROOT", (std::string(dir) + "/root").c_str(), 1);
    if (!freopen(err.c_str(), "w", stderr)) _exit(127);
    if (!freopen("/dev/null", "r", stdin)) _exit(127);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execl(REFIT_DEMO_PROGRAM, REFIT_DEMO_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  const std::string text = ReadFile(err);
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 2) << text;
  EXPECT_NE(text.find("TTFREFIT_UI"), std::string::npos) << text;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

// No DISPLAY at all, and a DISPLAY naming a display that does not open.
INSTANTIATE_TEST_SUITE_P(Displays, UiChoice, testing::Values("", ":98765"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(*info.param ? "DisplayThatDoesNotOpen" : "NoDisplay");
                         });

}  // namespace

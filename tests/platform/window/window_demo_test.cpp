// The window presentation under Xvfb, with the layer's demo program: its dialogs as X11
// windows drawn in the classic look, driven by synthetic input (XTest), checked by the
// transcript and by pixels (golden PNGs within a tolerance, and probes of the look that do not
// depend on the fonts).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "x_session.h"

namespace refit::test {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class WindowDemo : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!x_.Start(&why)) GTEST_SKIP() << "the window tests need Xvfb: " << why;
    char pattern[] = "/tmp/refit-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work_ = pattern;
    log_ = work_ + "/transcript.log";
  }
  void TearDown() override {
    if (pid_ > 0) x_.Wait(pid_, 100);
    if (!work_.empty()) std::system(("rm -rf '" + work_ + "'").c_str());
  }

  // Starts the demo in a window and waits for its main dialog.
  ::Window StartDemo(std::vector<std::string> env = {}) {
    env.push_back("TTFREFIT_UI=window");
    env.push_back("TTFREFIT_LOG=" + log_);
    env.push_back("TTFREFIT_ROOT=" + work_ + "/root");
    env.push_back("LANG=C.UTF-8");
    pid_ = x_.Launch(REFIT_DEMO_PROGRAM, env);
    return x_.WaitForWindow("平台层演示", 10000);
  }
  int Finish() {
    const int status = x_.Wait(pid_, 10000);
    pid_ = -1;
    return status;
  }
  std::string Transcript() { return ReadFile(log_); }
  std::string Golden(const std::string& name) {
    return std::string(REFIT_WINDOW_GOLDEN) + "/" + name;
  }

  XSession x_;
  std::string work_;
  std::string log_;
  pid_t pid_ = -1;
};

TEST_F(WindowDemo, MainDialogLooksClassicAndEndsWithEscape) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u) << "the demo's window did not appear";
  cairo_surface_t* image = x_.Grab(w);
  std::string detail;
  EXPECT_TRUE(MatchesGolden(image, Golden("demo_main.png"), 0.01, &detail)) << detail;
  cairo_surface_destroy(image);
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
  EXPECT_NE(Transcript().find("closed\t200\t2\n"), std::string::npos) << Transcript();
}

}  // namespace
}  // namespace refit::test

// name in the window presentation under Xvfb: the open-file dialog reached with the keyboard,
// a folder typed into its file-name field key by key, two fonts taken from its list, the run
// started and its completion box answered, as in the terminal test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "standin_system.h"
#include "tests/platform/window/x_session.h"
#include "tests/support/font_builder.h"
#include "tests/support/real_tools.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

using refit::standin::RootBuilder;

bool Updating() {
  const char* update = std::getenv("TTFREFIT_UPDATE_SNAPSHOTS");
  return update && *update && std::string(update) != "0";
}

// The run by the keyboard; the windows are compared with their golden PNGs.
TEST(PickWindow, OpenFileDialogTypedFolderTwoFilesRunAndCompletionBox) {
  XSession x;
  std::string why;
  if (!x.Start(&why)) GTEST_SKIP() << "the window tests need Xvfb: " << why;
  RootBuilder root;
  root.AddDrive('C');
  FontOptions options;
  options.names = BrandFontNames("YanQiu Window");
  options.checksums = Checksums::kWrong;
  const std::string bytes = BuildFont(options).bytes;
  std::vector<std::string> hosts;
  for (const char* name : {"a.ttf", "b.ttf", "c.ttf"}) {
    hosts.push_back(root.AddFile(std::string("C:/fonts/") + name, bytes));
  }
  root.AddFolder("C:/upd");
  root.SetSetting("current_directory = C:\\upd");
  root.Activate();

  ScratchDir work;
  const std::string log = work.File("window.log");
  const pid_t pid =
      x.Launch(TTFREFIT_NAME_PROGRAM, {"TTFREFIT_UI=window", "TTFREFIT_ROOT=" + root.root(),
                                       "TTFREFIT_LOG=" + log, "LANG=C.UTF-8"});
  const ::Window w = x.WaitForWindow("雁丘2003 PC Truetype升级", 10000);
  ASSERT_NE(w, 0u);
  cairo_surface_t* shot = x.Grab(w);
  std::string detail;
  KeepShot(shot, "name_main");
  EXPECT_TRUE(
      MatchesGolden(shot, std::string(REFIT_WINDOW_GOLDEN) + "/name_main.png", 0.01, &detail))
      << detail;
  if (Updating()) cairo_surface_write_to_png(shot, REFIT_DOCS_DIR "/name-window.png");
  cairo_surface_destroy(shot);

  // "取消" has the focus; Tab reaches "浏览", Space presses it.
  x.Key("Tab");
  x.Key("space");
  const ::Window open = x.WaitForWindow("打开", 5000);
  ASSERT_NE(open, 0u) << ReadFileBytes(log);
  // The field has the focus: a folder typed and Enter lists it.
  x.Type("C:\\fonts");
  x.Key("Return");
  x.WaitIdle(open);
  // Into the file list: Space takes the first file, Down Down Space the third.
  x.Key("Tab");
  x.Key("space");
  x.Key("Down");
  x.Key("Down");
  x.Key("space");
  x.WaitIdle(open);
  shot = x.Grab(open);
  KeepShot(shot, "name_open");
  EXPECT_TRUE(
      MatchesGolden(shot, std::string(REFIT_WINDOW_GOLDEN) + "/name_open.png", 0.01, &detail))
      << detail;
  cairo_surface_destroy(shot);
  x.Key("Return");
  ASSERT_TRUE(x.WaitGone(open, 5000));
  x.WaitIdle(w);
  // Back in the main dialog: Shift+Tab twice from "浏览" reaches "确定".
  x.Key("Tab", true);
  x.Key("Tab", true);
  x.Key("Return");
  const ::Window box = x.WaitForWindow("雁丘升级程序", 10000);
  ASSERT_NE(box, 0u) << ReadFileBytes(log);
  x.Key("Return");
  EXPECT_EQ(x.Wait(pid, 10000), 0) << ReadFileBytes(log);

  const std::string transcript = ReadFileBytes(log);
  // The two chosen files opened, in the list's order, and no other.
  const std::size_t first = transcript.find("open\tC:\\\\fonts\\\\a.ttf\n");
  const std::size_t second = transcript.find("open\tC:\\\\fonts\\\\c.ttf\n");
  EXPECT_NE(first, std::string::npos) << transcript;
  EXPECT_NE(second, std::string::npos) << transcript;
  EXPECT_LT(first, second) << transcript;
  EXPECT_EQ(transcript.find("b.ttf"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("closed\t102\t1\n"), std::string::npos) << transcript;
  EXPECT_TRUE(CheckWithFontTools(hosts[0]).ok);
  EXPECT_NE(ReadFileBytes(hosts[0]), bytes);
  EXPECT_EQ(ReadFileBytes(hosts[1]), bytes) << "the second font was not chosen";
  EXPECT_NE(ReadFileBytes(hosts[2]), bytes);
}

// Under a reparenting window manager (openbox), the open-file dialog opens centred on the main
// dialog in every fresh run, also when it is opened the moment the main dialog shows (before
// the window manager has told the program where its frame went).
TEST(PickWindow, OpenFileDialogCentredOnItsOwnerUnderAWindowManager) {
  XSession x;
  std::string why;
  if (!x.Start(&why)) GTEST_SKIP() << "the window tests need Xvfb: " << why;
  ASSERT_TRUE(x.StartWindowManager(&why)) << why;
  RootBuilder root;
  root.AddDrive('C');
  root.AddFolder("C:/upd");
  root.SetSetting("current_directory = C:\\upd");
  root.Activate();
  for (int run = 0; run < 20; ++run) {
    const pid_t pid =
        x.Launch(TTFREFIT_NAME_PROGRAM,
                 {"TTFREFIT_UI=window", "TTFREFIT_ROOT=" + root.root(), "LANG=C.UTF-8"});
    const ::Window w = x.WaitForWindow("雁丘2003 PC Truetype升级", 30000);
    ASSERT_NE(w, 0u) << "run " << run;
    x.Key("Tab");
    x.Key("space");
    const ::Window open = x.WaitForWindow("打开", 30000);
    ASSERT_NE(open, 0u) << "run " << run;
    const XRect owner = x.Geometry(w);
    const XRect dialog = x.Geometry(open);
    EXPECT_NEAR(dialog.x, owner.x + (owner.width - dialog.width) / 2, 1) << "run " << run;
    EXPECT_NEAR(dialog.y, owner.y + (owner.height - dialog.height) / 2, 1) << "run " << run;
    x.Key("Escape");
    ASSERT_TRUE(x.WaitGone(open, 5000)) << "run " << run;
    x.Key("Escape");
    EXPECT_EQ(x.Wait(pid, 10000), 0) << "run " << run;
  }
}

}  // namespace
}  // namespace refit::test

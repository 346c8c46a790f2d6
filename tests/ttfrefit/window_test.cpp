// ttfrefit in the window presentation under Xvfb, driven with the mouse and the keyboard as a
// person would: the folder mode chosen, the folder picked in the picker's tree, the run
// started, the result box answered. Each control is found where the window drew its label.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "standin_system.h"
#include "tests/platform/window/x_session.h"
#include "tests/support/real_tools.h"
#include "tests/support/test_files.h"
#include "tests/ttfrefit/refit_harness.h"

namespace refit::test {
namespace {

using refit::standin::RootBuilder;

constexpr char kMainTitle[] = "雁丘2003 PC  SP4 Truetype升级";

bool Updating() {
  const char* update = std::getenv("TTFREFIT_UPDATE_SNAPSHOTS");
  return update && *update && std::string(update) != "0";
}

// The folder mode as a person runs it: every control found by its label where the window drew
// it (TTFREFIT_WINDOW_TEXTS), clicked with the mouse, the picker's tree opened with a double
// click, the run started and the result box answered; the fonts are repaired as headless.
TEST(RefitWindow, FolderModeThroughThePickerRepairsTheFolder) {
  XSession x;
  std::string why;
  if (!x.Start(&why)) GTEST_SKIP() << "the window tests need Xvfb: " << why;
  RootBuilder root;
  root.AddDrive('C');
  std::vector<std::pair<std::string, std::string>> fonts;
  for (std::uint16_t gap : {2, 4, 8}) {
    std::string bytes = BrandFontNeedingRepair(gap);
    fonts.emplace_back(root.AddFile("C:/fontcd/fonts/gap" + std::to_string(gap) + ".ttf", bytes),
                       bytes);
  }
  root.AddFile("C:/fontcd/setup.exe", "MZ");
  root.Activate();
  ScratchDir work;
  const RefitRun headless =
      RunRefit(root.root(), "click 1006\nclick 1000\nkey escape\nkey escape\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.Text() << headless.errors;
  ASSERT_GE(headless.Lines("dialog").size(), 2u) << headless.Text();
  const std::string picker_title = headless.Lines("dialog")[1][2];

  const std::string log = work.File("window.log");
  const pid_t pid = x.Launch(
      TTFREFIT_PROGRAM, {"TTFREFIT_UI=window", "TTFREFIT_WINDOW_TEXTS=1",
                         "TTFREFIT_ROOT=" + root.root(), "TTFREFIT_LOG=" + log, "LANG=C.UTF-8"});
  const ::Window w = x.WaitForWindow(kMainTitle, 10000);
  ASSERT_NE(w, 0u);
  x.WaitIdle(w);
  const auto click = [&](::Window on, const std::string& text, int clicks = 1, int dx = 0) {
    XRect t;
    for (int i = 0; i < 250 && t.width <= 0; ++i) {
      t = x.FindText(on, text);
      if (t.width <= 0) usleep(20 * 1000);
    }
    if (t.width <= 0) return false;
    const XRect g = x.Geometry(on);
    const int at = dx ? t.x + dx : t.x + t.width / 2;
    for (int i = 0; i < clicks; ++i) x.Click(g.x + at, g.y + t.y + t.height / 2);
    x.WaitIdle(on);
    return true;
  };
  cairo_surface_t* shot = x.Grab(w);
  KeepShot(shot, "refit_main");
  std::string detail;
  EXPECT_TRUE(
      MatchesGolden(shot, std::string(REFIT_WINDOW_GOLDEN) + "/ttfrefit_main.png", 0.01, &detail))
      << detail;
  if (Updating()) cairo_surface_write_to_png(shot, REFIT_DOCS_DIR "/ttfrefit-window.png");
  cairo_surface_destroy(shot);
  // The folder mode's radio button is a small control of its own left of its label (its box
  // 16 pixels before the label's first character).
  ASSERT_TRUE(click(w, "选择字库文件", 1, -16)) << "no folder mode";
  ASSERT_TRUE(click(w, "选择目录")) << "no picker button";
  const ::Window p = x.WaitForWindow(picker_title, 5000);
  ASSERT_NE(p, 0u) << picker_title << "\n" << ReadFileBytes(log);
  x.WaitIdle(p);
  ASSERT_TRUE(click(p, "fontcd", 2)) << "no fontcd in the tree";
  ASSERT_TRUE(click(p, "fonts")) << "fontcd did not open";
  shot = x.Grab(p);
  KeepShot(shot, "refit_picker");
  EXPECT_TRUE(
      MatchesGolden(shot, std::string(REFIT_WINDOW_GOLDEN) + "/ttfrefit_picker.png", 0.01, &detail))
      << detail;
  cairo_surface_destroy(shot);
  ASSERT_TRUE(click(p, "确定"));
  ASSERT_TRUE(x.WaitGone(p, 5000));
  x.WaitIdle(w);
  // 确定 starts the run (Enter would press the picker's button, which has the focus now); the
  // result box is its own window, Enter answers it.
  ASSERT_TRUE(click(w, "确定"));
  const ::Window box = x.WaitForWindow(std::string(kResultCaption), 10000);
  ASSERT_NE(box, 0u) << ReadFileBytes(log);
  x.WaitIdle(box);
  shot = x.Grab(box);
  KeepShot(shot, "refit_result");
  cairo_surface_destroy(shot);
  x.Key("Return");
  EXPECT_EQ(x.Wait(pid, 10000), 0) << ReadFileBytes(log);

  const std::string transcript = ReadFileBytes(log);
  EXPECT_NE(transcript.find("message\t" + std::string(kStyleInformation) + "\t" +
                            std::string(kResultCaption) + "\t" + CountMessage(3) + "\n"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("closed\t102\t1\n"), std::string::npos) << transcript;
  for (const auto& [host, bytes] : fonts) {
    EXPECT_FALSE(FileHolds(host, bytes)) << host << " not repaired";
    FontToolsReport report = CheckWithFontTools(host);
    EXPECT_TRUE(report.ok) << report.output;
  }
}

// The About box from the system menu by mouse: the menu opens under the caption's icon, its
// program item opens the About box with the program's icon in colour left of its texts, and
// its 确定 closes it; Escape then ends the program.
TEST(RefitWindow, AboutBoxFromTheSystemMenuByMouse) {
  XSession x;
  std::string why;
  if (!x.Start(&why)) GTEST_SKIP() << "the window tests need Xvfb: " << why;
  RootBuilder root;
  root.AddDrive('C');
  root.Activate();
  ScratchDir work;
  const std::string log = work.File("window.log");
  const pid_t pid = x.Launch(
      TTFREFIT_PROGRAM, {"TTFREFIT_UI=window", "TTFREFIT_WINDOW_TEXTS=1",
                         "TTFREFIT_ROOT=" + root.root(), "TTFREFIT_LOG=" + log, "LANG=C.UTF-8"});
  const ::Window w = x.WaitForWindow(kMainTitle, 10000);
  ASSERT_NE(w, 0u);
  x.WaitIdle(w);
  const XRect d = x.Geometry(w);
  x.Click(d.x + 12, d.y + 12);
  // The menu: the top-most viewable window the window manager does not manage.
  ::Window menu = 0;
  for (int i = 0; i < 250 && !menu; ++i) {
    ::Window root_window = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(x.dpy(), DefaultRootWindow(x.dpy()), &root_window, &parent, &children, &n)) {
      for (unsigned int k = n; k-- > 0 && !menu;) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(x.dpy(), children[k], &a) && a.map_state == IsViewable &&
            a.override_redirect) {
          menu = children[k];
        }
      }
      if (children) XFree(children);
    }
    if (!menu) usleep(20 * 1000);
  }
  ASSERT_NE(menu, 0u) << ReadFileBytes(log);
  x.WaitIdle(menu);
  XRect item;
  for (int i = 0; i < 250 && item.width <= 0; ++i) {
    item = x.FindText(menu, "关于 name");
    if (item.width <= 0) usleep(20 * 1000);
  }
  ASSERT_GT(item.width, 0) << "the menu shows no About item";
  const XRect m = x.Geometry(menu);
  x.Click(m.x + item.x + item.width / 2, m.y + item.y + item.height / 2);
  const ::Window about = x.WaitForWindow("关于 name", 5000);
  ASSERT_NE(about, 0u) << ReadFileBytes(log);
  x.WaitIdle(about);
  cairo_surface_t* shot = x.Grab(about);
  KeepShot(shot, "refit_about");
  std::string detail;
  EXPECT_TRUE(
      MatchesGolden(shot, std::string(REFIT_WINDOW_GOLDEN) + "/ttfrefit_about.png", 0.01, &detail))
      << detail;
  // The program's icon left of "name 1.0 版": pixels of colour, not the face's greys.
  const XRect version = x.FindText(about, "name 1.0");
  ASSERT_GT(version.width, 0);
  int coloured = 0;
  for (int py = version.y - 8; py < version.y + 40; ++py) {
    for (int px = 4; px < version.x - 2; ++px) {
      const std::uint32_t p = PixelAt(shot, px, py);
      const int r = static_cast<int>((p >> 16) & 0xFF);
      const int g = static_cast<int>((p >> 8) & 0xFF);
      const int b = static_cast<int>(p & 0xFF);
      coloured += std::max({r, g, b}) - std::min({r, g, b}) > 60;
    }
  }
  EXPECT_GT(coloured, 50) << "no icon in the About box";
  cairo_surface_destroy(shot);
  const XRect ok = x.FindText(about, "确定");
  ASSERT_GT(ok.width, 0);
  const XRect a = x.Geometry(about);
  x.Click(a.x + ok.x + ok.width / 2, a.y + ok.y + ok.height / 2);
  ASSERT_TRUE(x.WaitGone(about, 5000));
  x.WaitIdle(w);
  x.Key("Escape");
  EXPECT_EQ(x.Wait(pid, 10000), 0) << ReadFileBytes(log);
  const std::string transcript = ReadFileBytes(log);
  EXPECT_NE(transcript.find("dialog\t100\t关于 name\nclosed\t100\t1\n"), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("closed\t102\t2\n"), std::string::npos) << transcript;
}

// Under a reparenting window manager (openbox), in every fresh run: the picker opens centred on
// the main dialog, and the drive list's drop-down list right under its field.
TEST(RefitWindow, PickerAndDropDownListPlacedOnTheirOwnersUnderAWindowManager) {
  XSession x;
  std::string why;
  if (!x.Start(&why)) GTEST_SKIP() << "the window tests need Xvfb: " << why;
  ASSERT_TRUE(x.StartWindowManager(&why)) << why;
  RootBuilder root;
  root.AddDrive('A', refit::standin::DriveType::kRemovable, "", false);
  root.AddDrive('C');
  root.AddDrive('D');
  root.Activate();
  const RefitRun headless = RunRefit(root.root(), "click 1000\nkey escape\nkey escape\n");
  ASSERT_GE(headless.Lines("dialog").size(), 2u) << headless.Text();
  const std::string picker_title = headless.Lines("dialog")[1][2];
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const pid_t pid = x.Launch(TTFREFIT_PROGRAM, {"TTFREFIT_UI=window", "TTFREFIT_WINDOW_TEXTS=1",
                                                  "TTFREFIT_ROOT=" + root.root(), "LANG=C.UTF-8"});
    const ::Window w = x.WaitForWindow(kMainTitle, 30000);
    ASSERT_NE(w, 0u);
    // "选择目录" by its mnemonic-less label: Tab from the preset focus reaches it (as in the
    // terminal test), Enter presses it.
    x.Key("Tab");
    x.Key("Tab");
    x.Key("Return");
    const ::Window p = x.WaitForWindow(picker_title, 30000);
    ASSERT_NE(p, 0u);
    const XRect owner = x.Geometry(w);
    const XRect picker = x.Geometry(p);
    EXPECT_NEAR(picker.x, owner.x + (owner.width - picker.width) / 2, 1);
    EXPECT_NEAR(picker.y, owner.y + (owner.height - picker.height) / 2, 1);
    // The drive list's field, found by the entry it shows; a click opens its list.
    XRect field;
    for (int i = 0; i < 250 && field.width <= 0; ++i) {
      field = x.FindText(p, "本地磁盘 (C:)");
      if (field.width <= 0) usleep(20 * 1000);
    }
    ASSERT_GT(field.width, 0);
    x.Click(picker.x + field.x + field.width / 2, picker.y + field.y + field.height / 2);
    ::Window list = 0;
    for (int i = 0; i < 250 && !list; ++i) {
      ::Window root_window = 0, parent = 0;
      ::Window* children = nullptr;
      unsigned int n = 0;
      if (XQueryTree(x.dpy(), DefaultRootWindow(x.dpy()), &root_window, &parent, &children, &n)) {
        for (unsigned int k = n; k-- > 0 && !list;) {
          XWindowAttributes a{};
          if (XGetWindowAttributes(x.dpy(), children[k], &a) && a.map_state == IsViewable &&
              a.override_redirect && a.width > 100) {
            list = children[k];
          }
        }
        if (children) XFree(children);
      }
      if (!list) usleep(20 * 1000);
    }
    ASSERT_NE(list, 0u) << "no drop-down list";
    const XRect l = x.Geometry(list);
    // Under the field: its top a few pixels below the entry's text, its left at the field's.
    EXPECT_GT(l.y, picker.y + field.y);
    EXPECT_LT(l.y, picker.y + field.y + field.height + 12);
    EXPECT_LT(std::abs(l.x - (picker.x + field.x)), 40);
    x.Key("Escape");
    x.Key("Escape");
    ASSERT_TRUE(x.WaitGone(p, 5000));
    x.Key("Escape");
    EXPECT_EQ(x.Wait(pid, 10000), 0);
  }
}

// The installed-fonts mode: the default, straight from the main dialog with Enter.
TEST(RefitWindow, InstalledModeRunsFromTheMainDialog) {
  XSession x;
  std::string why;
  if (!x.Start(&why)) GTEST_SKIP() << "the window tests need Xvfb: " << why;
  RootBuilder root;
  root.AddDrive('C');
  root.Activate();
  ScratchDir work;
  const RefitRun headless = RunRefit(root.root(), "click 1\nmessage ok\n");
  ASSERT_FALSE(headless.Messages().empty()) << headless.Text();
  const std::string log = work.File("window.log");
  const pid_t pid =
      x.Launch(TTFREFIT_PROGRAM, {"TTFREFIT_UI=window", "TTFREFIT_ROOT=" + root.root(),
                                  "TTFREFIT_LOG=" + log, "LANG=C.UTF-8"});
  const ::Window w = x.WaitForWindow(kMainTitle, 10000);
  ASSERT_NE(w, 0u);
  x.Key("Return");
  const std::vector<std::string> first = headless.Messages()[0];
  const ::Window box = x.WaitForWindow(first[2], 10000);
  ASSERT_NE(box, 0u) << ReadFileBytes(log);
  x.Key("Return");
  EXPECT_EQ(x.Wait(pid, 10000), headless.exit_code) << ReadFileBytes(log);
  // The same dialogs and messages as the headless run.
  const std::string transcript = ReadFileBytes(log);
  EXPECT_NE(transcript.find("message\t" + first[1] + "\t" + first[2] + "\t" + first[3] + "\n"),
            std::string::npos)
      << transcript;
}

}  // namespace
}  // namespace refit::test

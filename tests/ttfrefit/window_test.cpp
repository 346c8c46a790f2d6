// ttfrefit in the window presentation under Xvfb, driven with the mouse and the keyboard as a
// person would: the folder mode chosen, the folder picked in the picker's tree, the run
// started, the result box answered. Where each control is comes from a headless run of the
// same program on the same root (the window presentation lays the cells out the same way).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A click at the middle of cell col,row of a window.
void ClickCell(XSession& x, ::Window w, CellPos cell, int dx = 4) {
  const XRect g = x.Geometry(w);
  const PixelPos p = CellPixel(cell.col, cell.row);
  x.Click(g.x + p.x + dx, g.y + p.y + 8);
}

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
      RunRefit(root.root(), "snapshot " + work.File("main.txt") +
                                "\nclick 1006\nclick 1000\n"
                                "snapshot " +
                                work.File("picker.txt") +
                                "\nexpand 1003 c:\\fontcd\n"
                                "snapshot " +
                                work.File("expanded.txt") + "\nkey escape\nkey escape\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.Text() << headless.errors;
  ASSERT_GE(headless.Lines("dialog").size(), 2u) << headless.Text();
  const std::string picker_title = headless.Lines("dialog")[1][2];
  const std::string main = ReadFileBytes(work.File("main.txt"));
  const std::string picker = ReadFileBytes(work.File("picker.txt"));
  const std::string expanded = ReadFileBytes(work.File("expanded.txt"));
  if (const char* keep = std::getenv("TTFREFIT_WINDOW_SHOTS")) {
    WriteFontFile(std::string(keep) + "/expanded.txt", expanded);
  }

  const std::string log = work.File("window.log");
  const pid_t pid =
      x.Launch(TTFREFIT_PROGRAM, {"TTFREFIT_UI=window", "TTFREFIT_ROOT=" + root.root(),
                                  "TTFREFIT_LOG=" + log, "LANG=C.UTF-8"});
  const ::Window w = x.WaitForWindow(kMainTitle, 10000);
  ASSERT_NE(w, 0u);
  cairo_surface_t* shot = x.Grab(w);
  std::string detail;
  EXPECT_TRUE(
      MatchesGolden(shot, std::string(REFIT_WINDOW_GOLDEN) + "/ttfrefit_main.png", 0.01, &detail))
      << detail;
  if (Updating()) cairo_surface_write_to_png(shot, REFIT_DOCS_DIR "/ttfrefit-window.png");
  cairo_surface_destroy(shot);

  // The folder mode by its radio button, then the picker by its button.
  const CellPos radio = FindInWindow(main, kMainTitle, "( ) 选择字库文件");
  ASSERT_GE(radio.col, 0) << main;
  ClickCell(x, w, CellPos{radio.col + 1, radio.row});
  x.WaitIdle(w);
  // The button's label, not the same words in the step above it.
  const CellPos choose = FindInWindow(main, kMainTitle, "选择目录 ");
  ASSERT_GE(choose.col, 0) << main;
  ClickCell(x, w, choose);
  const ::Window p = x.WaitForWindow(picker_title, 5000);
  ASSERT_NE(p, 0u) << picker_title << "\n" << ReadFileBytes(log);

  // fontcd opens with a double click; fonts is chosen with a click and the picker's OK.
  const CellPos fontcd = FindInWindow(picker, picker_title, "fontcd");
  ASSERT_GE(fontcd.col, 0) << picker;
  const XRect pg = x.Geometry(p);
  const PixelPos at = CellPixel(fontcd.col, fontcd.row);
  x.Click(pg.x + at.x + 4, pg.y + at.y + 8);
  x.Click(pg.x + at.x + 4, pg.y + at.y + 8);
  x.WaitIdle(p);
  const CellPos folder = FindInWindow(expanded, picker_title, "fonts");
  ASSERT_GE(folder.col, 0) << expanded;
  ClickCell(x, p, folder);
  x.WaitIdle(p);
  shot = x.Grab(p);
  EXPECT_TRUE(
      MatchesGolden(shot, std::string(REFIT_WINDOW_GOLDEN) + "/ttfrefit_picker.png", 0.01, &detail))
      << detail;
  cairo_surface_destroy(shot);
  const CellPos ok = FindInWindow(expanded, picker_title, "确定");
  ASSERT_GE(ok.col, 0) << expanded;
  ClickCell(x, p, CellPos{ok.col, ok.row}, 8);
  ASSERT_TRUE(x.WaitGone(p, 5000));
  x.WaitIdle(w);

  // 确定 starts the run (Enter would press the picker's button, which has the focus now); the
  // result box is its own window, Enter answers it.
  const CellPos run = FindInWindow(main, kMainTitle, "确定    ");
  ASSERT_GE(run.col, 0) << main;
  ClickCell(x, w, run, 8);
  const ::Window box = x.WaitForWindow(std::string(kResultCaption), 10000);
  ASSERT_NE(box, 0u) << ReadFileBytes(log);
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

// The folder mode in windows drawn on surfaces of pixels: every control found by its label
// where the window drew it (TTFREFIT_WINDOW_TEXTS), clicked with the mouse, the picker's tree
// opened with a double click.
TEST(RefitWindow, PixelsFolderModeThroughThePickerRepairsTheFolder) {
  XSession x;
  std::string why;
  if (!x.Start(&why)) GTEST_SKIP() << "the window tests need Xvfb: " << why;
  RootBuilder root;
  root.AddDrive('C');
  std::vector<std::pair<std::string, std::string>> fonts;
  for (std::uint16_t gap : {2, 4}) {
    std::string bytes = BrandFontNeedingRepair(gap);
    fonts.emplace_back(root.AddFile("C:/fontcd/fonts/gap" + std::to_string(gap) + ".ttf", bytes),
                       bytes);
  }
  root.Activate();
  ScratchDir work;
  const RefitRun headless =
      RunRefit(root.root(), "click 1006\nclick 1000\nkey escape\nkey escape\n");
  ASSERT_GE(headless.Lines("dialog").size(), 2u) << headless.Text();
  const std::string picker_title = headless.Lines("dialog")[1][2];

  const std::string log = work.File("window.log");
  const pid_t pid =
      x.Launch(TTFREFIT_PROGRAM,
               {"TTFREFIT_UI=window", "TTFREFIT_WINDOW_SURFACE=pixels", "TTFREFIT_WINDOW_TEXTS=1",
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
  KeepShot(shot, "refit_pixels_main");
  if (Updating()) cairo_surface_write_to_png(shot, REFIT_DOCS_DIR "/ttfrefit-window-pixels.png");
  cairo_surface_destroy(shot);
  // The folder mode's radio button is a small control of its own left of its label (its box
  // 16 pixels before the label's first character, at 6 pixels a dialog unit).
  ASSERT_TRUE(click(w, "选择字库文件", 1, -16)) << "no folder mode";
  ASSERT_TRUE(click(w, "选择目录")) << "no picker button";
  const ::Window p = x.WaitForWindow(picker_title, 5000);
  ASSERT_NE(p, 0u) << picker_title << "\n" << ReadFileBytes(log);
  x.WaitIdle(p);
  ASSERT_TRUE(click(p, "fontcd", 2)) << "no fontcd in the tree";
  ASSERT_TRUE(click(p, "fonts")) << "fontcd did not open";
  shot = x.Grab(p);
  KeepShot(shot, "refit_pixels_picker");
  cairo_surface_destroy(shot);
  ASSERT_TRUE(click(p, "确定"));
  ASSERT_TRUE(x.WaitGone(p, 5000));
  x.WaitIdle(w);
  ASSERT_TRUE(click(w, "确定"));
  const ::Window box = x.WaitForWindow(std::string(kResultCaption), 10000);
  ASSERT_NE(box, 0u) << ReadFileBytes(log);
  x.Key("Return");
  EXPECT_EQ(x.Wait(pid, 10000), 0) << ReadFileBytes(log);
  const std::string transcript = ReadFileBytes(log);
  EXPECT_NE(transcript.find("message\t" + std::string(kStyleInformation) + "\t" +
                            std::string(kResultCaption) + "\t" + CountMessage(2) + "\n"),
            std::string::npos)
      << transcript;
  for (const auto& [host, bytes] : fonts) {
    EXPECT_FALSE(FileHolds(host, bytes)) << host << " not repaired";
    FontToolsReport report = CheckWithFontTools(host);
    EXPECT_TRUE(report.ok) << report.output;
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

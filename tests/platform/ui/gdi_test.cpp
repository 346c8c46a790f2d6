// The GDI calls on a surface of cells: frame controls, edges, text, the focus rectangle and
// icons drawn at the cells their rectangles cover, and the text metrics of a cell.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cell_grid.h"
#include "ui_control.h"
#include "ui_core.h"
#include "ui_test_util.h"

namespace refit::platform::test {
namespace {

std::function<void()>& Probe() {
  static std::function<void()> probe;
  return probe;
}

ui::ActionOutcome RunProbe(const ScriptAction&) {
  if (Probe()) Probe()();
  return ui::ActionOutcome::Done();
}

INT_PTR CALLBACK Plain(HWND hdlg, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
    EndDialog(hdlg, IDCANCEL);
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

TEST(UiGdi, CallsDrawTheSurfaceShapesAtTheirCells) {
  // A 120 x 40 unit dialog (30 x 5 client cells) centred on a 40 x 10 screen: its client area
  // starts at column 5 of row 2.
  TemplateModule module({Template(800, "GDI", 120, 40, {})});
  static std::vector<std::string> rows;
  static TEXTMETRICA metrics;
  static bool focused = false;
  static bool unfocused = true;
  rows.clear();
  ui::RegisterScriptVerb("probe", RunProbe);
  Probe() = [] {
    HWND dialog = GetActiveWindow();
    HDC dc = GetDC(dialog);
    RECT check{0, 0, 24, 16};
    DrawFrameControl(dc, &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
    RECT radio{32, 0, 56, 16};
    DrawFrameControl(dc, &radio, DFC_BUTTON, DFCS_BUTTONRADIO);
    RECT up{64, 0, 72, 16};
    DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP);
    RECT edge{80, 0, 120, 48};
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    TextOutA(dc, 8, 32, "Hi", 2);
    RECT focus{8, 32, 24, 48};
    DrawFocusRect(dc, &focus);
    DrawIconEx(dc, 128, 0, LoadIconA(nullptr, IDI_ASTERISK), 0, 0, 0, nullptr, DI_NORMAL);
    GetTextMetricsA(dc, &metrics);
    ReleaseDC(dialog, dc);
    UpdateWindow(dialog);
    const CellGrid& screen = ScreenGrid();
    focused =
        (screen.at(6, 4).attr.flags & kCellFocused) && (screen.at(7, 4).attr.flags & kCellFocused);
    unfocused = (screen.at(8, 4).attr.flags & kCellFocused) != 0;
    const std::string text = screen.ToText();
    std::size_t start = 0;
    for (int r = 0; r < screen.rows(); ++r) {
      const std::size_t end = text.find('\n', start);
      rows.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  };
  UseScript("probe\nkey escape\n", GridSize{40, 10});
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(800), nullptr, Plain, 0), IDCANCEL);
  Probe() = nullptr;
  ASSERT_GE(rows.size(), 5u);
  // The check box, the radio button and the arrow on the first client row, the sunken edge a
  // box of 5 x 3 cells from column 10, the symbol icon from column 16; the text on row 2.
  auto starts = [](const std::string& row, const std::string& prefix) {
    return row.compare(0, prefix.size(), prefix) == 0;
  };
  EXPECT_TRUE(starts(rows[2], "    │[X] ( ) ▲ ┌───┐ (i)")) << rows[2];
  EXPECT_TRUE(starts(rows[3], "    │          │   │")) << rows[3];
  EXPECT_TRUE(starts(rows[4], "    │ Hi       └───┘")) << rows[4];
  EXPECT_TRUE(focused);
  EXPECT_FALSE(unfocused);
  EXPECT_EQ(metrics.tmHeight, 16);
  EXPECT_EQ(metrics.tmAveCharWidth, 8);
  EXPECT_EQ(metrics.tmAscent + metrics.tmDescent, 16);
}

}  // namespace
}  // namespace refit::platform::test

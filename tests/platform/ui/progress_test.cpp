// The progress bar: range and position as the messages set them, and a bar that shows each new
// position at once, while the handler that sets it is still running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx_win.h"
#include "headless_presentation.h"
#include "ui_test_util.h"
#include "win32_commctrl.h"

namespace refit::platform::test {
namespace {

TEST(UiProgress, RangeAndPositionFollowTheMessages) {
  InitCommonControls();  // the progress bar is a common control
  HWND bar = CreateWindowExA(0, "msctls_progress32", "", WS_POPUP, 0, 0, 80, 16, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  struct Step {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result;  // what the message returns
    int pos;         // PBM_GETPOS afterwards
  };
  const Step steps[] = {
      // The default range 0..100 comes back from the first PBM_SETRANGE.
      {PBM_SETRANGE, 0, MAKELPARAM(0, 10), MAKELRESULT(0, 100), 0},
      {PBM_SETPOS, 4, 0, 0, 4},    // returns the old position
      {PBM_SETPOS, 15, 0, 4, 10},  // clamped to the range
      {PBM_SETPOS, static_cast<WPARAM>(-3), 0, 10, 0},
      {PBM_DELTAPOS, 3, 0, 0, 3},
      {PBM_SETSTEP, 4, 0, 10, 3},  // returns the old step
      {PBM_STEPIT, 0, 0, 3, 7},
      {PBM_STEPIT, 0, 0, 7, 1},                       // past the end: round again
      {PBM_SETRANGE32, 2, 5, MAKELRESULT(0, 10), 2},  // the position follows into the range
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.message);
    EXPECT_EQ(SendMessageA(bar, s.message, s.wparam, s.lparam), s.result);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), s.pos);
  }
  PBRANGE range{};
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 2);
  EXPECT_EQ(range.iHigh, 5);
  DestroyWindow(bar);
}

// The filled cells of the bar on the composed screen, counted while the handler runs.
class CBusyDlg : public CDialog {
 public:
  CBusyDlg() : CDialog(1100) {}
  std::vector<int> filled_on_screen;
  std::vector<int> filled_on_presentation;

 protected:
  afx_msg void OnRun() {
    CProgressCtrl bar;
    bar.Attach(GetDlgItem(1101)->m_hWnd);
    bar.SetRange(0, 4);
    for (int i = 1; i <= 4; ++i) {
      bar.SetPos(i);
      filled_on_screen.push_back(Count(ScreenGrid()));
      filled_on_presentation.push_back(Count(*HeadlessShown(CurrentPresentation())));
    }
    bar.Detach();
  }
  static int Count(const CellGrid& g) {
    int n = 0;
    for (int r = 0; r < g.rows(); ++r) {
      for (int c = 0; c < g.cols(); ++c) n += g.at(c, r).attr.role == CellRole::kProgressFill;
    }
    return n;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBusyDlg, CDialog)
ON_BN_CLICKED(1102, OnRun)
END_MESSAGE_MAP()

TEST(UiProgress, ShowsEachPositionWhileTheHandlerRuns) {
  InitCommonControls();  // the progress bar is a common control
  TemplateModule module(
      {Template(1100, "Busy", 120, 40,
                {Item(1101, "msctls_progress32", "", 4, 4, 80, 8, WS_VISIBLE),
                 Item(1102, "Button", "Run", 4, 20, 40, 14, WS_VISIBLE | WS_TABSTOP)})});
  RecordingTranscript transcript;
  UseScript("click 1102\nkey escape\n");
  CBusyDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // 80 dialog units are 20 cells: a quarter more of them per step, on the core's screen and in
  // what the presentation was sent.
  EXPECT_EQ(dlg.filled_on_screen, (std::vector<int>{5, 10, 15, 20}));
  EXPECT_EQ(dlg.filled_on_presentation, dlg.filled_on_screen);
  EXPECT_TRUE(transcript.Has("progress\t1101\t0\t0\t4"));
  EXPECT_TRUE(transcript.Has("progress\t1101\t4\t0\t4"));
}

}  // namespace
}  // namespace refit::platform::test

// The wheel over a closed extended combo box: each notch moves the selection one entry, as the
// Up and Down keys do and with the same notifications to the parent; half notches add up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx_win.h"
#include "ui_control.h"
#include "ui_test_util.h"
#include "win32_commctrl.h"

namespace refit::platform::test {
namespace {

constexpr int kCombo = 3101;

// What the parent heard from the combo box (CBN_* codes with the selection then), and "|"
// where the script marked the end of a step.
std::vector<std::string>& Heard() {
  static std::vector<std::string> heard;
  return heard;
}

ui::ActionOutcome Mark(const ScriptAction&) {
  Heard().push_back("|");
  return ui::ActionOutcome::Done();
}

// Half notches as a presentation of pixels may send them, straight to the focused box.
ui::ActionOutcome HalfNotches(const ScriptAction&) {
  HWND combo = GetFocus();
  for (int i = 0; i < 2; ++i) {
    SendMessageA(combo, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA / 2)), 0);
  }
  Heard().push_back("|");
  return ui::ActionOutcome::Done();
}

INT_PTR CALLBACK ComboDlgProc(HWND hdlg, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      HWND combo = GetDlgItem(hdlg, kCombo);
      for (int i = 0; i < 5; ++i) {
        std::string text = "entry " + std::to_string(i);
        COMBOBOXEXITEMA item{};
        item.mask = CBEIF_TEXT;
        item.iItem = -1;
        item.pszText = text.data();
        SendMessageA(combo, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
      }
      SendMessageA(combo, CB_SETCURSEL, 2, 0);
      SetFocus(combo);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == kCombo && HIWORD(wparam) == CBN_SELCHANGE) {
        const LRESULT cur = SendDlgItemMessageA(hdlg, kCombo, CB_GETCURSEL, 0, 0);
        Heard().push_back("selchange " + std::to_string(cur));
      }
      if (LOWORD(wparam) == IDCANCEL) EndDialog(hdlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

TEST(UiComboBoxEx, TheWheelOverTheClosedBoxStepsTheSelectionAsTheArrowsDo) {
  InitCommonControls();
  ui::RegisterScriptVerb("mark", &Mark);
  ui::RegisterScriptVerb("half-notches", &HalfNotches);
  Heard().clear();
  TemplateModule module({Template(
      3100, "Combo", 120, 60,
      {Item(kCombo, "ComboBoxEx32", "", 4, 4, 80, 60, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST),
       Item(IDCANCEL, "Button", "Cancel", 90, 4, 26, 14,
            WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)})});
  // From entry 2: a notch towards the user and Down each go one entry on; two notches away go
  // back two; of three more the last finds the first entry and, like Up there, changes and
  // tells nothing. The pointer's place does not matter: the box has the focus.
  UseScript(
      "wheelat 5 5 -1\nmark\nkey down\nmark\nwheelat 50 1 2\nmark\nwheelat 1 1 3\nmark\n"
      "key up\nmark\nhalf-notches\nkey escape\n",
      GridSize{60, 20});
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(3100), nullptr, ComboDlgProc, 0), IDCANCEL);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"selchange 3", "|", "selchange 4", "|",
                                               "selchange 3", "selchange 2", "|", "selchange 1",
                                               "selchange 0", "|", "|", "selchange 1", "|"}));
}

}  // namespace
}  // namespace refit::platform::test

// What the built-in controls look like on a grid of cells: every kind and state of the Button,
// Static, Edit, ListBox and progress bar classes and the layout of message boxes, each screen
// compared with its snapshot in golden/ (TTFREFIT_UPDATE_SNAPSHOTS=1 writes them anew). The
// focus walks the controls with Tab, so each one is seen with and without it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "afx_win.h"
#include "ui_test_util.h"
#include "win32_commctrl.h"

namespace refit::platform::test {
namespace {

// Builds dialog templates in memory, opens each one modally and lets a script of key presses and
// snapshot checks drive it. A test hands RunDialog its template, the script that TabSnapshots
// wrote and a callback. The script is installed first, the callback puts the controls in their
// states while the dialog initialises, and the script plays out inside DoModal. The message box
// cases take the same path without a dialog class, with a script that ends in Enter instead of
// Escape.
std::string Golden(const std::string& name) {
  return std::string(REFIT_SOURCE_DIR) + "/tests/platform/ui/golden/" + name + ".txt";
}

// "expect-snapshot" lines for snapshots `base`_0 ... `base`_<count-1>, with Tab between them.
std::string TabSnapshots(const std::string& base, int count) {
  // Tab goes before each snapshot but the first, so `base`_0 shows the focus the dialog opens
  // with. A count of 2 gives: expect `base`_0, Tab, expect `base`_1, Escape. A count of 0 leaves
  // only the Escape.
  std::string script;
  for (int i = 0; i < count; ++i) {
    if (i) script += "key tab\n";
    script += "expect-snapshot " + Golden(base + "_" + std::to_string(i)) + "\n";
  }
  return script + "key escape\n";
}

// A dialog whose set-up is handed in by the test, so that one class serves the button, static and
// field screens.
class CPaintDlg : public CDialog {
 public:
  CPaintDlg(UINT id, std::function<void(CPaintDlg&)> init) : CDialog(id), init_(std::move(init)) {}

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    init_(*this);
    // TRUE leaves the focus to the dialog manager, which gives it to the first tab stop; the
    // numbering of the snapshots counts from there.
    return TRUE;
  }

 private:
  // Called without a check, so it must hold a function: an empty std::function would throw in
  // OnInitDialog.
  std::function<void(CPaintDlg&)> init_;
};

// Runs dialog `t` (its id) on a 100 x 40 screen under `script`; the dialog ends by Escape.
void RunDialog(const res::DialogTemplate& t, const std::string& script,
               std::function<void(CPaintDlg&)> init) {
  // The dialog is opened by its id alone, so the module that holds the template has to stay in
  // scope until DoModal returns.
  TemplateModule module({t});
  UseScript(script, GridSize{100, 40});
  CPaintDlg dlg(static_cast<UINT>(t.id), std::move(init));
  // IDCANCEL is the answer to the script's closing Escape; a dialog that failed to open or ended
  // another way gives a different result.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// Items that use WS_VISIBLE without this constant are no tab stops, which matters for the snapshot
// counts below.
constexpr DWORD kShown = WS_VISIBLE | WS_TABSTOP;

TEST(UiControlPaint, Buttons) {
  const DWORD push = kShown | BS_PUSHBUTTON;
  // Heights of 8, 14 and 22 units, captions wider than their button and group boxes with no or
  // little room for a caption cover the sizes at which the drawing changes.
  const res::DialogTemplate t = Template(
      1400, "Buttons", 340, 120,
      {Item(1401, "Button", "&Push", 4, 4, 40, 8, push),
       Item(1402, "Button", "Tall", 4, 16, 40, 14, push),
       Item(1403, "Button", "Taller", 4, 34, 40, 22, push),
       Item(1404, "Button", "默认", 48, 4, 40, 8, kShown | BS_DEFPUSHBUTTON),
       Item(1405, "Button", "灰色(&G)", 48, 16, 40, 14, push | WS_DISABLED),
       Item(1406, "Button", "按下", 48, 34, 40, 14, push),
       Item(1407, "Button", "很长的按钮文字", 92, 4, 24, 8, push),
       Item(1408, "Button", "X", 92, 16, 4, 8, push),
       Item(1409, "Button", "&Check", 120, 4, 60, 8, kShown | BS_AUTOCHECKBOX),
       Item(1410, "Button", "三态", 120, 16, 60, 8, kShown | BS_AUTO3STATE),
       Item(1411, "Button", "左边(&L)", 120, 28, 60, 8, kShown | BS_AUTOCHECKBOX | BS_LEFTTEXT),
       Item(1412, "Button", "窄", 120, 40, 16, 8, kShown | BS_AUTOCHECKBOX),
       Item(1413, "Button", "单选(&R)", 184, 4, 60, 8, kShown | BS_AUTORADIOBUTTON | WS_GROUP),
       Item(1414, "Button", "另一个", 184, 16, 60, 10, WS_VISIBLE | BS_AUTORADIOBUTTON),
       Item(1415, "Button", "组(&G)", 184, 28, 80, 30, WS_VISIBLE | BS_GROUPBOX | WS_GROUP),
       Item(1416, "Button", "", 270, 28, 40, 30, WS_VISIBLE | BS_GROUPBOX),
       Item(1417, "Button", "窄组", 316, 28, 16, 24, WS_VISIBLE | BS_GROUPBOX),
       Item(1418, "Button", "很长的复选框文字", 184, 64, 40, 8, kShown | BS_CHECKBOX | WS_GROUP),
       Item(1419, "Button", "Disabled", 230, 64, 60, 8, kShown | BS_AUTOCHECKBOX | WS_DISABLED),
       Item(IDCANCEL, "Button", "Cancel", 4, 100, 40, 14, push)});
  // There are fourteen enabled tab stops, Cancel included, since 1405 and 1419 are disabled and
  // 1414 has no WS_TABSTOP. The fifteenth snapshot therefore comes after a full round, with the
  // focus back on the first button.
  RunDialog(t, TabSnapshots("buttons", 15), [](CPaintDlg& dlg) {
    // Gives the pressed look without a click, so the button stays down in each snapshot.
    dlg.SendDlgItemMessage(1406, BM_SETSTATE, TRUE);
    dlg.SendDlgItemMessage(1409, BM_SETCHECK, BST_CHECKED);
    dlg.SendDlgItemMessage(1410, BM_SETCHECK, BST_INDETERMINATE);
    dlg.SendDlgItemMessage(1411, BM_SETCHECK, BST_CHECKED);
    dlg.SendDlgItemMessage(1413, BM_SETCHECK, BST_CHECKED);
    dlg.SendDlgItemMessage(1419, BM_SETCHECK, BST_CHECKED);
  });
}

TEST(UiControlPaint, Statics) {
  // No WS_TABSTOP: Cancel is the only stop on this screen, so one snapshot is enough.
  const DWORD text = WS_VISIBLE;
  const res::DialogTemplate t = Template(
      1500, "Statics", 340, 120,
      {Item(1501, "Static", "第一行的文字 second &line of text", 4, 4, 60, 24, text),
       Item(1502, "Static", "居中", 70, 4, 60, 8, text | SS_CENTER),
       Item(1503, "Static", "右边(&R)", 70, 14, 60, 8, text | SS_RIGHT),
       Item(1504, "Static", "no wrap text that is long", 70, 24, 40, 8, text | SS_LEFTNOWORDWRAP),
       Item(1505, "Static", "a&b && c", 140, 4, 40, 8, text | SS_NOPREFIX),
       Item(1506, "Static", "很长的文字会被省略掉", 140, 14, 40, 8, text | SS_ENDELLIPSIS),
       Item(1507, "Static", "short", 140, 24, 40, 8, text | SS_PATHELLIPSIS),
       Item(1508, "Static", "", 140, 34, 20, 16, text | SS_ICON),
       Item(1509, "Static", "", 190, 4, 20, 8, text | SS_BLACKRECT),
       Item(1510, "Static", "", 190, 14, 20, 8, text | SS_WHITERECT),
       Item(1511, "Static", "", 190, 24, 30, 24, text | SS_GRAYFRAME),
       Item(1512, "Static", "", 230, 4, 40, 8, text | SS_ETCHEDHORZ),
       Item(1513, "Static", "", 230, 14, 4, 24, text | SS_ETCHEDVERT),
       Item(1514, "Static", "灰色的字", 4, 34, 40, 8, text | WS_DISABLED),
       Item(1515, "Static", "居中的很多文字在这里换行", 4, 44, 40, 24, text | SS_CENTER),
       Item(1516, "Static", "one two three four five six seven eight", 4, 70, 40, 16, text),
       Item(1517, "Static", "右边的文字也会换行", 70, 44, 40, 24, text | SS_RIGHT),
       Item(1518, "Static", "line one\nline two\r\nthree", 240, 44, 60, 24, text),
       Item(1519, "Static", "", 240, 70, 60, 16, text | SS_ETCHEDFRAME),
       Item(1520, "Static", "", 240, 90, 20, 8, text | SS_GRAYRECT),
       Item(IDCANCEL, "Button", "Cancel", 4, 100, 40, 14, kShown | BS_PUSHBUTTON)});
  RunDialog(t, TabSnapshots("statics", 1), [](CPaintDlg& dlg) {
    // The template item has no caption that names an icon, so the picture is set here.
    dlg.SendDlgItemMessage(1508, STM_SETICON,
                           reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_QUESTION)));
  });
}

TEST(UiControlPaint, EditsListsAndProgressBars) {
  // Must come before RunDialog, as the window class has to exist when the dialog creates its
  // items.
  InitCommonControls();  // the progress bar is a common control
  // LBS_NOINTEGRALHEIGHT keeps a box at its template height instead of cutting it to whole
  // entries; 1607 and 1609 go without it.
  const DWORD list = kShown | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
  const res::DialogTemplate t = Template(
      1600, "Fields", 340, 120,
      {Item(1601, "Edit", "framed", 4, 4, 80, 24, kShown | WS_BORDER | ES_AUTOHSCROLL),
       Item(1602, "Edit", "", 4, 30, 80, 8, kShown | ES_AUTOHSCROLL),
       Item(1603, "Edit", "secret", 4, 40, 80, 8, kShown | ES_PASSWORD),
       Item(1604, "Edit", "只读", 4, 50, 80, 8, kShown | ES_READONLY | WS_BORDER),
       Item(1605, "ListBox", "", 90, 4, 80, 40, list | WS_BORDER),
       Item(1606, "ListBox", "", 180, 4, 80, 40, list | WS_BORDER | LBS_MULTIPLESEL),
       Item(1607, "ListBox", "", 270, 4, 60, 24, kShown | LBS_NOSEL | WS_VSCROLL),
       Item(1608, "ListBox", "", 270, 32, 60, 16, list),
       Item(1609, "ListBox", "", 90, 48, 80, 24, kShown | WS_BORDER | WS_DISABLED),
       Item(1610, "msctls_progress32", "", 4, 64, 80, 8, WS_VISIBLE),
       Item(1611, "msctls_progress32", "", 90, 76, 80, 8, WS_VISIBLE | WS_BORDER),
       Item(1612, "msctls_progress32", "", 180, 56, 80, 24, WS_VISIBLE | WS_BORDER),
       Item(1613, "msctls_progress32", "", 4, 88, 80, 8, WS_VISIBLE | WS_BORDER | WS_DISABLED),
       Item(IDCANCEL, "Button", "Cancel", 4, 100, 40, 14, kShown | BS_PUSHBUTTON)});
  // Nine tab stops, one snapshot each: 1601 to 1608 and Cancel. The disabled list 1609 and the
  // progress bars are passed over.
  RunDialog(t, TabSnapshots("fields", 9), [](CPaintDlg& dlg) {
    dlg.SetDlgItemText(1602, Ansi("abcdefghijklmnopqrstuvwxyz 0123456789 中文的字 end").c_str());
    dlg.SendDlgItemMessage(1602, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    for (int id : {1605, 1606, 1607, 1608, 1609}) {
      for (int i = 0; i < 12; ++i) {
        // Entry 4 is too long on purpose: 7 columns, a blank and nine wide characters make 26,
        // where a box of 80 units has about 20.
        const std::string entry =
            "entry " + std::to_string(i) + (i == 4 ? Ansi(" 中文很长很长的一项") : "");
        dlg.SendDlgItemMessage(id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
      }
    }
    // The top entry is set before the selection, because selecting may scroll the list. Entry 5 is
    // the third row from entry 3.
    dlg.SendDlgItemMessage(1605, LB_SETTOPINDEX, 3);
    dlg.SendDlgItemMessage(1605, LB_SETCURSEL, 5);
    dlg.SendDlgItemMessage(1606, LB_SETSEL, TRUE, 1);
    dlg.SendDlgItemMessage(1606, LB_SETSEL, TRUE, 3);
    // The caret sits on entry 2, unselected between the selected 1 and 3, so caret and selection
    // can be told apart.
    dlg.SendDlgItemMessage(1606, LB_SETCARETINDEX, 2);
    // Entry 11 is the last of the twelve, which takes the list to its end.
    dlg.SendDlgItemMessage(1608, LB_SETTOPINDEX, 11);
    dlg.SendDlgItemMessage(1609, LB_SETCURSEL, 1);
    // The range is left at its default of 0 to 100, so the positions read as per cent.
    dlg.SendDlgItemMessage(1610, PBM_SETPOS, 30);
    dlg.SendDlgItemMessage(1611, PBM_SETPOS, 50);
    dlg.SendDlgItemMessage(1612, PBM_SETPOS, 75);
    dlg.SendDlgItemMessage(1613, PBM_SETPOS, 100);
  });
}

// The name also ends the snapshot's file name and the test's name, so it must be unique and made
// of letters, digits or underscores; renaming a case means renaming its golden file.
struct BoxCase {
  const char* name;
  UINT type;
  const char* text;
  GridSize screen;
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const BoxCase& c, std::ostream* out) {
  *out << c.name;
}

class UiMessageBoxLayout : public testing::TestWithParam<BoxCase> {};

TEST_P(UiMessageBoxLayout, LaysOutTextIconAndButtons) {
  const BoxCase& c = GetParam();
  // Installed before the call, because MessageBoxA returns only when the script's Enter has
  // pressed the default button.
  UseScript("expect-snapshot " + Golden(std::string("message_") + c.name) + "\nkey enter\n",
            c.screen);
  std::string text = Ansi(c.text);
  // This case is picked by its name and its table text is ignored: forty lines cannot fit on its
  // screen of 20 rows.
  if (std::string(c.name) == "Scrolling") {
    text.clear();
    for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  }
  MessageBoxA(nullptr, text.c_str(), Ansi("标题").c_str(), c.type);
}

// The screen is given as columns, then rows. MB_DEFBUTTON2 moves the default to the second button,
// and MB_HELP adds a fourth one on the narrowest screen.
const BoxCase kLayoutCases[] = {
    {"Plain", MB_OK, "short", {80, 24}},
    {"IconWrapped",
     MB_OKCANCEL | MB_ICONINFORMATION,
     "升级完毕！这一段很长的文字会在消息框里按照宽度换行，中英文 mixed words 都可以。",
     {80, 24}},
    {"ThreeButtons",
     MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
     "Save the changes?",
     {80, 24}},
    {"HelpNarrowScreen",
     MB_ABORTRETRYIGNORE | MB_HELP | MB_ICONHAND,
     "The narrow screen keeps the box narrow too.",
     {50, 20}},
    {"Scrolling", MB_OK | MB_ICONEXCLAMATION, "", {60, 20}},
    // 66 columns: at 64 "了!" would stand alone on the second line. An 80-column screen has no
    // room for one line, so the two are evened out; one of 100 takes the text on one line.
    {"OrphanEvened",
     MB_OK | MB_ICONINFORMATION,
     "共升级了3款字库，现在您可以在WIN2003或win2000+sp4上安装雁丘字库了!",
     {80, 24}},
    {"OrphanWidened",
     MB_OK | MB_ICONINFORMATION,
     "共升级了3款字库，现在您可以在WIN2003或win2000+sp4上安装雁丘字库了!",
     {100, 24}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, UiMessageBoxLayout, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                           // Without this the cases would be numbered; now a failure names its
                           // case, such as Plain.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace refit::platform::test

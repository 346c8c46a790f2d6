// The dialog manager's keys: Tab order over shown, enabled tab stops; Enter for the focused push
// button or the default id; Escape, the close box and Alt+F4 for IDCANCEL; mnemonics; the first
// focus from OnInitDialog's result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx_win.h"
#include "ui_test_util.h"

namespace refit::platform::test {
namespace {

constexpr int kAlpha = 100;
constexpr int kEdit = 101;
constexpr int kHidden = 102;
constexpr int kDisabled = 103;
constexpr int kList = 104;
constexpr int kDelta = 105;

std::vector<int>& Commands() {
  static std::vector<int> commands;
  return commands;
}

// Records every command; OK and Cancel end the dialog as usual.
class CKeysDlg : public CDialog {
 public:
  explicit CKeysDlg(UINT id, BOOL init_result = TRUE) : CDialog(id), init_result_(init_result) {}

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (!init_result_) GetDlgItem(kEdit)->SetFocus();
    return init_result_;
  }
  void OnOK() override {
    Commands().push_back(IDOK);
    CDialog::OnOK();
  }
  void OnCancel() override {
    Commands().push_back(IDCANCEL);
    CDialog::OnCancel();
  }
  afx_msg void OnButton(UINT id) { Commands().push_back(static_cast<int>(id)); }

  BOOL init_result_;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeysDlg, CDialog)
ON_COMMAND_RANGE(kAlpha, kDelta, OnButton)
END_MESSAGE_MAP()

std::vector<res::DialogItem> KeyItems(DWORD ok_style) {
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  return {
      Item(kAlpha, "Button", "&Alpha", 4, 4, 40, 14, push),
      Item(kEdit, "Edit", "", 50, 4, 60, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER),
      Item(kHidden, "Button", "Hidden", 4, 20, 40, 14, WS_TABSTOP | BS_PUSHBUTTON),
      Item(kDisabled, "Button", "Gamma", 50, 20, 40, 14, push | WS_DISABLED),
      Item(kList, "ListBox", "", 4, 36, 60, 30, WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY),
      Item(-1, "Static", "&Label", 70, 36, 30, 8, WS_VISIBLE | WS_GROUP),
      Item(kDelta, "Button", "Delta", 100, 36, 40, 14, push),
      Item(IDOK, "Button", "OK", 40, 72, 40, 14, WS_VISIBLE | WS_TABSTOP | ok_style),
      Item(IDCANCEL, "Button", "Cancel", 90, 72, 40, 14, push),
  };
}

struct KeyCase {
  const char* name;
  const char* script;
  std::vector<int> commands;
  INT_PTR result;
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class UiDialogKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(UiDialogKeys, CarriesOutTheKeys) {
  const KeyCase& c = GetParam();
  TemplateModule module({Template(600, "Keys", 160, 90, KeyItems(BS_DEFPUSHBUTTON))});
  Commands().clear();
  UseScript(c.script);
  CKeysDlg dlg(600);
  EXPECT_EQ(dlg.DoModal(), c.result);
  EXPECT_EQ(Commands(), c.commands);
}

const KeyCase kKeyCases[] = {
    // Enter on a focused push button presses that button, not the default one.
    {"EnterOnFocusedPushButton",
     "expect-focus 100\nkey enter\nkey escape\n",
     {kAlpha, IDCANCEL},
     IDCANCEL},
    // Enter with the focus on an edit field: the default push button, IDOK.
    {"EnterInEditIsDefault", "key tab\nexpect-focus 101\nkey enter\n", {IDOK}, IDOK},
    // Tab skips the hidden and the disabled button; Enter in the list is the default, too.
    {"TabSkipsHiddenAndDisabled", "key tab\nkey tab\nexpect-focus 104\nkey enter\n", {IDOK}, IDOK},
    // Shift+Tab from the first tab stop wraps to the last, Cancel, which Enter presses.
    {"ShiftTabWraps", "key shift+tab\nexpect-focus 2\nkey enter\n", {IDCANCEL}, IDCANCEL},
    {"Escape", "key escape\n", {IDCANCEL}, IDCANCEL},
    {"CloseBox", "close\n", {IDCANCEL}, IDCANCEL},
    {"AltF4", "key alt+f4\n", {IDCANCEL}, IDCANCEL},
    // A button's mnemonic presses it without moving the focus.
    {"MnemonicPressesButton",
     "key tab\nkey alt+a\nexpect-focus 101\nkey escape\n",
     {kAlpha, IDCANCEL},
     IDCANCEL},
    // A label's mnemonic moves the focus to the control after it.
    {"LabelMnemonicMovesFocus",
     "key alt+l\nexpect-focus 105\nkey enter\nkey escape\n",
     {kDelta, IDCANCEL},
     IDCANCEL},
    // A letter typed into the edit field is text, not a mnemonic.
    {"LetterInEditIsText", "key tab\nkey a\nexpect 101 a\nkey escape\n", {IDCANCEL}, IDCANCEL},
    // An unknown mnemonic does nothing.
    {"UnknownMnemonic", "key alt+z\nkey escape\n", {IDCANCEL}, IDCANCEL},
};

INSTANTIATE_TEST_SUITE_P(Keys, UiDialogKeys, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(UiDialogFocus, FirstFocusFollowsOnInitDialogsResult) {
  TemplateModule module({Template(601, "Focus", 160, 90, KeyItems(BS_DEFPUSHBUTTON))});
  struct Case {
    BOOL init_result;
    const char* script;
  };
  // TRUE: the first tab stop; FALSE: where the program put the focus.
  const Case cases[] = {{TRUE, "expect-focus 100\nkey escape\n"},
                        {FALSE, "expect-focus 101\nkey escape\n"}};
  for (const Case& c : cases) {
    Commands().clear();
    UseScript(c.script);
    CKeysDlg dlg(601, c.init_result);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.init_result;
  }
}

TEST(UiDialogFocus, EnterDoesNothingWhileTheDefaultButtonIsDisabled) {
  TemplateModule module(
      {Template(602, "Disabled OK", 160, 90, KeyItems(BS_DEFPUSHBUTTON | WS_DISABLED))});
  Commands().clear();
  // The first tab stop is a push button: move to the edit field first.
  UseScript("key tab\nkey enter\nkey enter\nkey escape\n");
  CKeysDlg dlg(602);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(Commands(), std::vector<int>{IDCANCEL});
}

TEST(UiDialogFocus, TheFocusedPushButtonLooksLikeTheDefault) {
  TemplateModule module({Template(603, "Default", 160, 90, KeyItems(BS_DEFPUSHBUTTON))});
  Commands().clear();
  // Focus on Alpha: Alpha is drawn as the default, OK is not; focus on the edit field: OK again.
  UseScript("key escape\n");
  static std::vector<std::pair<DWORD, DWORD>> styles;
  styles.clear();
  class CProbe : public CKeysDlg {
   public:
    CProbe() : CKeysDlg(603) {}
    void OnCancel() override {
      auto type = [this](int id) { return GetDlgItem(id)->GetStyle() & BS_TYPEMASK; };
      styles.emplace_back(type(kAlpha), type(IDOK));
      GetDlgItem(kEdit)->SetFocus();
      styles.emplace_back(type(kAlpha), type(IDOK));
      CKeysDlg::OnCancel();
    }
  } dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0], std::make_pair(BS_DEFPUSHBUTTON, BS_PUSHBUTTON));
  EXPECT_EQ(styles[1], std::make_pair(BS_PUSHBUTTON, BS_DEFPUSHBUTTON));
}

}  // namespace
}  // namespace refit::platform::test

// Radio buttons and their groups: an automatic radio button clears the others of its group and
// no other group; the arrows move within a group and check; CheckRadioButton and
// GetCheckedRadioButton work on id ranges.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "afx_win.h"
#include "ui_test_util.h"

namespace refit::platform::test {
namespace {

// Group A: 200..202 (201 starts disabled in one case); group B: 210, 211; 220 is a plain
// (not automatic) radio button; 230 a check box that ends the group before it.
std::vector<res::DialogItem> RadioItems(bool disable_201) {
  const DWORD radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
  return {
      Item(200, "Button", "A0", 4, 4, 40, 10, radio | WS_GROUP | WS_TABSTOP),
      Item(201, "Button", "A1", 4, 16, 40, 10, radio | (disable_201 ? WS_DISABLED : 0)),
      Item(202, "Button", "A2", 4, 28, 40, 10, radio),
      Item(210, "Button", "B0", 60, 4, 40, 10, radio | WS_GROUP | WS_TABSTOP),
      Item(211, "Button", "B1", 60, 16, 40, 10, radio),
      Item(220, "Button", "Plain", 60, 28, 40, 10, WS_VISIBLE | BS_RADIOBUTTON | WS_GROUP),
      Item(230, "Button", "Check", 60, 40, 40, 10,
           WS_VISIBLE | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP),
      Item(IDCANCEL, "Button", "Cancel", 110, 60, 40, 14,
           WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | WS_GROUP),
  };
}

struct Checked {
  int group_a = -1;
  int group_b = -1;
  int whole = -1;  // GetCheckedRadioButton(200, 211)
  UINT plain = 99;
  int plain_clicks = 0;
  int focus = 0;
};

// When it is cancelled the dialog records which buttons are checked and where the focus is.
class CRadioDlg : public CDialog {
 public:
  explicit CRadioDlg(UINT id) : CDialog(id) {}
  Checked seen;
  int check_range_first = 0;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    CheckRadioButton(200, 202, 200);
    CheckRadioButton(210, 211, 210);
    return TRUE;
  }
  void OnCancel() override {
    if (check_range_first) CheckRadioButton(check_range_first, 211, 211);
    seen.group_a = GetCheckedRadioButton(200, 202);
    seen.group_b = GetCheckedRadioButton(210, 211);
    seen.whole = GetCheckedRadioButton(200, 211);
    seen.plain = IsDlgButtonChecked(220);
    CWnd* focus = GetFocus();
    seen.focus = focus ? focus->GetDlgCtrlID() : 0;
    CDialog::OnCancel();
  }
  afx_msg void OnPlain() { ++seen.plain_clicks; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRadioDlg, CDialog)
ON_BN_CLICKED(220, OnPlain)
END_MESSAGE_MAP()

struct RadioCase {
  const char* name;
  const char* script;
  bool disable_201;
  int group_a;
  int group_b;
  int focus;
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const RadioCase& c, std::ostream* out) {
  *out << c.name;
}

class UiRadioGroups : public testing::TestWithParam<RadioCase> {};

TEST_P(UiRadioGroups, KeepOneButtonCheckedPerGroup) {
  const RadioCase& c = GetParam();
  TemplateModule module({Template(700, "Radios", 160, 80, RadioItems(c.disable_201))});
  UseScript(c.script);
  CRadioDlg dlg(700);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.seen.group_a, c.group_a);
  EXPECT_EQ(dlg.seen.group_b, c.group_b);
  EXPECT_EQ(dlg.seen.focus, c.focus);
}

const RadioCase kRadioCases[] = {
    {"Initial", "key escape\n", false, 200, 210, 200},
    // A click checks one button and clears the rest of its group only.
    {"ClickClearsItsGroupOnly", "click 202\nkey escape\n", false, 202, 210, 202},
    {"ClickInTheOtherGroup", "click 211\nkey escape\n", false, 200, 211, 211},
    // The arrows move within the group and check the button they land on.
    {"ArrowDown", "key down\nkey escape\n", false, 201, 210, 201},
    {"ArrowUpWraps", "key up\nkey escape\n", false, 202, 210, 202},
    // A disabled button is passed over.
    {"ArrowSkipsDisabled", "key down\nkey escape\n", true, 202, 210, 202},
    // Tab goes from group to group; into a group it lands on the checked button.
    {"TabToNextGroup", "key tab\nkey escape\n", false, 200, 210, 210},
    {"TabLandsOnChecked", "click 202\nkey tab\nkey shift+tab\nexpect-focus 202\nkey escape\n",
     false, 202, 210, 202},
};

INSTANTIATE_TEST_SUITE_P(Radios, UiRadioGroups, testing::ValuesIn(kRadioCases),
                         [](const testing::TestParamInfo<RadioCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(UiRadioButtons, CheckRadioButtonClearsTheWholeIdRange) {
  TemplateModule module({Template(701, "Range", 160, 80, RadioItems(false))});
  UseScript("key escape\n");
  CRadioDlg dlg(701);
  dlg.check_range_first = 200;  // CheckRadioButton(200, 211, 211) when cancelled
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.seen.group_a, 0);  // nothing checked in 200..202: 0
  EXPECT_EQ(dlg.seen.group_b, 211);
  EXPECT_EQ(dlg.seen.whole, 211);
}

TEST(UiRadioButtons, APlainRadioButtonNotifiesButDoesNotCheckItself) {
  TemplateModule module({Template(702, "Plain", 160, 80, RadioItems(false))});
  UseScript("click 220\nclick 220\nkey escape\n");
  CRadioDlg dlg(702);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.seen.plain_clicks, 2);
  EXPECT_EQ(dlg.seen.plain, BST_UNCHECKED);
  EXPECT_EQ(dlg.seen.group_a, 200);
}

}  // namespace
}  // namespace refit::platform::test

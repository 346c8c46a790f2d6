// Layout on the cell grid: dialog units to cells (4 units a column, 8 a row), the dialog
// centred with its caption row and frame, controls drawn in their cells, wide characters
// wrapped and clipped inside their control.
#include <gtest/gtest.h>

#include <string>

#include "afx_win.h"
#include "ui_test_util.h"

namespace refit::platform::test {
namespace {

// The text part of the screen snapshot.
std::string ScreenText() {
  const std::string snap = ScreenSnapshot();
  return snap.substr(0, snap.find("----\n"));
}

class CSnapDlg : public CDialog {
 public:
  explicit CSnapDlg(UINT id) : CDialog(id) {}
  std::string text;

 protected:
  void OnCancel() override {
    text = ScreenText();
    CDialog::OnCancel();
  }
};

TEST(UiLayout, DialogUnitsMapOntoCells) {
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  TemplateModule module({Template(1300, "Layout", 120, 40,
                                  {Item(1301, "Static", "中文text", 4, 4, 40, 8, WS_VISIBLE),
                                   Item(1302, "Static", "中文中文中", 56, 4, 16, 16, WS_VISIBLE),
                                   Item(1303, "Static", "中文", 80, 4, 12, 8, WS_VISIBLE),
                                   Item(IDCANCEL, "Button", "OK", 60, 20, 40, 14, push)})});
  UseScript("key escape\n", GridSize{40, 10});
  CSnapDlg dlg(1300);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // 120 x 40 units: a client area of 30 x 5 cells in a frame, centred on a 40 x 10 screen.
  // Static 1302 (16 units, 4 cells) wraps its wide characters two to a line; static 1303 (3
  // cells) has room for one; the focused OK button is drawn as the default one.
  EXPECT_EQ(dlg.text,
            "\n"
            "     [-] Layout                 [X]\n"
            "    │ 中文text     中文  中        │\n"
            "    │              中文            │\n"
            "    │               <   OK   >     │\n"
            "    │                              │\n"
            "    │                              │\n"
            "    └──────────────────────────────┘\n"
            "\n"
            "\n");
}

}  // namespace
}  // namespace refit::platform::test

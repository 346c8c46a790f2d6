// The system menu: its standard items and their states, items the program appends, choosing
// by keys (WM_SYSCOMMAND after the menu has closed); minimising and restoring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx_win.h"
#include "ui_test_util.h"

namespace refit::platform::test {
namespace {

constexpr UINT kAbout = 0x0010;

std::vector<UINT>& Commands() {
  static std::vector<UINT> commands;
  return commands;
}

class CMenuDlg : public CDialog {
 public:
  explicit CMenuDlg(UINT id) : CDialog(id) {}
  std::vector<std::pair<UINT, UINT>> items;  // id, state at OnInitDialog
  RECT iconic_client{};
  BOOL was_iconic = FALSE;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    CMenu* menu = GetSystemMenu(FALSE);
    if (menu) {
      menu->AppendMenu(MF_SEPARATOR);
      menu->AppendMenu(MF_STRING, kAbout, "&About...");
      for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
        const UINT id = menu->GetMenuItemID(static_cast<int>(i));
        items.emplace_back(id, menu->GetMenuState(i, MF_BYPOSITION) & (MF_GRAYED | MF_SEPARATOR));
      }
    }
    return TRUE;
  }
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam) {
    Commands().push_back(nID);
    if (nID == SC_MINIMIZE) {
      CDialog::OnSysCommand(nID, lParam);
      was_iconic = IsIconic();
      GetClientRect(&iconic_client);
      return;
    }
    if ((nID & 0xFFF0) != kAbout) CDialog::OnSysCommand(nID, lParam);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMenuDlg, CDialog)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

res::DialogTemplate MenuTemplate(int id, DWORD ex_style) {
  res::DialogTemplate t = Template(id, "Menu", 120, 40,
                                   {Item(IDCANCEL, "Button", "Cancel", 40, 20, 40, 14,
                                         WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)});
  t.ex_style = ex_style;
  return t;
}

TEST(UiSystemMenu, StandardItemsFollowTheWindow) {
  struct Case {
    DWORD ex_style;
    UINT minimize_state;
  };
  // Minimize is there for a window with a taskbar button, greyed for one without.
  const Case cases[] = {{WS_EX_APPWINDOW, 0}, {0, MF_GRAYED}};
  for (const Case& c : cases) {
    TemplateModule module({MenuTemplate(1000, c.ex_style)});
    UseScript("key escape\n");
    CMenuDlg dlg(1000);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    const std::vector<std::pair<UINT, UINT>> want = {{SC_RESTORE, MF_GRAYED},
                                                     {SC_MOVE, MF_GRAYED},
                                                     {SC_SIZE, MF_GRAYED},
                                                     {SC_MINIMIZE, c.minimize_state},
                                                     {SC_MAXIMIZE, MF_GRAYED},
                                                     {0, MF_SEPARATOR},
                                                     {SC_CLOSE, 0},
                                                     {0, MF_SEPARATOR},
                                                     {kAbout, 0}};
    EXPECT_EQ(dlg.items, want) << c.ex_style;
  }
}

TEST(UiSystemMenu, ChoosingSendsTheCommandAfterTheMenuCloses) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<UINT> commands;
  };
  const Case cases[] = {
      // Alt+Space opens the menu (SC_KEYMENU); the mnemonic chooses the appended item.
      {"Mnemonic", "key alt+space\nkey a\nkey escape\n", {SC_KEYMENU, kAbout}},
      // Up from the first item that can be chosen (Minimize) passes over the greyed ones.
      {"ArrowsPassOverGreyed",
       "key alt+space\nkey up\nkey up\nkey enter\nkey escape\n",
       {SC_KEYMENU, SC_CLOSE}},
      {"EscapeChoosesNothing", "key alt+space\nkey escape\nkey escape\n", {SC_KEYMENU}},
      // A greyed item cannot be chosen, by its mnemonic either.
      {"GreyedMnemonic", "key alt+space\nkey x\nkey escape\nkey escape\n", {SC_KEYMENU}},
      // The menu by the script: the item by id, or any command by WM_SYSCOMMAND.
      {"ByScript", "sysmenu 16\nsyscommand 31\nkey escape\n", {kAbout, 31}},
      {"CloseBox", "close\n", {SC_CLOSE}},
      // By the mouse, on a 40 x 20 screen: the dialog (32 x 7 cells) at 4,6, its system-menu
      // box at columns 5 to 7 of row 6; the menu under it from row 7, its border, then one
      // item a row (Restore at row 8, Close at 14, About at 16); the close box at 32 to 34.
      {"MouseChoosesAnItem", "clickat 6 6\nclickat 10 16\nkey escape\n", {SC_MOUSEMENU, kAbout}},
      {"MouseOnTheMenuBorderCloses", "clickat 6 6\nclickat 10 7\nkey escape\n", {SC_MOUSEMENU}},
      {"MouseOnAGreyedItemKeepsTheMenu",
       "clickat 6 6\nclickat 10 8\nclickat 10 14\nkey escape\n",
       {SC_MOUSEMENU, SC_CLOSE}},
      {"MouseOutsideTheMenuCloses", "clickat 6 6\nclickat 1 1\nkey escape\n", {SC_MOUSEMENU}},
      {"CloseBoxByMouse", "clickat 33 6\n", {SC_CLOSE}},
      // Opened by the mouse, no item is highlighted: Enter chooses nothing until the keys
      // move onto one (End: the last, About).
      {"MouseMenuHighlightsNothing",
       "clickat 6 6\nkey enter\nkey escape\nkey escape\n",
       {SC_MOUSEMENU}},
      {"MouseMenuThenTheKeys",
       "clickat 6 6\nkey up\nkey enter\nkey escape\n",
       {SC_MOUSEMENU, kAbout}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateModule module({MenuTemplate(1001, WS_EX_APPWINDOW)});
    Commands().clear();
    UseScript(c.script, GridSize{40, 20});
    CMenuDlg dlg(1001);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(Commands(), c.commands);
  }
}

TEST(UiSystemMenu, MinimisedWindowHasTheTileClientAreaAndRestores) {
  TemplateModule module({MenuTemplate(1002, WS_EX_APPWINDOW)});
  Commands().clear();
  RecordingTranscript transcript;
  UseScript("key alt+space\nkey n\nexpect-no-message\nrestore\nexpect-focus 2\nkey escape\n");
  CMenuDlg dlg(1002);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(dlg.was_iconic);
  EXPECT_EQ(dlg.iconic_client.right, 96);
  EXPECT_EQ(dlg.iconic_client.bottom, 32);
  EXPECT_EQ(Commands(), (std::vector<UINT>{SC_KEYMENU, SC_MINIMIZE, SC_RESTORE}));
  EXPECT_TRUE(transcript.Has("minimized\t1002"));
  EXPECT_TRUE(transcript.Has("restored\t1002"));
}

}  // namespace
}  // namespace refit::platform::test

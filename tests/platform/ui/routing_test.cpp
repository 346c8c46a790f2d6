// Message routing of the class library: a control's notification reaches the parent's message
// map; a control object that handles the reflected notification keeps it from the parent,
// unless its _EX handler passes it on.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "afx_win.h"
#include "ui_control.h"
#include "ui_test_util.h"

namespace refit::platform::test {
namespace {

using ui::ActionOutcome;

constexpr int kPlain = 1000;
constexpr int kReflected = 1001;
constexpr int kReflectedEx = 1002;
constexpr int kNotifier = 1003;
constexpr int kReflectedNotifier = 1004;

// A control class of the test: a click sends NM_CLICK to the parent through WM_NOTIFY.
LRESULT NotifierProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONUP) {
    NMHDR header{};
    header.code = NM_CLICK;
    ui::NotifyParent(hwnd, &header);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

ActionOutcome NotifierAction(HWND hwnd, const ScriptAction& action) {
  if (action.verb != "click") return ActionOutcome::NotSupported();
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
  return ActionOutcome::Done();
}

// The test's control class, registered by the tests that use it.
void RegisterNotifierClass() {
  ui::RegisterControlClass({"TestNotifier", NotifierProc, 0, NotifierAction});
}

std::map<int, int>& ParentCalls() {
  static std::map<int, int> calls;
  return calls;
}
std::map<int, int>& ChildCalls() {
  static std::map<int, int> calls;
  return calls;
}

class CReflectButton : public CButton {
 protected:
  afx_msg void OnClicked() { ++ChildCalls()[GetDlgCtrlID()]; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class CPassOnButton : public CButton {
 protected:
  afx_msg BOOL OnClicked() {
    ++ChildCalls()[GetDlgCtrlID()];
    return FALSE;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPassOnButton, CButton)
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class CReflectNotifier : public CWnd {
 protected:
  afx_msg void OnClick(NMHDR*, LRESULT* result) {
    ++ChildCalls()[GetDlgCtrlID()];
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectNotifier, CWnd)
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

class CRoutingDlg : public CDialog {
 public:
  CRoutingDlg() : CDialog(500) {}

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, kPlain, m_plain);
    DDX_Control(pDX, kReflected, m_reflected);
    DDX_Control(pDX, kReflectedEx, m_passOn);
    DDX_Control(pDX, kReflectedNotifier, m_notifier);
  }
  afx_msg void OnPlain() { ++ParentCalls()[kPlain]; }
  afx_msg void OnReflected() { ++ParentCalls()[kReflected]; }
  afx_msg void OnReflectedEx() { ++ParentCalls()[kReflectedEx]; }
  afx_msg void OnNotifier(NMHDR* header, LRESULT*) {
    ++ParentCalls()[static_cast<int>(header->idFrom)];
  }

  CButton m_plain;
  CReflectButton m_reflected;
  CPassOnButton m_passOn;
  CReflectNotifier m_notifier;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRoutingDlg, CDialog)
ON_BN_CLICKED(kPlain, OnPlain)
ON_BN_CLICKED(kReflected, OnReflected)
ON_BN_CLICKED(kReflectedEx, OnReflectedEx)
ON_NOTIFY(NM_CLICK, kNotifier, OnNotifier)
ON_NOTIFY(NM_CLICK, kReflectedNotifier, OnNotifier)
END_MESSAGE_MAP()

TEST(UiRouting, NotificationsReachTheParentUnlessTheControlKeepsThem) {
  RegisterNotifierClass();
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  TemplateModule module(
      {Template(500, "Routing", 200, 80,
                {Item(kPlain, "Button", "Plain", 4, 4, 40, 14, push),
                 Item(kReflected, "Button", "Reflected", 50, 4, 40, 14, push),
                 Item(kReflectedEx, "Button", "PassOn", 100, 4, 40, 14, push),
                 Item(kNotifier, "TestNotifier", "", 4, 30, 40, 14, WS_VISIBLE),
                 Item(kReflectedNotifier, "TestNotifier", "", 50, 30, 40, 14, WS_VISIBLE),
                 Item(IDCANCEL, "Button", "Cancel", 150, 60, 40, 14, push)})});
  ParentCalls().clear();
  ChildCalls().clear();
  UseScript("click 1000\nclick 1001\nclick 1002\nclick 1003\nclick 1004\nclick 2\n");
  CRoutingDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);

  struct Case {
    int id;
    int parent;
    int child;
  };
  const Case cases[] = {
      {kPlain, 1, 0},              // an ordinary control: the parent's map
      {kReflected, 0, 1},          // ON_CONTROL_REFLECT: the control only
      {kReflectedEx, 1, 1},        // ON_CONTROL_REFLECT_EX returning FALSE: both
      {kNotifier, 1, 0},           // WM_NOTIFY of a control without an object
      {kReflectedNotifier, 0, 1},  // ON_NOTIFY_REFLECT: the control only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ParentCalls()[c.id], c.parent);
    EXPECT_EQ(ChildCalls()[c.id], c.child);
  }
  // The dialog's window is gone and the objects are free again.
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// The same routing without the class library: a dialog procedure sees WM_COMMAND with the
// control's id, notification code and handle.
TEST(UiRouting, DialogProcedureGetsCommandsWithTheControl) {
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  TemplateModule module(
      {Template(501, "Win32", 120, 40, {Item(1000, "Button", "Go", 4, 4, 40, 14, push)})});
  static std::vector<std::pair<WPARAM, bool>> seen;
  seen.clear();
  UseScript("click 1000\n");
  auto proc = [](HWND hdlg, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
    if (message == WM_COMMAND) {
      seen.emplace_back(wparam, reinterpret_cast<HWND>(lparam) == GetDlgItem(hdlg, LOWORD(wparam)));
      EndDialog(hdlg, 77);
      return TRUE;
    }
    return message == WM_INITDIALOG;
  };
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(501), nullptr, proc, 0), 77);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, MAKEWPARAM(1000, BN_CLICKED));
  EXPECT_TRUE(seen[0].second);
}

// The wheel of a presentation of cells: WM_MOUSEWHEEL goes to the focused control wherever the
// pointer is, and a control that does not scroll hands it to the dialog.
TEST(UiRouting, TheWheelGoesToTheFocusAndOnToTheDialog) {
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  TemplateModule module(
      {Template(502, "Wheel", 120, 40, {Item(1000, "Button", "Go", 4, 4, 40, 14, push)})});
  static std::vector<int> deltas;
  deltas.clear();
  UseScript("wheelat 1 1 2\nwheelat 50 20 -1\nclick 1000\n");
  auto proc = [](HWND hdlg, UINT message, WPARAM wparam, LPARAM) -> INT_PTR {
    if (message == WM_MOUSEWHEEL) deltas.push_back(GET_WHEEL_DELTA_WPARAM(wparam));
    if (message == WM_COMMAND) EndDialog(hdlg, 1);
    return message == WM_INITDIALOG;
  };
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(502), nullptr, proc, 0), 1);
  EXPECT_EQ(deltas, (std::vector<int>{2 * WHEEL_DELTA, -WHEEL_DELTA}));
}

}  // namespace
}  // namespace refit::platform::test

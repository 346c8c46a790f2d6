// Message boxes: the buttons of each type and the answer of each key, the transcript lines, and
// the owner disabled while an owned box is open (an ownerless box disables nothing).
#include <gtest/gtest.h>

#include <string>

#include "afx_win.h"
#include "ui_control.h"
#include "ui_test_util.h"

namespace refit::platform::test {
namespace {

struct BoxCase {
  const char* name;
  UINT type;
  const char* script;
  int answer;
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const BoxCase& c, std::ostream* out) {
  *out << c.name;
}

class UiMessageBoxAnswers : public testing::TestWithParam<BoxCase> {};

TEST_P(UiMessageBoxAnswers, AnswerAsTheUserChose) {
  const BoxCase& c = GetParam();
  UseScript(c.script);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer);
}

const BoxCase kBoxCases[] = {
    {"OkByEnter", MB_OK, "key enter\n", IDOK},
    // Escape answers a box with one OK button with OK ...
    {"OkByEscape", MB_OK | MB_ICONINFORMATION, "key escape\n", IDOK},
    // ... and one with Cancel with Cancel.
    {"OkCancelByEscape", MB_OKCANCEL, "key escape\n", IDCANCEL},
    // Yes/No has no Cancel: Escape and Alt+F4 do nothing, only an answer closes it.
    {"YesNoIgnoresEscape", MB_YESNO, "key escape\nkey alt+f4\nexpect-message text\nmessage no\n",
     IDNO},
    {"YesNoCancelByEscape", MB_YESNOCANCEL, "key escape\n", IDCANCEL},
    // The default button follows MB_DEFBUTTONn; Tab moves between the buttons.
    {"SecondDefault", MB_OKCANCEL | MB_DEFBUTTON2, "key enter\n", IDCANCEL},
    {"TabToSecond", MB_YESNO, "key tab\nkey enter\n", IDNO},
    {"RetryByName", MB_RETRYCANCEL, "message retry\n", IDRETRY},
    {"IgnoreByMnemonic", MB_ABORTRETRYIGNORE, "key alt+i\n", IDIGNORE},
    {"Continue", MB_CANCELTRYCONTINUE, "message continue\n", IDCONTINUE},
};

INSTANTIATE_TEST_SUITE_P(Types, UiMessageBoxAnswers, testing::ValuesIn(kBoxCases),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(UiMessageBox, TranscriptTellsStyleCaptionTextAndAnswer) {
  RecordingTranscript transcript;
  UseScript("message ok\nmessage ok\n");
  MessageBoxA(nullptr, Ansi("升级完毕！").c_str(), Ansi("雁丘升级程序").c_str(),
              MB_ICONINFORMATION);
  MessageBoxA(nullptr, "plain", nullptr, MB_OK);
  EXPECT_EQ(transcript.lines(), (std::vector<std::string>{
                                    "message\t0x40\t雁丘升级程序\t升级完毕！", "message-closed\t1",
                                    "message\t0x0\t错误\tplain", "message-closed\t1"}));
}

// A script verb of the test: records whether the dialog 900 is enabled at that moment.
std::vector<bool>& EnabledSeen() {
  static std::vector<bool> seen;
  return seen;
}

ui::ActionOutcome NoteEnabled(const ScriptAction&) {
  HWND dlg = nullptr;
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (GetWindowLongA(h, GWL_STYLE) & WS_CAPTION) {
      char caption[32];
      GetWindowTextA(h, caption, sizeof caption);
      if (std::string(caption) == "Owner") dlg = h;
    }
  }
  if (!dlg) return ui::ActionOutcome::Failed("no dialog \"Owner\"");
  EnabledSeen().push_back(IsWindowEnabled(dlg) != FALSE);
  return ui::ActionOutcome::Done();
}

class COwnerDlg : public CDialog {
 public:
  COwnerDlg() : CDialog(900) {}

 protected:
  afx_msg void OnOwned() { MessageBox("owned"); }
  afx_msg void OnFree() { ::MessageBoxA(nullptr, "free", "caption", MB_OK); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwnerDlg, CDialog)
ON_BN_CLICKED(901, OnOwned)
ON_BN_CLICKED(902, OnFree)
END_MESSAGE_MAP()

TEST(UiMessageBox, AnOwnedBoxDisablesItsOwnerAnOwnerlessOneDoesNot) {
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  TemplateModule module({Template(900, "Owner", 160, 60,
                                  {Item(901, "Button", "Owned", 4, 4, 40, 14, push),
                                   Item(902, "Button", "Free", 50, 4, 40, 14, push),
                                   Item(IDCANCEL, "Button", "Cancel", 100, 4, 40, 14, push)})});
  ui::RegisterScriptVerb("note-enabled", &NoteEnabled);
  EnabledSeen().clear();
  RecordingTranscript transcript;
  // With the ownerless box open the dialog still takes clicks: a second box opens from it.
  UseScript(
      "click 901\nnote-enabled\nmessage ok\nnote-enabled\n"
      "click 902\nnote-enabled\nclick 902\nmessage ok\nmessage ok\nkey escape\n");
  COwnerDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(EnabledSeen(), (std::vector<bool>{false, true, true}));
  // The owned box has the program's name as caption (empty here: no application object).
  const std::vector<std::string> want = {
      "dialog\t900\tOwner",          "message\t0x0\t\towned",
      "message-closed\t1",           "message\t0x0\tcaption\tfree",
      "message\t0x0\tcaption\tfree", "message-closed\t1",
      "message-closed\t1",           "closed\t900\t2"};
  EXPECT_EQ(transcript.lines(), want);
}

}  // namespace
}  // namespace refit::platform::test

/*
 * Runs a modal dialog that carries the picker's controls and lets test code act while it is shown.
 * RunHost registers the template and two script verbs, installs a headless presentation and enters
 * DoModal; the script's first line then calls back into the host's body, and later `probe` lines
 * call its numbered steps. The verbs are plain functions, so they find the dialog through one
 * file-level pointer that is set only around DoModal. Notifications are recorded on the host as
 * they arrive, and the screen helpers redraw before they read.
 */
#include "tests/ttfrefit/picker/picker_host.h"

#include <algorithm>
#include <sstream>

#include "headless_presentation.h"
#include "resource_table.h"
#include "standin_system.h"
#include "ui_control.h"
#include "win32_commctrl.h"

namespace refit::test {

namespace {

constexpr int kHostTemplateId = 9132;

// Not owned. With one pointer for the process, a RunHost nested inside another would leave it null
// for the outer dialog.
CPickerHost* g_host = nullptr;

// `text` is UTF-8 and is stored in the code page; `style` needs only the control's own bits, since
// child and visible are added here.
platform::res::DialogItem Item(int id, const char* class_name, const char* text, int x, int y,
                               int cx, int cy, DWORD style) {
  platform::res::DialogItem item;
  item.id = id;
  item.class_name = class_name;
  item.text = Ansi(text);
  item.x = static_cast<short>(x);
  item.y = static_cast<short>(y);
  item.cx = static_cast<short>(cx);
  item.cy = static_cast<short>(cy);
  item.style = style | WS_CHILD | WS_VISIBLE;
  return item;
}

// The controls of the folder picker's template, as the picker's resource script gives them.
platform::res::DialogTemplate HostTemplate() {
  platform::res::DialogTemplate t;
  t.id = kHostTemplateId;
  t.caption = Ansi("请选择安装路径");
  t.cx = 174;
  t.cy = 170;
  t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.items = {
      Item(kTreeId, "SysTreeView32", "Tree1", 14, 23, 145, 94,
           TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER |
               WS_TABSTOP),
      Item(1006, "Button", "确定", 21, 151, 41, 12, BS_PUSHBUTTON | WS_TABSTOP),
      Item(1005, "Button", "取消", 106, 150, 47, 13, BS_PUSHBUTTON | WS_TABSTOP),
      Item(-1, "Static", "路径:", 10, 7, 24, 10, SS_LEFT | WS_GROUP),
      Item(kLabelId, "Static", "", 35, 7, 125, 10, SS_LEFT | WS_GROUP),
      Item(kComboId, "ComboBoxEx32", "", 14, 126, 145, 59,
           CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP),
  };
  return t;
}

// The first action of every host script: runs the body, then ends the dialog unless the rest of
// the script drives it.
platform::ui::ActionOutcome RunBody(const platform::ScriptAction&) {
  if (!g_host) return platform::ui::ActionOutcome::Failed("no host");
  g_host->RunBody();
  return platform::ui::ActionOutcome::Done();
}

// The first word is the index into `probes`, counted from 0: with two steps, `probe 1` runs the
// last and `probe 2` fails the action.
platform::ui::ActionOutcome RunProbe(const platform::ScriptAction& action) {
  if (!g_host || action.words.empty()) return platform::ui::ActionOutcome::Failed("no host");
  const std::size_t index = static_cast<std::size_t>(std::stoul(action.words[0]));
  if (index >= g_host->probes.size()) return platform::ui::ActionOutcome::Failed("no such probe");
  g_host->probes[index]();
  return platform::ui::ActionOutcome::Done();
}

}  // namespace

BEGIN_MESSAGE_MAP(CPickerHost, CDialog)
END_MESSAGE_MAP()

CPickerHost::CPickerHost() : CDialog(kHostTemplateId) {}

CPickerHost::~CPickerHost() = default;

// Keeps arrival order and repeats, so a test can compare whole sequences; an empty filter matches
// every note.
std::vector<UINT> CPickerHost::Codes(std::vector<UINT> codes) const {
  std::vector<UINT> out;
  for (const TreeNote& n : notes) {
    if (codes.empty() || std::find(codes.begin(), codes.end(), n.code) != codes.end()) {
      out.push_back(n.code);
    }
  }
  return out;
}

BOOL CPickerHost::OnInitDialog() {
  CDialog::OnInitDialog();
  // The base call comes first, and attaching needs the control windows to exist. A null pointer
  // leaves that control without a class library object.
  if (tree) tree->SubclassDlgItem(kTreeId, this);
  if (label) label->SubclassDlgItem(kLabelId, this);
  if (combo) combo->SubclassDlgItem(kComboId, this);
  return TRUE;
}

// The note is stored before the base class sees the message, so it is kept even when a handler
// there consumes the notification.
BOOL CPickerHost::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == static_cast<UINT_PTR>(kTreeId)) {
    TreeNote note;
    note.code = header->code;
    const UINT code = header->code;
    // These codes carry an NMTREEVIEW, so the cast below holds for them; for other codes only the
    // common header is read.
    if (code == TVN_SELCHANGING || code == TVN_SELCHANGED || code == TVN_ITEMEXPANDING ||
        code == TVN_ITEMEXPANDED || code == TVN_DELETEITEM) {
      const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
      note.action = nm->action;
      note.old_item = nm->itemOld.hItem;
      note.new_item = nm->itemNew.hItem;
      note.new_state = nm->itemNew.state;
      // The text is asked of the tree at once, because the item may be gone when the test looks.
      // Without a new item, or if the tree refuses, it stays empty.
      if (note.new_item) {
        char text[MAX_PATH] = {};
        TVITEM item{};
        item.mask = TVIF_TEXT;
        item.hItem = note.new_item;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        if (::SendMessageA(header->hwndFrom, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) {
          note.new_text = text;
        }
      }
    }
    notes.push_back(note);
  }
  if (CDialog::OnNotify(wParam, lParam, pResult)) return TRUE;
  // Reached only if the base class returned FALSE, so a handler's own result wins over
  // `dblclk_result`.
  if (header && header->code == NM_DBLCLK) {
    *pResult = dblclk_result;
    return TRUE;
  }
  return FALSE;
}

BOOL CPickerHost::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kComboId) combo_codes.push_back(HIWORD(wParam));
  return CDialog::OnCommand(wParam, lParam);
}

void CPickerHost::RunBody() {
  if (body) body();
  // With `script_follows` set, the dialog stays open and the script must close it, for instance
  // with `key escape`.
  if (!script_follows) EndDialog(IDOK);
}

INT_PTR RunHost(CPickerHost& host, const std::string& script, platform::GridSize screen,
                const PresentationWrap& wrap) {
  // Static because registration passes its address and happens once, so the module has to outlive
  // this call.
  static platform::res::ResourceModule module = [] {
    platform::res::ResourceModule m;
    m.name = "picker-host";
    m.dialogs = {HostTemplate()};
    return m;
  }();
  static bool registered = [] {
    InitCommonControls();
    platform::res::RegisterModule(&module);
    platform::ui::RegisterScriptVerb("probe", RunProbe);
    platform::ui::RegisterScriptVerb("host-body", RunBody);
    return true;
  }();
  (void)registered;
  // The body's verb is put in front of the caller's script, so it runs before any `probe` line.
  std::unique_ptr<platform::Presentation> headless =
      platform::MakeHeadlessPresentation("host-body\n" + script, "picker-test", ".", screen);
  platform::InstallPresentation(wrap ? wrap(std::move(headless)) : std::move(headless));
  g_host = &host;
  const INT_PTR result = host.DoModal();
  g_host = nullptr;
  return result;
}

std::vector<std::string> ScreenLines() {
  platform::UpdateScreen();
  std::vector<std::string> lines;
  std::istringstream in(platform::ScreenGrid().ToText());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Reads row + 1 lines and keeps the last: row 2 reads three. The empty loop body is intended, as
// the condition does the reading.
std::string AttributeLine(int row) {
  platform::UpdateScreen();
  std::istringstream in(platform::ScreenGrid().AttributesText());
  std::string line;
  for (int i = 0; i <= row && std::getline(in, line); ++i) {
  }
  return line;
}

std::string Ansi(std::string_view utf8) {
  return standin::Utf8ToAnsi(utf8);
}
std::string Utf8(std::string_view ansi) {
  return standin::AnsiToUtf8(ansi);
}

}  // namespace refit::test

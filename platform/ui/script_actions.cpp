// The actions of a script (docs/headless.md), carried out on the windows as a user would:
// clicks go to controls as mouse clicks, selections through the control's own class, and the
// expect actions compare what the windows show. An action that cannot be carried out ends the
// run with exit status 3 and one line naming the action and what was found.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core.h"
#include "standin_system.h"

namespace refit::platform::ui {

namespace {

// Reports the script line and the action's own text and does not return. Callers depend on that:
// they test a pointer for null, call this, and use the pointer afterwards with no return in
// between.
[[noreturn]] void Fail(const ScriptAction& a, const std::string& what) {
  FailScript(a.line, a.source + ": " + what);
}

// Reads the whole of `s` as a number and leaves `*out` alone on failure. Decimal is the default
// even with a leading zero, so "010" is 10, while "0x1F" is 31. "0x" alone is too short for base
// 16 and fails at the "x".
bool ParseInt(std::string_view s, long* out) {
  if (s.empty()) return false;
  std::string text(s);
  char* end = nullptr;
  const int base =
      (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
  long v = std::strtol(text.c_str(), &end, base);
  if (!end || *end != '\0') return false;
  *out = v;
  return true;
}

long IntArg(const ScriptAction& a, std::size_t index, const char* what) {
  long v = 0;
  if (index >= a.words.size() || !ParseInt(a.words[index], &v)) {
    Fail(a, std::string("expects ") + what);
  }
  return v;
}

// Only the exact words "yes" and "no" are taken. A missing word ends in the same failure as a
// wrong one, and since Fail does not return, no final return is needed.
bool YesNoArg(const ScriptAction& a, std::size_t index) {
  if (index < a.words.size()) {
    if (a.words[index] == "yes") return true;
    if (a.words[index] == "no") return false;
  }
  Fail(a, "expects yes or no");
}

std::string Utf8(std::string_view ansi) {
  return standin::AnsiToUtf8(ansi);
}

// Searches below `w`, not `w` itself. Direct children are compared before going deeper, so when an
// id occurs twice a direct child wins over a nested one; nullptr means the id was not found.
Window* FindDescendant(Window* w, int id) {
  for (Window* c : w->children) {
    if (c->id == id) return c;
  }
  for (Window* c : w->children) {
    if (Window* d = FindDescendant(c, id)) return d;
  }
  return nullptr;
}

// The topmost shown message box.
Window* OpenMessageBox() {
  Core& core = Core::Get();
  // The order runs from bottom to top, so walking it backwards finds the topmost match first.
  for (auto it = core.z_order().rbegin(); it != core.z_order().rend(); ++it) {
    Window* t = W(*it);
    if (t && (t->style & WS_VISIBLE) && t->dialog && t->dialog->is_message_box) return t;
  }
  return nullptr;
}

// The top-level window shown over a disabled dialog, for the message.
std::string BlockerOf(Window* dlg) {
  Core& core = Core::Get();
  for (auto it = core.z_order().rbegin(); it != core.z_order().rend(); ++it) {
    Window* t = W(*it);
    if (t && t != dlg && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) {
      return WindowDescription(t);
    }
  }
  return "another window";
}

// Passing false for `operate` allows a disabled or minimised dialog, as the expect actions need
// when a message box blocks the dialog they look at. The result is not null in either case.
Window* TargetDialogOrFail(const ScriptAction& a, bool operate) {
  Window* dlg = W(ScriptTargetDialog());
  if (!dlg) {
    if (Window* box = OpenMessageBox()) Fail(a, "only " + WindowDescription(box) + " is open");
    Fail(a, "no dialog is open");
  }
  if (operate && (dlg->style & WS_DISABLED)) {
    Fail(a, WindowDescription(dlg) + " is disabled while " + BlockerOf(dlg) + " is open");
  }
  if (operate && dlg->iconic) Fail(a, WindowDescription(dlg) + " is minimised");
  return dlg;
}

Window* ControlOrFail(const ScriptAction& a, bool operate) {
  // The id is read before the dialog is looked for, so a malformed argument is reported even with
  // no dialog open.
  const long id = IntArg(a, 0, "a control id");
  Window* dlg = TargetDialogOrFail(a, operate);
  Window* c = FindDescendant(dlg, static_cast<int>(id));
  if (!c) Fail(a, WindowDescription(dlg) + " has no control " + std::to_string(id));
  if (operate) {
    if (!Core::Get().IsVisibleChain(c)) Fail(a, "control " + std::to_string(id) + " is hidden");
    if (!Core::Get().IsEnabledChain(c)) Fail(a, "control " + std::to_string(id) + " is disabled");
  }
  return c;
}

// The window class decides what an action means for its controls; a class without a hook answers
// the same way as one that declines the verb.
ActionOutcome RunHook(Window* c, const ScriptAction& a) {
  if (c->cls->script_action) return c->cls->script_action(c->handle, a);
  return ActionOutcome::NotSupported();
}

// Turns the two unsuccessful outcomes into the end of the script, so a return from here means the
// action was done.
void HookOrFail(Window* c, const ScriptAction& a) {
  ActionOutcome out = RunHook(c, a);
  switch (out.status) {
    case ActionOutcome::Status::kDone:
      return;
    case ActionOutcome::Status::kFailed:
      Fail(a, out.message);
    case ActionOutcome::Status::kNotSupported:
      Fail(a, "control " + std::to_string(c->id) + " (" + c->cls->name + ") does not take \"" +
                  a.verb + "\"");
  }
}

// Relative names are taken from the script's directory: with script_dir "tests", "a.txt" becomes
// "tests/a.txt". A name starting with "/" stays as it is, and so does any name when the script has
// no directory.
std::string ResolvePath(const ScriptAction& a, const std::string& file) {
  if (file.empty() || file[0] == '/' || a.script_dir.empty()) return file;
  return a.script_dir + "/" + file;
}

// Gives 0 when the name is neither in the table nor a positive number, which AnswerMessage takes
// as no button. Names must match exactly, in lower case; a number works too, so "6" means the same
// as "yes".
UINT MessageButtonId(const std::string& name) {
  static const std::pair<const char*, UINT> kNames[] = {
      {"ok", IDOK},       {"cancel", IDCANCEL},     {"abort", IDABORT},
      {"retry", IDRETRY}, {"ignore", IDIGNORE},     {"yes", IDYES},
      {"no", IDNO},       {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE},
      {"help", IDHELP},
  };
  for (const auto& [n, id] : kNames) {
    if (name == n) return id;
  }
  long v = 0;
  if (ParseInt(name, &v) && v > 0) return static_cast<UINT>(v);
  return 0;
}

// Compares the screen byte for byte with a stored file, or rewrites that file when the environment
// variable is set to something other than empty or "0".
void ExpectSnapshot(const ScriptAction& a) {
  if (a.rest.empty()) Fail(a, "expects a file name");
  const std::string path = ResolvePath(a, a.rest);
  const std::string actual = ScreenSnapshot();
  const char* update = std::getenv("TTFREFIT_UPDATE_SNAPSHOTS");
  if (update && *update && std::string(update) != "0") {
    std::ofstream out(path, std::ios::binary);
    out << actual;
    if (!out) Fail(a, "cannot write " + path);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(a, "cannot read " + path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string expected = buffer.str();
  if (expected == actual) return;
  // The actual screen goes to the current directory under the bare file name, not next to the
  // expected file: "shots/main.txt" gives "main.txt.actual".
  std::string base = a.rest;
  const std::size_t slash = base.rfind('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const std::string actual_path = base + ".actual";
  std::ofstream(actual_path, std::ios::binary) << actual;
  std::istringstream e(expected);
  std::istringstream g(actual);
  std::string el;
  std::string gl;
  int line = 0;
  // Finds the first differing line, counted from 1. A text that has ended reads as "(end)", so
  // extra lines in the other show up as a difference. If the texts differ only in the final line
  // break, both end together and the second test stops the loop.
  for (;;) {
    ++line;
    const bool he = static_cast<bool>(std::getline(e, el));
    const bool hg = static_cast<bool>(std::getline(g, gl));
    if (!he) el = "(end)";
    if (!hg) gl = "(end)";
    if (el != gl || (!he && !hg)) break;
  }
  Fail(a, "the screen differs from " + a.rest + " at line " + std::to_string(line) +
              ": expected \"" + el + "\", found \"" + gl + "\" (the screen is in " + actual_path +
              ")");
}

}  // namespace

// Sends the control the messages of a click in its middle, after activating its window if another
// one is active. A double click is sent as the one WM_LBUTTONDBLCLK, without a first click before
// it.
void SimulateClick(HWND control, bool double_click) {
  Core& core = Core::Get();
  Window* c = W(control);
  if (!c) return;
  Window* top = core.TopLevelOf(c);
  if (core.active() != top->handle) core.Activate(top);
  // Activation can run window procedures, which may destroy the control or move it to another
  // parent, so both pointers are fetched again.
  if (!(c = W(control))) return;
  top = core.TopLevelOf(c);
  POINT p{c->client.cx / 2, c->client.cy / 2};
  if (top->surface && top->surface->Metrics().cells) {
    // The centre of the control's middle cell, where a click on the cells lands.
    CellRect r = ClientCells(control);
    p = CellCenter(control, r.cols / 2, r.rows / 2);
  }
  const LPARAM lp = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  SendMessageA(control, double_click ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, lp);
  // The button-down handler may have destroyed the control, so the release is sent only if the
  // handle is still known.
  if (W(control)) SendMessageA(control, WM_LBUTTONUP, 0, lp);
}

// A minimised or disabled dialog still counts as the target; a caller that needs it usable checks
// that separately, as TargetDialogOrFail does.
HWND ScriptTargetDialog() {
  Core& core = Core::Get();
  for (auto it = core.z_order().rbegin(); it != core.z_order().rend(); ++it) {
    Window* t = W(*it);
    if (t && (t->style & WS_VISIBLE) && t->dialog && !t->dialog->is_message_box) return t->handle;
  }
  return nullptr;
}

// Scripts are UTF-8 while windows keep ANSI text, so expected text is converted this way and
// compared as ANSI.
std::string ActionTextAnsi(const ScriptAction& action) {
  return standin::Utf8ToAnsi(action.text);
}

// RunScriptAction searches the core's own table first, so a handler registered under one of those
// names is not reached.
void RegisterScriptVerb(std::string_view verb, ScriptVerbHandler handler) {
  Core::Get().AddVerb(verb, handler);
}

namespace {

// ---- The core's own verbs: one function per action ----

void ActOnControl(const ScriptAction& a) {
  const std::string& v = a.verb;
  Window* c = ControlOrFail(a, true);
  ActionOutcome out = RunHook(c, a);
  if (out.status == ActionOutcome::Status::kNotSupported && v == "click") {
    Fail(a, "control " + std::to_string(c->id) + " is a " + c->cls->name + ", not a button");
  }
  if (out.status != ActionOutcome::Status::kDone) HookOrFail(c, a);
}

void SetText(const ScriptAction& a) {
  Window* c = ControlOrFail(a, false);
  SetWindowTextA(c->handle, ActionTextAnsi(a).c_str());
}

void ExpectText(const ScriptAction& a) {
  Window* c = ControlOrFail(a, false);
  char buffer[4096];
  // The buffer holds 4095 bytes and a terminator, so longer text is compared by its first 4095
  // bytes.
  GetWindowTextA(c->handle, buffer, sizeof buffer);
  const std::string shown(buffer);
  if (shown != ActionTextAnsi(a)) {
    Fail(a, "control " + std::to_string(c->id) + " shows \"" + Utf8(shown) + "\"");
  }
}

void ExpectState(const ScriptAction& a) {
  const std::string& v = a.verb;
  Core& core = Core::Get();
  Window* c = ControlOrFail(a, false);
  const bool want = YesNoArg(a, 1);
  bool have;
  std::string what;
  if (v == "expect-enabled") {
    have = core.IsEnabledChain(c);
    what = have ? "enabled" : "disabled";
  } else if (v == "expect-visible") {
    have = core.IsVisibleChain(c);
    what = have ? "visible" : "hidden";
  } else {
    // Only BST_CHECKED counts as checked; a three-state button in its indeterminate state reports
    // "not checked".
    have = SendMessageA(c->handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
    what = have ? "checked" : "not checked";
  }
  if (have != want) Fail(a, "control " + std::to_string(c->id) + " is " + what);
}

void ExpectFocus(const ScriptAction& a) {
  Core& core = Core::Get();
  Window* c = ControlOrFail(a, false);
  if (core.focus() != c->handle) {
    Window* f = W(core.focus());
    Fail(a, f ? "the focus is on control " + std::to_string(f->id) + " of " +
                    WindowDescription(core.TopLevelOf(f))
              : std::string("no control has the focus"));
  }
}

void ExpectOfControl(const ScriptAction& a) {
  HookOrFail(ControlOrFail(a, false), a);
}

void ExpectDialog(const ScriptAction& a) {
  const long id = IntArg(a, 0, "a dialog template id");
  Window* dlg = TargetDialogOrFail(a, false);
  if (dlg->dialog->template_id != id) Fail(a, "the open dialog is " + WindowDescription(dlg));
}

void ExpectCaption(const ScriptAction& a) {
  Window* dlg = TargetDialogOrFail(a, false);
  if (dlg->text != standin::Utf8ToAnsi(a.rest)) {
    Fail(a, "the open dialog is " + WindowDescription(dlg));
  }
}

void ExpectMessage(const ScriptAction& a) {
  const std::string& v = a.verb;
  Window* box = OpenMessageBox();
  if (v == "expect-no-message") {
    if (box) Fail(a, WindowDescription(box) + " is open");
    return;
  }
  if (!box) Fail(a, "no message box is open");
  HWND label = GetDlgItem(box->handle, 0xFFFF);
  // The message is read from the control with id 0xFFFF; a box without one compares as empty text.
  std::string text = label ? W(label)->text : std::string();
  if (text != standin::Utf8ToAnsi(a.rest)) {
    Fail(a, WindowDescription(box) + " says \"" + Utf8(text) + "\"");
  }
}

void AnswerMessage(const ScriptAction& a) {
  Window* box = OpenMessageBox();
  if (!box) Fail(a, "no message box is open");
  if (a.words.empty()) Fail(a, "expects a button name");
  const UINT id = MessageButtonId(a.words[0]);
  // Id 0 stands for an unknown name, so it is not looked up and ends in the same failure as a
  // button the box lacks.
  HWND button = id ? GetDlgItem(box->handle, static_cast<int>(id)) : nullptr;
  if (!button) Fail(a, WindowDescription(box) + " has no \"" + a.words[0] + "\" button");
  SimulateClick(button, false);
}

// `sysmenu` acts as a user choosing from the menu, so the item must exist and be enabled;
// `syscommand` skips those checks and sends the id directly.
void SystemCommand(const ScriptAction& a) {
  const std::string& v = a.verb;
  const long id = IntArg(a, 0, "a command id");
  Window* dlg = TargetDialogOrFail(a, true);
  if (v == "sysmenu") {
    HMENU menu = GetSystemMenu(dlg->handle, FALSE);
    if (!menu) Fail(a, WindowDescription(dlg) + " has no system menu");
    // WM_INITMENU gives the dialog its chance to enable or grey items before their state is read,
    // as when a menu opens.
    SendMessageA(dlg->handle, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    const UINT state = GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
    if (state == static_cast<UINT>(-1)) {
      Fail(a,
           "the system menu of " + WindowDescription(dlg) + " has no item " + std::to_string(id));
    }
    if (state & (MF_GRAYED | MF_DISABLED)) {
      Fail(a, "item " + std::to_string(id) + " of the system menu is greyed");
    }
  }
  SendMessageA(dlg->handle, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
}

void WindowCommand(const ScriptAction& a) {
  const std::string& v = a.verb;
  Core& core = Core::Get();
  // The close box on top may be a message box's; the other actions are the dialog's own.
  Window* dlg = W(ScriptTargetDialog());
  if (v == "close") {
    Window* box = OpenMessageBox();
    auto z = [&core](const Window* w) {
      const auto& order = core.z_order();
      return std::find(order.begin(), order.end(), w->handle) - order.begin();
    };
    // Closing goes to the message box when it lies above the dialog or when there is no dialog.
    // The positions count from the bottom, so the larger one is nearer the top.
    if (box && (!dlg || z(box) > z(dlg))) dlg = box;
  }
  // The same search found nothing above, so this call ends the script with the fitting message and
  // `dlg` is not null below.
  if (!dlg) TargetDialogOrFail(a, false);
  if (dlg->style & WS_DISABLED) {
    Fail(a, WindowDescription(dlg) + " is disabled while " + BlockerOf(dlg) + " is open");
  }
  HWND h = dlg->handle;
  if (v == "minimize") {
    if (dlg->iconic) Fail(a, WindowDescription(dlg) + " is already minimised");
    SendMessageA(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (v == "restore") {
    if (!dlg->iconic) Fail(a, WindowDescription(dlg) + " is not minimised");
    SendMessageA(h, WM_SYSCOMMAND, SC_RESTORE, 0);
  } else if (v == "drag") {
    if (!dlg->iconic) Fail(a, WindowDescription(dlg) + " is not minimised");
    SendMessageA(h, WM_SYSCOMMAND, SC_MOVE, 0);
  } else {
    if (!(dlg->style & WS_SYSMENU)) Fail(a, WindowDescription(dlg) + " has no close box");
    HMENU menu = GetSystemMenu(h, FALSE);
    if (GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) {
      Fail(a, "the close box of " + WindowDescription(dlg) + " is greyed");
    }
    SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
}

void Snapshot(const ScriptAction& a) {
  if (a.rest.empty()) Fail(a, "expects a file name");
  const std::string path = ResolvePath(a, a.rest);
  std::ofstream out(path, std::ios::binary);
  out << ScreenSnapshot();
  if (!out) Fail(a, "cannot write " + path);
}

void ExpectSnapshotAction(const ScriptAction& a) {
  ExpectSnapshot(a);
}

// The mouse actions become the input they stand for, taken next by whichever loop waits for
// input (a menu or a drop-down list sees them as the mouse).
void ClickAt(const ScriptAction& a) {
  const std::string& v = a.verb;
  InputEvent ev;
  ev.kind = InputEvent::Kind::kMouse;
  ev.mouse.col = static_cast<int>(IntArg(a, 0, "a column"));
  ev.mouse.row = static_cast<int>(IntArg(a, 1, "a row"));
  ev.mouse.right = v == "rclickat";
  if (v == "dblclickat") {
    // A double click is a click followed by its second click (put back last first).
    InputEvent second = ev;
    second.mouse.double_click = true;
    PutBackEvent(second);
  }
  PutBackEvent(ev);
}

void WheelAt(const ScriptAction& a) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kMouse;
  ev.mouse.col = static_cast<int>(IntArg(a, 0, "a column"));
  ev.mouse.row = static_cast<int>(IntArg(a, 1, "a row"));
  ev.mouse.wheel = static_cast<int>(IntArg(a, 2, "a number of notches"));
  if (ev.mouse.wheel == 0) Fail(a, "expects a number of notches other than 0");
  PutBackEvent(ev);
}

void UnknownKey(const ScriptAction& a) {
  Fail(a, "unknown key \"" + a.rest + "\"");
}

// Pairs a verb with a function that returns on success and ends the script through Fail otherwise.
// One function may serve several verbs and tell them apart by `action.verb`.
struct VerbEntry {
  std::string_view verb;
  void (*run)(const ScriptAction& action);
};

// The verbs the core carries out itself, before the verbs the layer registers.
constexpr VerbEntry kCoreVerbs[] = {
    {"click", ActOnControl},
    {"dblclick", ActOnControl},
    {"select", ActOnControl},
    {"expand", ActOnControl},
    {"collapse", ActOnControl},
    {"type", ActOnControl},
    {"settext", SetText},
    {"expect", ExpectText},
    {"expect-enabled", ExpectState},
    {"expect-visible", ExpectState},
    {"expect-checked", ExpectState},
    {"expect-focus", ExpectFocus},
    {"expect-count", ExpectOfControl},
    {"expect-item", ExpectOfControl},
    {"expect-selected", ExpectOfControl},
    {"expect-progress", ExpectOfControl},
    {"expect-dialog", ExpectDialog},
    {"expect-caption", ExpectCaption},
    {"expect-message", ExpectMessage},
    {"expect-no-message", ExpectMessage},
    {"message", AnswerMessage},
    {"sysmenu", SystemCommand},
    {"syscommand", SystemCommand},
    {"minimize", WindowCommand},
    {"restore", WindowCommand},
    {"close", WindowCommand},
    {"drag", WindowCommand},
    {"snapshot", Snapshot},
    {"expect-snapshot", ExpectSnapshotAction},
    {"clickat", ClickAt},
    {"dblclickat", ClickAt},
    {"rclickat", ClickAt},
    {"wheelat", WheelAt},
    {"key", UnknownKey},
};

}  // namespace

// Looks in the core table first, then among the registered handlers. The core functions report
// their own failures, whereas a registered handler returns an outcome that is turned into a
// failure here.
void RunScriptAction(const ScriptAction& a) {
  Core& core = Core::Get();
  const std::string& v = a.verb;
  for (const VerbEntry& entry : kCoreVerbs) {
    if (entry.verb == v) {
      entry.run(a);
      return;
    }
  }
  if (ScriptVerbHandler handler = core.FindVerb(v)) {
    ActionOutcome out = handler(a);
    if (out.status == ActionOutcome::Status::kDone) return;
    Fail(a,
         out.status == ActionOutcome::Status::kFailed ? out.message : "cannot be carried out now");
  }
  Fail(a, "unknown action \"" + v + "\"");
}

}  // namespace refit::platform::ui

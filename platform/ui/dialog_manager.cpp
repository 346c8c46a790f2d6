// Dialogs: creation from resource templates (dialog units to pixels, controls by class name),
// the modal loop, the default dialog procedure, and the dialog manager's keyboard: Tab and
// Shift+Tab over tab stops, arrows within a group, Enter for the focused push button or the
// default id, Escape for IDCANCEL, mnemonics, and the default-button look following the focus.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core.h"
#include "standin_system.h"

namespace refit::platform::ui {

namespace {

bool IsButtonClass(const Window* w) {
  return w->cls->name == "Button";
}

UINT ButtonType(const Window* w) {
  return w->style & BS_TYPEMASK;
}

bool IsPushButton(const Window* w) {
  return IsButtonClass(w) && (ButtonType(w) == BS_PUSHBUTTON || ButtonType(w) == BS_DEFPUSHBUTTON);
}

bool IsRadio(const Window* w) {
  return IsButtonClass(w) &&
         (ButtonType(w) == BS_RADIOBUTTON || ButtonType(w) == BS_AUTORADIOBUTTON);
}

// A control takes the focus when it and the windows between it and its top-level window are
// visible and enabled. The top-level window itself does not count: a dialog is still hidden
// while WM_INITDIALOG gives the focus to its first tab stop.
bool CanTakeFocus(const Window* w) {
  for (; w && w->parent; w = w->parent) {
    if (!(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) return false;
  }
  return w != nullptr;
}

int IndexOf(const std::vector<Window*>& items, const Window* w) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == w) return static_cast<int>(i);
  }
  return -1;
}

// The direct child of `dlg` that holds `w`.
Window* ChildOf(Window* dlg, Window* w) {
  while (w && w->parent && w->parent != dlg) w = w->parent;
  return (w && w->parent == dlg) ? w : nullptr;
}

Window* FocusIn(Window* dlg) {
  return ChildOf(dlg, W(Core::Get().focus()));
}

std::string TemplateLabel(const DialogState& s) {
  return s.template_id ? std::to_string(s.template_id) : s.template_name;
}

}  // namespace

Window* NextTabItem(Window* dlg, Window* from, bool previous) {
  const std::vector<Window*>& items = dlg->children;
  const int n = static_cast<int>(items.size());
  if (n == 0) return nullptr;
  int start = from ? IndexOf(items, ChildOf(dlg, from)) : -1;
  if (start < 0) start = previous ? n : -1;
  for (int k = 1; k <= n; ++k) {
    int i = previous ? start - k : start + k;
    i = ((i % n) + n) % n;
    Window* c = items[static_cast<std::size_t>(i)];
    if (!(c->style & WS_TABSTOP) || !CanTakeFocus(c)) continue;
    // Tabbing into a radio group lands on its checked button.
    if (IsRadio(c) && !SendMessageA(c->handle, BM_GETCHECK, 0, 0)) {
      int s = i;
      while (s > 0 && !(items[static_cast<std::size_t>(s)]->style & WS_GROUP)) --s;
      for (int j = s; j < n; ++j) {
        Window* r = items[static_cast<std::size_t>(j)];
        if (j > s && (r->style & WS_GROUP)) break;
        if (IsRadio(r) && CanTakeFocus(r) && SendMessageA(r->handle, BM_GETCHECK, 0, 0)) return r;
      }
    }
    return c;
  }
  return nullptr;
}

Window* NextGroupItem(Window* dlg, Window* from, bool previous) {
  const std::vector<Window*>& items = dlg->children;
  const int n = static_cast<int>(items.size());
  const int idx = IndexOf(items, ChildOf(dlg, from));
  if (idx < 0) return nullptr;
  int s = idx;
  while (s > 0 && !(items[static_cast<std::size_t>(s)]->style & WS_GROUP)) --s;
  int e = idx + 1;
  while (e < n && !(items[static_cast<std::size_t>(e)]->style & WS_GROUP)) ++e;
  const int size = e - s;
  for (int k = 1; k < size; ++k) {
    int i = previous ? idx - k : idx + k;
    i = s + (((i - s) % size) + size) % size;
    Window* c = items[static_cast<std::size_t>(i)];
    if (CanTakeFocus(c)) return c;
  }
  return items[static_cast<std::size_t>(idx)];
}

void UpdateDefaultButton(Window* dlg, Window* focus) {
  if (!dlg || !dlg->dialog) return;
  Window* def = nullptr;
  Window* f = ChildOf(dlg, focus);
  if (f && IsPushButton(f)) {
    def = f;
  } else {
    for (Window* c : dlg->children) {
      if (c->id == static_cast<int>(dlg->dialog->def_id) && IsPushButton(c)) def = c;
    }
  }
  std::vector<HWND> buttons;
  for (Window* c : dlg->children) {
    if (IsPushButton(c)) buttons.push_back(c->handle);
  }
  for (HWND h : buttons) {
    Window* c = W(h);
    if (!c) continue;
    const UINT want = (c == def) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if (ButtonType(c) != want) {
      SendMessageA(h, BM_SETSTYLE, (c->style & 0xFFF0 & 0xFFFF) | want, TRUE);
    }
  }
}

void DialogSetFocus(Window* dlg, Window* control, bool select_text) {
  if (!control) return;
  HWND h = control->handle;
  if (select_text && (SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) {
    SendMessageA(h, EM_SETSEL, 0, -1);
  }
  SetFocus(h);
  (void)dlg;
}

void NoteDialogShown(Window* dlg) {
  if (!dlg->dialog || dlg->dialog->is_message_box) return;
  TranscriptAnsi({"dialog", TemplateLabel(*dlg->dialog), dlg->text});
}

bool DialogKey(Window* dlg, const KeyInput& key) {
  HWND hdlg = dlg->handle;
  Window* focus = FocusIn(dlg);
  const LRESULT code = focus ? SendMessageA(focus->handle, WM_GETDLGCODE, VirtualKeyOf(key), 0) : 0;
  if (!(dlg = W(hdlg))) return true;
  switch (key.code) {
    case KeyCode::kTab:
      if (key.ctrl || (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) return false;
      if (Window* next = NextTabItem(dlg, focus, key.shift)) DialogSetFocus(dlg, next, true);
      return true;
    case KeyCode::kLeft:
    case KeyCode::kRight:
    case KeyCode::kUp:
    case KeyCode::kDown: {
      if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) return false;
      if (!focus) return true;
      const bool previous = key.code == KeyCode::kLeft || key.code == KeyCode::kUp;
      Window* next = NextGroupItem(dlg, focus, previous);
      if (!next || next == focus) return true;
      HWND nh = next->handle;
      DialogSetFocus(dlg, next, true);
      // An automatic radio button that gets the focus from the arrows gets checked.
      if (W(nh) && IsRadio(W(nh)) && ButtonType(W(nh)) == BS_AUTORADIOBUTTON) {
        SendMessageA(nh, BM_CLICK, 0, 0);
      }
      return true;
    }
    case KeyCode::kEnter: {
      if (code & DLGC_WANTALLKEYS) return false;
      if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        SendMessageA(hdlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(focus->id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(focus->handle));
        return true;
      }
      LRESULT def = SendMessageA(hdlg, DM_GETDEFID, 0, 0);
      const UINT id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
      HWND ctl = GetDlgItem(hdlg, static_cast<int>(id));
      if (ctl && !CanTakeFocus(W(ctl))) return true;
      SendMessageA(hdlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                   reinterpret_cast<LPARAM>(ctl));
      return true;
    }
    case KeyCode::kEscape: {
      if (code & DLGC_WANTALLKEYS) return false;
      HWND ctl = GetDlgItem(hdlg, IDCANCEL);
      if (ctl && !CanTakeFocus(W(ctl))) return true;
      SendMessageA(hdlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(ctl));
      return true;
    }
    case KeyCode::kChar: {
      if (!key.alt && (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) return false;
      char32_t ch = key.ch;
      if (ch >= U'a' && ch <= U'z') ch = ch - U'a' + U'A';
      const std::vector<Window*>& items = dlg->children;
      const int n = static_cast<int>(items.size());
      const int start = IndexOf(items, focus);
      for (int k = 1; k <= n; ++k) {
        const int i = ((start + k) % n + n) % n;
        Window* c = items[static_cast<std::size_t>(i)];
        if (!CanTakeFocus(c)) continue;
        const bool is_static = c->cls->name == "Static";
        if (is_static && (c->style & SS_NOPREFIX)) continue;
        if (is_static && (c->style & SS_TYPEMASK) > SS_RIGHT &&
            (c->style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP) {
          continue;
        }
        if (MnemonicOf(c->text) != ch) continue;
        if (is_static) {
          // A label's mnemonic moves to the control after it.
          for (int j = 1; j < n; ++j) {
            Window* t = items[static_cast<std::size_t>((i + j) % n)];
            if (t->cls->name != "Static" && CanTakeFocus(t)) {
              DialogSetFocus(dlg, t, true);
              break;
            }
          }
        } else if (IsPushButton(c)) {
          SendMessageA(hdlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c->id), BN_CLICKED),
                       reinterpret_cast<LPARAM>(c->handle));
        } else if (IsButtonClass(c)) {
          HWND ch_handle = c->handle;
          DialogSetFocus(dlg, c, false);
          SendMessageA(ch_handle, BM_CLICK, 0, 0);
        } else {
          DialogSetFocus(dlg, c, true);
        }
        return true;
      }
      return key.alt;
    }
    default:
      return false;
  }
}

namespace {

std::string ItemText(const res::DialogItem& item) {
  if (item.text_ordinal) return "#" + std::to_string(*item.text_ordinal);
  return item.text;
}

Window* CreateDialogFromTemplate(const res::DialogTemplate& t, HWND owner, DLGPROC proc,
                                 LPARAM param, const std::function<void(HWND)>& on_created,
                                 bool message_box) {
  Core& core = Core::Get();
  const WindowClassEntry* cls = t.window_class.name.empty() ? core.FindClass(kDialogClass)
                                                            : core.FindClass(t.window_class.name);
  if (!cls) cls = core.FindClass(kDialogClass);
  if (on_created) core.HookNextCreate(on_created);
  Window* dlg = core.Create(cls, t.ex_style, (t.style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP,
                            t.caption, nullptr, owner, 0);
  HWND h = dlg->handle;
  dlg->dialog = std::make_unique<DialogState>();
  dlg->dialog->proc = proc;
  dlg->dialog->template_id = t.id;
  dlg->dialog->template_name = t.name;
  dlg->dialog->is_message_box = message_box;
  dlg->client = SIZE{t.cx * 2, t.cy * 2};
  core.LayoutTopLevel(dlg);

  CREATESTRUCTA cs{};
  cs.lpCreateParams = reinterpret_cast<LPVOID>(param);
  cs.lpszName = t.caption.c_str();
  cs.lpszClass = kDialogClass;
  cs.style = static_cast<LONG>(t.style);
  cs.dwExStyle = t.ex_style;
  cs.cx = dlg->client.cx;
  cs.cy = dlg->client.cy;
  SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs));
  SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
  if (!W(h)) return nullptr;

  HFONT font = nullptr;
  if (t.style & DS_SETFONT) {
    font = core.NewFont(FontRecord{t.typeface, t.point_size, t.weight, t.charset});
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  for (const res::DialogItem& item : t.items) {
    if (!core.FindClass(item.class_name)) {
      if (t.style & DS_NOFAILCREATE) continue;
      std::fprintf(stderr, "dialog %s: no window class \"%s\" for control %d\n",
                   TemplateLabel(*W(h)->dialog).c_str(), item.class_name.c_str(), item.id);
      DestroyWindow(h);
      return nullptr;
    }
    std::string text = ItemText(item);
    HWND c =
        CreateWindowExA(item.ex_style, item.class_name.c_str(), text.c_str(), item.style | WS_CHILD,
                        item.x * 2, item.y * 2, item.cx * 2, item.cy * 2, h,
                        reinterpret_cast<HMENU>(static_cast<LONG_PTR>(item.id)), nullptr, nullptr);
    if (!c) {
      if (t.style & DS_NOFAILCREATE) continue;
      std::fprintf(stderr, "dialog %s: control %d of class \"%s\" could not be created\n",
                   TemplateLabel(*W(h)->dialog).c_str(), item.id, item.class_name.c_str());
      DestroyWindow(h);
      return nullptr;
    }
    if (font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    Window* cw = W(c);
    if (cw && W(h)->dialog->def_id == IDOK && IsButtonClass(cw) &&
        ButtonType(cw) == BS_DEFPUSHBUTTON) {
      W(h)->dialog->def_id = static_cast<UINT>(item.id);
    }
  }
  if (!(dlg = W(h))) return nullptr;
  Window* first = NextTabItem(dlg, nullptr, false);
  LRESULT init = SendMessageA(h, WM_INITDIALOG,
                              reinterpret_cast<WPARAM>(first ? first->handle : nullptr), param);
  if (!(dlg = W(h))) return nullptr;
  if (init && !dlg->dialog->end_requested) {
    if (Window* f = NextTabItem(dlg, nullptr, false)) {
      DialogSetFocus(dlg, f, true);
    } else {
      SetFocus(h);
    }
  }
  UpdateDefaultButton(W(h), W(core.focus()));
  return W(h);
}

}  // namespace

INT_PTR RunModalLoop(Window* dlg) {
  Core& core = Core::Get();
  HWND h = dlg->handle;
  ++dlg->dialog->modal_depth;
  core.EnterModal(h);
  INT_PTR result = -1;
  for (;;) {
    Window* d = W(h);
    if (!d) break;
    if (d->dialog->end_requested) {
      result = d->dialog->result;
      break;
    }
    InputEvent ev = NextInput();
    if (ev.kind == InputEvent::Kind::kEnd) {
      FailScript(ev.end_line,
                 ev.end_reason + " while " + WindowDescription(W(h)) + " waits for input");
    }
    DispatchInput(ev);
  }
  core.LeaveModal();
  if (Window* d = W(h)) --d->dialog->modal_depth;
  return result;
}

INT_PTR RunDialog(const res::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                  const std::function<void(HWND)>& on_created, bool message_box) {
  Core& core = Core::Get();
  Window* ow = W(owner);
  HWND owner_top = ow ? core.TopLevelOf(ow)->handle : nullptr;
  Window* dlg = CreateDialogFromTemplate(t, owner_top, proc, param, on_created, message_box);
  if (!dlg) return -1;
  HWND h = dlg->handle;
  NoteDialogShown(dlg);
  bool disabled_owner = false;
  if (owner_top && IsWindowEnabled(owner_top)) {
    EnableWindow(owner_top, FALSE);
    disabled_owner = true;
  }
  INT_PTR result = -1;
  if ((dlg = W(h))) {
    if (!dlg->dialog->end_requested) ShowWindow(h, SW_SHOWNORMAL);
    if ((dlg = W(h))) result = RunModalLoop(dlg);
  }
  // The owner takes the keyboard back before this window goes.
  if (disabled_owner && IsWindow(owner_top)) EnableWindow(owner_top, TRUE);
  if ((dlg = W(h)) && !message_box) {
    TranscriptAnsi({"closed", TemplateLabel(*dlg->dialog), std::to_string(result)});
  }
  if (owner_top && W(owner_top) && core.active() == h) core.Activate(W(owner_top));
  DestroyWindow(h);
  return result;
}

}  // namespace refit::platform::ui

using refit::platform::ui::Core;
using refit::platform::ui::W;
using refit::platform::ui::Window;

LRESULT DefDlgProcA(HWND hdlg, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* d = W(hdlg);
  if (!d || !d->dialog) return DefWindowProcA(hdlg, message, wparam, lparam);
  if (DLGPROC proc = d->dialog->proc) {
    d->dialog->msg_result = 0;
    INT_PTR handled = proc(hdlg, message, wparam, lparam);
    if (!(d = W(hdlg))) return 0;
    // For WM_INITDIALOG the procedure's answer is the result: FALSE keeps the focus where the
    // procedure put it.
    if (message == WM_INITDIALOG) return handled;
    if (handled) {
      switch (message) {
        case WM_INITDIALOG:
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
          return handled;
        default:
          return d->dialog->msg_result;
      }
    }
  }
  Core& core = Core::Get();
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hdlg, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      SendMessageA(hdlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID:
      return MAKELRESULT(static_cast<WORD>(d->dialog->def_id), DC_HASDEFID);
    case DM_SETDEFID:
      d->dialog->def_id = static_cast<UINT>(wparam);
      refit::platform::ui::UpdateDefaultButton(d, W(core.focus()));
      return TRUE;
    case WM_ACTIVATE: {
      if (LOWORD(wparam) == WA_INACTIVE) {
        if (IsChild(hdlg, core.focus())) d->dialog->last_focus = core.focus();
        return 0;
      }
      if (d->iconic || IsChild(hdlg, core.focus())) return 0;
      HWND last = d->dialog->last_focus;
      if (W(last) && IsChild(hdlg, last) && IsWindowVisible(last) && IsWindowEnabled(last)) {
        SetFocus(last);
      } else if (Window* first = refit::platform::ui::NextTabItem(d, nullptr, false)) {
        SetFocus(first->handle);
      }
      return 0;
    }
    case WM_SETFOCUS: {
      // The dialog hands the focus on to its control.
      if (d->iconic) return 0;
      HWND last = d->dialog->last_focus;
      if (W(last) && IsChild(hdlg, last) && IsWindowVisible(last) && IsWindowEnabled(last)) {
        SetFocus(last);
      } else if (Window* first = refit::platform::ui::NextTabItem(d, nullptr, false)) {
        SetFocus(first->handle);
      }
      return 0;
    }
    case WM_NEXTDLGCTL: {
      Window* target = nullptr;
      if (LOWORD(lparam)) {
        target = W(reinterpret_cast<HWND>(wparam));
      } else {
        target = refit::platform::ui::NextTabItem(d, W(core.focus()), wparam != 0);
      }
      refit::platform::ui::DialogSetFocus(d, target, true);
      return 0;
    }
    default:
      return DefWindowProcA(hdlg, message, wparam, lparam);
  }
}

BOOL EndDialog(HWND hdlg, INT_PTR result) {
  Window* d = W(hdlg);
  if (!d || !d->dialog) return FALSE;
  d->dialog->end_requested = true;
  d->dialog->result = result;
  return TRUE;
}

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR template_name, HWND owner, DLGPROC dialog_proc,
                        LPARAM init_param) {
  namespace res = refit::platform::res;
  const res::DialogTemplate* t = nullptr;
  if (IS_INTRESOURCE(template_name)) {
    t = res::FindDialogTemplate(static_cast<int>(reinterpret_cast<ULONG_PTR>(template_name)));
  } else if (template_name && template_name[0] == '#') {
    t = res::FindDialogTemplate(std::atoi(template_name + 1));
  } else if (template_name) {
    t = res::FindDialogTemplate(std::string_view(template_name));
  }
  if (!t) return -1;
  return refit::platform::ui::RunDialog(*t, owner, dialog_proc, init_param, nullptr);
}

HWND GetDlgItem(HWND hdlg, int id) {
  Window* d = W(hdlg);
  if (!d) return nullptr;
  for (Window* c : d->children) {
    if (c->id == id) return c->handle;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = W(hwnd);
  return (w && w->parent) ? w->id : 0;
}

LRESULT SendDlgItemMessageA(HWND hdlg, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND c = GetDlgItem(hdlg, id);
  return c ? SendMessageA(c, message, wparam, lparam) : 0;
}

BOOL SetDlgItemTextA(HWND hdlg, int id, LPCSTR text) {
  HWND c = GetDlgItem(hdlg, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND hdlg, int id, LPSTR buffer, int max_count) {
  HWND c = GetDlgItem(hdlg, id);
  if (!c) {
    if (buffer && max_count > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(c, buffer, max_count));
}

BOOL SetDlgItemInt(HWND hdlg, int id, UINT value, BOOL is_signed) {
  std::string text = is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemTextA(hdlg, id, text.c_str());
}

UINT GetDlgItemInt(HWND hdlg, int id, BOOL* translated, BOOL is_signed) {
  char buffer[64];
  GetDlgItemTextA(hdlg, id, buffer, sizeof buffer);
  char* end = nullptr;
  const char* p = buffer;
  while (*p == ' ') ++p;
  long long v = std::strtoll(p, &end, 10);
  const bool ok = end != p && *end == '\0' && (is_signed || v >= 0);
  if (translated) *translated = ok ? TRUE : FALSE;
  return ok ? static_cast<UINT>(v) : 0;
}

BOOL CheckDlgButton(HWND hdlg, int id, UINT check) {
  HWND c = GetDlgItem(hdlg, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND hdlg, int id) {
  HWND c = GetDlgItem(hdlg, id);
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hdlg, int first_id, int last_id, int check_id) {
  if (!W(hdlg)) return FALSE;
  for (int id = first_id; id <= last_id; ++id) {
    if (HWND c = GetDlgItem(hdlg, id)) {
      SendMessageA(c, BM_SETCHECK, id == check_id ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
  return TRUE;
}

HWND GetNextDlgTabItem(HWND hdlg, HWND control, BOOL previous) {
  Window* d = W(hdlg);
  if (!d) return nullptr;
  Window* next = refit::platform::ui::NextTabItem(d, W(control), previous != FALSE);
  return next ? next->handle : control;
}

HWND GetNextDlgGroupItem(HWND hdlg, HWND control, BOOL previous) {
  Window* d = W(hdlg);
  if (!d) return nullptr;
  Window* next = refit::platform::ui::NextGroupItem(d, W(control), previous != FALSE);
  return next ? next->handle : control;
}

BOOL MapDialogRect(HWND, LPRECT rect) {
  if (!rect) return FALSE;
  rect->left *= 2;
  rect->right *= 2;
  rect->top *= 2;
  rect->bottom *= 2;
  return TRUE;
}

LONG GetDialogBaseUnits() {
  return MAKELONG(8, 16);
}

BOOL IsDialogMessageA(HWND hdlg, LPMSG msg) {
  Window* d = W(hdlg);
  if (!d || !msg || msg->message != WM_KEYDOWN) return FALSE;
  refit::platform::KeyInput key;
  switch (msg->wParam) {
    case VK_TAB:
      key.code = refit::platform::KeyCode::kTab;
      break;
    case VK_RETURN:
      key.code = refit::platform::KeyCode::kEnter;
      break;
    case VK_ESCAPE:
      key.code = refit::platform::KeyCode::kEscape;
      break;
    case VK_LEFT:
      key.code = refit::platform::KeyCode::kLeft;
      break;
    case VK_RIGHT:
      key.code = refit::platform::KeyCode::kRight;
      break;
    case VK_UP:
      key.code = refit::platform::KeyCode::kUp;
      break;
    case VK_DOWN:
      key.code = refit::platform::KeyCode::kDown;
      break;
    default:
      return FALSE;
  }
  return refit::platform::ui::DialogKey(d, key) ? TRUE : FALSE;
}

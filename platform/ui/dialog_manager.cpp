// Dialogs: creation from resource templates (dialog units to pixels, controls by class name),
// the modal loop, the default dialog procedure, and the dialog manager's keyboard: Tab and
// Shift+Tab over tab stops, arrows within a group, Enter for the focused push button or the
// default id, Escape for IDCANCEL, mnemonics, and the default-button look following the focus.
// The Win32 calls over dialogs (DefDlgProcA, EndDialog, GetDlgItem, ...) are in dialog_calls.cpp.
#include <cstdio>
#include <string>

#include "core.h"

namespace refit::platform::ui {

namespace {

// Matches the registered class name exactly, including case. Check boxes, radio buttons and group
// boxes share this class, so callers go on to test the type.
bool IsButtonClass(const Window* w) {
  return w->cls->name == "Button";
}

// The type bits hold one number rather than separate flags, so they are compared for equality.
// They mean something else in other classes, hence the class test beside each use.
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
  // The walk stops at the top-level window, so null remains only when null was passed in.
  return w != nullptr;
}

// Returns -1 when the window is absent or null; searches that start from -1 begin at item 0.
int IndexOf(const std::vector<Window*>& items, const Window* w) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == w) return static_cast<int>(i);
  }
  return -1;
}

// The direct child of `dlg` that holds `w`.
Window* ChildOf(Window* dlg, Window* w) {
  while (w && w->parent && w->parent != dlg) w = w->parent;
  // Null for `dlg` itself and for windows outside it. A window nested inside a control yields that
  // control.
  return (w && w->parent == dlg) ? w : nullptr;
}

Window* FocusIn(Window* dlg) {
  return ChildOf(dlg, W(Core::Get().focus()));
}

// A template id of 0 means the template is known by name.
std::string TemplateLabel(const DialogState& s) {
  return s.template_id ? std::to_string(s.template_id) : s.template_name;
}

}  // namespace

// Walks the children in creation order and wraps at the ends. `from` itself is tried last, so a
// lone tab stop is returned again; null means that nothing can take the focus.
Window* NextTabItem(Window* dlg, Window* from, bool previous) {
  const std::vector<Window*>& items = dlg->children;
  const int n = static_cast<int>(items.size());
  if (n == 0) return nullptr;
  int start = from ? IndexOf(items, ChildOf(dlg, from)) : -1;
  // With no starting child the walk begins just outside the list: forwards the first candidate is
  // item 0, backwards it is item n - 1.
  if (start < 0) start = previous ? n : -1;
  for (int k = 1; k <= n; ++k) {
    int i = previous ? start - k : start + k;
    // The double modulo keeps negative values in range: with 4 items, stepping back from 0 gives
    // -1, which becomes 3.
    i = ((i % n) + n) % n;
    Window* c = items[static_cast<std::size_t>(i)];
    if (!(c->style & WS_TABSTOP) || !CanTakeFocus(c)) continue;
    // Tabbing into a radio group lands on its checked button.
    if (IsRadio(c) && !SendMessageA(c->handle, BM_GETCHECK, 0, 0)) {
      // The group runs from the nearest WS_GROUP at or before this button up to the next one. If
      // no usable button in it is checked, the tab stop found first is returned.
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

// Moves within the group around `from`, wrapping at its ends. WS_TABSTOP is not required, so
// arrows reach radio buttons that Tab passes over.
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
    // The offset is wrapped relative to the group's start: in a group at 2 to 4, going forward
    // from 4 gives 5, then 2; going back from 2 gives 1, then 4.
    i = s + (((i - s) % size) + size) % size;
    Window* c = items[static_cast<std::size_t>(i)];
    if (CanTakeFocus(c)) return c;
  }
  // Nothing else in the group can take the focus; DialogKey treats getting the same item back as
  // no move.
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
  // Handles are collected first because BM_SETSTYLE runs window procedures, which may destroy
  // buttons or change the child list.
  std::vector<HWND> buttons;
  for (Window* c : dlg->children) {
    if (IsPushButton(c)) buttons.push_back(c->handle);
  }
  for (HWND h : buttons) {
    Window* c = W(h);
    if (!c) continue;
    const UINT want = (c == def) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if (ButtonType(c) != want) {
      // The type bits are replaced and the other low-word style bits kept; TRUE asks for a redraw.
      // Buttons that already have the wanted type get no message.
      SendMessageA(h, BM_SETSTYLE, (c->style & 0xFFF0 & 0xFFFF) | want, TRUE);
    }
  }
}

void DialogSetFocus(Window* dlg, Window* control, bool select_text) {
  if (!control) return;
  HWND h = control->handle;
  // Only controls that report DLGC_HASSETSEL, such as edit fields, get their text selected; 0 to
  // -1 means all of it.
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

// Returning false leaves the key to the caller for normal delivery; true means it is used up, even
// when nothing moved.
bool DialogKey(Window* dlg, const KeyInput& key) {
  HWND hdlg = dlg->handle;
  Window* focus = FocusIn(dlg);
  // The focused child says which keys it wants for itself. With no focus in the dialog the code is
  // 0, so no key is held back.
  const LRESULT code = focus ? SendMessageA(focus->handle, WM_GETDLGCODE, VirtualKeyOf(key), 0) : 0;
  // The query may have destroyed the dialog, in which case the key is dropped.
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
      // A focused push button takes Enter ahead of the default id, whether or not it currently has
      // the default look.
      if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        SendMessageA(hdlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(focus->id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(focus->handle));
        return true;
      }
      // Asked by message so that the dialog procedure can answer in place of the stored def_id.
      LRESULT def = SendMessageA(hdlg, DM_GETDEFID, 0, 0);
      const UINT id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
      HWND ctl = GetDlgItem(hdlg, static_cast<int>(id));
      // A hidden or disabled default button swallows Enter. An id without a control still sends
      // its command, with a null handle.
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
      // Plain characters go to controls that want them, such as edit fields; with Alt held the
      // mnemonic search runs regardless.
      if (!key.alt && (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) return false;
      char32_t ch = key.ch;
      if (ch >= U'a' && ch <= U'z') ch = ch - U'a' + U'A';
      const std::vector<Window*>& items = dlg->children;
      const int n = static_cast<int>(items.size());
      // The search starts after the focused child and tests that child last, so repeated presses
      // step through controls sharing a mnemonic.
      const int start = IndexOf(items, focus);
      for (int k = 1; k <= n; ++k) {
        const int i = ((start + k) % n + n) % n;
        Window* c = items[static_cast<std::size_t>(i)];
        if (!CanTakeFocus(c)) continue;
        const bool is_static = c->cls->name == "Static";
        if (is_static && (c->style & SS_NOPREFIX)) continue;
        // Of the static types only text labels take part: those up to SS_RIGHT, plus
        // SS_LEFTNOWORDWRAP, whose number lies above it.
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
          // The button's command is sent without moving the focus to it.
          SendMessageA(hdlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c->id), BN_CLICKED),
                       reinterpret_cast<LPARAM>(c->handle));
        } else if (IsButtonClass(c)) {
          // Moving the focus runs handlers that may destroy the control, so the click goes by
          // handle.
          HWND ch_handle = c->handle;
          DialogSetFocus(dlg, c, false);
          SendMessageA(ch_handle, BM_CLICK, 0, 0);
        } else {
          DialogSetFocus(dlg, c, true);
        }
        return true;
      }
      // An unmatched Alt combination is used up here, while an unmatched plain character goes on
      // to the window.
      return key.alt;
    }
    default:
      return false;
  }
}

namespace {

// An ordinal is passed as text: 5 becomes "#5".
std::string ItemText(const res::DialogItem& item) {
  if (item.text_ordinal) return "#" + std::to_string(*item.text_ordinal);
  return item.text;
}

// Creates the dialog hidden, then its controls, then sends WM_INITDIALOG and settles the focus.
// Returns null if creation fails or a handler destroys the dialog on the way.
Window* CreateDialogFromTemplate(const res::DialogTemplate& t, HWND owner, DLGPROC proc,
                                 LPARAM param, const std::function<void(HWND)>& on_created,
                                 bool message_box) {
  Core& core = Core::Get();
  const WindowClassEntry* cls = t.window_class.name.empty() ? core.FindClass(kDialogClass)
                                                            : core.FindClass(t.window_class.name);
  if (!cls) cls = core.FindClass(kDialogClass);
  if (on_created) core.HookNextCreate(on_created);
  // WS_VISIBLE is removed so that nothing shows before RunDialog calls ShowWindow, and the window
  // becomes an owned popup rather than a child.
  Window* dlg = core.Create(cls, t.ex_style, (t.style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP,
                            t.caption, nullptr, owner, 0);
  HWND h = dlg->handle;
  // Must be in place before the first message, since DefDlgProcA ignores the dialog procedure of a
  // window without this state.
  dlg->dialog = std::make_unique<DialogState>();
  dlg->dialog->proc = proc;
  dlg->dialog->template_id = t.id;
  dlg->dialog->template_name = t.name;
  dlg->dialog->is_message_box = message_box;
  // The template's size is that of the client area; the layout adds the frame.
  dlg->client = SIZE{core.DluToX(t.cx), core.DluToY(t.cy)};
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
      // DS_NOFAILCREATE turns a control that cannot be made into a gap; otherwise the whole dialog
      // fails.
      if (t.style & DS_NOFAILCREATE) continue;
      std::fprintf(stderr, "dialog %s: no window class \"%s\" for control %d\n",
                   TemplateLabel(*W(h)->dialog).c_str(), item.class_name.c_str(), item.id);
      DestroyWindow(h);
      return nullptr;
    }
    std::string text = ItemText(item);
    HWND c = CreateWindowExA(
        item.ex_style, item.class_name.c_str(), text.c_str(), item.style | WS_CHILD,
        core.DluToX(item.x), core.DluToY(item.y), core.DluToX(item.cx), core.DluToY(item.cy), h,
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
    // A template whose default button has id 2 gets def_id 2, so Enter sends 2. Once the id
    // differs from IDOK, later default buttons do not change it.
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
  // A nonzero answer lets the manager choose the focus; zero keeps what the procedure set. The tab
  // stop is searched again because the handler may have hidden or disabled controls.
  if (init && !dlg->dialog->end_requested) {
    if (Window* f = NextTabItem(dlg, nullptr, false)) {
      DialogSetFocus(dlg, f, true);
    } else {
      SetFocus(h);
    }
  }
  // Runs after the focus is settled, because a focused push button takes the default look.
  UpdateDefaultButton(W(h), W(core.focus()));
  return W(h);
}

}  // namespace

// Handles input until EndDialog's flag is seen or the window is gone; in the latter case the
// result stays -1.
INT_PTR RunModalLoop(Window* dlg) {
  Core& core = Core::Get();
  HWND h = dlg->handle;
  ++dlg->dialog->modal_depth;
  core.EnterModal(h);
  INT_PTR result = -1;
  for (;;) {
    // Looked up on each pass, since the input just dispatched may have destroyed the dialog.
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
  // Both exits from the loop arrive here, which keeps the modal stack paired with EnterModal.
  core.LeaveModal();
  if (Window* d = W(h)) --d->dialog->modal_depth;
  return result;
}

INT_PTR RunDialog(const res::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                  const std::function<void(HWND)>& on_created, bool message_box) {
  Core& core = Core::Get();
  Window* ow = W(owner);
  // The owner may be a control; it is its top-level window that gets disabled and later
  // reactivated.
  HWND owner_top = ow ? core.TopLevelOf(ow)->handle : nullptr;
  Window* dlg = CreateDialogFromTemplate(t, owner_top, proc, param, on_created, message_box);
  if (!dlg) return -1;
  HWND h = dlg->handle;
  NoteDialogShown(dlg);
  bool disabled_owner = false;
  // An owner that was already disabled, for instance by an outer dialog, is left alone and not
  // enabled at the end.
  if (owner_top && IsWindowEnabled(owner_top)) {
    EnableWindow(owner_top, FALSE);
    disabled_owner = true;
  }
  INT_PTR result = -1;
  if ((dlg = W(h))) {
    // A dialog ended during WM_INITDIALOG is never shown; the modal loop then returns its result
    // without reading input.
    if (!dlg->dialog->end_requested) ShowWindow(h, SW_SHOWNORMAL);
    if ((dlg = W(h))) result = RunModalLoop(dlg);
  }
  // The owner takes the keyboard back before this window goes.
  if (disabled_owner && IsWindow(owner_top)) EnableWindow(owner_top, TRUE);
  if ((dlg = W(h)) && !message_box) {
    TranscriptAnsi({"closed", TemplateLabel(*dlg->dialog), std::to_string(result)});
  }
  // Activation returns to the owner only if this dialog is still the active window, so it is not
  // taken from another one.
  if (owner_top && W(owner_top) && core.active() == h) core.Activate(W(owner_top));
  DestroyWindow(h);
  return result;
}

}  // namespace refit::platform::ui

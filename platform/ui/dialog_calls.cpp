// The Win32 calls over dialogs: the default dialog procedure (DefDlgProcA), EndDialog, the
// dialog item calls (GetDlgItem, SetDlgItemText, CheckRadioButton, ...), dialog units
// (MapDialogRect, GetDialogBaseUnits).
#include <cstdlib>

#include "core.h"

// ---- Win32 dialog calls ----

using refit::platform::ui::Core;
using refit::platform::ui::W;
using refit::platform::ui::Window;

// The dialog procedure sees the message first; what it leaves unhandled falls through to the
// defaults below. A window without dialog state goes straight to DefWindowProcA.
LRESULT DefDlgProcA(HWND hdlg, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* d = W(hdlg);
  if (!d || !d->dialog) return DefWindowProcA(hdlg, message, wparam, lparam);
  if (DLGPROC proc = d->dialog->proc) {
    d->dialog->msg_result = 0;
    INT_PTR handled = proc(hdlg, message, wparam, lparam);
    // The procedure may have destroyed the dialog, so the pointer is looked up again before it is
    // used.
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
          // For these messages the return value only says "handled"; the sender gets what was
          // stored in msg_result during the call, or the 0 set beforehand.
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
      // A disabled Cancel button blocks closing. Without such a button IDCANCEL is still sent,
      // with a null control handle.
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      SendMessageA(hdlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID:
      // DialogKey unpacks this pair: the id in the low word, the DC_HASDEFID mark in the high
      // word.
      return MAKELRESULT(static_cast<WORD>(d->dialog->def_id), DC_HASDEFID);
    case DM_SETDEFID:
      d->dialog->def_id = static_cast<UINT>(wparam);
      // A focused push button keeps the default look, so the new id may show only once the focus
      // leaves it.
      refit::platform::ui::UpdateDefaultButton(d, W(core.focus()));
      return TRUE;
    case WM_ACTIVATE: {
      if (LOWORD(wparam) == WA_INACTIVE) {
        // Kept so that a later activation or WM_SETFOCUS can return to the same control, if it is
        // still visible and enabled.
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
      // The low word of lparam decides how wparam is read: nonzero makes it a control handle, zero
      // makes it a direction, where a nonzero wparam steps backwards.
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

// Only records the request. RunModalLoop tests the flag before it reads more input, and RunDialog
// then destroys the window, so a call during WM_INITDIALOG ends the dialog before it is shown.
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
  // This test comes first because an integer id is packed into the pointer itself and must not be
  // read as text.
  if (IS_INTRESOURCE(template_name)) {
    t = res::FindDialogTemplate(static_cast<int>(reinterpret_cast<ULONG_PTR>(template_name)));
  } else if (template_name && template_name[0] == '#') {
    // The text "#102" selects the template with id 102.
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
  // Looks at direct children only, in creation order; with duplicate ids the first one wins.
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
    // A missing control yields an empty string, so the caller does not read an unset buffer.
    if (buffer && max_count > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(c, buffer, max_count));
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
  // Both ends are included and ids without a control are skipped. For 101 to 103 with check_id
  // 102, 101 and 103 are cleared and 102 is checked.
  for (int id = first_id; id <= last_id; ++id) {
    if (HWND c = GetDlgItem(hdlg, id)) {
      SendMessageA(c, BM_SETCHECK, id == check_id ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
  return TRUE;
}

BOOL MapDialogRect(HWND, LPRECT rect) {
  if (!rect) return FALSE;
  const Core& core = Core::Get();
  // Each edge is converted in place on its own. At 2 pixels a unit, left 7 and right 57 become 14
  // and 114.
  rect->left = core.DluToX(rect->left);
  rect->right = core.DluToX(rect->right);
  rect->top = core.DluToY(rect->top);
  rect->bottom = core.DluToY(rect->bottom);
  return TRUE;
}

// The dialog font's average character width and height: 8 x 16 on cells.
LONG GetDialogBaseUnits() {
  const refit::platform::SurfaceMetrics& m = Core::Get().metrics();
  // Width goes in the low word and height in the high word: 8 and 16 give 0x00100008.
  return MAKELONG(m.char_width, m.line_height);
}

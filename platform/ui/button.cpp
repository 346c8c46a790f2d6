// The "Button" class: push buttons, check boxes, radio buttons and group boxes. A click (mouse
// up over the button, Space released, BM_CLICK) changes the state of the automatic kinds and
// notifies the parent with BN_CLICKED; an automatic radio button clears the other radio
// buttons of its group.
#include "button.h"

#include <memory>

#include "core.h"

namespace refit::platform::ui {

namespace {

struct ButtonData {
  UINT check = BST_UNCHECKED;
  bool pressed = false;
};

ButtonData* Data(HWND hwnd) {
  auto* d = WindowData<ButtonData>(hwnd);
  if (!d) {
    SetWindowData(hwnd, std::make_shared<ButtonData>());
    d = WindowData<ButtonData>(hwnd);
  }
  return d;
}

UINT TypeOf(HWND hwnd) {
  return static_cast<UINT>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsRadioType(UINT t) {
  return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}
bool IsCheckType(UINT t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool IsPushType(UINT t) {
  return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON;
}

// The automatic radio buttons of the group `hwnd` belongs to, other than itself, are cleared.
void ClearGroup(HWND hwnd) {
  Window* w = W(hwnd);
  if (!w || !w->parent) return;
  const auto& items = w->parent->children;
  int idx = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == w) idx = static_cast<int>(i);
  }
  if (idx < 0) return;
  int s = idx;
  while (s > 0 && !(items[static_cast<std::size_t>(s)]->style & WS_GROUP)) --s;
  int e = idx + 1;
  while (e < static_cast<int>(items.size()) &&
         !(items[static_cast<std::size_t>(e)]->style & WS_GROUP))
    ++e;
  std::vector<HWND> others;
  for (int i = s; i < e; ++i) {
    Window* c = items[static_cast<std::size_t>(i)];
    if (c != w && c->cls->name == "Button" && (c->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
      others.push_back(c->handle);
    }
  }
  for (HWND h : others) SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
}

void Click(HWND hwnd) {
  ButtonData* d = Data(hwnd);
  switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX:
      SendMessageA(hwnd, BM_SETCHECK, d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      SendMessageA(hwnd, BM_SETCHECK, (d->check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      ClearGroup(hwnd);
      break;
    default:
      break;
  }
  if (W(hwnd)) NotifyParentCommand(hwnd, BN_CLICKED);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  Window* w = W(hwnd);
  ButtonData* d = Data(hwnd);
  if (p.valid() && w && p.cols() > 0 && p.rows() > 0) {
    const UINT type = w->style & BS_TYPEMASK;
    const bool focused = HasFocus(hwnd);
    const std::u32string text = AnsiToCells(w->text);
    const int row = (p.rows() - 1) / 2;
    CellAttr face = ControlAttr(hwnd, CellRole::kFace);
    p.Fill(CellRect{0, 0, p.cols(), p.rows()}, U' ', CellAttr{CellRole::kFace, 0});
    if (IsPushType(type) || type == BS_OWNERDRAW || type == BS_USERBUTTON || type == BS_PUSHBOX) {
      // One row: "[ label ]", "<" and ">" for the default button.
      CellAttr a = ControlAttr(hwnd, CellRole::kButton);
      if (type == BS_DEFPUSHBUTTON) a.flags |= kCellDefault;
      if (d->pressed) a.flags |= kCellPressed;
      if (focused) a.flags |= kCellFocused;
      p.Fill(CellRect{0, row, p.cols(), 1}, U' ', a);
      if (p.cols() >= 2) {
        p.Put(0, row, type == BS_DEFPUSHBUTTON ? U'<' : U'[', a);
        p.Put(p.cols() - 1, row, type == BS_DEFPUSHBUTTON ? U'>' : U']', a);
      }
      const PlainLabel plain = StripMnemonic(text);
      const int inner = std::max(0, p.cols() - 2);
      const int width = std::min(TextColumns(plain.text), inner);
      p.Label(1 + (inner - width) / 2, row, text, a, inner);
    } else if (IsCheckType(type) || IsRadioType(type)) {
      const bool radio = IsRadioType(type);
      char32_t mark = U' ';
      if (d->check == BST_CHECKED) mark = radio ? U'*' : U'X';
      if (d->check == BST_INDETERMINATE) mark = U'-';
      const std::u32string box =
          radio ? std::u32string{U'(', mark, U')'} : std::u32string{U'[', mark, U']'};
      CellAttr label = face;
      if (focused) label.flags |= kCellFocused;
      const bool left_text = (w->style & BS_LEFTTEXT) != 0;
      if (left_text) {
        p.Label(0, row, text, label, std::max(0, p.cols() - 4));
        p.Text(std::max(0, p.cols() - 3), row, box, face);
      } else {
        // With no room for the label the box itself shows the focus.
        p.Text(0, row, box, p.cols() <= 4 && focused ? label : face);
        if (p.cols() > 4) p.Label(4, row, text, label, p.cols() - 4);
      }
    } else if (type == BS_GROUPBOX) {
      const CellAttr frame{CellRole::kFrame, face.flags};
      p.Frame(CellRect{0, 0, p.cols(), p.rows()}, frame);
      if (!text.empty() && p.cols() > 4) p.Label(2, 0, U" " + text + U" ", face, p.cols() - 4);
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      Data(hwnd);
      return 0;
    case WM_GETDLGCODE: {
      const UINT t = TypeOf(hwnd);
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (t == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadioType(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case BM_GETCHECK:
      return Data(hwnd)->check;
    case BM_SETCHECK: {
      const UINT t = TypeOf(hwnd);
      if (!IsCheckType(t) && !IsRadioType(t)) return 0;
      UINT v = static_cast<UINT>(wparam);
      if (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) v = BST_CHECKED;
      if (v > BST_INDETERMINATE) v = BST_CHECKED;
      ButtonData* d = Data(hwnd);
      if (d->check != v) {
        d->check = v;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case BM_GETSTATE: {
      ButtonData* d = Data(hwnd);
      return d->check | (d->pressed ? BST_PUSHED : 0) | (HasFocus(hwnd) ? BST_FOCUS : 0);
    }
    case BM_SETSTATE:
      Data(hwnd)->pressed = wparam != 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE: {
      const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
      Window* w = W(hwnd);
      if (w) w->style = (static_cast<DWORD>(style) & 0xFFFF0000u) | LOWORD(wparam);
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      Click(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (TypeOf(hwnd) == BS_GROUPBOX) return 0;
      if (message == WM_LBUTTONDBLCLK && (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY)) {
        NotifyParentCommand(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      SetFocus(hwnd);
      if (W(hwnd)) {
        Data(hwnd)->pressed = true;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      ButtonData* d = Data(hwnd);
      if (!d->pressed) return 0;
      d->pressed = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      Click(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam == VK_SPACE && TypeOf(hwnd) != BS_GROUPBOX) {
        Data(hwnd)->pressed = true;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_KEYUP:
      if (wparam == VK_SPACE && Data(hwnd)->pressed) {
        Data(hwnd)->pressed = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Click(hwnd);
      }
      return 0;
    case WM_CHAR:
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (message == WM_KILLFOCUS) Data(hwnd)->pressed = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) {
        NotifyParentCommand(hwnd, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      }
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

ActionOutcome ButtonAction(HWND hwnd, const ScriptAction& action) {
  if (action.verb == "click") {
    if (TypeOf(hwnd) == BS_GROUPBOX) return ActionOutcome::Failed("control is a group box");
    SimulateClick(hwnd, false);
    return ActionOutcome::Done();
  }
  return ActionOutcome::NotSupported();
}

void NotifyParentCommand(HWND control, UINT code) {
  Window* w = W(control);
  if (!w || !w->parent) return;
  SendMessageA(w->parent->handle, WM_COMMAND,
               MAKEWPARAM(static_cast<WORD>(w->id), static_cast<WORD>(code)),
               reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParent(HWND control, NMHDR* header) {
  Window* w = W(control);
  if (!w || !w->parent || !header) return 0;
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(w->id);
  return SendMessageA(w->parent->handle, WM_NOTIFY, static_cast<WPARAM>(w->id),
                      reinterpret_cast<LPARAM>(header));
}

}  // namespace refit::platform::ui

// The "Button" class: push buttons, check boxes, radio buttons and group boxes. A click (mouse
// up over the button, Space released, BM_CLICK) changes the state of the automatic kinds and
// notifies the parent with BN_CLICKED; an automatic radio button clears the other radio
// buttons of its group.
#include "button.h"

#include <algorithm>
#include <memory>

#include "core.h"

namespace refit::platform::ui {

namespace {

// Runs and paints button windows, with the check and pressed state kept per window in ButtonData.
// ButtonProc is the entry: mouse and Space messages set or clear the pressed flag, and a release
// hands over to Click, which changes the check through BM_SETCHECK and then tells the parent.
// State changes only invalidate the window; drawing waits for WM_PAINT, where Paint picks a
// painter by the style's type. Sending a message or moving the focus can run handlers that destroy
// the window, so the handle is looked up again with W before further use.
struct ButtonData {
  // Stays within BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE (0 to 2), because BM_SETCHECK is
  // the only writer and limits the value.
  UINT check = BST_UNCHECKED;
  // A mouse or Space release clicks only while this is set.
  bool pressed = false;
};

// Creates the data on first use, so callers need no null check even for a message that comes
// before WM_CREATE. The pointer does not own the data; don't hold it across calls that may destroy
// the window.
ButtonData* Data(HWND hwnd) {
  auto* d = WindowData<ButtonData>(hwnd);
  if (!d) {
    SetWindowData(hwnd, std::make_shared<ButtonData>());
    d = WindowData<ButtonData>(hwnd);
  }
  return d;
}

// The type is a number in the style's low bits, not a set of flags, so it must be compared whole.
// It is read afresh each time because BM_SETSTYLE can change it.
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
  // The walk back stops at the nearest WS_GROUP, the button's own included, or at the first child.
  // With WS_GROUP on children 1 and 4, button 2 gets s = 1 and e = 4, so children 1 to 3 form its
  // group.
  int s = idx;
  while (s > 0 && !(items[static_cast<std::size_t>(s)]->style & WS_GROUP)) --s;
  int e = idx + 1;
  while (e < static_cast<int>(items.size()) &&
         !(items[static_cast<std::size_t>(e)]->style & WS_GROUP))
    ++e;
  // Handles are collected before any message is sent, since a handler could change the child list
  // that `items` refers to.
  std::vector<HWND> others;
  for (int i = s; i < e; ++i) {
    Window* c = items[static_cast<std::size_t>(i)];
    if (c != w && c->cls->name == "Button" && (c->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
      others.push_back(c->handle);
    }
  }
  for (HWND h : others) SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
}

// The kinds that are not automatic keep their check and only notify, which leaves the change to
// the parent. The automatic ones change before BN_CLICKED goes out, so a parent that asks for the
// check in its handler gets the new value.
void Click(HWND hwnd) {
  ButtonData* d = Data(hwnd);
  switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX:
      SendMessageA(hwnd, BM_SETCHECK, d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2, 0: unchecked, checked, indeterminate, unchecked.
      SendMessageA(hwnd, BM_SETCHECK, (d->check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      ClearGroup(hwnd);
      break;
    default:
      break;
  }
  // The messages above may have destroyed the window; then there is nothing to report.
  if (W(hwnd)) NotifyParentCommand(hwnd, BN_CLICKED);
}

// The box of a check box or radio button at x, centred on the client's height.
PixelRect BoxRect(const SurfaceMetrics& m, int x, int height) {
  // A height of 20 and a box of 13 give top = 3 and bottom = 16. A box taller than the client gets
  // a top of zero or less and is cut at both ends.
  const int top = (height - m.check_size) / 2;
  return PixelRect{x, top, x + m.check_size, top + m.check_size};
}

void PaintPush(HWND hwnd, Painter& p, UINT type, const ButtonData& d, bool focused) {
  DrawingSurface& s = p.surface();
  const SurfaceMetrics& m = p.metrics();
  const Window* w = W(hwnd);
  CellAttr a = ControlAttr(hwnd, CellRole::kButton);
  // `state` steers the frame and `a.flags` the cells of the label, so each condition below has to
  // set both.
  std::uint8_t state = 0;
  if (type == BS_DEFPUSHBUTTON) {
    a.flags |= kCellDefault;
    state |= kFrameDefault;
  }
  if (d.pressed) {
    a.flags |= kCellPressed;
    state |= kFramePushed;
  }
  if (focused) {
    a.flags |= kCellFocused;
    state |= kFrameFocused;
  }
  if (a.flags & kCellDisabled) state |= kFrameInactive;
  s.DrawFrameControl(p.client(), FrameKind::kPushButton, state, a);
  // The label centred inside the border, on the line in the middle of the button.
  const PlainLabel plain = StripMnemonic(AnsiToCells(w->text));
  const int inner = std::max(0, p.width() - 2 * m.edge_x);
  // Capping the width at `inner` makes a long label start at the left border and lose its right
  // end. With a width of 75, a border of 2 and a label of 31, inner is 71 and x is 2 + 20 = 22.
  const int shown = std::min(s.TextWidth(plain.text), inner);
  const int x = m.edge_x + (inner - shown) / 2;
  const int y = (p.height() - m.line_height) / 2;
  s.DrawText(x, y, TextRun{plain.text, a, plain.mnemonic}, m.edge_x + inner - x);
  // A surface of cells shows the focus in the button's own characters (kCellFocused).
  if (focused && !m.cells) {
    s.DrawFocusRect(
        PixelRect{m.edge_x + 1, m.edge_y + 1, p.width() - m.edge_x - 1, p.height() - m.edge_y - 1});
  }
}

void PaintCheck(HWND hwnd, Painter& p, UINT type, const ButtonData& d, bool focused) {
  DrawingSurface& s = p.surface();
  const SurfaceMetrics& m = p.metrics();
  const Window* w = W(hwnd);
  const CellAttr face = ControlAttr(hwnd, CellRole::kFace);
  std::uint8_t state = 0;
  if (d.check == BST_CHECKED) state |= kFrameChecked;
  if (d.check == BST_INDETERMINATE) state |= kFrameMixed;
  if (d.pressed) state |= kFramePushed;
  if (face.flags & kCellDisabled) state |= kFrameInactive;
  const FrameKind kind = IsRadioType(type) ? FrameKind::kRadioButton : FrameKind::kCheckBox;
  const PlainLabel plain = StripMnemonic(AnsiToCells(w->text));
  const int y = (p.height() - m.line_height) / 2;
  const int room = std::max(0, p.width() - m.check_size - m.check_gap);
  // The focus shows on the label: a surface of pixels draws the dotted rectangle around it, a
  // surface of cells marks its characters (a rectangle of a line centred between two rows
  // would mark both); with no room for a label, cells mark the box.
  const bool on_label = focused && ((w->style & BS_LEFTTEXT) || room > 0);
  CellAttr label = face;
  CellAttr box = face;
  if (m.cells && on_label) label.flags |= kCellFocused;
  if (m.cells && focused && !on_label) box.flags |= kCellFocused;
  PixelRect focus_rect;
  if (w->style & BS_LEFTTEXT) {
    const int end = s.DrawText(0, y, TextRun{plain.text, label, plain.mnemonic}, room);
    s.DrawFrameControl(BoxRect(m, std::max(0, p.width() - m.check_size), p.height()), kind, state,
                       box);
    focus_rect = PixelRect{0, y, std::min(end, room), y + m.line_height};
  } else if (room > 0) {
    const int x = m.check_size + m.check_gap;
    s.DrawFrameControl(BoxRect(m, 0, p.height()), kind, state, box);
    const int end = s.DrawText(x, y, TextRun{plain.text, label, plain.mnemonic}, room);
    focus_rect = PixelRect{x, y, std::min(end, x + room), y + m.line_height};
  } else {
    // No room for the label: the focus rectangle stays where the button's text goes, clipped
    // to the button, in what is left of it beside the box; none when the box fills it. The
    // box itself never gets it (a surface of cells marks the box: it has no such strip).
    s.DrawFrameControl(BoxRect(m, 0, p.height()), kind, state, box);
    if (p.width() > m.check_size + 1) {
      focus_rect = PixelRect{m.check_size + 1, y, p.width(), y + m.line_height};
    }
  }
  if (focused && !m.cells && !focus_rect.empty()) s.DrawFocusRect(focus_rect);
}

void PaintGroup(HWND hwnd, Painter& p) {
  DrawingSurface& s = p.surface();
  const SurfaceMetrics& m = p.metrics();
  const Window* w = W(hwnd);
  const CellAttr face = ControlAttr(hwnd, CellRole::kFace);
  // The etched frame's top line runs through the middle of the caption's line.
  s.DrawEdge(PixelRect{0, m.line_height / 2, p.width(), p.height()}, EdgeKind::kEtched,
             CellAttr{CellRole::kFrame, face.flags});
  const std::u32string text = AnsiToCells(w->text);
  const int x = m.edge_x + m.char_width;
  // Leaves the same margin on the right as on the left: a width of 100 with x = 8 gives 84.
  const int room = p.width() - 2 * x;
  if (text.empty() || room <= 0) return;
  // The caption, with a blank each side, breaks the frame's top line.
  const PlainLabel plain = StripMnemonic(U" " + text + U" ");
  const int shown = std::min(s.TextWidth(plain.text), room);
  // Must follow the frame and precede the text: it wipes the top line just where the caption goes.
  s.FillRect(PixelRect{x, 0, x + shown, m.line_height}, face);
  s.DrawText(x, 0, TextRun{plain.text, face, plain.mnemonic}, room);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  Window* w = W(hwnd);
  ButtonData* d = Data(hwnd);
  // Guards only the drawing, because BeginPaint needs its EndPaint even when nothing can be drawn.
  if (p.valid() && w && p.width() > 0 && p.height() > 0) {
    const UINT type = w->style & BS_TYPEMASK;
    const bool focused = HasFocus(hwnd);
    p.surface().FillRect(p.client(), CellAttr{CellRole::kFace, 0});
    // Owner-drawn and the other rare kinds have no painter of their own and look like push
    // buttons.
    if (IsPushType(type) || type == BS_OWNERDRAW || type == BS_USERBUTTON || type == BS_PUSHBOX) {
      PaintPush(hwnd, p, type, *d, focused);
    } else if (IsCheckType(type) || IsRadioType(type)) {
      PaintCheck(hwnd, p, type, *d, focused);
    } else if (type == BS_GROUPBOX) {
      PaintGroup(hwnd, p);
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
      // The focus cue is drawn at once, as Windows' buttons draw it: a click that starts a long
      // run without messages (name's "确定") must not leave the cue on the button it came from.
      // A window that is to be drawn whole anyway (just shown, minimised) is left to that.
      InvalidateRect(hwnd, nullptr, TRUE);
      if (Window* w = W(hwnd)) {
        Window* top = Core::Get().TopLevelOf(w);
        if (top && !top->needs_paint && !IsIconic(top->handle)) UpdateWindow(hwnd);
      }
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
    // A group box ignores mouse presses, so a simulated click would do nothing and still be
    // reported as done.
    if (TypeOf(hwnd) == BS_GROUPBOX) return ActionOutcome::Failed("control is a group box");
    SimulateClick(hwnd, false);
    return ActionOutcome::Done();
  }
  return ActionOutcome::NotSupported();
}

// The low word of wparam carries the control's id, cut to 16 bits, and the high word the code: id
// 1001 with BN_CLICKED (0) gives 0x000003E9. Without a parent nothing is sent.
void NotifyParentCommand(HWND control, UINT code) {
  Window* w = W(control);
  if (!w || !w->parent) return;
  SendMessageA(w->parent->handle, WM_COMMAND,
               MAKEWPARAM(static_cast<WORD>(w->id), static_cast<WORD>(code)),
               reinterpret_cast<LPARAM>(control));
}

// Fills in the sender's handle and id; the caller must set the code beforehand. The message is
// handled before this returns, so the header may live on the caller's stack. Gives back the
// parent's answer, or 0 when there is no parent or no header.
LRESULT NotifyParent(HWND control, NMHDR* header) {
  Window* w = W(control);
  if (!w || !w->parent || !header) return 0;
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(w->id);
  return SendMessageA(w->parent->handle, WM_NOTIFY, static_cast<WPARAM>(w->id),
                      reinterpret_cast<LPARAM>(header));
}

}  // namespace refit::platform::ui

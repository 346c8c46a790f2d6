// The "Edit" class, one line: typed characters go in at the caret (multibyte characters whole),
// Backspace and Delete remove whole characters, the arrows, Home and End move the caret;
// EN_UPDATE and EN_CHANGE tell the parent of every change the user makes. ES_READONLY,
// ES_PASSWORD, ES_NUMBER, ES_UPPERCASE and ES_LOWERCASE behave as their names say. A click puts
// the caret at the character boundary nearest to it, measured on the surface; Shift+click and
// a drag with the button held (the field takes the capture) move the selection's end there. The
// selection shows in the highlight colours while the field has the focus.
#include "edit_control.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "afx_string.h"
#include "core.h"

namespace refit::platform::ui {

namespace {

struct EditData {
  int sel_start = 0;  // byte offsets into the window text, on character boundaries
  int sel_end = 0;
  int scroll = 0;  // first byte shown
  int limit = 30000;
  std::string pending_lead;  // the lead byte of a multibyte character typed as two WM_CHARs
};

EditData* Data(HWND hwnd) {
  auto* d = WindowData<EditData>(hwnd);
  if (!d) {
    SetWindowData(hwnd, std::make_shared<EditData>());
    d = WindowData<EditData>(hwnd);
  }
  return d;
}

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

std::string& TextOf(HWND hwnd) {
  return W(hwnd)->text;
}

// `s` views a std::string, so the byte past its end is the string's NUL.
int NextChar(std::string_view s, int pos) {
  if (pos >= static_cast<int>(s.size())) return static_cast<int>(s.size());
  return pos + std::max(1, MbcsCharLength(s.data() + pos));
}

int PrevChar(const std::string& s, int pos) {
  int prev = 0;
  for (int p = 0; p < pos;) {
    prev = p;
    p = NextChar(s, p);
  }
  return prev;
}

void Replace(HWND hwnd, const std::string& with, bool notify) {
  EditData* d = Data(hwnd);
  std::string& t = TextOf(hwnd);
  const int a = std::min(d->sel_start, d->sel_end);
  const int b = std::max(d->sel_start, d->sel_end);
  std::string insert = with;
  if (static_cast<int>(t.size()) - (b - a) + static_cast<int>(insert.size()) > d->limit) {
    if (notify) NotifyParentCommand(hwnd, EN_MAXTEXT);
    return;
  }
  const DWORD style = StyleOf(hwnd);
  if (style & ES_UPPERCASE) MbcsUpperInPlace(insert.data(), insert.size());
  if (style & ES_LOWERCASE) MbcsLowerInPlace(insert.data(), insert.size());
  t.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), insert);
  d->sel_start = d->sel_end = a + static_cast<int>(insert.size());
  InvalidateRect(hwnd, nullptr, TRUE);
  if (notify) {
    NotifyParentCommand(hwnd, EN_UPDATE);
    if (W(hwnd)) NotifyParentCommand(hwnd, EN_CHANGE);
  }
}

// Where the line of text lies in the field: inside the border when there is a line of text's
// room inside it (one pixel below its top), else centred.
struct TextPlace {
  bool framed = false;  // a sunken border is drawn round the text
  int left = 0;
  int y = 0;
  int width = 0;
};

TextPlace PlaceText(const Painter& p, const Window& w) {
  const SurfaceMetrics& m = p.metrics();
  TextPlace t;
  t.framed = (w.style & WS_BORDER) && p.height() >= 3 * m.edge_y;
  const bool framed = t.framed;
  t.y = framed ? m.edge_y + 1 : (p.height() - m.line_height) / 2;
  t.left = framed ? m.edge_x : 0;
  t.width = std::max(m.char_width, p.width() - (framed ? 2 * m.edge_x : 0));
  return t;
}

// The text as the field shows it: one "*" a character for ES_PASSWORD.
std::string ShownText(const Window& w) {
  if (!(w.style & ES_PASSWORD)) return w.text;
  std::string stars;
  for (int i = 0; i < static_cast<int>(w.text.size()); i = NextChar(w.text, i)) stars += '*';
  return stars;
}

// Where byte offset `offset` of the text falls in ShownText: a password's stars are one byte
// each.
int ShownOffset(const Window& w, int offset) {
  offset = std::min(offset, static_cast<int>(w.text.size()));
  if (!(w.style & ES_PASSWORD)) return offset;
  int stars = 0;
  for (int i = 0; i < offset; i = NextChar(w.text, i)) ++stars;
  return stars;
}

// The byte offset of the character boundary nearest to client pixel x (on cells the cell's
// left edge, so a click on a character's cell, or the left one of a wide character, lands
// before it). Widths are measured from the first character shown, as painting measures them.
int OffsetAt(HWND hwnd, int client_x) {
  Window* w = W(hwnd);
  EditData* d = Data(hwnd);
  if (!w) return 0;
  HDC dc = GetDC(hwnd);
  int offset = d->sel_end;
  {
    Painter p(dc);
    if (p.valid()) {
      const int x = p.PointFromClient(client_x, 0).x - PlaceText(p, *w).left;
      const DrawingSurface& s = p.surface();
      const std::string shown = ShownText(*w);
      const bool password = (w->style & ES_PASSWORD) != 0;
      // Shown and text walk together: a star stands for a whole character of the text.
      int at_shown = std::min(d->scroll, static_cast<int>(shown.size()));
      int at_text = at_shown;
      if (password) {
        at_text = 0;
        for (int i = 0; i < at_shown; ++i) at_text = NextChar(w->text, at_text);
      }
      const int first = at_shown;
      int before = 0;  // width from the first character shown to the boundary at at_shown
      while (at_shown < static_cast<int>(shown.size())) {
        const int next = NextChar(shown, at_shown);
        const int after = s.TextWidth(AnsiToCells(std::string_view(shown).substr(
            static_cast<std::size_t>(first), static_cast<std::size_t>(next - first))));
        // Nearer to the boundary before the character than to the one after it.
        if (2 * x < before + after) break;
        before = after;
        at_shown = next;
        at_text = password ? NextChar(w->text, at_text) : next;
      }
      offset = at_text;
    }
  }
  ReleaseDC(hwnd, dc);
  return offset;
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  Window* w = W(hwnd);
  EditData* d = Data(hwnd);
  if (p.valid() && w) {
    DrawingSurface& s = p.surface();
    const SurfaceMetrics& m = p.metrics();
    const bool focused = HasFocus(hwnd);
    CellAttr field = ControlAttr(hwnd, CellRole::kField);
    if (focused) field.flags |= kCellFocused;
    s.FillRect(p.client(), field);
    const TextPlace place = PlaceText(p, *w);
    const int y = place.y;
    const int left = place.left;
    const int width = place.width;
    if (place.framed) {
      s.DrawEdge(p.client(), EdgeKind::kSunken, CellAttr{CellRole::kFrame, field.flags});
    }
    const std::string shown_text = ShownText(*w);
    const std::string_view shown = shown_text;
    // Scroll so the caret stays in view: the width from the first byte shown to the caret is
    // measured once, then taken off character by character, so a long text costs only what
    // lies between the two (the field may hold the names of thousands of files).
    const int caret = std::min(d->sel_end, static_cast<int>(shown.size()));
    if (caret < d->scroll) d->scroll = caret;
    auto measure = [&](int from, int to) {
      return s.TextWidth(AnsiToCells(
          shown.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))));
    };
    int before_caret = measure(d->scroll, caret);
    while (before_caret >= width && d->scroll < caret) {
      const int next = NextChar(shown, d->scroll);
      before_caret -= measure(d->scroll, next);
      d->scroll = next;
    }
    // Only what fits is decoded and drawn: a character takes at most four bytes and at least
    // one pixel.
    const std::string_view visible =
        shown.substr(static_cast<std::size_t>(d->scroll), static_cast<std::size_t>(width) * 4 + 4);
    s.DrawText(left, y, TextRun{AnsiToCells(visible), field}, width);
    // The selection over it in the highlight colours, while the field has the focus (always
    // with ES_NOHIDESEL), cut where the field ends.
    const int sel_a = ShownOffset(*w, std::min(d->sel_start, d->sel_end));
    const int sel_b = ShownOffset(*w, std::max(d->sel_start, d->sel_end));
    const int from = std::max(sel_a, d->scroll);
    const int to = std::min(sel_b, d->scroll + static_cast<int>(visible.size()));
    if ((focused || (w->style & ES_NOHIDESEL)) && from < to) {
      const int x0 = left + measure(d->scroll, from);
      if (x0 < left + width) {
        const int x1 = std::min(left + width, left + measure(d->scroll, to));
        CellAttr selection = field;
        selection.role = CellRole::kSelection;
        // On cells the text's own cells are the highlight (a line's height from y, a pixel
        // below a cell's top, would reach into the row below).
        if (!m.cells) s.FillRect(PixelRect{x0, y, x1, y + m.line_height}, selection);
        s.DrawText(x0, y,
                   TextRun{AnsiToCells(shown.substr(static_cast<std::size_t>(from),
                                                    static_cast<std::size_t>(to - from))),
                           selection},
                   x1 - x0);
      }
    }
    // On pixels the caret is a line before the character it stands at; the cells show none.
    if (focused && !m.cells) {
      const int x = left + before_caret;
      s.FillBlock(PixelRect{x, y, x + 1, y + m.line_height}, CellAttr{CellRole::kFrame, 0});
      Window* top = Core::Get().TopLevelOf(w);
      const POINT o = p.origin();
      top->caret_owner = hwnd;
      top->caret = PixelRect{o.x + x, o.y + y, o.x + x + 1, o.y + y + m.line_height};
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      Data(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
      EditData* d = Data(hwnd);
      d->sel_start = d->sel_end = 0;
      d->scroll = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (W(hwnd)) NotifyParentCommand(hwnd, EN_CHANGE);
      return r;
    }
    case EM_GETSEL: {
      EditData* d = Data(hwnd);
      if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(d->sel_start);
      if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(d->sel_end);
      return MAKELRESULT(static_cast<WORD>(d->sel_start), static_cast<WORD>(d->sel_end));
    }
    case EM_SETSEL: {
      EditData* d = Data(hwnd);
      const int n = static_cast<int>(TextOf(hwnd).size());
      int a = static_cast<int>(static_cast<LONG_PTR>(wparam));
      int b = static_cast<int>(lparam);
      if (a < 0) {
        a = b = n;
      }
      if (b < 0 || b > n) b = n;
      d->sel_start = std::min(a, n);
      d->sel_end = b;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL:
      Replace(hwnd, lparam ? reinterpret_cast<const char*>(lparam) : "", false);
      return 0;
    case EM_LIMITTEXT:
      Data(hwnd)->limit = wparam ? static_cast<int>(wparam) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return Data(hwnd)->limit;
    case EM_SETREADONLY: {
      Window* w = W(hwnd);
      if (w) w->style = wparam ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case WM_CHAR: {
      EditData* d = Data(hwnd);
      if (StyleOf(hwnd) & ES_READONLY) return 0;
      const auto b = static_cast<unsigned char>(wparam);
      if (b == '\b') {
        if (d->sel_start == d->sel_end && d->sel_start > 0) {
          d->sel_start = PrevChar(TextOf(hwnd), d->sel_start);
        }
        Replace(hwnd, "", true);
        return 0;
      }
      if (b < 0x20) return 0;
      std::string ch(1, static_cast<char>(b));
      if (!d->pending_lead.empty()) {
        ch = d->pending_lead + ch;
        d->pending_lead.clear();
        if (MbcsCharLength(ch.c_str()) > static_cast<int>(ch.size())) {
          d->pending_lead = ch;
          return 0;
        }
      } else if (b >= 0x81 && b <= 0xFE) {
        d->pending_lead = ch;
        return 0;
      }
      if ((StyleOf(hwnd) & ES_NUMBER) && !(ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9')) {
        return 0;
      }
      Replace(hwnd, ch, true);
      return 0;
    }
    case WM_KEYDOWN: {
      EditData* d = Data(hwnd);
      const std::string& t = TextOf(hwnd);
      switch (wparam) {
        case VK_LEFT:
          d->sel_start = d->sel_end = PrevChar(t, std::min(d->sel_start, d->sel_end));
          break;
        case VK_RIGHT:
          d->sel_start = d->sel_end = NextChar(t, std::max(d->sel_start, d->sel_end));
          break;
        case VK_HOME:
          d->sel_start = d->sel_end = 0;
          break;
        case VK_END:
          d->sel_start = d->sel_end = static_cast<int>(t.size());
          break;
        case VK_DELETE:
          if (StyleOf(hwnd) & ES_READONLY) return 0;
          if (d->sel_start == d->sel_end) d->sel_end = NextChar(t, d->sel_end);
          Replace(hwnd, "", true);
          return 0;
        default:
          return 0;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      if (!W(hwnd)) return 0;
      EditData* d = Data(hwnd);
      const int at = OffsetAt(hwnd, GET_X_LPARAM(lparam));
      // Shift+click keeps the selection's anchor and moves its other end.
      if (!(wparam & MK_SHIFT)) d->sel_start = at;
      d->sel_end = at;
      // The mouse stays with the field while the button is held, wherever it goes.
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE: {
      // Only while the button that went down in the field is held: the field has the capture.
      if (GetCapture() != hwnd || !(wparam & MK_LBUTTON)) return 0;
      EditData* d = Data(hwnd);
      const int at = OffsetAt(hwnd, GET_X_LPARAM(lparam));
      if (at != d->sel_end) {
        d->sel_end = at;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (Window* w = W(hwnd); w && message == WM_KILLFOCUS) {
        Window* top = Core::Get().TopLevelOf(w);
        if (top->caret_owner == hwnd) top->caret_owner = nullptr;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParentCommand(hwnd, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

ActionOutcome EditAction(HWND hwnd, const ScriptAction& action) {
  if (action.verb != "type") return ActionOutcome::NotSupported();
  if (StyleOf(hwnd) & ES_READONLY) {
    return ActionOutcome::Failed("edit field " + std::to_string(GetDlgCtrlID(hwnd)) +
                                 " is read-only");
  }
  // The user selects what the field holds and types the text over it.
  SetFocus(hwnd);
  if (!W(hwnd)) return ActionOutcome::Done();
  SendMessageA(hwnd, EM_SETSEL, 0, -1);
  Replace(hwnd, ActionTextAnsi(action), true);
  return ActionOutcome::Done();
}

}  // namespace refit::platform::ui

// Message boxes: a dialog laid out by the drawing surface's metrics and measured text for the
// text, the icon and the buttons of the requested kind, run modally over the owner's top-level
// window (or over nothing, leaving every window enabled), written to the transcript when it opens
// and when it closes. The text wraps at 64 average characters, the width changed only to keep a
// short last line from standing alone.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core.h"
#include "standin_system.h"

namespace refit::platform::ui {

namespace {

struct ButtonSpec {
  UINT id;
  const char* text;  // UTF-8
};

std::vector<ButtonSpec> ButtonsOf(UINT type) {
  static const ButtonSpec ok{IDOK, "确定"};
  static const ButtonSpec cancel{IDCANCEL, "取消"};
  static const ButtonSpec abort{IDABORT, "中止(&A)"};
  static const ButtonSpec retry{IDRETRY, "重试(&R)"};
  static const ButtonSpec ignore{IDIGNORE, "忽略(&I)"};
  static const ButtonSpec yes{IDYES, "是(&Y)"};
  static const ButtonSpec no{IDNO, "否(&N)"};
  static const ButtonSpec try_again{IDTRYAGAIN, "重试(&T)"};
  static const ButtonSpec go_on{IDCONTINUE, "继续(&C)"};
  std::vector<ButtonSpec> out;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      out = {ok, cancel};
      break;
    case MB_ABORTRETRYIGNORE:
      out = {abort, retry, ignore};
      break;
    case MB_YESNOCANCEL:
      out = {yes, no, cancel};
      break;
    case MB_YESNO:
      out = {yes, no};
      break;
    case MB_RETRYCANCEL:
      out = {retry, cancel};
      break;
    case MB_CANCELTRYCONTINUE:
      out = {cancel, try_again, go_on};
      break;
    default:
      out = {ok};
      break;
  }
  if (type & MB_HELP) out.push_back({IDHELP, "帮助"});
  return out;
}

int IconIdOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return 32513;
    case MB_ICONQUESTION:
      return 32514;
    case MB_ICONEXCLAMATION:
      return 32515;
    case MB_ICONASTERISK:
      return 32516;
    default:
      return 0;
  }
}

// The id of the list that holds the text of a box too tall for the screen.
constexpr int kScrollingTextId = 21;

struct BoxState {
  std::vector<UINT> buttons;
  UINT default_id = IDOK;
  std::vector<std::string> scrolling_lines;  // ANSI; the text, when it scrolls in a list
};

int LineCount(std::u32string_view text, int width, const DrawingSurface& surface) {
  return static_cast<int>(WrapText(text, width, surface).size());
}

// The smallest width in [low, high] at which `text` takes at most `lines` lines, given that
// `high` is one; `step` keeps widths whole cells on a surface of cells.
int NarrowestFor(std::u32string_view text, int lines, int low, int high, int step,
                 const DrawingSurface& surface) {
  while (high - low > step) {
    int mid = low + (high - low) / 2;
    mid -= mid % step;
    if (mid <= low) break;
    if (LineCount(text, mid, surface) <= lines) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return high;
}

// The width a message box wraps its text at: `preferred` unless that leaves the last line of a
// wrapped paragraph a short orphan (less than an eighth of a line, such as "了！" carried over
// alone). Then the box grows, no wider than `widest`, just enough to take the orphan onto the
// line before it; where it cannot, the lines are narrowed as far as they go without taking
// another line, so the last one is as full as the others.
int WrapWidth(std::u32string_view text, int preferred, int widest, int step,
              const DrawingSurface& surface) {
  const std::vector<std::u32string> lines = WrapText(text, preferred, surface);
  const std::size_t paragraph = text.find_last_of(U'\n');
  const std::u32string_view last =
      paragraph == std::u32string_view::npos ? text : text.substr(paragraph + 1);
  if (lines.size() < 2 || WrapText(last, preferred, surface).size() < 2 ||
      8 * surface.TextWidth(lines.back()) >= preferred) {
    return preferred;
  }
  const int n = static_cast<int>(lines.size());
  if (widest > preferred && LineCount(text, widest, surface) < n) {
    return NarrowestFor(text, n - 1, preferred, widest, step, surface);
  }
  const int low = std::max(step, (preferred / 2) - (preferred / 2) % step);
  if (LineCount(text, low, surface) <= n) return low;
  return NarrowestFor(text, n, low, preferred, step, surface);
}

bool Has(const std::vector<UINT>& ids, UINT id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

INT_PTR MessageBoxProc(HWND hdlg, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<BoxState*>(lparam);
      SetWindowLongPtrA(hdlg, DWLP_USER, lparam);
      if (!Has(state->buttons, IDCANCEL) && state->buttons.size() > 1) {
        // Without a Cancel button only an answer closes the box.
        EnableMenuItem(GetSystemMenu(hdlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      }
      if (HWND list = GetDlgItem(hdlg, kScrollingTextId)) {
        // The text scrolls with the arrow and page keys while the list has the focus; Enter
        // still answers with the default button.
        for (const std::string& line : state->scrolling_lines) {
          SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        }
        SetFocus(list);
      } else if (HWND def = GetDlgItem(hdlg, static_cast<int>(state->default_id))) {
        SetFocus(def);
      }
      return FALSE;
    }
    case WM_COMMAND: {
      auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrA(hdlg, DWLP_USER));
      if (!state) return FALSE;
      const UINT id = LOWORD(wparam);
      if (Has(state->buttons, id) && id != IDHELP) {
        EndDialog(hdlg, static_cast<INT_PTR>(id));
      } else if (id == IDCANCEL && state->buttons.size() == 1 && state->buttons[0] == IDOK) {
        // Escape and the close box answer a box with one OK button with OK.
        EndDialog(hdlg, IDOK);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// What a box comes to in pixels: its buttons with their labels and widths, the text's lines
// (in a list that scrolls when they are more than the screen shows), and the client area.
struct BoxLayout {
  std::vector<ButtonSpec> buttons;
  std::vector<std::string> labels;  // ANSI
  std::vector<int> widths;
  int icon_id = 0;
  int icon_width = 0;
  int margin = 0;
  std::vector<std::u32string> lines;
  int max_text = 0;  // the width the text wraps at
  int text_rows = 0;
  bool scrolling = false;
  int body_height = 0;
  int button_top = 0;
  int button_height = 0;
  int button_gap = 0;
  int client_width = 0;
  int client_height = 0;
};

// Lays the box out by the core's metrics, with text measured on `measure`.
BoxLayout LayoutBox(const std::string& ansi_text, const std::string& ansi_caption, UINT type,
                    const DrawingSurface& measure) {
  Core& core = Core::Get();
  BoxLayout l;
  l.buttons = ButtonsOf(type);
  l.icon_id = IconIdOf(type);
  const SurfaceMetrics& m = core.metrics();
  const int cw = m.char_width;
  const int lh = m.line_height;
  const GridSize screen = core.screen_size();
  l.margin = 2 * cw;
  l.icon_width = l.icon_id ? m.icon_size + cw : 0;
  // The text wraps at 64 average characters (fewer on a narrow screen); to keep the last line
  // from being an orphan the box may grow to 7/8 of the screen's width, the widest Windows
  // makes a message box.
  const int preferred = std::max(20, std::min(64, screen.cols - 14)) * cw;
  const int step = m.cells ? cw : 1;
  int widest = screen.cols * kCellWidth * 7 / 8 - 2 * m.frame_x - 2 * l.margin - l.icon_width;
  widest -= widest % step;
  const std::u32string cells = AnsiToCells(ansi_text);
  l.max_text = WrapWidth(cells, preferred, widest, step, measure);
  l.lines = WrapText(cells, l.max_text, measure);
  int text_width = cw;
  for (const auto& line : l.lines) text_width = std::max(text_width, measure.TextWidth(line));
  l.text_rows = static_cast<int>(l.lines.size());
  // A text taller than the screen shows can be read: it goes into a list that scrolls, with
  // the box as tall as the screen (caption, margin, text, gap, buttons, bottom border).
  GridSize visible = screen;
  if (Presentation* presentation = core.presentation()) visible = presentation->VisibleSize();
  const int max_text_rows = std::max(3, visible.rows - 5);
  l.scrolling = l.text_rows > max_text_rows;
  if (l.scrolling) {
    l.text_rows = max_text_rows;
    text_width = l.max_text + m.scroll_size;  // the list and its scroll bar
  }

  // Push buttons of one line: on cells one row; on pixels at least the 50 x 14 dialog units
  // Windows gives a message box's buttons.
  const int min_button_width = m.cells ? 10 * cw : std::max(10 * cw, core.DluToX(50));
  l.button_height = m.cells ? m.button : std::max(m.button, core.DluToY(14));
  int buttons_width = 0;
  for (const ButtonSpec& b : l.buttons) {
    l.labels.push_back(standin::Utf8ToAnsi(b.text));
    const int label = measure.TextWidth(StripMnemonic(AnsiToCells(l.labels.back())).text);
    const int w = std::max(min_button_width, label + 4 * cw);
    l.widths.push_back(w);
    buttons_width += w;
  }
  l.button_gap = 2 * cw;
  buttons_width += l.button_gap * static_cast<int>(l.buttons.size() - 1);
  const int caption_width = measure.TextWidth(AnsiToCells(ansi_caption)) + 10 * cw;
  l.client_width = std::max({l.margin + l.icon_width + text_width + l.margin,
                             buttons_width + 2 * l.margin, caption_width, 24 * cw});
  l.body_height = std::max(l.text_rows * lh, l.icon_id ? m.icon_size : lh);
  l.button_top = lh + l.body_height + lh;
  // Below the buttons as much room as a button is taller than a line (none on cells).
  l.client_height = l.button_top + l.button_height + std::max(0, l.button_height - lh);
  return l;
}

// The laid-out box as a template in dialog units: a quarter of the average character's width
// and an eighth of a line. Positions round to the nearest unit and sizes up, so nothing is cut.
// `state` is given the buttons, the default one and the lines of a scrolling text.
res::DialogTemplate BoxTemplate(const BoxLayout& l, const std::string& ansi_text,
                                const std::string& ansi_caption, UINT type, BoxState* state) {
  Core& core = Core::Get();
  const SurfaceMetrics& m = core.metrics();
  const int cw = m.char_width;
  const int lh = m.line_height;
  auto ux = [cw](int px) { return static_cast<short>((px * 8 + cw) / (2 * cw)); };
  auto uy = [lh](int px) { return static_cast<short>((px * 16 + lh) / (2 * lh)); };
  auto ucx = [cw](int px) { return static_cast<short>((px * 4 + cw - 1) / cw); };
  auto ucy = [lh](int px) { return static_cast<short>((px * 8 + lh - 1) / lh); };
  res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.caption = ansi_caption;
  t.cx = ucx(l.client_width);
  t.cy = ucy(l.client_height);
  if (l.icon_id) {
    res::DialogItem icon;
    icon.id = 20;
    icon.class_name = "Static";
    icon.text_ordinal = static_cast<WORD>(l.icon_id);
    icon.style = WS_CHILD | WS_VISIBLE | SS_ICON;
    icon.x = ux(l.margin);
    icon.y = uy(lh);
    icon.cx = ucx(m.icon_size);
    icon.cy = ucy(m.icon_size);
    t.items.push_back(icon);
  }
  res::DialogItem label;
  label.id = 0xFFFF;
  label.class_name = "Static";
  label.text = ansi_text;
  label.style = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX;
  label.x = ux(l.margin + l.icon_width);
  // A text lower than the icon is centred on it.
  label.y = uy(lh + std::max(0, (l.body_height - l.text_rows * lh) / 2));
  label.cx = ucx(l.max_text);
  label.cy = ucy(l.text_rows * lh);
  if (l.scrolling) {
    label.id = kScrollingTextId;
    label.class_name = "ListBox";
    label.text.clear();
    label.style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | WS_VSCROLL | LBS_NOSEL |
                  LBS_NOINTEGRALHEIGHT;
    label.cx = ucx(l.max_text + m.scroll_size);
    for (const std::u32string& line : l.lines) {
      state->scrolling_lines.push_back(standin::Utf8ToAnsi(EncodeUtf8(line)));
    }
  }
  t.items.push_back(label);
  const std::size_t count = l.buttons.size();
  const std::size_t def_index = std::min<std::size_t>((type & MB_DEFMASK) >> 8, count - 1);
  // The buttons centred in the client area as the dialog units make it, each as wide as they
  // make it, so that rounding leaves them centred.
  int shown_width = core.DluToX(ucx(l.button_gap)) * static_cast<int>(count - 1);
  for (int w : l.widths) shown_width += core.DluToX(ucx(w));
  int x = (core.DluToX(t.cx) - shown_width) / 2;
  for (std::size_t i = 0; i < count; ++i) {
    res::DialogItem b;
    b.id = static_cast<int>(l.buttons[i].id);
    b.class_name = "Button";
    b.text = l.labels[i];
    b.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
              (i == def_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    b.x = ux(x);
    b.y = uy(l.button_top);
    b.cx = ucx(l.widths[i]);
    b.cy = ucy(l.button_height);
    t.items.push_back(b);
    state->buttons.push_back(l.buttons[i].id);
    x = core.DluToX(ux(x)) + core.DluToX(b.cx) + core.DluToX(ucx(l.button_gap));
  }
  state->default_id = l.buttons[def_index].id;
  return t;
}

// Task-modal boxes without an owner disable every window of the program meanwhile: the
// windows disabled, to enable again after.
std::vector<HWND> DisableForTaskModal(HWND owner, UINT type) {
  std::vector<HWND> disabled;
  if (owner || (type & MB_MODEMASK) != MB_TASKMODAL) return disabled;
  for (HWND h : std::vector<HWND>(Core::Get().z_order())) {
    if (IsWindowEnabled(h) && IsWindowVisible(h)) {
      EnableWindow(h, FALSE);
      disabled.push_back(h);
    }
  }
  return disabled;
}

}  // namespace

}  // namespace refit::platform::ui

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  using namespace refit::platform::ui;
  const std::string ansi_text = text ? text : "";
  const std::string ansi_caption = caption ? caption : refit::standin::Utf8ToAnsi("错误");
  char style[16];
  std::snprintf(style, sizeof style, "0x%x", type);
  TranscriptAnsi({"message", style, ansi_caption, ansi_text});
  // The box is laid out in pixels of the surfaces the presentation draws on, by their metrics
  // and text measured on one of them: on cells every size is whole cells.
  BoxState state;
  refit::platform::res::DialogTemplate t;
  {
    const ScratchSurface measure(Core::Get().NewSurface());
    const BoxLayout layout = LayoutBox(ansi_text, ansi_caption, type, *measure);
    t = BoxTemplate(layout, ansi_text, ansi_caption, type, &state);
  }
  const std::vector<HWND> disabled = DisableForTaskModal(owner, type);
  const INT_PTR result = RunDialog(t, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&state),
                                   nullptr, /*message_box=*/true);
  for (HWND h : disabled) {
    if (IsWindow(h)) EnableWindow(h, TRUE);
  }
  TranscriptAnsi({"message-closed", std::to_string(result)});
  return static_cast<int>(result);
}

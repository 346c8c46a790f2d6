// Input: the event source of every modal loop (put-back events, posted messages, then the
// presentation), keys to the active window through the dialog manager, clicks hit-tested on
// the screen, nested input loops, the transcript, the registry of presentations, and the end
// of a scripted run that cannot go on.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "core.h"
#include "standin_system.h"

namespace refit::platform::ui {

namespace {

Window* TopmostEnabled() {
  Core& core = Core::Get();
  for (auto it = core.z_order().rbegin(); it != core.z_order().rend(); ++it) {
    Window* t = W(*it);
    if (t && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) return t;
  }
  return nullptr;
}

// The deepest shown child of `w` that holds screen cell col,row.
Window* ChildAtCell(Window* w, int col, int row) {
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = *it;
    if (!(c->style & WS_VISIBLE)) continue;
    CellRect r = ScreenCells(c->handle);
    if (col >= r.col && col < r.col + r.cols && row >= r.row && row < r.row + r.rows) {
      return ChildAtCell(c, col, row);
    }
  }
  return w;
}

// The deepest shown child of `w` that holds pixel `p` of its top-level's client area.
Window* ChildAtPixel(Window* w, POINT p) {
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = *it;
    if (!(c->style & WS_VISIBLE)) continue;
    const POINT o = ClientOffsetInTop(c);
    if (p.x >= o.x && p.x < o.x + c->client.cx && p.y >= o.y && p.y < o.y + c->client.cy) {
      return ChildAtPixel(c, p);
    }
  }
  return w;
}

bool Inside(const PixelRect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Where a mouse event points: the top-level window under it (null for none), whether that is
// its caption, the pixel in its surface, and the window and client pixel it hits.
struct MouseTarget {
  Window* top = nullptr;
  bool caption = false;
  int x = 0;  // pixel of the top-level's surface
  int y = 0;
  Window* window = nullptr;
  POINT client{0, 0};
};

MouseTarget TargetOf(const MouseInput& mouse) {
  Core& core = Core::Get();
  MouseTarget t;
  if (mouse.window) {
    Window* top = W(reinterpret_cast<HWND>(mouse.window));
    if (!top || top->parent || !(top->style & WS_VISIBLE)) return t;
    t.top = top;
    t.x = mouse.x;
    t.y = mouse.y;
    if (top->iconic) return t;
    const NonClient nc = core.FramePixels(top);
    if (t.y < nc.top) {
      t.caption = true;
      return t;
    }
    const POINT in_client{t.x - nc.left, t.y - nc.top};
    if (in_client.x < 0 || in_client.y < 0 || in_client.x >= top->client.cx ||
        in_client.y >= top->client.cy) {
      return t;
    }
    t.window = ChildAtPixel(top, in_client);
    const POINT o = ClientOffsetInTop(t.window);
    t.client = POINT{in_client.x - o.x, in_client.y - o.y};
    return t;
  }
  for (auto it = core.z_order().rbegin(); it != core.z_order().rend(); ++it) {
    Window* top = W(*it);
    if (!top || !(top->style & WS_VISIBLE)) continue;
    if (mouse.col >= top->screen_col && mouse.col < top->screen_col + SurfaceCols(top) &&
        mouse.row >= top->screen_row && mouse.row < top->screen_row + SurfaceRows(top)) {
      t.top = top;
      break;
    }
  }
  if (!t.top) return t;
  // The centre of the cell, in the top-level's surface.
  t.x = (mouse.col - t.top->screen_col) * kCellWidth + kCellWidth / 2;
  t.y = (mouse.row - t.top->screen_row) * kCellHeight + kCellHeight / 2;
  if (t.top->iconic) return t;
  const NonClient nc = core.NonClientOf(t.top);
  if (mouse.row - t.top->screen_row < nc.top) {
    t.caption = true;
    return t;
  }
  t.window = ChildAtCell(t.top, mouse.col, mouse.row);
  const CellRect r = ScreenCells(t.window->handle);
  t.client = CellCenter(t.window->handle, mouse.col - r.col, mouse.row - r.row);
  return t;
}

void DispatchKey(const KeyInput& key) {
  Core& core = Core::Get();
  Window* top = W(core.active());
  if (!top || !(top->style & WS_VISIBLE)) {
    top = TopmostEnabled();
    if (!top) return;
    core.Activate(top);
  }
  HWND th = top->handle;
  // Alt+Space opens the system menu; so do Shift+F10 and the menu key, for desktops whose
  // window manager keeps Alt+Space for its own menu.
  if ((key.alt && key.code == KeyCode::kSpace) ||
      (key.shift && !key.alt && !key.ctrl && key.code == KeyCode::kF10)) {
    if (top->style & WS_SYSMENU) SendMessageA(th, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    return;
  }
  if (key.alt && key.code == KeyCode::kF4) {
    SendMessageA(th, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  if (top->iconic) {
    // A minimised window is restored by Enter or Space, as from its icon.
    if (key.code == KeyCode::kEnter || key.code == KeyCode::kSpace) {
      SendMessageA(th, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    return;
  }
  if (top->dialog && DialogKey(top, key)) return;
  HWND target = core.focus();
  if (!target || !IsChild(th, target)) target = (core.focus() == th) ? th : nullptr;
  if (target) SendKeyToWindow(target, key);
}

// The wheel turns for the window with the focus, as Windows sends WM_MOUSEWHEEL, wherever the
// pointer is (DefWindowProc hands it to the parent when the window does not scroll); nothing
// is activated or clicked. lParam is the pointer's screen position.
void DispatchWheel(const MouseInput& mouse, const MouseTarget& t) {
  Core& core = Core::Get();
  Window* focus = W(core.focus());
  if (!focus || !core.IsEnabledChain(focus) || !core.IsVisibleChain(focus)) return;
  POINT screen{t.x, t.y};
  if (t.top) {
    screen.x += t.top->rect.left;
    screen.y += t.top->rect.top;
  }
  const int delta = mouse.wheel * WHEEL_DELTA;
  SendMessageA(focus->handle, WM_MOUSEWHEEL,
               MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))),
               MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
}

WPARAM KeysOf(const MouseInput& mouse) {
  return (mouse.shift ? MK_SHIFT : 0) | (mouse.control ? MK_CONTROL : 0);
}

// The motion with the left button held and its release go to the window that took the capture
// when the button went down, at the pointer in its client coordinates (outside it too); with no
// capture the press was a whole click already and they are dropped. The release ends the
// capture.
void DispatchCaptured(const MouseInput& mouse) {
  Core& core = Core::Get();
  HWND h = GetCapture();
  if (!h) return;
  Window* w = W(h);
  Window* top = core.TopLevelOf(w);
  POINT p{0, 0};
  if (mouse.window) {
    if (reinterpret_cast<HWND>(mouse.window) == top->handle) {
      const NonClient nc = core.FramePixels(top);
      const POINT o = ClientOffsetInTop(w);
      p = POINT{mouse.x - nc.left - o.x, mouse.y - nc.top - o.y};
    } else if (mouse.phase == MousePhase::kDrag) {
      return;  // over another window's pixels: no place in the capture's
    }
  } else {
    const CellRect r = ScreenCells(h);
    p = CellCenter(h, mouse.col - r.col, mouse.row - r.row);
  }
  const LPARAM lp = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  if (mouse.phase == MousePhase::kDrag) {
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON | KeysOf(mouse), lp);
    return;
  }
  ReleaseCapture();
  SendMessageA(h, WM_LBUTTONUP, KeysOf(mouse), lp);
}

void DispatchMouse(const MouseInput& mouse) {
  Core& core = Core::Get();
  if (mouse.phase == MousePhase::kDrag || mouse.phase == MousePhase::kRelease) {
    if (mouse.wheel == 0) DispatchCaptured(mouse);
    return;
  }
  MouseTarget t = TargetOf(mouse);
  if (mouse.wheel != 0) {
    DispatchWheel(mouse, t);
    return;
  }
  if (!t.top || (t.top->style & WS_DISABLED)) return;
  Window* top = t.top;
  HWND th = top->handle;
  if (core.active() != th) core.Activate(top);
  if (!(top = W(th))) return;
  if (top->iconic) {
    SendMessageA(th, WM_SYSCOMMAND, SC_RESTORE, 0);
    return;
  }
  if (t.caption) {
    const CaptionLayout c = core.CaptionOf(top);
    if (Inside(c.system_menu, t.x, t.y)) {
      SendMessageA(th, WM_SYSCOMMAND, SC_MOUSEMENU, 0);
    } else if (Inside(c.close, t.x, t.y)) {
      HMENU menu = EnsureSystemMenu(top);
      if (!(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED))) {
        SendMessageA(th, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
    }
    return;
  }
  Window* target = t.window;
  if (!target || !core.IsEnabledChain(target)) return;
  const POINT p = t.client;
  const LPARAM lp = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  HWND h = target->handle;
  const WPARAM keys = KeysOf(mouse);
  if (mouse.right) {
    SendMessageA(h, WM_RBUTTONDOWN, MK_RBUTTON | keys, lp);
    SendMessageA(h, WM_RBUTTONUP, keys, lp);
    return;
  }
  const bool dbl = mouse.double_click && W(h) && (W(h)->cls->style & CS_DBLCLKS);
  // The button goes down anew: a capture left from a press whose release never came is over.
  ReleaseCapture();
  SendMessageA(h, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON | keys, lp);
  // A press whose window took the capture waits for its release; any other is a whole click.
  if (mouse.phase == MousePhase::kPress && GetCapture()) return;
  ReleaseCapture();
  if (W(h)) SendMessageA(h, WM_LBUTTONUP, keys, lp);
}

}  // namespace

bool MouseInWindow(const MouseInput& mouse, HWND hwnd, POINT* client) {
  Window* w = W(hwnd);
  if (!w) return false;
  const MouseTarget t = TargetOf(mouse);
  if (!t.top || t.top != Core::Get().TopLevelOf(w)) return false;
  if (t.caption || !t.window) return false;
  // The point in the client coordinates of `hwnd`, whichever of its top-level's windows lies
  // under it.
  POINT p = t.client;
  ClientToScreen(t.window->handle, &p);
  ScreenToClient(hwnd, &p);
  if (client) *client = p;
  return p.x >= 0 && p.y >= 0 && p.x < w->client.cx && p.y < w->client.cy;
}

UINT VirtualKeyOf(const KeyInput& key) {
  switch (key.code) {
    case KeyCode::kEnter:
      return VK_RETURN;
    case KeyCode::kEscape:
      return VK_ESCAPE;
    case KeyCode::kTab:
      return VK_TAB;
    case KeyCode::kSpace:
      return VK_SPACE;
    case KeyCode::kBackspace:
      return VK_BACK;
    case KeyCode::kDelete:
      return VK_DELETE;
    case KeyCode::kInsert:
      return VK_INSERT;
    case KeyCode::kUp:
      return VK_UP;
    case KeyCode::kDown:
      return VK_DOWN;
    case KeyCode::kLeft:
      return VK_LEFT;
    case KeyCode::kRight:
      return VK_RIGHT;
    case KeyCode::kHome:
      return VK_HOME;
    case KeyCode::kEnd:
      return VK_END;
    case KeyCode::kPageUp:
      return VK_PRIOR;
    case KeyCode::kPageDown:
      return VK_NEXT;
    case KeyCode::kChar: {
      char32_t ch = key.ch;
      if (ch >= U'a' && ch <= U'z') ch = ch - U'a' + U'A';
      return ch < 0x80 ? static_cast<UINT>(ch) : 0;
    }
    default:
      if (key.code >= KeyCode::kF1 && key.code <= KeyCode::kF12) {
        return VK_F1 + static_cast<UINT>(key.code) - static_cast<UINT>(KeyCode::kF1);
      }
      return 0;
  }
}

namespace {
// The modifiers of the key being delivered, for GetKeyState.
KeyInput g_key_state;
}  // namespace

KeyInput HeldKeyState() {
  return g_key_state;
}

void SendKeyToWindow(HWND hwnd, const KeyInput& key) {
  struct KeepState {
    KeyInput before = g_key_state;
    ~KeepState() { g_key_state = before; }
  } keep;
  g_key_state = key;
  const UINT vk = VirtualKeyOf(key);
  const UINT down = key.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  const UINT up = key.alt ? WM_SYSKEYUP : WM_KEYUP;
  if (vk) SendMessageA(hwnd, down, vk, 1);
  char32_t ch = 0;
  if (key.code == KeyCode::kChar) ch = key.ch;
  if (key.code == KeyCode::kSpace) ch = U' ';
  if (key.code == KeyCode::kEnter) ch = U'\r';
  if (key.code == KeyCode::kBackspace) ch = U'\b';
  if (ch && !key.ctrl && W(hwnd)) {
    // WM_CHAR carries one ANSI character: a multibyte character comes as its bytes, lead
    // byte first, as the system delivers it.
    std::string ansi = standin::Utf8ToAnsi(EncodeUtf8(std::u32string(1, ch)));
    for (unsigned char b : ansi) {
      SendMessageA(hwnd, key.alt ? WM_SYSCHAR : WM_CHAR, b, 1);
      if (!W(hwnd)) return;
    }
  }
  if (vk && W(hwnd)) SendMessageA(hwnd, up, vk, 0xC0000001);
}

void DeliverPosted() {
  Core& core = Core::Get();
  MSG m{};
  while (core.TakePosted(&m)) {
    if (m.hwnd) SendMessageA(m.hwnd, m.message, m.wParam, m.lParam);
  }
}

InputEvent NextInput() {
  Core& core = Core::Get();
  for (;;) {
    FreeDestroyedWindows();
    DeliverPosted();
    InputEvent put_back;
    if (core.TakePutBack(&put_back)) return put_back;
    UpdateScreen();
    Presentation* p = core.presentation();
    if (!p) {
      InputEvent end;
      end.kind = InputEvent::Kind::kEnd;
      end.end_reason = "no presentation is installed";
      return end;
    }
    InputEvent ev = p->NextEvent();
    if (ev.kind == InputEvent::Kind::kResize) {
      RedrawScreen();
      continue;
    }
    if (ev.kind == InputEvent::Kind::kForeground) {
      core.SetForeground(ev.foreground);
      continue;
    }
    return ev;
  }
}

void DispatchInput(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kKey:
      DispatchKey(event.key);
      break;
    case InputEvent::Kind::kMouse:
      DispatchMouse(event.mouse);
      break;
    case InputEvent::Kind::kAction:
      RunScriptAction(event.action);
      break;
    case InputEvent::Kind::kResize:
      RedrawScreen();
      break;
    case InputEvent::Kind::kForeground:
      Core::Get().SetForeground(event.foreground);
      break;
    case InputEvent::Kind::kEnd:
      break;
  }
}

void PutBackEvent(InputEvent event) {
  Core::Get().PutBack(std::move(event));
}

void RunInputLoop(const std::function<bool()>& done,
                  const std::function<bool(const InputEvent&)>& handler) {
  Core& core = Core::Get();
  while (!done()) {
    InputEvent ev = NextInput();
    if (ev.kind == InputEvent::Kind::kEnd) {
      HWND h = core.InnermostModal();
      FailScript(ev.end_line,
                 ev.end_reason + " while " + WindowDescription(W(h)) + " waits for input");
    }
    if (!handler(ev)) DispatchInput(ev);
  }
}

}  // namespace refit::platform::ui

// The modifiers held with the key being delivered; outside a key's messages none.
SHORT GetKeyState(int vk) {
  constexpr SHORT kDown = static_cast<SHORT>(0x8000);
  const refit::platform::KeyInput held = refit::platform::ui::HeldKeyState();
  switch (static_cast<UINT>(vk)) {
    case VK_SHIFT:
      return held.shift ? kDown : 0;
    case VK_CONTROL:
      return held.ctrl ? kDown : 0;
    case VK_MENU:
      return held.alt ? kDown : 0;
    default:
      return 0;
  }
}

namespace refit::platform {

using ui::Core;

// ---- Presentations ----

namespace {

std::map<std::string, PresentationFactory, std::less<>>& Factories() {
  static auto* factories = new std::map<std::string, PresentationFactory, std::less<>>();
  return *factories;
}

}  // namespace

void RegisterPresentation(std::string_view name, PresentationFactory factory) {
  Factories()[std::string(name)] = factory;
}

PresentationFactory FindPresentation(std::string_view name) {
  auto it = Factories().find(name);
  return it == Factories().end() ? nullptr : it->second;
}

// ---- Transcript ----

namespace {

class FileTranscript : public TranscriptSink {
 public:
  explicit FileTranscript(std::FILE* file) : file_(file) {}
  ~FileTranscript() override { std::fclose(file_); }
  void WriteLine(const std::vector<std::string>& fields) override {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) line += '\t';
      line += EscapeTranscriptField(fields[i]);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
};

}  // namespace

std::string EscapeTranscriptField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::unique_ptr<TranscriptSink> MakeFileTranscript(const std::string& path, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) {
    if (error) *error = "cannot open the transcript " + path;
    return nullptr;
  }
  return std::make_unique<FileTranscript>(f);
}

void InstallTranscript(std::unique_ptr<TranscriptSink> sink) {
  Core::Get().set_transcript(std::move(sink));
}

void WriteTranscript(const std::vector<std::string>& fields) {
  if (TranscriptSink* t = Core::Get().transcript()) t->WriteLine(fields);
}

// ---- The end of a run that cannot go on ----

void SetScriptName(std::string name) {
  Core::Get().set_script_name(std::move(name));
}

void FailScript(int line, std::string_view message) {
  Core& core = Core::Get();
  std::fflush(stdout);
  std::string text = core.script_name() + ":" + std::to_string(line) + ": " + std::string(message);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  if (Presentation* p = core.presentation()) p->Shutdown();
  core.set_transcript(nullptr);
  std::_Exit(kScriptFailureStatus);
}

}  // namespace refit::platform

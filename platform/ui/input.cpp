// Input: the event source of every modal loop (put-back events, posted messages, then the
// presentation), keys to the active window through the dialog manager, clicks hit-tested on
// the screen, nested input loops, the transcript, the registry of presentations, and the end
// of a scripted run that cannot go on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

void DispatchKey(const KeyInput& key) {
  Core& core = Core::Get();
  Window* top = W(core.active());
  if (!top || !(top->style & WS_VISIBLE)) {
    top = TopmostEnabled();
    if (!top) return;
    core.Activate(top);
  }
  HWND th = top->handle;
  if (key.alt && key.code == KeyCode::kSpace) {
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

void DispatchMouse(const MouseInput& mouse) {
  Core& core = Core::Get();
  Window* top = nullptr;
  for (auto it = core.z_order().rbegin(); it != core.z_order().rend(); ++it) {
    Window* t = W(*it);
    if (!t || !(t->style & WS_VISIBLE)) continue;
    if (mouse.col >= t->screen_col && mouse.col < t->screen_col + SurfaceCols(t) &&
        mouse.row >= t->screen_row && mouse.row < t->screen_row + SurfaceRows(t)) {
      top = t;
      break;
    }
  }
  if (!top || (top->style & WS_DISABLED)) return;
  HWND th = top->handle;
  if (core.active() != th) core.Activate(top);
  if (!(top = W(th))) return;
  if (top->iconic) {
    SendMessageA(th, WM_SYSCOMMAND, SC_RESTORE, 0);
    return;
  }
  NonClient nc = core.NonClientOf(top);
  const int col = mouse.col - top->screen_col;
  const int row = mouse.row - top->screen_row;
  if (row < nc.top) {
    if ((top->style & WS_CAPTION) == WS_CAPTION && (top->style & WS_SYSMENU)) {
      const int cols = SurfaceCols(top);
      if (col >= 1 && col <= 3) {
        SendMessageA(th, WM_SYSCOMMAND, SC_MOUSEMENU, 0);
      } else if (cols >= 9 && col >= cols - 4 && col <= cols - 2) {
        HMENU menu = EnsureSystemMenu(top);
        if (!(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED))) {
          SendMessageA(th, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
      }
    }
    return;
  }
  Window* target = ChildAtCell(top, mouse.col, mouse.row);
  if (!target || !core.IsEnabledChain(target)) return;
  CellRect r = ScreenCells(target->handle);
  POINT p = CellCenter(target->handle, mouse.col - r.col, mouse.row - r.row);
  const LPARAM lp = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  HWND h = target->handle;
  if (mouse.right) {
    SendMessageA(h, WM_RBUTTONDOWN, MK_RBUTTON, lp);
    SendMessageA(h, WM_RBUTTONUP, 0, lp);
    return;
  }
  const bool dbl = mouse.double_click && W(h) && (W(h)->cls->style & CS_DBLCLKS);
  SendMessageA(h, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, lp);
  SendMessageA(h, WM_LBUTTONUP, 0, lp);
}

}  // namespace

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

void SendKeyToWindow(HWND hwnd, const KeyInput& key) {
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

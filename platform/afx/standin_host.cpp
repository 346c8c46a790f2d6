// The class layer's host on the stand-in system: windows and dialogs of the user-interface
// core, string resources of the resource table, and the program entry that runs a dialog
// program (presentation, action script, transcript, standard output sent away, InitInstance).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "afx_host.h"
#include "afx_program.h"
#include "afx_win.h"
#include "standin_system.h"
#include "ui_control.h"

namespace refit::afx::host {

CWnd* WindowObject(HWND hwnd) {
  return static_cast<CWnd*>(platform::ui::GetWindowObject(hwnd));
}

void SetWindowObject(HWND hwnd, CWnd* object) {
  platform::ui::SetWindowObject(hwnd, object);
}

void AddWindowDestroyedHook(void (*hook)(HWND)) {
  platform::ui::AddWindowDestroyedHook(hook);
}

void AttachNextWindow(std::function<void(HWND)> attach) {
  platform::ui::HookNextWindowCreate(std::move(attach));
}

namespace {

const platform::res::DialogTemplate* FindTemplate(UINT id, LPCSTR name) {
  namespace res = platform::res;
  return name ? res::FindDialogTemplate(std::string_view(name))
              : res::FindDialogTemplate(static_cast<int>(id));
}

}  // namespace

bool HasDialogTemplate(UINT id, LPCSTR name) {
  return FindTemplate(id, name) != nullptr;
}

INT_PTR RunModalDialog(UINT id, LPCSTR name, HWND owner, std::function<void(HWND)> attach) {
  const platform::res::DialogTemplate* t = FindTemplate(id, name);
  if (!t) return -1;
  return platform::ui::RunDialog(*t, owner, nullptr, 0, std::move(attach));
}

bool FindStringResource(UINT id, std::string* text) {
  const std::string* s = platform::res::FindString(id);
  if (!s) return false;
  *text = *s;
  return true;
}

bool IsDeviceContext(HDC hdc) {
  return platform::ui::IsDeviceContext(hdc);
}

void FillRectColor(HDC hdc, const RECT& rect, COLORREF color) {
  platform::ui::FillRectColor(hdc, rect, color);
}

void RunMessageLoop() {
  auto none_shown = [] { return !platform::ui::AnyTopLevelWindowShown(); };
  platform::ui::RunInputLoop(none_shown, [](const platform::InputEvent&) { return false; });
}

std::string AnsiText(std::string_view utf8) {
  return standin::Utf8ToAnsi(utf8);
}

std::string AnsiFileName(std::string_view name) {
  return standin::Utf8ToAnsi(name);
}

}  // namespace refit::afx::host

namespace refit::afx {

FileOpener ProgramFileOpener() {
  return [](const char* path, const char* mode, std::string& host_path) {
    return standin::OpenStandInFile(path, mode, host_path);
  };
}

bool ProgramRepairsDurable() {
  return standin::CurrentSettings().sync_repairs;
}

}  // namespace refit::afx

// ---- The stand-in's string resources, for programs that call the system directly ----

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int max_count) {
  const std::string* s = refit::platform::res::FindString(id);
  if (!buffer || max_count <= 0) return 0;
  if (!s) {
    buffer[0] = '\0';
    return 0;
  }
  const int n = std::min(static_cast<int>(s->size()), max_count - 1);
  std::memcpy(buffer, s->data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

// ---- The program entry ----

namespace refit::afx {

namespace {

[[noreturn]] void StartFailure(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(2);
}

platform::GridSize ParseScreen(const char* text) {
  platform::GridSize size;
  if (!text || !*text) return size;
  int cols = 0;
  int rows = 0;
  char x = 0;
  if (std::sscanf(text, "%d%c%d", &cols, &x, &rows) == 3 && (x == 'x' || x == 'X') && cols > 0 &&
      rows > 0) {
    size.cols = cols;
    size.rows = rows;
  } else {
    StartFailure(std::string("TTFREFIT_SCREEN=") + text + ": expected COLSxROWS, e.g. 100x32");
  }
  return size;
}

}  // namespace

void ProgramError(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %.*s\n", AfxGetAppName(), static_cast<int>(message.size()),
               message.data());
  if (platform::Presentation* p = platform::CurrentPresentation()) p->Shutdown();
  std::_Exit(4);
}

int RunProgram(int argc, char** argv) {
  const char* ui = std::getenv("TTFREFIT_UI");
  const char* script = std::getenv("TTFREFIT_SCRIPT");
  const char* log = std::getenv("TTFREFIT_LOG");
  const char* console = std::getenv("TTFREFIT_CONSOLE");
  const bool tty = isatty(0) && isatty(1);

  // Without TTFREFIT_UI: a window when an X display opens, else the terminal when there is
  // one; a run with neither must say how it is meant to be shown.
  const bool chosen = ui && *ui;
  std::string name = chosen ? ui : "window";
  platform::PresentationFactory factory = platform::FindPresentation(name);
  const char* display = std::getenv("DISPLAY");
  if (!chosen && (!factory || !display || !*display)) {
    name = "terminal";
    factory = tty ? platform::FindPresentation(name) : nullptr;
    if (!factory) {
      StartFailure(
          "no X display and no terminal to show the windows on: set TTFREFIT_UI "
          "(window, terminal or headless)");
    }
  }
  if (!factory) StartFailure("TTFREFIT_UI=" + name + ": no such presentation in this program");

  if (log && *log) {
    std::string error;
    auto transcript = platform::MakeFileTranscript(log, &error);
    if (!transcript) StartFailure("TTFREFIT_LOG: " + error);
    platform::InstallTranscript(std::move(transcript));
    // Each file the program opens through the stand-in system goes into the transcript too, so
    // a run shows which files were opened, in what order and how often.
    standin::SetCallObserver([](std::string_view call, std::string_view argument) {
      if (call == "OpenStandInFile") platform::ui::TranscriptAnsi({"open", argument});
    });
  }

  // What the program prints goes where a windowed program's output goes: nowhere, or to the
  // console log. The screen keeps its own handle on the original standard output.
  platform::PresentationOptions options;
  options.tty_in_fd = 0;
  options.script_path = script ? script : "";
  options.screen = ParseScreen(std::getenv("TTFREFIT_SCREEN"));
  std::fflush(stdout);
  options.tty_out_fd = dup(1);
  const char* sink = (console && *console) ? console : "/dev/null";
  const int fd = open(sink, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) StartFailure(std::string("TTFREFIT_CONSOLE: cannot open ") + sink);
  dup2(fd, 1);
  close(fd);

  std::string error;
  std::unique_ptr<platform::Presentation> presentation = factory(options, &error);
  if (!presentation && !chosen && name == "window") {
    // DISPLAY names a display that does not open: the terminal, as without one.
    platform::PresentationFactory terminal = platform::FindPresentation("terminal");
    if (tty && terminal) presentation = terminal(options, &error);
    if (!presentation) {
      StartFailure(error + "; no terminal either: set TTFREFIT_UI (window, terminal or headless)");
    }
  }
  if (!presentation) StartFailure(error.empty() ? "the presentation could not start" : error);
  platform::InstallPresentation(std::move(presentation));

  CWinApp* app = AfxGetApp();
  if (!app) StartFailure("this program has no application object");
  app->SetNamesFromExecutable(argc > 0 ? argv[0] : "");

  const int status = app->InitInstance() ? app->Run() : app->ExitInstance();

  std::fflush(stdout);
  platform::Presentation* p = platform::CurrentPresentation();
  const std::string unused = p ? p->UnusedInput() : std::string();
  if (p) p->Shutdown();
  platform::InstallTranscript(nullptr);
  if (!unused.empty()) {
    std::fprintf(stderr, "%s\n", unused.c_str());
    return platform::kScriptFailureStatus;
  }
  return status;
}

}  // namespace refit::afx

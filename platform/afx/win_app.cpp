// The application object, the wait cursor, the Afx functions, string resources, and the
// program entry that runs a dialog program: presentation, action script, transcript, standard
// output sent away, InitInstance.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "afx_win.h"
#include "standin_system.h"
#include "ui_control.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

// ---- CWinThread / CWinApp ----

BOOL CWinThread::InitInstance() {
  return FALSE;
}
int CWinThread::ExitInstance() {
  return 0;
}
int CWinThread::Run() {
  return ExitInstance();
}

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName) {
  if (lpszAppName) {
    app_name_ = lpszAppName;
    m_pszAppName = app_name_;
  }
  if (g_app) {
    std::fprintf(stderr, "more than one application object\n");
    std::abort();
  }
  g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

void CWinApp::SetNamesFromExecutable(const char* argv0) {
  std::string path = argv0 ? argv0 : "";
  const std::size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  exe_name_ = refit::standin::Utf8ToAnsi(base).c_str();
  m_pszExeName = exe_name_;
  if (!m_pszAppName) {
    app_name_ = exe_name_;
    m_pszAppName = app_name_;
  }
  m_hInstance = ::GetModuleHandleA(nullptr);
}

HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const {
  return ::LoadIconA(m_hInstance, lpszResourceName);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return ::LoadIconA(m_hInstance, MAKEINTRESOURCE(nIDResource));
}

HICON CWinApp::LoadStandardIcon(LPCSTR lpszIconName) const {
  return ::LoadIconA(nullptr, lpszIconName);
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const {
  return ::LoadCursorA(m_hInstance, MAKEINTRESOURCE(nIDResource));
}

HCURSOR CWinApp::LoadStandardCursor(LPCSTR lpszCursorName) const {
  return ::LoadCursorA(nullptr, lpszCursorName);
}

BOOL CWinApp::Enable3dControls() {
  return TRUE;
}
BOOL CWinApp::Enable3dControlsStatic() {
  return TRUE;
}

void CWinApp::OnHelp() {}

void CWinApp::DoWaitCursor(int nCode) {
  if (nCode > 0) ++m_nWaitCursorCount;
  if (nCode < 0 && m_nWaitCursorCount > 0) --m_nWaitCursorCount;
  ::SetCursor(::LoadCursorA(nullptr, m_nWaitCursorCount > 0 ? IDC_WAIT : IDC_ARROW));
}

BOOL CWinApp::InitInstance() {
  return TRUE;
}
int CWinApp::ExitInstance() {
  return 0;
}

int CWinApp::Run() {
  // The program's own windows keep it running until the last one is gone.
  auto none_shown = [] { return !refit::platform::ui::AnyTopLevelWindowShown(); };
  refit::platform::ui::RunInputLoop(none_shown,
                                    [](const refit::platform::InputEvent&) { return false; });
  return ExitInstance();
}

// ---- The wait cursor ----

CWaitCursor::CWaitCursor() {
  if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
}

CWaitCursor::~CWaitCursor() {
  if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
}

void CWaitCursor::Restore() {
  if (CWinApp* app = AfxGetApp()) app->RestoreWaitCursor();
}

// ---- Afx functions ----

CWinApp* AfxGetApp() {
  return g_app;
}

CWnd* AfxGetMainWnd() {
  return g_app ? g_app->GetMainWnd() : nullptr;
}

LPCSTR AfxGetAppName() {
  return (g_app && g_app->m_pszAppName) ? g_app->m_pszAppName : "";
}

HINSTANCE AfxGetInstanceHandle() {
  return ::GetModuleHandleA(nullptr);
}
HINSTANCE AfxGetResourceHandle() {
  return ::GetModuleHandleA(nullptr);
}

void AfxEnableControlContainer() {
  // Controls of other components are not hosted on this system; the dialogs use none.
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT) {
  CWnd* main = AfxGetMainWnd();
  HWND owner = (main && ::IsWindowVisible(main->m_hWnd)) ? main->m_hWnd : nullptr;
  return ::MessageBoxA(owner, lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  text.LoadString(nIDPrompt);
  return AfxMessageBox(text, nType, nIDHelp);
}

// ---- String resources ----

BOOL CString::LoadString(UINT nID) {
  const std::string* s = refit::platform::res::FindString(nID);
  if (!s) {
    Empty();
    return FALSE;
  }
  *this = s->c_str();
  return IsEmpty() ? FALSE : TRUE;
}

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

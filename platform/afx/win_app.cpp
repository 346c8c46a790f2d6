// The application object, the wait cursor, the Afx functions and string resources.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "afx_host.h"
#include "afx_win.h"

namespace {

// Holds the program's one application object and the global functions that reach it. The CWinApp
// constructor stores the object here; RunProgram later names it after the executable, calls
// InitInstance, and goes on to Run if that gave TRUE or straight to ExitInstance if not. Wait
// cursors, the application name and the owner of message boxes are found through this pointer,
// with a fallback while it is null.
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
    // Points at the characters of app_name_, so whoever changes app_name_ has to set this pointer
    // again.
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
  // Only the last extension goes: "/opt/a.b.exe" becomes "a.b.exe" and then "a.b". A dot in first
  // place is kept, as cutting there would leave an empty name.
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  exe_name_ = refit::afx::host::AnsiFileName(base).c_str();
  m_pszExeName = exe_name_;
  // A name given to the constructor wins over the executable's.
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
  // The count lets wait cursors nest: with two alive it is 2, ending one leaves 1 and the wait
  // shape, ending the other gives 0 and the arrow. It does not go below 0, and code 0 just sets
  // the current shape again.
  if (nCode < 0 && m_nWaitCursorCount > 0) --m_nWaitCursorCount;
  ::SetCursor(::LoadCursorA(nullptr, m_nWaitCursorCount > 0 ? IDC_WAIT : IDC_ARROW));
}

BOOL CWinApp::InitInstance() {
  // Unlike the CWinThread version this gives TRUE, so an application that does not override it
  // enters Run.
  return TRUE;
}
int CWinApp::ExitInstance() {
  return 0;
}

int CWinApp::Run() {
  // The program's own windows keep it running until the last one is gone.
  refit::afx::host::RunMessageLoop();
  // What ExitInstance returns becomes the exit status of the program.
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
  // A hidden or missing main window is not used as owner; the box then has none.
  HWND owner = (main && ::IsWindowVisible(main->m_hWnd)) ? main->m_hWnd : nullptr;
  return ::MessageBoxA(owner, lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  // The result is not needed: if the string is missing, LoadString empties the text and the box
  // appears without a message.
  text.LoadString(nIDPrompt);
  return AfxMessageBox(text, nType, nIDHelp);
}

// ---- String resources ----

BOOL CString::LoadString(UINT nID) {
  std::string text;
  if (!refit::afx::host::FindStringResource(nID, &text)) {
    Empty();
    return FALSE;
  }
  *this = text.c_str();
  // A resource that exists but is empty also gives FALSE, just like a missing one.
  return IsEmpty() ? FALSE : TRUE;
}

// The class layer's host on Windows: objects are attached to windows through a computer-based
// training hook (the next window created on the thread is attached before its first message,
// and destroyed windows are forgotten), dialogs and strings come from the executable's own
// resources, and the program entry runs the application object.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "afx_host.h"
#include "afx_program.h"
#include "afx_win.h"

namespace refit::afx::host {
namespace {

std::map<HWND, CWnd*>& Objects() {
  static auto* objects = new std::map<HWND, CWnd*>();
  return *objects;
}

std::vector<void (*)(HWND)>& DestroyedHooks() {
  static auto* hooks = new std::vector<void (*)(HWND)>();
  return *hooks;
}

std::function<void(HWND)>& PendingAttach() {
  static auto* attach = new std::function<void(HWND)>();
  return *attach;
}

HHOOK g_hook = nullptr;

LRESULT CALLBACK CbtHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    HWND hwnd = reinterpret_cast<HWND>(wparam);
    std::function<void(HWND)> attach = std::move(PendingAttach());
    PendingAttach() = nullptr;
    if (attach) attach(hwnd);
  } else if (code == HCBT_DESTROYWND) {
    HWND hwnd = reinterpret_cast<HWND>(wparam);
    for (void (*hook)(HWND) : DestroyedHooks()) hook(hwnd);
  }
  return ::CallNextHookEx(g_hook, code, wparam, lparam);
}

void EnsureHook() {
  if (!g_hook) {
    g_hook = ::SetWindowsHookExA(WH_CBT, &CbtHook, nullptr, ::GetCurrentThreadId());
  }
}

// The dialog's window procedure is the object's (AfxWndProc, attached at creation); the dialog
// procedure leaves every message to it.
INT_PTR CALLBACK PassDialogProc(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

std::string Convert(std::string_view text, UINT from, UINT to) {
  if (text.empty()) return {};
  const int wide_length =
      ::MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (wide_length <= 0) return std::string(text);
  std::vector<wchar_t> wide(static_cast<std::size_t>(wide_length));
  ::MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        wide_length);
  const int length =
      ::WideCharToMultiByte(to, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string(text);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(to, 0, wide.data(), wide_length, out.data(), length, nullptr, nullptr);
  return out;
}

BOOL CALLBACK FindShownWindow(HWND hwnd, LPARAM found) {
  if (!::IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<BOOL*>(found) = TRUE;
  return FALSE;
}

bool AnyWindowShown() {
  BOOL shown = FALSE;
  ::EnumThreadWindows(::GetCurrentThreadId(), &FindShownWindow, reinterpret_cast<LPARAM>(&shown));
  return shown != FALSE;
}

}  // namespace

CWnd* WindowObject(HWND hwnd) {
  auto& objects = Objects();
  auto it = objects.find(hwnd);
  return it == objects.end() ? nullptr : it->second;
}

void SetWindowObject(HWND hwnd, CWnd* object) {
  if (object) {
    Objects()[hwnd] = object;
  } else {
    Objects().erase(hwnd);
  }
}

void AddWindowDestroyedHook(void (*hook)(HWND)) {
  EnsureHook();
  DestroyedHooks().push_back(hook);
}

void AttachNextWindow(std::function<void(HWND)> attach) {
  EnsureHook();
  PendingAttach() = std::move(attach);
}

bool HasDialogTemplate(UINT id, LPCSTR name) {
  return ::FindResourceA(::GetModuleHandleA(nullptr), name ? name : MAKEINTRESOURCEA(id),
                         RT_DIALOG) != nullptr;
}

INT_PTR RunModalDialog(UINT id, LPCSTR name, HWND owner, std::function<void(HWND)> attach) {
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  LPCSTR resource = name ? name : MAKEINTRESOURCEA(id);
  AttachNextWindow(std::move(attach));
  const INT_PTR result = ::DialogBoxParamA(instance, resource, owner, &PassDialogProc, 0);
  PendingAttach() = nullptr;
  return result;
}

bool FindStringResource(UINT id, std::string* text) {
  // LoadStringA truncates to the buffer; a text as long as the buffer may have been cut.
  for (int size = 256; size <= 65536; size *= 4) {
    std::vector<char> buffer(static_cast<std::size_t>(size));
    const int n = ::LoadStringA(::GetModuleHandleA(nullptr), id, buffer.data(), size);
    if (n <= 0) return false;
    if (n < size - 1) {
      text->assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
  }
  return false;
}

bool IsDeviceContext(HDC hdc) {
  return ::GetObjectType(hdc) != 0;
}

void FillRectColor(HDC hdc, const RECT& rect, COLORREF color) {
  const COLORREF old = ::SetBkColor(hdc, color);
  ::ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
  ::SetBkColor(hdc, old);
}

void RunMessageLoop() {
  MSG msg;
  while (AnyWindowShown() && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

std::string AnsiText(std::string_view utf8) {
  return Convert(utf8, CP_UTF8, CP_ACP);
}

std::string AnsiFileName(std::string_view name) {
  return std::string(name);
}

}  // namespace refit::afx::host

namespace refit::afx {

FileOpener ProgramFileOpener() {
  return nullptr;
}

bool ProgramRepairsDurable() {
  return false;
}

void ProgramError(std::string_view message) {
  std::fprintf(stderr, "%s: %.*s\n", AfxGetAppName(), static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
  std::_Exit(4);
}

int RunProgram(int, char**) {
  CWinApp* app = AfxGetApp();
  if (!app) {
    std::fprintf(stderr, "this program has no application object\n");
    return 2;
  }
  // The executable's file name, found by characters: a trail byte of the ANSI code page may
  // be 0x5C, the backslash.
  char path[MAX_PATH + 1] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  const char* name = path;
  for (const char* p = path; *p; p = ::CharNextA(p)) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  app->SetNamesFromExecutable(name);
  const int status = app->InitInstance() ? app->Run() : app->ExitInstance();
  std::fflush(stdout);
  return status;
}

}  // namespace refit::afx

// What the class layer needs of the system it runs on, beyond the Win32 calls it makes
// itself: one file per system implements it, chosen by the build (standin_host.cpp over the
// stand-in's user-interface core, win32/win32_host.cpp over the real Win32 interface).
#ifndef TTFREFIT_PLATFORM_AFX_AFX_HOST_H_
#define TTFREFIT_PLATFORM_AFX_AFX_HOST_H_

#include <functional>
#include <string>
#include <string_view>

#include "afx_win.h"

namespace refit::afx::host {

// The object attached to a window (null when none) and attaching one (null detaches).
CWnd* WindowObject(HWND hwnd);
void SetWindowObject(HWND hwnd, CWnd* object);
// `hook` runs for every window of the program as it is destroyed; installed once.
void AddWindowDestroyedHook(void (*hook)(HWND));
// `attach` runs for the next window created on this thread before its first message (null:
// no longer).
void AttachNextWindow(std::function<void(HWND)> attach);
// Whether the program has dialog template `id` (or `name` when not null).
bool HasDialogTemplate(UINT id, LPCSTR name);
// Runs dialog template `id` (or `name` when not null) modally over `owner`; `attach` runs for
// the dialog window before its first message. -1 when the dialog cannot be created.
INT_PTR RunModalDialog(UINT id, LPCSTR name, HWND owner, std::function<void(HWND)> attach);
// String resource `id`; false when the program has none.
bool FindStringResource(UINT id, std::string* text);
bool IsDeviceContext(HDC hdc);
void FillRectColor(HDC hdc, const RECT& rect, COLORREF color);
// The application's message loop, until its last window is gone.
void RunMessageLoop();
// A UTF-8 text of the layer in the system's ANSI code page.
std::string AnsiText(std::string_view utf8);
// The executable's name as the system spells file names to the program, in the ANSI code page.
std::string AnsiFileName(std::string_view name);

}  // namespace refit::afx::host

#endif  // TTFREFIT_PLATFORM_AFX_AFX_HOST_H_

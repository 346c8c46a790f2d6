// The real Win32 interface for the class layer and the programs on Windows: the headers of
// MinGW-w64 in the order the system's own documentation gives (windows.h first). The headers
// of the stand-in with the same names (win32_user.h, win32_commctrl.h, ...) all come here, so
// a program includes the same names on both systems. Every translation unit sees the same
// ANSI macros (LoadString -> LoadStringA, ...), so the class layer's members that share a name
// with one are renamed alike everywhere.
#ifndef TTFREFIT_PLATFORM_WIN32_INCLUDE_WIN32_API_H_
#define TTFREFIT_PLATFORM_WIN32_INCLUDE_WIN32_API_H_

#ifdef UNICODE
#error "the programs are built for the ANSI code page"
#endif

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <cstdint>

// The signed coordinates of a mouse message (windowsx.h has them too, with message crackers
// whose names, SubclassWindow among them, are the class library's members).
#ifndef GET_X_LPARAM
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
#endif

#endif  // TTFREFIT_PLATFORM_WIN32_INCLUDE_WIN32_API_H_

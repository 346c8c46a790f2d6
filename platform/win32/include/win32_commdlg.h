// On Windows the layer's Win32 names are the system's own: MinGW-w64's headers, limited to
// Windows 2000 by _WIN32_WINNT (see win32_api.h).
#ifndef TTFREFIT_PLATFORM_WIN32_INCLUDE_WIN32_COMMDLG_H_
#define TTFREFIT_PLATFORM_WIN32_INCLUDE_WIN32_COMMDLG_H_

#include "win32_api.h"

#endif  // TTFREFIT_PLATFORM_WIN32_INCLUDE_WIN32_COMMDLG_H_

// The "Static" class: labels, icons and frames; see static_control.cpp.
#ifndef TTFREFIT_PLATFORM_UI_STATIC_CONTROL_H_
#define TTFREFIT_PLATFORM_UI_STATIC_CONTROL_H_

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace refit::platform::ui

#endif  // TTFREFIT_PLATFORM_UI_STATIC_CONTROL_H_

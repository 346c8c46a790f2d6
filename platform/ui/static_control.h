// The "Static" class: labels, icons and frames; see static_control.cpp.
#pragma once

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace refit::platform::ui

// Popup menus: the window class of an open menu ("#32768"); see menus.cpp.
#pragma once

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT MenuPopupProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace refit::platform::ui

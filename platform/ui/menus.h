// Popup menus: the window class of an open menu ("#32768"); see menus.cpp.
#ifndef TTFREFIT_PLATFORM_UI_MENUS_H_
#define TTFREFIT_PLATFORM_UI_MENUS_H_

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT MenuPopupProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace refit::platform::ui

#endif  // TTFREFIT_PLATFORM_UI_MENUS_H_

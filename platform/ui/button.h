// The "Button" class: push buttons, check boxes, radio buttons and group boxes; see button.cpp.
#ifndef TTFREFIT_PLATFORM_UI_BUTTON_H_
#define TTFREFIT_PLATFORM_UI_BUTTON_H_

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
ActionOutcome ButtonAction(HWND, const ScriptAction&);

}  // namespace refit::platform::ui

#endif  // TTFREFIT_PLATFORM_UI_BUTTON_H_

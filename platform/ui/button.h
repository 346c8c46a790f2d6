// The "Button" class: push buttons, check boxes, radio buttons and group boxes; see button.cpp.
#pragma once

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
ActionOutcome ButtonAction(HWND, const ScriptAction&);

}  // namespace refit::platform::ui

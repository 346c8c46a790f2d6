// The "Edit" class: single-line edit fields; see edit_control.cpp.
#pragma once

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
ActionOutcome EditAction(HWND, const ScriptAction&);

}  // namespace refit::platform::ui

// The "Edit" class: single-line edit fields; see edit_control.cpp.
#ifndef TTFREFIT_PLATFORM_UI_EDIT_CONTROL_H_
#define TTFREFIT_PLATFORM_UI_EDIT_CONTROL_H_

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
ActionOutcome EditAction(HWND, const ScriptAction&);

}  // namespace refit::platform::ui

#endif  // TTFREFIT_PLATFORM_UI_EDIT_CONTROL_H_

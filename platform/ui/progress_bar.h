// The progress bar class ("msctls_progress32"); see progress_bar.cpp.
#pragma once

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
ActionOutcome ProgressAction(HWND, const ScriptAction&);

}  // namespace refit::platform::ui

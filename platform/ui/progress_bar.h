// The progress bar class ("msctls_progress32"); see progress_bar.cpp.
#ifndef TTFREFIT_PLATFORM_UI_PROGRESS_BAR_H_
#define TTFREFIT_PLATFORM_UI_PROGRESS_BAR_H_

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
ActionOutcome ProgressAction(HWND, const ScriptAction&);

}  // namespace refit::platform::ui

#endif  // TTFREFIT_PLATFORM_UI_PROGRESS_BAR_H_

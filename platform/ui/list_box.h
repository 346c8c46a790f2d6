// The "ListBox" class; see list_box.cpp.
#pragma once

#include <string_view>

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
ActionOutcome ListBoxAction(HWND, const ScriptAction&);
// The order of a sorted list box (LBS_SORT).
int CompareListText(std::string_view a, std::string_view b);

}  // namespace refit::platform::ui

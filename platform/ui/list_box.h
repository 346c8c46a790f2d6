// The "ListBox" class; see list_box.cpp.
#ifndef TTFREFIT_PLATFORM_UI_LIST_BOX_H_
#define TTFREFIT_PLATFORM_UI_LIST_BOX_H_

#include <string_view>

#include "ui_control.h"

namespace refit::platform::ui {

LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
ActionOutcome ListBoxAction(HWND, const ScriptAction&);
// The order of a sorted list box (LBS_SORT).
int CompareListText(std::string_view a, std::string_view b);

}  // namespace refit::platform::ui

#endif  // TTFREFIT_PLATFORM_UI_LIST_BOX_H_

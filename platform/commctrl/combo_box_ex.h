// The extended combo box ("ComboBoxEx32") and its drop-down list; see combo_box_ex.cpp.
#ifndef TTFREFIT_PLATFORM_COMMCTRL_COMBO_BOX_EX_H_
#define TTFREFIT_PLATFORM_COMMCTRL_COMBO_BOX_EX_H_

namespace refit::platform::commctrl {

// Registers the combo box class and the class of its drop-down list with the core
// (InitCommonControls calls it).
void RegisterComboBoxExClasses();

}  // namespace refit::platform::commctrl

#endif  // TTFREFIT_PLATFORM_COMMCTRL_COMBO_BOX_EX_H_

// InitCommonControls: registers the window classes of the common controls, as the common
// control library does on Windows before a program creates one of its controls.
#include "commctrl_internal.h"
#include "win32_commctrl.h"

void InitCommonControls() {
  refit::platform::commctrl::RegisterProgressClass();
  refit::platform::commctrl::RegisterTreeViewClass();
  refit::platform::commctrl::RegisterComboBoxExClasses();
}

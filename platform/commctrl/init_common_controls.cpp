// InitCommonControls: registers the window classes of the common controls, as the common
// control library does on Windows before a program creates one of its controls.
#include "combo_box_ex.h"
#include "tree_view.h"
#include "win32_commctrl.h"

void InitCommonControls() {
  refit::platform::commctrl::RegisterTreeViewClass();
  refit::platform::commctrl::RegisterComboBoxExClasses();
}

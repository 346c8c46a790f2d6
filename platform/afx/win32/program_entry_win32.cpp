// main() of a dialog program on Windows: registers the common control classes the programs'
// dialogs use and runs the program's application object.
#include "afx_win.h"

int main(int argc, char** argv) {
  InitCommonControls();
  // The tree view, the extended combo box and the progress bar are registered by the
  // extended call on every system since Internet Explorer 4 (Windows 2000 included).
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                ICC_TREEVIEW_CLASSES | ICC_USEREX_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  return refit::afx::RunProgram(argc, argv);
}

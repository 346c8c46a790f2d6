// The entry point of a dialog program, as the class library's own entry code provides it: the
// presentations and the common controls are registered here, in one place, and the program's
// one application object is run by RunProgram (see afx_win.h).
#include "afx_win.h"
#include "presentations.h"
#include "win32_commctrl.h"

int main(int argc, char** argv) {
  refit::platform::RegisterPresentations();
  InitCommonControls();
  return refit::afx::RunProgram(argc, argv);
}

// The entry point of a dialog program, as the class library's own entry code provides it: the
// presentations and the common controls are registered here, in one place, and the program's
// one application object is run by RunProgram (see afx_win.h).
#include "afx_win.h"
#include "presentations.h"
#include "win32_commctrl.h"
#ifdef REFIT_WINDOW_PRESENTATION
#include "window_presentations.h"
#endif

int main(int argc, char** argv) {
  refit::platform::RegisterPresentations();
#ifdef REFIT_WINDOW_PRESENTATION
  refit::platform::RegisterWindowPresentation();
#endif
  InitCommonControls();
  return refit::afx::RunProgram(argc, argv);
}

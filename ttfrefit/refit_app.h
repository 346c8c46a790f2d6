// CRefitApp: the application object of ttfrefit. It shows the main dialog modally and ends the
// program when the dialog closes.
#ifndef TTFREFIT_TTFREFIT_REFIT_APP_H_
#define TTFREFIT_TTFREFIT_REFIT_APP_H_

#include "afx_win.h"

class CRefitApp : public CWinApp {
 public:
  // No application name: the framework takes the executable's file name ("ttfrefit").
  CRefitApp();

  // Runs the main dialog and returns FALSE, so the program ends without a message loop.
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

// The one application object.
extern CRefitApp theApp;

#endif  // TTFREFIT_TTFREFIT_REFIT_APP_H_

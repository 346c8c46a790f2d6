// The application object of name, the file-list upgrade program.
#ifndef TTFREFIT_NAME_PICK_APP_H_
#define TTFREFIT_NAME_PICK_APP_H_

#include "afx_win.h"

// Runs the main dialog modally and ends the program when it closes.
class CPickApp : public CWinApp {
 public:
  CPickApp();

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CPickApp theApp;

#endif  // TTFREFIT_NAME_PICK_APP_H_

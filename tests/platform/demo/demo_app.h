// The demo program's application object: runs the demo dialog modally and ends.
#ifndef TTFREFIT_TESTS_PLATFORM_DEMO_DEMO_APP_H_
#define TTFREFIT_TESTS_PLATFORM_DEMO_DEMO_APP_H_

#include "afx_win.h"

class CDemoApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  DECLARE_MESSAGE_MAP()
};

#endif  // TTFREFIT_TESTS_PLATFORM_DEMO_DEMO_APP_H_

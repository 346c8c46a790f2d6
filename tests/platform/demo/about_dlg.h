// The demo's About box (template 100), opened from the system menu.
#ifndef TTFREFIT_TESTS_PLATFORM_DEMO_ABOUT_DLG_H_
#define TTFREFIT_TESTS_PLATFORM_DEMO_ABOUT_DLG_H_

#include "afx_win.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  DECLARE_MESSAGE_MAP()
};

#endif  // TTFREFIT_TESTS_PLATFORM_DEMO_ABOUT_DLG_H_

// The demo's About box (template 100), opened from the system menu.
#pragma once

#include "afx_win.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  DECLARE_MESSAGE_MAP()
};

// CAboutDlg: the About box of ttfrefit (dialog template 100), opened from the system menu.
#ifndef TTFREFIT_TTFREFIT_ABOUT_DLG_H_
#define TTFREFIT_TTFREFIT_ABOUT_DLG_H_

#include "afx_win.h"
#include "resource.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();

  enum { IDD = IDD_ABOUTBOX };

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  DECLARE_MESSAGE_MAP()
};

#endif  // TTFREFIT_TTFREFIT_ABOUT_DLG_H_

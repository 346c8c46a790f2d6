// The About box of name, opened from the main dialog's system menu.
#ifndef TTFREFIT_NAME_ABOUT_DLG_H_
#define TTFREFIT_NAME_ABOUT_DLG_H_

#include "afx_win.h"
#include "name/resource.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();

  enum { IDD = IDD_ABOUTBOX };

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  DECLARE_MESSAGE_MAP()
};

#endif  // TTFREFIT_NAME_ABOUT_DLG_H_

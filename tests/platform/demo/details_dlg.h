// The demo's nested dialog (template 201): a name in an edit field and a check box, handed
// back to the main dialog through dialog data exchange.
#ifndef TTFREFIT_TESTS_PLATFORM_DEMO_DETAILS_DLG_H_
#define TTFREFIT_TESTS_PLATFORM_DEMO_DETAILS_DLG_H_

#include "afx_win.h"

class CDetailsDlg : public CDialog {
 public:
  explicit CDetailsDlg(CWnd* pParent = nullptr);

  CString m_strName;
  int m_nBold = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()
};

#endif  // TTFREFIT_TESTS_PLATFORM_DEMO_DETAILS_DLG_H_

// The demo's main dialog (template 200): every control of the layer's core at work.
#ifndef TTFREFIT_TESTS_PLATFORM_DEMO_DEMO_DLG_H_
#define TTFREFIT_TESTS_PLATFORM_DEMO_DEMO_DLG_H_

#include "afx_win.h"

// The constructor only loads the icon; the members that wrap controls are first usable once
// DoDataExchange has bound them.
class CDemoDlg : public CDialog {
 public:
  explicit CDemoDlg(CWnd* pParent = nullptr);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnAdd();
  afx_msg void OnDetails();
  afx_msg void OnAsk();
  afx_msg void OnRun();
  afx_msg void OnShowProgress();
  afx_msg void OnSelChangeFiles();

  // These four are attached by the DDX_Control calls in DoDataExchange, and handlers rely on that
  // having run before the first message reaches them.
  CStatic m_status;
  CListBox m_files;
  CProgressCtrl m_progress;
  CButton m_run;
  HICON m_hIcon;

  DECLARE_MESSAGE_MAP()
};

#endif  // TTFREFIT_TESTS_PLATFORM_DEMO_DEMO_DLG_H_

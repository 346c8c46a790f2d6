// The main dialog of name: the user picks font files in the open-file dialog, as many passes as
// wanted; the list shows their full paths; "确定" repairs every listed file in list order with
// the engine in its Repack behaviour, advancing the progress bar after each, and then reports.
#ifndef TTFREFIT_NAME_PICK_DLG_H_
#define TTFREFIT_NAME_PICK_DLG_H_

#include "afx_dialogs.h"
#include "afx_win.h"
#include "engine/font_repair.h"
#include "failure_texts/failure_texts.h"
#include "name/resource.h"

class CPickDlg : public CDialog {
 public:
  explicit CPickDlg(CWnd* pParent = nullptr);

  enum { IDD = IDD_NAME_DIALOG };

  // The engine comes first, as the dialog's operations run it: Repack behaviour, files opened
  // through the stand-in system's paths. Its only state between calls is m_pReadBuffer.
  refit::engine::RepackEngine m_engine;

  CButton m_btnOK;
  CProgressCtrl m_progress;
  CListBox m_fileList;

 protected:
  HICON m_hAppIcon;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnBrowse();

  // Repairs one font file in place; the outcome says whether it could be opened and repaired.
  refit::engine::RepairOutcome RepairFont(CString strPath);

  DECLARE_MESSAGE_MAP()
};

#endif  // TTFREFIT_NAME_PICK_DLG_H_

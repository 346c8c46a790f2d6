// CRefitDlg: the main dialog of ttfrefit (template 102). "确定" runs the selected mode: radio
// button 1005 upgrades the brand fonts installed in the system (UpgradeInstalledFonts), 1006
// every .ttf file of the folder shown in the folder label. Results are reported in message
// boxes; an About box is reachable from the system menu.
#ifndef TTFREFIT_TTFREFIT_REFIT_DLG_H_
#define TTFREFIT_TTFREFIT_REFIT_DLG_H_

#include "afx_win.h"
#include "engine/font_repair.h"
#include "failure_texts/failure_texts.h"
#include "resource.h"

class CRefitDlg : public CDialog {
 public:
  explicit CRefitDlg(CWnd* pParent = nullptr);

  enum { IDD = IDD_TTFREFIT_DIALOG };

 protected:
  // The repair engine in its Rebase behaviour, first of the dialog's members; it uses nothing
  // else of the dialog. It opens files through the stand-in system's path mapping.
  refit::engine::RebaseEngine m_engine;

  CStatic m_labelFolder;     // 1008: the folder that mode 1006 searches
  CStatic m_labelStatus;     // 1004: the file or installed font being processed
  CButton m_btnOK;           // IDOK
  CProgressCtrl m_progress;  // 1003, hidden by the template
  CListBox m_listFonts;      // 1002, hidden by the template
  HICON m_hIcon;             // icon 128

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  // "选择目录": runs the folder picker and shows the chosen folder in the folder label.
  afx_msg void OnChooseFolder();

  DECLARE_MESSAGE_MAP()

  // The installed-font pass of mode 1005: every font of the registry's font list whose display
  // name holds the brand word is unloaded, repaired and loaded again.
  void UpgradeInstalledFonts();

  // Repairs one font file in place: 1 when its naming table was rewritten, else 0. A file that
  // could not be opened or repaired is noted for the report at the end of the pass.
  int RepairFont(CString strPath);

 private:
  // The folder pass of mode 1006 with its result message.
  void UpgradeFolder();
  // After a pass: one warning box listing the files that could not be opened or repaired (and
  // a system version that could not be read), when there are any.
  void ReportProblems();

  // What that warning box lists, gathered during one pass: general lines first, then one line
  // per file with the reason.
  CStringArray m_arrNotes;
  refit::failure_texts::NotUpgradedList m_notUpgraded;
};

#endif  // TTFREFIT_TTFREFIT_REFIT_DLG_H_

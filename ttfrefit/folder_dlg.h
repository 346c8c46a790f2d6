// CFolderDlg: the folder picker (template 132). A drive list chooses the drive, a folder tree
// shows that drive's folders and a label shows the folder selected in the tree. "确定" ends the
// dialog with IDOK and leaves the chosen folder, with one trailing backslash, in m_strPath.
#ifndef TTFREFIT_TTFREFIT_FOLDER_DLG_H_
#define TTFREFIT_TTFREFIT_FOLDER_DLG_H_

#include "afx_win.h"
#include "drive_combo.h"
#include "folder_tree.h"
#include "path_label.h"
#include "resource.h"

class CFolderDlg : public CDialog {
 public:
  explicit CFolderDlg(CWnd* pParent = nullptr);

  enum { IDD = IDD_FOLDER_DIALOG };

  // In: the folder to show first (may be empty: drive C:). Out: the folder selected last, as
  // its full path followed by one backslash.
  CString m_strPath;

 protected:
  CDriveCombo m_comboDrives;  // 1009, bound by data exchange
  CPathLabel m_labelPath;     // 1007, attached in OnInitDialog
  CFolderTree m_treeFolders;  // 1003, attached in OnInitDialog

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;

  afx_msg void OnSelChangeDrive();
  afx_msg void OnSelChangedTree(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnButtonOK();
  afx_msg void OnButtonCancel();

  DECLARE_MESSAGE_MAP()
};

#endif  // TTFREFIT_TTFREFIT_FOLDER_DLG_H_

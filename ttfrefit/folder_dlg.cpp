#include "folder_dlg.h"

namespace {

// The root of the drive that a drive list entry names: the character before the first colon
// of its text (the first character when there is none), then ":\".
CString DriveOfEntryText(const CString& strText) {
  const int nColon = strText.Find(':');
  CString strDrive;
  if (!strText.IsEmpty()) strDrive = strText[nColon > 0 ? nColon - 1 : 0];
  strDrive += ":\\";
  return strDrive;
}

}  // namespace

BEGIN_MESSAGE_MAP(CFolderDlg, CDialog)
ON_CBN_SELCHANGE(IDC_DRIVE_COMBO, OnSelChangeDrive)
ON_NOTIFY(TVN_SELCHANGED, IDC_FOLDER_TREE, OnSelChangedTree)
ON_BN_CLICKED(IDC_PICK_OK, OnButtonOK)
ON_BN_CLICKED(IDC_PICK_CANCEL, OnButtonCancel)
END_MESSAGE_MAP()

CFolderDlg::CFolderDlg(CWnd* pParent)
    : CDialog(IDD_FOLDER_DIALOG, pParent), m_labelPath(DT_NOPREFIX | DT_VCENTER, FALSE) {}

void CFolderDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DRIVE_COMBO, m_comboDrives);
}

BOOL CFolderDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  m_comboDrives.FillDrives(false);

  m_labelPath.SubclassDlgItem(IDC_PATH_LABEL, this);
  m_labelPath.m_nFormat = DT_VCENTER;
  m_labelPath.m_bPathEllipsis = TRUE;

  if (m_treeFolders.GetSafeHwnd() != nullptr) return TRUE;
  if (!m_treeFolders.SubclassDlgItem(IDC_FOLDER_TREE, this)) return TRUE;

  CString strDrive;
  if (m_strPath.IsEmpty()) {
    strDrive = "c:\\";
    m_strPath = "c:\\";
    m_comboDrives.SetCurSel(0);
    // The tree shows the drive the list shows: where the system names C: first, the list
    // does not offer it, and its first entry is another drive.
    if (m_comboDrives.GetCount() > 0) {
      CString strText;
      m_comboDrives.GetLBText(0, strText);
      const CString strFirst = DriveOfEntryText(strText);
      if (strFirst.CompareNoCase(strDrive) != 0) {
        strDrive = strFirst;
        m_strPath = strFirst;
      }
    }
  } else {
    strDrive = m_strPath.Left(3);
    if (strDrive.GetLength() < 3 || strDrive[2] != '\\') strDrive += '\\';
    // Every entry is looked at; a later match wins over an earlier one.
    for (int i = 0; i < m_comboDrives.GetCount(); ++i) {
      CString strText;
      m_comboDrives.GetLBText(i, strText);
      if (DriveOfEntryText(strText).CompareNoCase(strDrive) == 0) m_comboDrives.SetCurSel(i);
    }
  }

  // The tree is still empty: this call only records the drive for Populate.
  m_treeFolders.SelectPath(strDrive);
  m_treeFolders.Populate(nullptr, FALSE);
  // Selecting the path runs OnSelChangedTree, which sets m_strPath.
  if (m_treeFolders.SelectPath(m_strPath)) {
    m_labelPath.SetWindowText(m_strPath);
  } else {
    m_labelPath.SetWindowText("");
  }
  return TRUE;
}

void CFolderDlg::OnCancel() {
  CDialog::OnCancel();
}

void CFolderDlg::OnSelChangeDrive() {
  CString strText;
  m_comboDrives.GetLBText(m_comboDrives.GetCurSel(), strText);
  const CString strDrive = DriveOfEntryText(strText);
  // Record the drive, show it as the single top item, then expand and select it; m_strPath and
  // the label follow the selection notifications.
  m_treeFolders.SelectPath(strDrive);
  m_treeFolders.Populate(nullptr, FALSE);
  m_treeFolders.SelectPath(strDrive);
}

void CFolderDlg::OnSelChangedTree(NMHDR* pNMHDR, LRESULT* pResult) {
  const NM_TREEVIEW* pNMTreeView = reinterpret_cast<const NM_TREEVIEW*>(pNMHDR);
  m_strPath = m_treeFolders.GetItemPath(pNMTreeView->itemNew.hItem) + "\\";
  m_labelPath.SetWindowText(m_strPath);
  *pResult = 0;
}

void CFolderDlg::OnButtonOK() {
  CDialog::OnOK();
}

void CFolderDlg::OnButtonCancel() {
  OnCancel();
}

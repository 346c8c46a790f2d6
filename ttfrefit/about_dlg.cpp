#include "about_dlg.h"

// No owner is given: the framework makes the main dialog the owner, so the box is modal over it.
CAboutDlg::CAboutDlg() : CDialog(CAboutDlg::IDD) {}

// The box shows only its template's texts and icon; nothing is exchanged.
void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
}

// "确定", Escape and the close box go through CDialog's own OK and Cancel handling.
BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

/*
 * Ties the name and the check box state to their controls through one function serving both
 * directions.
 */
#include "details_dlg.h"

#include "resource.h"

CDetailsDlg::CDetailsDlg(CWnd* pParent) : CDialog(IDD_DETAILS, pParent) {}

void CDetailsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_NAME, m_strName);
  DDX_Check(pDX, IDC_BOLD, m_nBold);
}

BEGIN_MESSAGE_MAP(CDetailsDlg, CDialog)
END_MESSAGE_MAP()

// Modal dialogs of the class library and dialog data exchange. DoModal finds the template,
// attaches the object to the dialog window before its first message, runs the core's modal
// loop over the owner (the given parent, else the application's main window) and returns the
// value given to EndDialog. OK and Cancel arrive as the commands IDOK and IDCANCEL (buttons,
// Enter, Escape, the close box) and go to the virtual OnOK and OnCancel.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "afx_host.h"
#include "afx_win.h"

// ---- CDataExchange and DDX ----

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
  if (!h) {
    refit::afx::ProgramError("dialog data exchange names control " + std::to_string(nIDC) +
                             ", which the dialog does not have");
  }
  m_hWndLastControl = h;
  return h;
}

void CDataExchange::Fail() {
  m_bFailed = TRUE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!rControl.SubclassWindow(h)) {
    refit::afx::ProgramError("control " + std::to_string(nIDC) +
                             " is attached to another object already");
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    CWnd::FromHandle(h)->GetWindowText(value);
  } else {
    ::SetWindowTextA(h, value);
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    char buffer[64];
    ::GetWindowTextA(h, buffer, sizeof buffer);
    char* end = nullptr;
    const long v = std::strtol(buffer, &end, 10);
    if (end == buffer || *end != '\0') {
      AfxMessageBox(refit::afx::host::AnsiText("请输入一个整数。").c_str(), MB_ICONEXCLAMATION);
      pDX->Fail();
      return;
    }
    value = static_cast<int>(v);
  } else {
    ::SetWindowTextA(h, std::to_string(value).c_str());
  }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageA(h, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  HWND first = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = -1;
  // The group runs from the control with nIDC to the next control that starts a group.
  int index = 0;
  for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT), ++index) {
    if (h != first && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
    if (pDX->m_bSaveAndValidate) {
      if (::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

// ---- CDialog ----

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {
  if (IS_INTRESOURCE(lpszTemplateName)) {
    m_nIDTemplate = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    m_lpszTemplateName = nullptr;
  }
}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  if (m_hWnd) return -1;
  // Without a parent the owner is the application's main window, or what it shows on top.
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    if (main && main != this && ::IsWindow(main->m_hWnd)) {
      owner = ::GetLastActivePopup(::GetAncestor(main->m_hWnd, GA_ROOT));
    }
  }
  if (!refit::afx::host::HasDialogTemplate(m_nIDTemplate, m_lpszTemplateName)) {
    std::fprintf(stderr, "%s: no dialog template %s\n", AfxGetAppName(),
                 m_lpszTemplateName ? m_lpszTemplateName : std::to_string(m_nIDTemplate).c_str());
    return -1;
  }
  return refit::afx::host::RunModalDialog(m_nIDTemplate, m_lpszTemplateName, owner,
                                          [this](HWND h) { AttachWindowAtCreation(h); });
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
  Default();
  return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int nResult) {
  ::EndDialog(m_hWnd, nResult);
}

void CDialog::NextDlgCtrl() const {
  ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const {
  ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  if (pWndCtrl)
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}

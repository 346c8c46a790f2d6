#include "refit_app.h"

#include "refit_dlg.h"

BEGIN_MESSAGE_MAP(CRefitApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CRefitApp::CRefitApp() = default;

CRefitApp theApp;

BOOL CRefitApp::InitInstance() {
  AfxEnableControlContainer();
  // The framework is linked into the program, so the static form of the 3D-control switch.
  Enable3dControlsStatic();

  CRefitDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();

  // The dialog has closed: returning FALSE ends the program instead of starting the
  // application's message loop.
  return FALSE;
}

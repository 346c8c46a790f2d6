#include "name/pick_app.h"

#include "name/pick_dlg.h"

BEGIN_MESSAGE_MAP(CPickApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CPickApp::CPickApp() {}

// The one application object; the framework finds it when the program starts.
CPickApp theApp;

BOOL CPickApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControls();

  CPickDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();

  // The dialog has closed: end the program instead of entering a message loop.
  return FALSE;
}

#include "demo_app.h"

#include "demo_dlg.h"

BEGIN_MESSAGE_MAP(CDemoApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

// The one application object.
CDemoApp theApp;

BOOL CDemoApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControls();
  CDemoDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  // The dialog has closed: the program ends without a message loop of its own.
  return FALSE;
}

// The demo program's application object: runs the demo dialog modally and ends.
#pragma once

#include "afx_win.h"

class CDemoApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  DECLARE_MESSAGE_MAP()
};

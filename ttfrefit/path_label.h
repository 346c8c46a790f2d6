// CPathLabel: a one-line label that draws its own window text with the parent's font on the
// dialog face colour, shortening it with an ellipsis when it does not fit: in the middle, keeping
// the text after the last backslash (path ellipsis), or at the end.
#ifndef TTFREFIT_TTFREFIT_PATH_LABEL_H_
#define TTFREFIT_TTFREFIT_PATH_LABEL_H_

#include "afx_win.h"

class CPathLabel : public CWnd {
 public:
  // Creates no window: the owner subclasses a static control of its dialog with this object.
  CPathLabel(UINT nFormat, BOOL bPathEllipsis);

  // Nonzero: DT_PATH_ELLIPSIS; zero: DT_END_ELLIPSIS. Read at every paint.
  BOOL m_bPathEllipsis;
  // Further DrawTextExA flags, combined with the ellipsis flag. Read at every paint.
  UINT m_nFormat;

 protected:
  afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnPaint();

  DECLARE_MESSAGE_MAP()
};

#endif  // TTFREFIT_TTFREFIT_PATH_LABEL_H_

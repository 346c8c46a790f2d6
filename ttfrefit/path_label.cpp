#include "path_label.h"

BEGIN_MESSAGE_MAP(CPathLabel, CWnd)
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CPathLabel::CPathLabel(UINT nFormat, BOOL bPathEllipsis)
    : m_bPathEllipsis(bPathEllipsis), m_nFormat(nFormat) {}

LRESULT CPathLabel::OnSetText(WPARAM wParam, LPARAM lParam) {
  // The static control keeps the text; the whole label is drawn again, even for the same text.
  CWnd::DefWindowProc(WM_SETTEXT, wParam, lParam);
  InvalidateRect(nullptr, TRUE);
  return 1;
}

BOOL CPathLabel::OnEraseBkgnd(CDC* pDC) {
  CRect rect;
  GetClientRect(&rect);
  pDC->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
  return TRUE;
}

void CPathLabel::OnPaint() {
  CPaintDC dc(this);
  CWnd* pParent = CWnd::FromHandle(::GetParent(m_hWnd));
  if (pParent != nullptr) {
    HFONT hFont = reinterpret_cast<HFONT>(pParent->SendMessage(WM_GETFONT));
    if (hFont != nullptr) dc.SelectObject(CFont::FromHandle(hFont));
  }
  CString strText;
  GetWindowText(strText);
  CRect rect;
  GetClientRect(&rect);
  // Without DT_MODIFYSTRING the shortening never changes the text itself.
  const UINT nFormat = m_nFormat | (m_bPathEllipsis ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS);
  const int nLength = strText.GetLength();
  ::DrawTextExA(dc.GetSafeHdc(), strText.GetBuffer(nLength), nLength, &rect, nFormat, nullptr);
  strText.ReleaseBuffer(nLength);
}

// The class library's wrappers of the core controls: each member sends the control's message.
// Included by afx_win.h.
#ifndef TTFREFIT_PLATFORM_INCLUDE_AFX_AFX_CONTROLS_H_
#define TTFREFIT_PLATFORM_INCLUDE_AFX_AFX_CONTROLS_H_

#include "afx_win.h"

// Gives dialog code typed calls on controls whose state stays in the control's window: the classes
// add no data members to CWnd. A call packs its arguments into WPARAM and LPARAM, sends them to
// m_hWnd and waits for the answer, which is cast back to the declared type. The object must
// therefore be attached to a window first, for example by DDX_Control. Const members call
// ::SendMessageA directly because CWnd::SendMessage is not const.
class CStatic : public CWnd {
 public:
  // Returns the icon that was shown before, so the caller can restore or release it.
  HICON SetIcon(HICON hIcon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
  }
  HICON GetIcon() const {
    return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, STM_GETICON, 0, 0));
  }
};

class CButton : public CWnd {
 public:
  UINT GetState() const { return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0)); }
  void SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, bHighlight, 0); }
  int GetCheck() const { return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }
  void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck), 0); }
  // Reads the window style instead of sending a message. The button type is in the low word and
  // the WS_ bits in the high word, so 0x50010003 gives 3, BS_AUTOCHECKBOX.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) {
    SendMessage(BM_SETSTYLE, nStyle, static_cast<LPARAM>(bRedraw));
  }
};

// Failures come back as negative numbers (LB_ERR is -1), so results must be checked before they
// are used as an index or a length.
class CListBox : public CWnd {
 public:
  int GetCount() const { return Call(LB_GETCOUNT); }
  int AddString(LPCSTR lpszItem) { return Call(LB_ADDSTRING, 0, Text(lpszItem)); }
  // Index -1 appends the item; unlike AddString, this does not sort even in a list with LBS_SORT.
  int InsertString(int nIndex, LPCSTR lpszItem) {
    return Call(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), Text(lpszItem));
  }
  int DeleteString(UINT nIndex) { return Call(LB_DELETESTRING, nIndex); }
  void ResetContent() { Call(LB_RESETCONTENT); }
  // The caller's buffer must hold GetTextLen(nIndex) + 1 characters, as the message has no size
  // argument.
  int GetText(int nIndex, LPSTR lpszBuffer) const {
    return Call(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer));
  }
  void GetText(int nIndex, CString& rString) const {
    const int length = GetTextLen(nIndex);
    // A bad index gives LB_ERR; the string is emptied so that the caller does not go on with its
    // old text.
    if (length < 0) {
      rString.Empty();
      return;
    }
    // The control writes the terminating NUL too: a text of length 5 puts 6 characters into the
    // buffer.
    GetText(nIndex, rString.GetBufferSetLength(length));
    rString.ReleaseBuffer(length);
  }
  int GetTextLen(int nIndex) const { return Call(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex)); }
  int GetCurSel() const { return Call(LB_GETCURSEL); }
  // Index -1 clears the selection, and LB_ERR is then the normal answer.
  int SetCurSel(int nSelect) { return Call(LB_SETCURSEL, static_cast<WPARAM>(nSelect)); }
  int GetSel(int nIndex) const { return Call(LB_GETSEL, static_cast<WPARAM>(nIndex)); }
  // For multiple-selection lists. The flag travels in wParam and the index in lParam, the reverse
  // of the other index calls; index -1 applies to all items.
  int SetSel(int nIndex, BOOL bSelect = TRUE) {
    return Call(LB_SETSEL, static_cast<WPARAM>(bSelect), nIndex);
  }
  int GetSelCount() const { return Call(LB_GETSELCOUNT); }
  int GetTopIndex() const { return Call(LB_GETTOPINDEX); }
  int SetTopIndex(int nIndex) { return Call(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex)); }
  // Matches by prefix, starting after nStartAfter and wrapping round at the end; -1 searches from
  // the first item.
  int FindString(int nStartAfter, LPCSTR lpszItem) const {
    return Call(LB_FINDSTRING, static_cast<WPARAM>(nStartAfter), Text(lpszItem));
  }
  int FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return Call(LB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), Text(lpszFind));
  }
  int SelectString(int nStartAfter, LPCSTR lpszItem) {
    return Call(LB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), Text(lpszItem));
  }
  // Does not go through Call, whose int result would cut off the upper half of a 64-bit pointer
  // stored as item data.
  DWORD_PTR GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(
        ::SendMessageA(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
  }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return Call(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData));
  }
  int GetHorizontalExtent() const { return Call(LB_GETHORIZONTALEXTENT); }
  void SetHorizontalExtent(int cxExtent) {
    Call(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(cxExtent));
  }
  int GetCaretIndex() const { return Call(LB_GETCARETINDEX); }
  // With bScroll FALSE the item is scrolled until fully visible; with TRUE, partly visible is
  // enough.
  int SetCaretIndex(int nIndex, BOOL bScroll = TRUE) {
    return Call(LB_SETCARETINDEX, static_cast<WPARAM>(nIndex), bScroll);
  }

 private:
  // Const so that getters can share it. Narrowing to int suits counts, indexes and LB_ERR, but not
  // pointer-sized answers.
  int Call(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return static_cast<int>(::SendMessageA(m_hWnd, message, wParam, lParam));
  }
  static LPARAM Text(LPCSTR text) { return reinterpret_cast<LPARAM>(text); }
};

// The combo box wrapper; the combo box window classes register themselves with the core.
class CComboBox : public CWnd {
 public:
  int GetCount() const { return Call(CB_GETCOUNT); }
  int GetCurSel() const { return Call(CB_GETCURSEL); }
  int SetCurSel(int nSelect) { return Call(CB_SETCURSEL, static_cast<WPARAM>(nSelect)); }
  int AddString(LPCSTR lpszString) {
    return Call(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString));
  }
  int InsertString(int nIndex, LPCSTR lpszString) {
    return Call(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszString));
  }
  int DeleteString(UINT nIndex) { return Call(CB_DELETESTRING, nIndex); }
  void ResetContent() { Call(CB_RESETCONTENT); }
  int GetLBText(int nIndex, LPSTR lpszText) const {
    return Call(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszText));
  }
  // Measures first, then copies, as CListBox::GetText does; CB_ERR from the length query leaves
  // rString empty.
  void GetLBText(int nIndex, CString& rString) const {
    const int length = GetLBTextLen(nIndex);
    if (length < 0) {
      rString.Empty();
      return;
    }
    GetLBText(nIndex, rString.GetBufferSetLength(length));
    rString.ReleaseBuffer(length);
  }
  int GetLBTextLen(int nIndex) const { return Call(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex)); }
  // Keeps the full pointer width by avoiding Call's cast to int.
  DWORD_PTR GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(
        ::SendMessageA(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
  }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return Call(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData));
  }
  int FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return Call(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart),
                reinterpret_cast<LPARAM>(lpszFind));
  }
  int SelectString(int nStartAfter, LPCSTR lpszString) {
    return Call(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter),
                reinterpret_cast<LPARAM>(lpszString));
  }
  void ShowDropDown(BOOL bShowIt = TRUE) { Call(CB_SHOWDROPDOWN, bShowIt); }
  BOOL GetDroppedState() const { return Call(CB_GETDROPPEDSTATE); }

 private:
  int Call(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return static_cast<int>(::SendMessageA(m_hWnd, message, wParam, lParam));
  }
};

class CEdit : public CWnd {
 public:
  // The end position is exclusive: 2 and 5 select three characters. 0 and -1 select the whole
  // text.
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE) {
    (void)bNoScroll;
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
  }
  // Takes the positions through pointers because the message's return value packs them into 16
  // bits each. Equal positions mean that nothing is selected.
  void GetSel(int& nStartChar, int& nEndChar) const {
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageA(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    nStartChar = static_cast<int>(start);
    nEndChar = static_cast<int>(end);
  }
  // With no selection, the text is inserted at the caret.
  void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE) {
    SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText));
  }
  void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0); }
  BOOL SetReadOnly(BOOL bReadOnly = TRUE) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly, 0));
  }
};

class CProgressCtrl : public CWnd {
 public:
  // Both limits share one LPARAM, the lower in the low word: 0 and 100 become 0x00640000. Limits
  // beyond 16 bits need SetRange32.
  void SetRange(short nLower, short nUpper) {
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(nLower), static_cast<WORD>(nUpper)));
  }
  void SetRange32(int nLower, int nUpper) {
    SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
  }
  // TRUE only picks which limit the message returns; both limits are read from the structure.
  void GetRange(int& nLower, int& nUpper) const {
    PBRANGE range{0, 0};
    ::SendMessageA(m_hWnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    nLower = range.iLow;
    nUpper = range.iHigh;
  }
  // Returns the previous position, not the new one; OffsetPos and StepIt do the same.
  int SetPos(int nPos) {
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos), 0));
  }
  int GetPos() const { return static_cast<int>(::SendMessageA(m_hWnd, PBM_GETPOS, 0, 0)); }
  int OffsetPos(int nPos) {
    return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos), 0));
  }
  // Sets the amount StepIt advances by and returns the previous step.
  int SetStep(int nStep) {
    return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep), 0));
  }
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT, 0, 0)); }
};

#endif  // TTFREFIT_PLATFORM_INCLUDE_AFX_AFX_CONTROLS_H_

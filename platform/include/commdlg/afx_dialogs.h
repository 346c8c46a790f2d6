// The class library's common dialogs: CFileDialog over the layer's open-file dialog
// (win32_commdlg.h). Included by programs that use it, after afx_win.h.
#ifndef TTFREFIT_PLATFORM_INCLUDE_COMMDLG_AFX_DIALOGS_H_
#define TTFREFIT_PLATFORM_INCLUDE_COMMDLG_AFX_DIALOGS_H_

#include <vector>

#include "afx_win.h"
#include "win32_commdlg.h"

// A place in a list of results, as the class library's iteration functions hand it out.
struct POSITION__;
using POSITION = POSITION__*;

class CCommonDialog : public CDialog {
 public:
  explicit CCommonDialog(CWnd* pParentWnd) : CDialog(static_cast<UINT>(0), pParentWnd) {}
};

class CFileDialog : public CCommonDialog {
 public:
  // lpszFilter is a list of description|patterns pairs ending with "||", e.g.
  // "TrueType Files (*.ttf)|*.ttf;||". Only open dialogs exist on this system: an object made
  // with bOpenFileDialog FALSE ends the program with a programming error when it is run.
  explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr,
                       LPCSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       LPCSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

  // Runs the dialog over its owner (the given parent, else the application's main window):
  // IDOK when files were chosen, IDCANCEL otherwise.
  INT_PTR DoModal() override;

  // The chosen file (the first one when several were chosen: the folder) and its parts.
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileTitle() const;
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) ? TRUE : FALSE; }

  // The chosen files one by one, as full paths: the path itself when one file was chosen, the
  // folder joined with each name when several were. GetStartPosition gives null when nothing
  // was chosen; GetNextPathName sets pos to null after the last file.
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& pos) const;

  // The dialog's settings and, after DoModal, its results. lpstrFile starts as the object's own
  // buffer, which takes any selection (it grows to fit); a program that points it at a buffer
  // of its own gets at most nMaxFile characters, and a selection that does not fit is refused
  // with a message in the dialog.
  OPENFILENAMEA m_ofn;
  BOOL m_bOpenFileDialog;

 private:
  std::vector<char> file_buffer_;
  std::vector<char> filter_;
  CString default_ext_;
};

#endif  // TTFREFIT_PLATFORM_INCLUDE_COMMDLG_AFX_DIALOGS_H_

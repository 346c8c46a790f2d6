// CFileFind of the class library: a folder search over FindFirstFileA/FindNextFileA. After a
// successful FindFile, each FindNextFile makes the next match current and returns FALSE when
// the match it made current is the last one, so the loop
//   BOOL more = finder.FindFile(pattern); while (more) { more = finder.FindNextFile(); ... }
// visits every match, the last one included.
#ifndef TTFREFIT_PLATFORM_INCLUDE_SYSTEM_AFX_FILE_FIND_H_
#define TTFREFIT_PLATFORM_INCLUDE_SYSTEM_AFX_FILE_FIND_H_

#include "afx_string.h"
#include "win32_system.h"

class CFileFind {
 public:
  CFileFind();
  virtual ~CFileFind();
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;

  // Starts a search for `name` ("*.*" when null); TRUE when something matches.
  BOOL FindFile(LPCSTR name = nullptr, DWORD unused = 0);
  BOOL FindNextFile();
  void Close();

  // The current match: its full path (the searched folder, a backslash, the name), name, name
  // without extension, and the searched folder.
  CString GetFilePath() const;
  CString GetFileName() const;
  CString GetFileTitle() const;
  CString GetRoot() const;
  ULONGLONG GetLength() const;

  BOOL MatchesMask(DWORD mask) const;
  BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
  BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
  // TRUE for the "." and ".." entries.
  BOOL IsDots() const;

 private:
  HANDLE handle_ = nullptr;
  bool has_found_ = false;
  bool has_next_ = false;
  WIN32_FIND_DATAA found_{};
  WIN32_FIND_DATAA next_{};
  CString root_;
};

#endif  // TTFREFIT_PLATFORM_INCLUDE_SYSTEM_AFX_FILE_FIND_H_

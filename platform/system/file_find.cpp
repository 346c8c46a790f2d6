// CFileFind over the Win32 search calls.
#include <cstring>

#include "afx_file_find.h"

// Walks a folder search one entry ahead of the caller. FindFile fetches the first match into
// next_, and FindNextFile moves it to found_ and fetches the one after. The accessors read found_,
// so they give empty, zero or FALSE results until FindNextFile has run once after FindFile.
CFileFind::CFileFind() = default;

CFileFind::~CFileFind() {
  Close();
}

void CFileFind::Close() {
  if (handle_ && handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
  handle_ = nullptr;
  has_found_ = false;
  has_next_ = false;
}

BOOL CFileFind::FindFile(LPCSTR name, DWORD unused) {
  (void)unused;
  Close();
  const char* pattern = name ? name : "*.*";
  HANDLE h = ::FindFirstFileA(pattern, &next_);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  handle_ = h;
  has_next_ = true;
  // The folder searched, as an absolute path in the caller's spelling: the pattern's full
  // path up to its last backslash (a drive root keeps its backslash).
  char full[MAX_PATH * 4];
  LPSTR file_part = nullptr;
  DWORD n = ::GetFullPathNameA(pattern, sizeof full, full, &file_part);
  if (n == 0 || n >= sizeof full) {
    root_.Empty();
  } else {
    CString path(full);
    int cut = path.ReverseFind('\\');
    // "C:\*.txt" has its cut at 2 and gives "C:\"; "C:\fonts\*.ttf" has it at 8 and gives
    // "C:\fonts".
    root_ = cut <= 2 ? path.Left(3) : path.Left(cut);
  }
  return TRUE;
}

BOOL CFileFind::FindNextFile() {
  if (!handle_ || !has_next_) return FALSE;
  // Must come before the fetch below, which reuses next_.
  found_ = next_;
  has_found_ = true;
  has_next_ = ::FindNextFileA(handle_, &next_) != FALSE;
  // FALSE here still leaves a valid entry in found_: with a single match, the first call returns
  // FALSE and callers must process that entry before stopping.
  return has_next_ ? TRUE : FALSE;
}

CString CFileFind::GetFileName() const {
  return has_found_ ? CString(found_.cFileName) : CString();
}

CString CFileFind::GetFilePath() const {
  if (!has_found_) return CString();
  CString path = root_;
  if (path.IsEmpty() || path[path.GetLength() - 1] != '\\') path += '\\';
  path += found_.cFileName;
  return path;
}

CString CFileFind::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // A leading dot starts no extension, so ".profile" stays whole; "a.tar.gz" gives "a.tar".
  return dot > 0 ? name.Left(dot) : name;
}

CString CFileFind::GetRoot() const {
  return has_found_ ? root_ : CString();
}

ULONGLONG CFileFind::GetLength() const {
  if (!has_found_) return 0;
  // Widened before the shift, since a DWORD has only 32 bits.
  return (static_cast<ULONGLONG>(found_.nFileSizeHigh) << 32) | found_.nFileSizeLow;
}

BOOL CFileFind::MatchesMask(DWORD mask) const {
  // One shared bit is enough; the mask need not match in full.
  return has_found_ && (found_.dwFileAttributes & mask) != 0 ? TRUE : FALSE;
}

BOOL CFileFind::IsDots() const {
  if (!has_found_ || !(found_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
  return std::strcmp(found_.cFileName, ".") == 0 || std::strcmp(found_.cFileName, "..") == 0
             ? TRUE
             : FALSE;
}

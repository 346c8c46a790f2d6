// CFileDialog on both systems: the filter, the buffer and the chosen files as the dialog hands
// them back; DoModal, which runs the system's dialog, is in a file per system.
#include <algorithm>
#include <cstring>

#include "afx_dialogs.h"
#include "file_path.h"

namespace {

using refit::platform::commdlg::JoinPath;

// The object's own buffer starts with the room the class library gives it; it grows to take a
// larger selection.
constexpr std::size_t kInitialFileBuffer = MAX_PATH;

// With one file the byte after the first NUL is another NUL; with several it begins the first
// name. The bound is tested first, so a full buffer is not read past its end.
bool SeveralFiles(const OPENFILENAMEA& ofn) {
  if (!(ofn.Flags & OFN_ALLOWMULTISELECT) || ofn.lpstrFile == nullptr) return false;
  const std::size_t first = std::strlen(ofn.lpstrFile);
  return first + 1 < ofn.nMaxFile && ofn.lpstrFile[first + 1] != '\0';
}

}  // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName,
                         DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_ofn{}, m_bOpenFileDialog(bOpenFileDialog) {
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
  file_buffer_.assign(kInitialFileBuffer, '\0');
  if (lpszFileName != nullptr) {
    // The last byte stays NUL: with 260 bytes, a 300-byte name is cut to 259.
    std::size_t n = std::min<std::size_t>(std::strlen(lpszFileName), file_buffer_.size() - 1);
    std::memcpy(file_buffer_.data(), lpszFileName, n);
  }
  m_ofn.lpstrFile = file_buffer_.data();
  m_ofn.nMaxFile = static_cast<DWORD>(file_buffer_.size());
  if (lpszDefExt != nullptr) {
    default_ext_ = lpszDefExt;
    m_ofn.lpstrDefExt = default_ext_;
  }
  // "Desc|*.a;*.b|Desc2|*.c||": the bars become the NULs of the system's notation.
  if (lpszFilter != nullptr) {
    filter_.assign(lpszFilter, lpszFilter + std::strlen(lpszFilter));
    for (char& ch : filter_) {
      if (ch == '|') ch = '\0';
    }
    // Two NULs end the list even when the text lacks its closing bars: "A|*.a" becomes "A", NUL,
    // "*.a", NUL, NUL.
    filter_.push_back('\0');
    filter_.push_back('\0');
    m_ofn.lpstrFilter = filter_.data();
  }
}

CString CFileDialog::GetPathName() const {
  if (m_ofn.lpstrFile == nullptr) return CString();
  if (SeveralFiles(m_ofn)) {
    // The folder, then the first name.
    const char* first = m_ofn.lpstrFile;
    return CString(JoinPath(first, first + std::strlen(first) + 1));
  }
  return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
  return CString(refit::platform::commdlg::NameOf(GetPathName().str()));
}

CString CFileDialog::GetFileTitle() const {
  std::string name = GetFileName().str();
  std::size_t dot = name.rfind('.');
  return CString(dot == std::string::npos ? name : name.substr(0, dot));
}

// The position is a plain pointer into the buffer, so it must not be used after another DoModal.
POSITION CFileDialog::GetStartPosition() const {
  if (m_ofn.lpstrFile == nullptr || m_ofn.lpstrFile[0] == '\0') return nullptr;
  return reinterpret_cast<POSITION>(m_ofn.lpstrFile);
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
  const char* at = reinterpret_cast<const char*>(pos);
  if (at == nullptr) return CString();
  const char* start = m_ofn.lpstrFile;
  if (!SeveralFiles(m_ofn)) {
    pos = nullptr;
    return CString(start);
  }
  // The first position stands on the folder: step to the first name.
  if (at == start) at += std::strlen(start) + 1;
  const char* next = at + std::strlen(at) + 1;
  pos = *next != '\0' ? reinterpret_cast<POSITION>(const_cast<char*>(next)) : nullptr;
  return CString(JoinPath(start, at));
}

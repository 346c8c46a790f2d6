// CFileDialog::DoModal on the stand-in system: the layer's own open-file dialog, which grows
// the object's own buffer to take any selection.
#include <algorithm>
#include <cstring>

#include "afx_dialogs.h"
#include "open_file_dialog.h"

INT_PTR CFileDialog::DoModal() {
  if (!m_bOpenFileDialog) {
    refit::afx::ProgramError("CFileDialog: only open dialogs exist on this system");
  }
  CWnd* owner = m_pParentWnd != nullptr ? m_pParentWnd : AfxGetMainWnd();
  m_ofn.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;

  // With its own buffer the object takes any selection; with a buffer of the program's the
  // dialog refuses what does not fit.
  const bool own_buffer = m_ofn.lpstrFile == file_buffer_.data();
  refit::platform::commdlg::DialogResult result =
      refit::platform::commdlg::RunOpenFileDialog(m_ofn, own_buffer ? 0 : m_ofn.nMaxFile);
  m_ofn.nFilterIndex = result.filter_index;
  if (!result.chosen) return IDCANCEL;

  if (own_buffer) {
    if (file_buffer_.size() < result.files.size()) file_buffer_.resize(result.files.size());
    m_ofn.lpstrFile = file_buffer_.data();
    m_ofn.nMaxFile = static_cast<DWORD>(file_buffer_.size());
  }
  std::size_t copy = std::min<std::size_t>(result.files.size(), m_ofn.nMaxFile);
  std::memcpy(m_ofn.lpstrFile, result.files.data(), copy);
  m_ofn.nFileOffset = result.file_offset;
  m_ofn.nFileExtension = result.extension_offset;
  if (result.read_only) {
    m_ofn.Flags |= OFN_READONLY;
  } else {
    m_ofn.Flags &= ~OFN_READONLY;
  }
  return IDOK;
}

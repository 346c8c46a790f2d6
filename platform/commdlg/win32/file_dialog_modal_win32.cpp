// CFileDialog::DoModal on Windows: the system's open-file dialog (GetOpenFileNameA). The
// system cannot grow the buffer while the dialog runs, so the object's own buffer is made
// large enough for a long multiple selection first; a selection that still does not fit is
// refused by the dialog (FNERR_BUFFERTOOSMALL) and nothing is chosen.
#include "afx_dialogs.h"

namespace {

// 32,767 characters: more than the names the dialog's file-name field can hold.
constexpr std::size_t kMultipleSelectionBuffer = 32768;

}  // namespace

INT_PTR CFileDialog::DoModal() {
  if (!m_bOpenFileDialog) {
    refit::afx::ProgramError("CFileDialog: only open dialogs are used by these programs");
  }
  CWnd* owner = m_pParentWnd != nullptr ? m_pParentWnd : AfxGetMainWnd();
  m_ofn.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
  if (m_ofn.lpstrFile == file_buffer_.data() && (m_ofn.Flags & OFN_ALLOWMULTISELECT) &&
      file_buffer_.size() < kMultipleSelectionBuffer) {
    file_buffer_.resize(kMultipleSelectionBuffer, '\0');
    m_ofn.lpstrFile = file_buffer_.data();
    m_ofn.nMaxFile = static_cast<DWORD>(file_buffer_.size());
  }
  return ::GetOpenFileNameA(&m_ofn) ? IDOK : IDCANCEL;
}

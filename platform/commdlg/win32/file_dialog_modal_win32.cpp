// CFileDialog::DoModal on Windows: the system's open-file dialog (GetOpenFileNameA). The
// system cannot grow the buffer while the dialog runs, so the object's own buffer is made
// large enough for a long multiple selection first. A selection that still does not fit ends
// the system's dialog with FNERR_BUFFERTOOSMALL: nothing is chosen, and the user is told so
// rather than left to think the files were taken.
#include <cstdio>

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
  if (::GetOpenFileNameA(&m_ofn)) return IDOK;
  if (::CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
    // The first two bytes of the buffer then hold the characters the selection needs.
    const auto* size = reinterpret_cast<const unsigned char*>(m_ofn.lpstrFile);
    char text[256];
    std::snprintf(text, sizeof text,
                  "所选文件的名称共需 %u 个字符，超出了程序为文件名准备的 %lu 个字符。\n"
                  "没有选中任何文件。请少选一些文件，然后重试。",
                  static_cast<unsigned>(size[0] | (size[1] << 8)),
                  static_cast<unsigned long>(m_ofn.nMaxFile));
    m_ofn.lpstrFile[0] = '\0';
    AfxMessageBox(text, MB_ICONWARNING);
  }
  return IDCANCEL;
}

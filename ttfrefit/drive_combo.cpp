#include "drive_combo.h"

#include <cstring>

#include "win32_shell.h"

BEGIN_MESSAGE_MAP(CDriveCombo, CComboBoxEx)
END_MESSAGE_MAP()

CDriveCombo::CDriveCombo() : m_pszDrives(nullptr), m_pImageList(nullptr) {}

CDriveCombo::~CDriveCombo() {
  if (m_pImageList != nullptr) {
    // The system image list is shared by the process: detach it so that it is not destroyed.
    m_pImageList->Detach();
    delete m_pImageList;
  }
  delete[] m_pszDrives;
}

int CDriveCombo::FillDrives(bool bLargeIcons) {
  if (m_pszDrives != nullptr) return -1;

  const DWORD nSize = GetLogicalDriveStringsA(0, nullptr);
  // Zeroed, so that the byte after the list ends the walk below even when the list is empty.
  m_pszDrives = new char[nSize + 1]();
  if (GetLogicalDriveStringsA(nSize, m_pszDrives) != nSize - 1) return -2;

  COMBOBOXEXITEM item{};
  item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
  item.iItem = -1;
  const UINT nInfoFlags =
      SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | (bLargeIcons ? SHGFI_LARGEICON : SHGFI_SMALLICON);

  // The first drive the system names (the floppy drive A: on the machines this was made for) is
  // never offered.
  for (char* pszDrive = m_pszDrives + std::strlen(m_pszDrives) + 1; *pszDrive != '\0';
       pszDrive += std::strlen(pszDrive) + 1) {
    SHFILEINFO sfi{};
    if (SHGetFileInfoA(pszDrive, 0, &sfi, sizeof sfi, nInfoFlags) == 0) continue;
    if (GetDriveTypeA(pszDrive) == DRIVE_CDROM) continue;
    item.pszText = sfi.szDisplayName;
    item.iImage = sfi.iIcon;
    item.iSelectedImage = sfi.iIcon;
    item.lParam = reinterpret_cast<LPARAM>(pszDrive);
    InsertItem(&item);
  }

  m_pImageList = new CImageList;
  SHFILEINFO sfi{};
  const UINT nListFlags = SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES |
                          (bLargeIcons ? SHGFI_LARGEICON : SHGFI_SMALLICON);
  m_pImageList->Attach(reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA(".txt", FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi, nListFlags)));
  // The list is shared: transparent icons now hold for every control of the process.
  ImageList_SetBkColor(m_pImageList->GetSafeHandle(), CLR_NONE);
  SetImageList(m_pImageList);
  return GetCount();
}

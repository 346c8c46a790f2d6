// CDriveCombo: an extended combo box that lists the computer's drives with the shell's display
// names and icons. Filled once; every entry's item data points at the drive's root string.
#ifndef TTFREFIT_TTFREFIT_DRIVE_COMBO_H_
#define TTFREFIT_TTFREFIT_DRIVE_COMBO_H_

#include "afx_controls_ex.h"
#include "afx_win.h"

class CDriveCombo : public CComboBoxEx {
 public:
  CDriveCombo();
  ~CDriveCombo() override;

  // Lists the drives the system reports, leaving out the first one it names and every CD-ROM
  // drive, with large or small icons. Returns the number of entries afterwards, -1 when the
  // control was filled before (nothing is done), -2 when the two reads of the drive list
  // disagree. The control must be attached to its window.
  int FillDrives(bool bLargeIcons);

  // The drive root strings ("C:\" ...), each ended by a NUL, the list by an empty string; kept
  // for the life of the control because the entries' item data point into it. Null until
  // filled.
  char* m_pszDrives;
  // Holds the shared system image list (the object is ours, the list is not). Null until filled.
  CImageList* m_pImageList;

 protected:
  DECLARE_MESSAGE_MAP()
};

#endif  // TTFREFIT_TTFREFIT_DRIVE_COMBO_H_

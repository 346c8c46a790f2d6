// The layer's open-file dialog, shared by GetOpenFileNameA and CFileDialog.
#ifndef TTFREFIT_PLATFORM_COMMDLG_OPEN_FILE_DIALOG_H_
#define TTFREFIT_PLATFORM_COMMDLG_OPEN_FILE_DIALOG_H_

#include <cstddef>
#include <string>

#include "win32_commdlg.h"

namespace refit::platform::commdlg {

struct DialogResult {
  bool chosen = false;     // the user chose files
  DWORD error = 0;         // CommDlgExtendedError when the dialog could not run
  std::string files;       // the selection as lpstrFile carries it, its NULs included
  std::size_t needed = 0;  // characters the selection takes in lpstrFile (final NULs included)
  WORD file_offset = 0;
  WORD extension_offset = 0;
  DWORD filter_index = 1;
  bool read_only = false;
  std::string file_title;  // the name of a single chosen file
};

// Runs the dialog over ofn.hwndOwner with ofn's settings; nothing in ofn is changed.
// `capacity` is the room for the selection in characters (its final NULs included); a
// selection that needs more is refused with a message and the dialog stays open. 0: any size.
DialogResult RunOpenFileDialog(const OPENFILENAMEA& ofn, std::size_t capacity);

}  // namespace refit::platform::commdlg

#endif  // TTFREFIT_PLATFORM_COMMDLG_OPEN_FILE_DIALOG_H_

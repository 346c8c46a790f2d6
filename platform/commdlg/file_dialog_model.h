// What the open-file dialog shows and decides, apart from its windows: the file types of a
// filter, the folder being shown with its folder and file entries, what the file-name field
// asks for, and the selection as the dialog hands it back. All texts are ANSI (the code page).
#ifndef TTFREFIT_PLATFORM_COMMDLG_FILE_DIALOG_MODEL_H_
#define TTFREFIT_PLATFORM_COMMDLG_FILE_DIALOG_MODEL_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_path.h"
#include "win32_types.h"

namespace refit::platform::commdlg {

struct FileType {
  std::string description;
  std::vector<std::string> patterns;  // never empty; "*.*" when the filter gave none
};

// The description/patterns pairs of an OPENFILENAMEA filter (NUL-separated, ending with an
// empty text). Patterns are split at ';' and blanks. No filter: one type, "*.*".
std::vector<FileType> ParseFilter(const char* filter);

// One folder of the stand-in system as the dialog shows it.
class FolderView {
 public:
  // Reads `folder` (a full path, "C:\" or "C:\fonts"). On failure the view stays as it was and
  // `error` says why in words for the user.
  bool Open(std::string_view folder, std::string* error);

  const std::string& folder() const { return folder_; }
  // "[..]" (except at a drive's root), "[name]" for each folder in name order, then "[-x-]" for
  // each drive.
  std::vector<std::string> FolderEntries() const;
  // The folder a folder-list entry leads to; nullopt for an entry that is none of these.
  std::optional<std::string> EntryTarget(std::string_view entry) const;
  // The files of the folder that match any of the type's patterns, in name order (folders and
  // hidden files left out).
  std::vector<std::string> Files(const FileType& type) const;

 private:
  std::string folder_;
  std::vector<std::string> subfolders_;
  std::vector<std::string> files_;
};

// What the text of the file-name field asks for.
struct NameRequest {
  enum class Kind {
    kNothing,  // empty field
    kNames,    // one or more file names (or paths); with one, it may be a folder to open
    kPattern,  // one name with wildcards: list the files that match it
    kInvalid,  // unbalanced quotes, text outside quotes, several names where one is allowed
  };
  Kind kind = Kind::kNothing;
  std::vector<std::string> names;
};
// A field without quotes holds one name (blanks inside kept, around it dropped); with quotes,
// each quoted run is one name and only blanks may lie between them.
NameRequest ParseNameField(std::string_view text, bool allow_several);
// The field text for chosen names: the name itself for one, quoted names for several.
std::string QuoteNames(const std::vector<std::string>& names);

// The selection as lpstrFile carries it: for one file its full path and two NULs; for several
// the folder, each name, each followed by a NUL, and one more NUL.
struct Selection {
  std::string text;
  WORD file_offset = 0;
  WORD extension_offset = 0;  // of the first file; 0 when it has no extension
};
Selection BuildSelection(std::string_view folder, const std::vector<std::string>& names);

}  // namespace refit::platform::commdlg

#endif  // TTFREFIT_PLATFORM_COMMDLG_FILE_DIALOG_MODEL_H_

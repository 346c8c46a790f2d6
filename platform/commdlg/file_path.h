// Paths as the open-file dialog and CFileDialog take them apart, in the ANSI code page.
#ifndef TTFREFIT_PLATFORM_COMMDLG_FILE_PATH_H_
#define TTFREFIT_PLATFORM_COMMDLG_FILE_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace refit::platform::commdlg {

// Byte offsets of the characters of an ANSI text.
std::vector<std::size_t> CharStarts(std::string_view text);
// The byte offset of the last path separator (at a character boundary), or npos.
std::size_t LastSeparator(std::string_view path);
bool EndsWithSeparator(std::string_view path);
// The folder joined with a name: one backslash between them, none added after a root ("C:\").
std::string JoinPath(std::string_view folder, std::string_view name);
// The last path component and the folder before it ("C:\a\b.ttf" -> "C:\a", "b.ttf";
// "C:\b.ttf" -> "C:\", "b.ttf").
std::string FolderOf(std::string_view path);
std::string NameOf(std::string_view path);
// The characters of text are walked as the code page spells them, so a double-byte character
// whose second byte is 0x5C is not taken for a backslash.
bool HasPathSeparator(std::string_view name);
bool HasWildcard(std::string_view name);

}  // namespace refit::platform::commdlg

#endif  // TTFREFIT_PLATFORM_COMMDLG_FILE_PATH_H_

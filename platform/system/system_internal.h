// What the system services' source files share among themselves.
#ifndef TTFREFIT_PLATFORM_SYSTEM_SYSTEM_INTERNAL_H_
#define TTFREFIT_PLATFORM_SYSTEM_SYSTEM_INTERNAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin_system.h"
#include "utf8.h"
#include "win32_types.h"

namespace refit::standin::internal {

// The stand-in system's state, read from standin.conf on first use (standin.cpp).
struct StandInState {
  bool loaded = false;
  std::string root;
  Settings settings;
  std::string current_directory;  // absolute stand-in path, ANSI
  std::vector<std::string> errors;
};
StandInState& St();
// The observer that SetCallObserver installed (empty when none).
CallObserver& Observer();

inline bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

using refit::platform::IsValidUtf8;
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Whether the four-byte character at `p` is an escaped host byte.
bool IsEscapeCharacter(const char* p);

// Tells the call observer, if any, that `call` started.
void Notify(std::string_view call, std::string_view argument = {});

// The drive of `letter` (any case) in the settings, or null.
const DriveInfo* FindDrive(char letter);

// Stand-in path split into its drive and normalised components ("." and ".." resolved against
// the current directory for relative paths). Fails (with the last error set) for paths that
// name no drive or climb above the drive root.
struct SplitPath {
  char drive = 0;                       // upper case
  char drive_spelling = 0;              // as the caller wrote it
  std::vector<std::string> components;  // ANSI, as given
  bool trailing_separator = false;
};
bool Split(std::string_view ansi_path, SplitPath* out, bool clamp_at_root);
std::string Join(const SplitPath& path);  // "C:\a\b" (or "C:\" for the root)

// Case-insensitive comparison of two ANSI names (multibyte-aware upper-casing).
bool NamesEqualNoCase(std::string_view a, std::string_view b);

// An entry that a file search still open listed: the searched folder, open, and the entry's
// host name and identity as the search saw it (a link's own, not its target's).
struct ListedEntry {
  int folder_fd = -1;
  std::string host_name;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
// The entry that an open search (FindFirstFileA, until FindClose) listed under `ansi_path`: the
// path's folder is the searched folder, by the same full path, and its last component the name
// the search handed out. The latest search that matches decides.
std::optional<ListedEntry> FindListedEntry(std::string_view ansi_path);

// The font list key's values (name, data) for the platform's key, without observer calls.
std::vector<std::pair<std::string, std::string>> FontListValues(DWORD platform_id);

// Registry and font table state lives in their own files; SetRoot drops it through these.
void ResetRegistry();
void ResetFontTable();

}  // namespace refit::standin::internal

#endif  // TTFREFIT_PLATFORM_SYSTEM_SYSTEM_INTERNAL_H_

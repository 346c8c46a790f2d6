// The stand-in system: one root folder on the host that holds the system's settings (drives,
// Windows directory, version, current directory) and registry hives, the mapping between
// stand-in paths (drive letter, backslashes, ANSI bytes in the code page) and host paths, the
// code-page conversions, and what tests need to build roots and look inside. The layout and the
// settings are described in docs/standin-system.md.
#ifndef TTFREFIT_PLATFORM_INCLUDE_SYSTEM_STANDIN_SYSTEM_H_
#define TTFREFIT_PLATFORM_INCLUDE_SYSTEM_STANDIN_SYSTEM_H_

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32_types.h"

namespace refit::standin {

// ---- Code page ----
// Host text (UTF-8) to ANSI (GB18030) and back, without loss: every valid UTF-8 string comes
// back byte for byte. Bytes that are not valid UTF-8, and the few characters the code page's
// converter cannot spell, travel as escape characters of the code page's unassigned four-byte
// range (see docs/standin-system.md), so any host file name has an ANSI spelling.
std::string Utf8ToAnsi(std::string_view utf8);
// The ANSI spelling of one host file name: Utf8ToAnsi, and a backslash (which a Windows name
// cannot hold) as an escape character too, so the name stays one path component.
std::string HostNameToAnsi(std::string_view host_name);
// The inverse of Utf8ToAnsi and HostNameToAnsi; nullopt when `ansi` holds a byte sequence that is
// not a character of the code page (such a string names no host file).
std::optional<std::string> AnsiToUtf8Exact(std::string_view ansi);
// ANSI text for people: always valid UTF-8; escape characters and invalid sequences show as
// U+FFFD.
std::string AnsiToUtf8(std::string_view ansi);

// ---- Roots and settings ----
enum class DriveType { kFixed, kRemovable, kCdrom, kRemote, kRamdisk, kAbsent };

struct DriveInfo {
  char letter = 'C';  // upper case
  DriveType type = DriveType::kFixed;
  std::string host_folder;  // absolute host path; empty: no media (the drive is not ready)
  std::string label;        // volume label, ANSI
};

struct VersionInfo {
  DWORD platform_id = 2;
  DWORD major = 5;
  DWORD minor = 0;
  DWORD build = 2195;
  std::string csd = "Service Pack 4";  // ANSI
  WORD service_pack_major = 4;
  WORD service_pack_minor = 0;
  // kNever: both record sizes work; kExtended: the 156-byte record fails, the 148-byte one
  // works (as on systems older than the extended record); kAlways: every query fails.
  enum class Failure { kNever, kExtended, kAlways } failure = Failure::kNever;
};

struct Settings {
  std::vector<DriveInfo> drives;  // sorted by letter
  std::string windows_directory = "C:\\WINDOWS";
  std::string current_directory = "C:\\";
  VersionInfo version;
  // Whether a font list key that no hive has lists the host's fonts (fontconfig); when off,
  // such a key does not exist.
  bool font_list_fallback = true;
  // Whether the dialog programs flush each repair to the device (`sync = yes`).
  bool sync_repairs = false;
};

// Makes `host_dir` the root and forgets everything read from the previous one (settings, hives,
// font table, current directory, open search handles stay valid). Creates the folder when it
// is missing. An empty string goes back to the default root (TTFREFIT_ROOT, else the per-user
// folder).
void SetRoot(const std::string& host_dir);
// The root in use (absolute host path), chosen on first use.
std::string Root();
// The settings in force (read from the root's settings file on first use).
const Settings& CurrentSettings();
// Reads settings text; `root` resolves relative host folders. Unknown or malformed lines are
// reported in `errors` ("line N: ...") and skipped.
Settings ParseSettings(std::string_view text, const std::string& root,
                       std::vector<std::string>* errors);
std::string DefaultSettingsText();
// Problems found in the root's settings file when it was read ("line N: ...").
std::vector<std::string> SettingsErrors();

// ---- Paths ----
struct HostPath {
  std::string host;     // host path (UTF-8 bytes as on disk)
  bool exists = false;  // the final component exists
  bool is_nul = false;  // the null device of an existing folder
};
// Maps a stand-in path onto the host: drive letter (or the current directory's drive), either
// separator, components resolved exactly first and then case-insensitively. nullopt, with the
// last error set, when the drive is unknown or not ready (ERROR_NOT_READY), a folder on the way
// is missing (ERROR_PATH_NOT_FOUND), ".." would leave the drive's folder (ERROR_ACCESS_DENIED),
// or a name has no host spelling (ERROR_INVALID_NAME). A missing final component is mapped
// with its name as given and exists = false.
std::optional<HostPath> MapToHost(std::string_view ansi_path);
// The stand-in path of a host file through the drive map (the drive whose folder is the
// longest prefix); nullopt when no present, ready drive holds it.
std::optional<std::string> MapFromHost(const std::string& host_path);
// The absolute stand-in path: backslashes, "." and ".." resolved (never above the drive root),
// relative paths taken against the current directory; letter case kept as given.
std::optional<std::string> FullPath(std::string_view ansi_path);

// The system's file-name wildcard rule, as FindFirstFileA applies it to ANSI names: letters
// match without regard to case, multibyte characters count as one; '*' matches any run,
// '?' one character (or nothing before a dot or at the end), "*.*" everything, a dot before
// '*' or '?' or at the pattern's end may stand for the end of a name without a dot, and a '*'
// before a dot stops short of the name's last dot.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// Whether the folder `ansi_path` holds a folder: an entry other than "." and ".." that a search
// of it for "*.*" would list with FILE_ATTRIBUTE_DIRECTORY (hidden ones and links to folders
// too). The folder's entries are read only up to the first such one, and their kinds are taken
// from the listing; only a link is looked at on its own. nullopt, with the last error set, when
// the path names no folder that can be read (missing, a file, a drive not ready, access denied).
// The shell's SFGAO_HASSUBFOLDER is this answer.
std::optional<bool> HasSubfolder(std::string_view ansi_path);

// The engine's file opener: fopen on the host file a stand-in path names. The second form also
// gives the host path it opened (empty when it did not open).
std::FILE* OpenStandInFile(const char* ansi_path, const char* mode);
std::FILE* OpenStandInFile(const char* ansi_path, const char* mode, std::string& host_path);

// ---- Inspection for tests ----
struct FontTableEntry {
  std::string path;                   // as the caller named it (ANSI)
  std::string host_path;              // the host file
  int faces = 0;                      // faces FreeType found in it
  int loads = 0;                      // AddFontResourceA calls not yet taken back
  std::vector<std::string> families;  // family names, ANSI
};
std::vector<FontTableEntry> SystemFontTable();
// Problems found in the root's hive files ("registry/x.reg: line N: ..."); such lines are
// skipped.
std::vector<std::string> RegistryErrors();

// Called at the start of each system call with its name and first argument (ANSI text, or
// empty), so tests can check which calls a program made and in what order. Null: no observer.
using CallObserver = std::function<void(std::string_view call, std::string_view argument)>;
void SetCallObserver(CallObserver observer);

// ---- Building roots (tests) ----
// A fresh root folder under the host's temporary folder, removed with the object. Add drives,
// files and hives, then Activate() to make it the root in use.
class RootBuilder {
 public:
  RootBuilder();
  ~RootBuilder();
  RootBuilder(const RootBuilder&) = delete;
  RootBuilder& operator=(const RootBuilder&) = delete;

  const std::string& root() const { return root_; }
  // Maps `letter` to the folder drives/<letter> inside the root (created) unless `host_folder`
  // is given; removable and CD-ROM drives can be left without media. Returns the host folder.
  std::string AddDrive(char letter, DriveType type = DriveType::kFixed,
                       const std::string& host_folder = "", bool has_media = true,
                       const std::string& label = "");
  // Writes a file (creating folders) at the host path of a stand-in path of a drive already
  // added, spelt in UTF-8 ("C:/fonts/a.ttf"). Returns the host path.
  std::string AddFile(const std::string& utf8_path, std::string_view contents = {});
  std::string AddFolder(const std::string& utf8_path);
  // A settings line ("windows = C:\WINDOWS", "platform = 1", ...); see docs/standin-system.md.
  void SetSetting(const std::string& line);
  // A hive file in the root's registry folder, written as given (raw bytes).
  void AddHive(const std::string& file_name, std::string_view bytes);
  // A hive written as a real export: "Windows Registry Editor Version 5.00", UTF-16LE with BOM;
  // `text` is UTF-8 without the header line.
  void AddHiveUtf16(const std::string& file_name, std::string_view text);
  // Writes the settings file and makes this the root in use.
  void Activate();

 private:
  std::string root_;
  std::vector<std::string> drive_lines_;
  std::vector<std::string> setting_lines_;
};

}  // namespace refit::standin

#endif  // TTFREFIT_PLATFORM_INCLUDE_SYSTEM_STANDIN_SYSTEM_H_

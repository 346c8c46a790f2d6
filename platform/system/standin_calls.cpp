// The Win32 calls that only read the stand-in system's settings: directories, the version,
// drives and volume information, and the thread's last error.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "afx_string.h"
#include "standin_system.h"
#include "system_internal.h"
#include "win32_system.h"

// ---- Win32 calls over the settings ----

using namespace refit::standin;
using refit::standin::internal::IsSeparator;
using refit::standin::internal::St;

namespace {

// Answers the directory, version and drive queries from the state behind St(); the host file
// system is consulted only when the current directory changes. Apart from the pair for the last
// error, the calls report to the observer through Notify before they check their arguments. Most
// text results go through CopyOut, whose return value tells a filled buffer from one that was too
// small. A directory stored by SetCurrentDirectoryA becomes the base for the relative paths that
// FullPath and MapToHost resolve later. Where a path helper fails, it has already set the last
// error, so callers just return.
thread_local DWORD t_last_error = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() {
  return t_last_error;
}
void SetLastError(DWORD error) {
  t_last_error = error;
}

namespace {

// Copies `s` with its NUL when it fits: its length; else the size needed with the NUL.
DWORD CopyOut(const std::string& s, LPSTR buffer, DWORD size) {
  // A null buffer counts as too small, and a short one is left untouched. "C:\WINDOWS" has 10
  // characters: a size of 11 copies it and returns 10, while a size of 10 returns 11.
  if (!buffer || size < s.size() + 1) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

// Stops at three characters so that a drive root keeps its separator: "C:\WINDOWS\" loses the last
// one, "C:\" does not.
std::string WithoutTrailingSeparator(std::string s) {
  while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

}  // namespace

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  internal::Notify("GetWindowsDirectoryA");
  return CopyOut(WithoutTrailingSeparator(St().settings.windows_directory), buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  internal::Notify("GetSystemDirectoryA");
  std::string dir = WithoutTrailingSeparator(St().settings.windows_directory);
  // Only a root still ends in a backslash here, and a second one would give "C:\\system32".
  if (dir.back() != '\\') dir += '\\';
  dir += St().settings.version.platform_id == VER_PLATFORM_WIN32_WINDOWS ? "SYSTEM" : "system32";
  return CopyOut(dir, buffer, size);
}

DWORD GetCurrentDirectoryA(DWORD buffer_length, LPSTR buffer) {
  internal::Notify("GetCurrentDirectoryA");
  return CopyOut(WithoutTrailingSeparator(St().current_directory), buffer, buffer_length);
}

BOOL SetCurrentDirectoryA(LPCSTR path_name) {
  internal::Notify("SetCurrentDirectoryA", path_name ? path_name : "");
  if (!path_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // FullPath stops ".." at the root, so the path MapToHost receives has nothing left that could
  // climb above it.
  std::optional<std::string> full = FullPath(path_name);
  if (!full) return FALSE;
  std::optional<HostPath> host = MapToHost(*full);
  if (!host) return FALSE;
  struct stat st;
  // MapToHost also succeeds for a missing last component and for the null device, so both are
  // refused here. stat follows links: a link to a folder passes, a dangling one counts as not
  // found.
  if (!host->exists || host->is_nul || ::stat(host->host.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  // Keeps the caller's spelling of the names, not the host's.
  St().current_directory = WithoutTrailingSeparator(*full);
  return TRUE;
}

DWORD GetFullPathNameA(LPCSTR file_name, DWORD buffer_length, LPSTR buffer, LPSTR* file_part) {
  internal::Notify("GetFullPathNameA", file_name ? file_name : "");
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<std::string> full = FullPath(file_name);
  if (!full) return 0;
  DWORD r = CopyOut(*full, buffer, buffer_length);
  // CopyOut returns the bare length only when it copied; otherwise the buffer has no path to point
  // into and *file_part stays as it was.
  if (file_part && r == full->size()) {
    std::size_t last = 0;
    // Stepping by whole characters keeps a trail byte 0x5C from passing for a backslash.
    // "C:\A\B.TXT" gives last = 5, the start of "B.TXT"; "C:\A\" also gives 5, which is its
    // length, so the file part is null.
    for (const char* p = buffer; *p; p = CharNextA(p)) {
      if (*p == '\\') last = static_cast<std::size_t>(p - buffer) + 1;
    }
    *file_part = last < full->size() ? buffer + last : nullptr;
  }
  return r;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  internal::Notify("GetVersionExA");
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  // The size the caller filled in decides which structure `info` points to, so it must be checked
  // before anything is written.
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const VersionInfo& v = St().settings.version;
  // With kExtended only the larger structure is refused, so a caller that retries with the smaller
  // one gets its answer.
  if (v.failure == VersionInfo::Failure::kAlways ||
      (v.failure == VersionInfo::Failure::kExtended && size == sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // On the 9x platform, version 4.10 with build 2222 yields a dwBuildNumber of 0x040A08AE.
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  // The 9x family keeps the version in the build number's high word.
  info->dwBuildNumber =
      v.platform_id == VER_PLATFORM_WIN32_WINDOWS
          ? static_cast<DWORD>(
                MAKELONG(static_cast<WORD>(v.build), static_cast<WORD>((v.major << 8) | v.minor)))
          : v.build;
  info->dwPlatformId = v.platform_id;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  // Copies at most one byte less than the array, so the zeroed last byte ends even a truncated
  // text.
  std::strncpy(info->szCSDVersion, v.csd.c_str(), sizeof info->szCSDVersion - 1);
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
    ex->wServicePackMajor = v.service_pack_major;
    ex->wServicePackMinor = v.service_pack_minor;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

namespace {

std::vector<char> PresentDriveLetters() {
  std::vector<char> letters;
  for (const DriveInfo& d : St().settings.drives) {
    if (d.type != DriveType::kAbsent) letters.push_back(d.letter);
  }
  return letters;
}

}  // namespace

DWORD GetLogicalDriveStringsA(DWORD buffer_length, LPSTR buffer) {
  internal::Notify("GetLogicalDriveStringsA");
  std::string list;
  for (char letter : PresentDriveLetters()) {
    list += letter;
    list += ":\\";
    // The string counts embedded NULs in its size, which the length checks below rely on.
    list += '\0';
  }
  // `list` holds every root with its NUL; the final empty string adds one more NUL.
  if (!buffer || buffer_length < list.size() + 1) return static_cast<DWORD>(list.size() + 1);
  std::memcpy(buffer, list.data(), list.size());
  buffer[list.size()] = '\0';
  // Drives A and C make 8 characters with their NULs: the buffer needs 9, and 8 is returned.
  return static_cast<DWORD>(list.size());
}

DWORD GetLogicalDrives() {
  internal::Notify("GetLogicalDrives");
  DWORD mask = 0;
  // Bit 0 stands for A, so C and D give 4 + 8 = 12. The letters must be upper case.
  for (char letter : PresentDriveLetters()) mask |= 1u << (letter - 'A');
  return mask;
}

UINT GetDriveTypeA(LPCSTR root_path_name) {
  internal::Notify("GetDriveTypeA", root_path_name ? root_path_name : "");
  // Null asks about the root of the current directory, its first three characters.
  std::string root = root_path_name ? root_path_name : St().current_directory.substr(0, 3);
  if (root.size() == 2) root += '\\';
  // Only a bare root is accepted: "C:" was completed above, but "C:\WINDOWS" has no drive type.
  if (root.size() != 3 || root[1] != ':' || !IsSeparator(root[2]) ||
      !std::isalpha(static_cast<unsigned char>(root[0]))) {
    return DRIVE_NO_ROOT_DIR;
  }
  const DriveInfo* d = internal::FindDrive(root[0]);
  if (!d) return DRIVE_NO_ROOT_DIR;
  switch (d->type) {
    case DriveType::kFixed:
      return DRIVE_FIXED;
    case DriveType::kRemovable:
      return DRIVE_REMOVABLE;
    case DriveType::kCdrom:
      return DRIVE_CDROM;
    case DriveType::kRemote:
      return DRIVE_REMOTE;
    case DriveType::kRamdisk:
      return DRIVE_RAMDISK;
    case DriveType::kAbsent:
      return DRIVE_NO_ROOT_DIR;
  }
  return DRIVE_UNKNOWN;
}

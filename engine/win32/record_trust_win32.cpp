// Records found on Windows: what a file of ours looks like there. Windows 2000's file systems
// give no owner that every volume keeps (FAT has none), so the owner is not judged; the type,
// links, size and place are, as on POSIX.
#include "engine/record_trust.h"

#include <shlobj.h>
#include <windows.h>

#include <cerrno>

#include "engine/win32/win32_file.h"

namespace refit::engine {
namespace {

// No record of a repair comes near this size (see the record's own limit on its runs).
constexpr std::uint64_t kMaxRecordBytes = 256 << 20;

using win32::Handle;

}  // namespace

std::string StateFolderOf(uid_t /*user*/) {
  // Asked once: the folder does not move while the process runs, and the shell's answer costs
  // registry reads.
  static const std::string kFolder = [] {
    char folder[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) !=
        S_OK) {
      return std::string();
    }
    return win32::JoinPath(folder, "ttfrefit");
  }();
  return kFolder;
}

bool ReadRecordFile(const std::string& path, uid_t /*font_owner*/, bool in_state_folder,
                    FoundRecord& found) {
  found = FoundRecord{};
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::Failed();
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    found.why = "it is a reparse point (a link), not a record of ours";
    return true;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    found.why = "it is not a regular file, so not a record of ours";
    return true;
  }
  // The reparse point itself when one was swapped in since the look: it is then judged as one.
  const Handle file(CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return win32::Failed();
  BY_HANDLE_FILE_INFORMATION info;
  if (!win32::FileInformation(file.get(), info)) return false;
  found.origin = RecordOrigin::kSuspect;
  const std::uint64_t size = win32::FileSize(info);
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    // Replaced between the look and the open: judged again by the next repair.
    found.origin = RecordOrigin::kForeign;
    found.why = "it was replaced while it was read";
  } else if (info.nNumberOfLinks != 1) {
    found.why =
        "it has " + std::to_string(info.nNumberOfLinks) + " links, and a record of ours has one";
  } else if (size > kMaxRecordBytes) {
    found.why = "it is " + std::to_string(size) + " bytes, far more than a record";
  } else if (in_state_folder && win32::FolderOfPath(path) != StateFolderOf(0)) {
    found.why = "it is not in this user's record folder";
  } else {
    found.origin = RecordOrigin::kOurs;
    found.bytes.assign(static_cast<std::size_t>(size), '\0');
    if (!win32::ReadAt(file.get(), found.bytes.data(), found.bytes.size(), 0)) {
      errno = EIO;
      return false;
    }
  }
  return true;
}

}  // namespace refit::engine

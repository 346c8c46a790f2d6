/*
 * Moves bytes between memory and a Win32 handle at a given 64-bit offset, and reports failure the
 * C way, as false with errno set. ReadAt and WriteAt loop over bounded calls, each given its
 * offset by At, while a KeptPointer on the stack puts the file pointer back on every way out. A
 * failing Win32 call goes through Failed, which has ErrnoFrom map the last error, so nothing may
 * overwrite that error in between. The path functions all rest on LastSeparator, so that they
 * agree on what counts as a separator.
 */
#include "engine/win32/win32_file.h"

#include <io.h>

#include <cerrno>

namespace refit::engine::win32 {
namespace {

// The file pointer of `file`, kept across a positioned call that moves it.
class KeptPointer {
 public:
  explicit KeptPointer(HANDLE file) : file_(file) {
    // A move by zero from the current place only reports the position. A low half of 0xFFFFFFFF is
    // also a valid answer, as at position 0x1FFFFFFFF, so the last error has to tell it from a
    // failure.
    high_ = 0;
    low_ = SetFilePointer(file_, 0, &high_, FILE_CURRENT);
    kept_ = !(low_ == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
  }
  ~KeptPointer() {
    if (!kept_) return;
    // SetFilePointer may change the last error, so the one left by the read or write is put back
    // for the caller.
    const DWORD error = GetLastError();
    LONG high = high_;
    SetFilePointer(file_, static_cast<LONG>(low_), &high, FILE_BEGIN);
    SetLastError(error);
  }
  KeptPointer(const KeptPointer&) = delete;
  KeptPointer& operator=(const KeptPointer&) = delete;

 private:
  HANDLE file_;
  LONG high_;
  DWORD low_;
  bool kept_;
};

// Splits the offset into the two halves Win32 takes: 0x100000010 gives Offset 0x10 and OffsetHigh
// 1.
OVERLAPPED At(std::uint64_t at) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(at >> 32);
  return overlapped;
}

// A call moves at most this much, so a size always fits a DWORD.
constexpr std::size_t kMaxCall = 1u << 30;

}  // namespace

HANDLE HandleOf(int descriptor) {
  return descriptor < 0 ? INVALID_HANDLE_VALUE
                        : reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

int ErrnoFrom(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

bool Failed() {
  errno = ErrnoFrom(GetLastError());
  return false;
}

bool ReadAt(HANDLE file, char* data, std::size_t size, std::uint64_t at, std::size_t* done) {
  if (done != nullptr) *done = 0;
  KeptPointer kept(file);
  while (size > 0) {
    OVERLAPPED overlapped = At(at);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(size < kMaxCall ? size : kMaxCall);
    if (!ReadFile(file, data, want, &got, &overlapped)) {
      // Given an OVERLAPPED offset, a synchronous ReadFile at the end of the file fails with this
      // error instead of succeeding with zero bytes.
      if (GetLastError() == ERROR_HANDLE_EOF) {
        errno = EIO;
        return false;
      }
      return Failed();
    }
    // Without progress the loop would never end.
    if (got == 0) {
      errno = EIO;
      return false;
    }
    data += got;
    size -= got;
    at += got;
    if (done != nullptr) *done += got;
  }
  return true;
}

bool WriteAt(HANDLE file, const char* data, std::size_t size, std::uint64_t at, std::size_t* done) {
  if (done != nullptr) *done = 0;
  KeptPointer kept(file);
  while (size > 0) {
    OVERLAPPED overlapped = At(at);
    DWORD wrote = 0;
    const DWORD want = static_cast<DWORD>(size < kMaxCall ? size : kMaxCall);
    // Failed reads the last error before the destructor of `kept` runs.
    if (!WriteFile(file, data, want, &wrote, &overlapped)) return Failed();
    if (wrote == 0) {
      errno = EIO;
      return false;
    }
    data += wrote;
    size -= wrote;
    at += wrote;
    if (done != nullptr) *done += wrote;
  }
  return true;
}

bool FileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(file, &info) ? true : Failed();
}

std::uint64_t FileIndex(const BY_HANDLE_FILE_INFORMATION& info) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
}

std::uint64_t FileSize(const BY_HANDLE_FILE_INFORMATION& info) {
  return std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
}

std::size_t LastSeparator(const std::string& path) {
  std::size_t last = std::string::npos;
  // Scans forward, because a trail byte can only be told from a separator by the lead byte before
  // it.
  for (std::size_t at = 0; at < path.size(); ++at) {
    const char c = path[at];
    if (c == '\\' || c == '/') {
      last = at;
    } else if (IsDBCSLeadByte(static_cast<BYTE>(c)) && at + 1 < path.size()) {
      ++at;  // the trail byte may be 0x5C, the byte of '\'
    }
  }
  return last;
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t last = LastSeparator(path);
  if (last == std::string::npos) return ".";
  // "C:\" and "\" keep their separator: they are the root folder.
  if (last == 0 || (last == 2 && path[1] == ':')) return path.substr(0, last + 1);
  // "C:\f\a.ttf" has its last separator at 4 and gives "C:\f"; "C:\a.ttf" has it at 2 and was
  // answered above with "C:\".
  return path.substr(0, last);
}

std::string BaseNameOfPath(const std::string& path) {
  const std::size_t last = LastSeparator(path);
  // A path that ends in a separator gives an empty name.
  return last == std::string::npos ? path : path.substr(last + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // Comparing the last byte with '\' would not do: it may be a trail byte, and the folder then
  // still needs its separator.
  if (!folder.empty() && LastSeparator(folder) == folder.size() - 1) return folder + name;
  return folder + "\\" + name;
}

}  // namespace refit::engine::win32

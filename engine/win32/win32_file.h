// What the engine's Win32 file layer shares: positioned reads and writes on a handle, the errno
// value and the text for a Win32 error, and paths in the system code page split at their last
// separator without mistaking the second byte of a double-byte character for one.
#ifndef TTFREFIT_ENGINE_WIN32_WIN32_FILE_H_
#define TTFREFIT_ENGINE_WIN32_WIN32_FILE_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace refit::engine::win32 {

// A handle closed when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The Win32 handle of a C run-time descriptor; INVALID_HANDLE_VALUE for none.
HANDLE HandleOf(int descriptor);

// The errno value closest to a Win32 error (ERROR_DISK_FULL -> ENOSPC, ...); EIO for others.
// ERROR_SHARING_VIOLATION and ERROR_LOCK_VIOLATION give EBUSY.
int ErrnoFrom(DWORD error);
// Sets errno from GetLastError() and returns false, for `return Failed();`.
bool Failed();

// Positioned reads and writes (an OVERLAPPED offset). The handle's file pointer, which its C
// stream reads from, is left where it was. `done`, when given, counts the bytes moved before a
// failure. A read that meets the end of the file fails with errno EIO, as a short read.
bool ReadAt(HANDLE file, char* data, std::size_t size, std::uint64_t at,
            std::size_t* done = nullptr);
bool WriteAt(HANDLE file, const char* data, std::size_t size, std::uint64_t at,
             std::size_t* done = nullptr);

// Volume serial number, file index and size of an open file.
bool FileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION& info);
std::uint64_t FileIndex(const BY_HANDLE_FILE_INFORMATION& info);
std::uint64_t FileSize(const BY_HANDLE_FILE_INFORMATION& info);

// Where the folder part of `path` ends: the position of its last '\' or '/' (scanned by
// character in the system code page), or npos.
std::size_t LastSeparator(const std::string& path);
// The folder holding `path` ("." for a bare name) and its last component.
std::string FolderOfPath(const std::string& path);
std::string BaseNameOfPath(const std::string& path);
// `folder` and `name` joined with one '\'.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace refit::engine::win32

#endif  // TTFREFIT_ENGINE_WIN32_WIN32_FILE_H_

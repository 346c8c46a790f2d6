// What Windows 2000's MSVCRT.DLL lacks of what the prebuilt C++ run-time calls. libstdc++'s file
// buffers (linked into every program by <iostream>) import _fstat64, which came with later
// systems' MSVCRT.DLL: a program that imports it does not start on Windows 2000. This file
// gives the import its own pointer: where MSVCRT.DLL has _fstat64 it is called, found at run
// time; otherwise the status comes from the file's handle, with what the run-time reads of it
// (type, size, links, times).
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

namespace {

// Seconds since 1970 of a FILETIME (100 ns since 1601).
__time64_t UnixTime(const FILETIME& time) {
  const unsigned long long ticks =
      static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  return static_cast<__time64_t>(ticks / 10000000ull) - 11644473600ll;
}

int __cdecl Fstat64(int descriptor, struct _stat64* status) {
  using Newer = int(__cdecl*)(int, struct _stat64*);
  static const Newer newer = reinterpret_cast<Newer>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "_fstat64")));
  if (newer != nullptr) return newer(descriptor, status);
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  *status = {};
  switch (GetFileType(file) & ~FILE_TYPE_REMOTE) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(file, &info)) {
        errno = EBADF;
        return -1;
      }
      const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
      status->st_mode = static_cast<unsigned short>((folder ? _S_IFDIR : _S_IFREG) | _S_IREAD |
                                                    (read_only ? 0 : _S_IWRITE));
      status->st_nlink = static_cast<short>(info.nNumberOfLinks);
      status->st_size =
          static_cast<__int64>(std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
      status->st_atime = UnixTime(info.ftLastAccessTime);
      status->st_mtime = UnixTime(info.ftLastWriteTime);
      status->st_ctime = UnixTime(info.ftCreationTime);
      return 0;
    }
    case FILE_TYPE_CHAR:
      status->st_mode = _S_IFCHR | _S_IREAD | _S_IWRITE;
      status->st_nlink = 1;
      return 0;
    case FILE_TYPE_PIPE:
      status->st_mode = _S_IFIFO | _S_IREAD | _S_IWRITE;
      status->st_nlink = 1;
      return 0;
    default:
      errno = EBADF;
      return -1;
  }
}

}  // namespace

// The import pointer the run-time's calls go through, resolved here instead of from
// MSVCRT.DLL's import library.
extern "C" int(__cdecl* const refit_fstat64_import)(int, struct _stat64*) __asm__(
    "__imp___fstat64") = Fstat64;

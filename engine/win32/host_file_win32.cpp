#include "engine/host_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "engine/font_repair.h"
#include "engine/win32/folder_listing.h"
#include "engine/win32/win32_file.h"

namespace refit::engine {

bool IsReadOnlyFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

OpenedFile OpenHostFile(const char* path, const char* mode) {
  OpenedFile opened;
  const std::string_view kind(mode);
  const bool update = kind == "r+b" || kind == "r+";
  if (!update && kind != "rb" && kind != "r") {
    opened.stream = std::fopen(path, mode);
    if (opened.stream != nullptr) opened.path = path;
    return opened;
  }
  // A longer path is refused here rather than by each call on it, so that the font's record,
  // whose name is longer still, always has a place.
  if (std::strlen(path) >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return opened;
  }
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A folder does not open as a file; a read-only font is not opened for update.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
      return opened;
    }
    if (update && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      errno = EACCES;
      return opened;
    }
  }
  // Others may read and write the font while it is open, as with the C library's fopen, but not
  // delete or rename it: the path names the held file until it is closed.
  const HANDLE file =
      CreateFileA(path, GENERIC_READ | (update ? GENERIC_WRITE : 0),
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    win32::Failed();
    return opened;
  }
  const int descriptor =
      ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | (update ? 0 : _O_RDONLY));
  if (descriptor < 0) {
    CloseHandle(file);
    errno = EMFILE;
    return opened;
  }
  opened.stream = ::_fdopen(descriptor, update ? "r+b" : "rb");
  if (opened.stream == nullptr) {
    const int error = errno;
    ::_close(descriptor);
    errno = error;
    return opened;
  }
  opened.path = path;
  return opened;
}

std::size_t ReadDescriptorAt(int descriptor, unsigned char* buffer, std::size_t size,
                             std::uint64_t position) {
  std::size_t done = 0;
  win32::ReadAt(win32::HandleOf(descriptor), reinterpret_cast<char*>(buffer), size, position,
                &done);
  return done;
}

// fontrefit.exe lists folders with FindFirstFileA and names each font by its path: no entry
// of a folder descriptor is ever opened here.
std::FILE* OpenListedEntry(const ListedEntry&, bool, struct stat&) {
  errno = ENOSYS;
  return nullptr;
}

void ShareFolderListings(bool share) {
  win32::SetSharing(share);
}

bool IsReadOnlyEntry(const ListedEntry&) {
  return false;
}

bool ListedEntryIsLink(const ListedEntry&) {
  return false;
}

}  // namespace refit::engine

#include "engine/font_repair.h"
#include "engine/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace refit::engine {

bool IsReadOnlyFile(const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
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
  // O_NONBLOCK: a FIFO without a writer would make a plain open wait for ever.
  const int fd = ::open(path, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return opened;
  struct stat& status = opened.status;
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return opened;
  }
  if ((update && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) ||
      S_ISDIR(status.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(status.st_mode) ? EISDIR : EACCES;
    return opened;
  }
  // O_NONBLOCK stays set: Linux ignores it for reads and writes of a regular file (they never
  // return EAGAIN for it), and anything else is refused by the engine before it reads.
  opened.stream = ::fdopen(fd, mode);
  if (opened.stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return opened;
  }
  opened.path = path;
  opened.status_known = true;
  return opened;
}

std::size_t ReadDescriptorAt(int descriptor, unsigned char* buffer, std::size_t size,
                             std::uint64_t position) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(descriptor, buffer + done, size - done, static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

namespace {

bool SameFile(const struct stat& status, std::uint64_t device, std::uint64_t inode) {
  return static_cast<std::uint64_t>(status.st_dev) == device &&
         static_cast<std::uint64_t>(status.st_ino) == inode;
}

}  // namespace

// The entry of a folder listing, opened relative to the folder (no link followed unless the
// entry says so) with the read-only rule of OpenHostFile, and only when it is the file listed:
// else null with errno ESTALE, before anything of it is read. `status` is the descriptor's.
std::FILE* OpenListedEntry(const ListedEntry& entry, bool update, struct stat& status) {
  const std::string& name = entry.name;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = ::openat(entry.folder_fd, name.c_str(),
                          (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                              (entry.follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) return nullptr;
  int error = 0;
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if (!SameFile(status, entry.device, entry.inode)) {
    error = ESTALE;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (update && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) {
    error = EACCES;
  }
  std::FILE* file = error == 0 ? ::fdopen(fd, update ? "r+b" : "rb") : nullptr;
  if (file == nullptr) {
    if (error == 0) error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

// True when the listed entry is a regular file without its owner's write permission.
bool IsReadOnlyEntry(const ListedEntry& entry) {
  struct stat status;
  return ::fstatat(entry.folder_fd, entry.name.c_str(), &status,
                   entry.follow_links ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

// A font's attribute names its record: no look-up of a folder to share.
void ShareFolderListings(bool) {}

bool ListedEntryIsLink(const ListedEntry& entry) {
  struct stat link;
  return ::fstatat(entry.folder_fd, entry.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(link.st_mode) && SameFile(link, entry.device, entry.inode);
}

}  // namespace refit::engine

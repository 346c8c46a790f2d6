/*
 * Carries positioned reads and writes through short transfers and EINTR, flushes folders, and
 * turns a font attribute's value into a record path or removes the record at one. The only state
 * kept between calls is a thread-local flag, set when a write fails with EFBIG and not cleared
 * here. WriteAt and FlushFolder leave the reason for a failure in errno, so it must be read before
 * another call changes it.
 */
#include "engine/in_place_commit_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/in_place_commit_hold.h"

namespace refit::engine {

std::string ErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

namespace detail {

FileIdentity IdentityFrom(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size)};
}

thread_local bool t_file_too_large = false;

bool WriteAt(int fd, const char* data, std::size_t size, std::uint64_t at, std::size_t* written) {
  if (written != nullptr) *written = 0;
  while (size > 0) {
    const ssize_t done = ::pwrite(fd, data, size, static_cast<off_t>(at));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // A zero return does not set errno; a stale EFBIG would otherwise raise the flag below.
      if (done == 0) errno = EIO;
      if (errno == EFBIG) t_file_too_large = true;
      return false;
    }
    // Continues after a short write: 1000 of 4096 bytes written at 8192 leaves 3096 to write at
    // 9192.
    data += done;
    size -= static_cast<std::size_t>(done);
    at += static_cast<std::uint64_t>(done);
    if (written != nullptr) *written += static_cast<std::size_t>(done);
  }
  return true;
}

bool ReadAt(int fd, char* data, std::size_t size, std::uint64_t at) {
  while (size > 0) {
    const ssize_t done = ::pread(fd, data, size, static_cast<off_t>(at));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
    at += static_cast<std::uint64_t>(done);
  }
  return true;
}

bool FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  // Saved because close may overwrite the errno of a failed fsync.
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

static bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string RecordPathFromAttribute(std::string_view value, const std::string& font_path) {
  if (!value.empty() && value[0] == '/') {
    return EndsWith(value, ".refit-journal") && value.find("/../") == std::string_view::npos
               ? std::string(value)
               : std::string();
  }
  // substr clamps to the value's length, so a value shorter than the prefix just compares unequal.
  const bool reused = value.substr(0, kRecordFilePrefix.size()) == kRecordFilePrefix;
  const bool own = value.size() > 1 && value[0] == '.' && EndsWith(value, ".refit-journal");
  if ((!reused && !own) || value.find('/') != std::string_view::npos || font_path.empty()) {
    return "";
  }
  const std::string folder = FolderOf(font_path);
  // For folder "/fonts" and value ".a.refit-journal" this gives "/fonts/.a.refit-journal"; the
  // root folder is dropped to avoid a double slash.
  return (folder == "/" ? "" : folder) + "/" + std::string(value);
}

void RemoveUnusedRecordFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  // Zeroed start and length cover the whole file, and open file description locks require a zero
  // l_pid.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Removed only while locked, and only when the name still names the file locked.
  struct stat held, named;
  // F_OFD_SETLK does not wait: a conflicting lock leaves the file in place.
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0 && ::fstat(fd, &held) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

}  // namespace detail
}  // namespace refit::engine

#include "engine/in_place_commit_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>

#include "engine/in_place_commit_files.h"

namespace refit::engine {

using detail::IdentityFrom;

FontHold::~FontHold() {
  if (owns_fd_) ::close(fd_);
}

bool FontHold::Take(std::FILE* file, bool exclusive, std::chrono::milliseconds wait,
                    std::string& error, FailureKind& kind, const std::string* given_path,
                    const struct stat* opened) {
  if (given_path != nullptr) given_path_ = *given_path;
  const int stream_fd = ::fileno(file);
  if (stream_fd < 0) return true;
  // The type of an open file does not change: the opener's status of this descriptor serves.
  struct stat status;
  if (opened != nullptr) {
    status = *opened;
  } else if (::fstat(stream_fd, &status) != 0) {
    error = "cannot read the file's status: " + ErrorText(errno);
    kind = FailureKind::kReadError;
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? "not a regular file: a folder" : "not a regular file";
    kind = FailureKind::kNotRegularFile;
    return false;
  }
  if (exclusive) {
    // A descriptor of its own on the same open file: the lock belongs to the open file, so it
    // lasts until this descriptor is closed, after the font's stream, when the record is gone.
    fd_ = ::fcntl(stream_fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
      error = "cannot hold the file: " + ErrorText(errno);
      kind = FailureKind::kCannotOpen;
      return false;
    }
    owns_fd_ = true;
  } else {
    // A check writes nothing: its lock may end with the stream.
    fd_ = stream_fd;
  }
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) break;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      error = "cannot lock the file: " + ErrorText(errno);
      kind = FailureKind::kCannotOpen;
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error = "the file is being repaired by another process";
      kind = FailureKind::kBusy;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Identity and size under the lock: nothing that locks can change them from here on.
  if (::fstat(fd_, &status) != 0) {
    error = "cannot read the file's status: " + ErrorText(errno);
    kind = FailureKind::kReadError;
    return false;
  }
  identity_ = IdentityFrom(status);
  owner_ = status.st_uid;
  return true;
}

const std::string& FontHold::host_path() const {
  if (!host_path_known_ && fd_ >= 0) {
    host_path_known_ = true;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link, target.data(), target.size());
    if (length > 0 && static_cast<std::size_t>(length) < target.size() && target[0] == '/') {
      target.resize(static_cast<std::size_t>(length));
      host_path_ = target;
    }
  }
  return host_path_;
}

bool FontHold::Unchanged(std::string& error) const {
  if (fd_ < 0) return true;
  struct stat status;
  if (::fstat(fd_, &status) != 0 || !(IdentityFrom(status) == identity_)) {
    error = "the file changed during the repair: it was " + std::to_string(identity_.size) +
            " bytes, now " + std::to_string(static_cast<std::uint64_t>(status.st_size)) +
            "; nothing was written";
    return false;
  }
  if (entry_folder_ >= 0) return EntryNamesFile(error);
  // The path as the front end gave it when it is a host path, else the one the system knows.
  given_names_file_ = false;
  const bool given = !host_path_known_ && !given_path_.empty();
  const std::string& path = given ? given_path_ : host_path();
  if (path.empty()) return true;
  // Whether `name` names the held file. A given path's last component is looked at first:
  // `itself` when it is the file, not a link to it (then the path's folder is the file's).
  const auto names = [this](const std::string& name, bool follow, bool& itself) {
    struct stat named;
    itself = false;
    if ((follow ? ::stat(name.c_str(), &named) : ::lstat(name.c_str(), &named)) != 0) return false;
    if (follow || !S_ISLNK(named.st_mode)) {
      itself = !follow;
    } else if (::stat(name.c_str(), &named) != 0) {
      return false;
    }
    return static_cast<std::uint64_t>(named.st_ino) == identity_.inode &&
           static_cast<std::uint64_t>(named.st_dev) == identity_.device;
  };
  bool itself = false;
  bool ok = false;
  if (given && owns_fd_ && path[0] != '/') {
    // For a repair, a relative path is made absolute with the working folder as it is now, the
    // folder a look by the relative path starts from: the commit then uses the absolute path,
    // whatever the working folder becomes.
    char working[PATH_MAX];
    if (::getcwd(working, sizeof working) != nullptr && working[0] == '/') {
      direct_path_ = std::string(working) + (working[1] == '\0' ? "" : "/") + path;
      ok = names(direct_path_, /*follow=*/false, itself);
    }
    if (!ok) {
      // A folder above the working folder may not be searchable: the relative path decides.
      ok = names(path, /*follow=*/false, itself);
      itself = false;
    }
  } else {
    direct_path_ = path;
    ok = names(path, /*follow=*/!given, itself);
    itself = itself && path[0] == '/';
  }
  if (!ok) {
    error = "the file was replaced or removed during the repair; nothing was written";
    return false;
  }
  given_names_file_ = itself;
  return true;
}

void FontHold::NameEntry(int folder_fd, std::string name, bool follow_links) {
  entry_folder_ = folder_fd;
  entry_name_ = std::move(name);
  entry_follows_links_ = follow_links;
}

bool FontHold::EntryNamesFile(std::string& error) const {
  given_names_file_ = false;
  struct stat named;
  const char* name = entry_name_.c_str();
  bool ok = ::fstatat(entry_folder_, name, &named, AT_SYMLINK_NOFOLLOW) == 0;
  const bool itself = ok && !S_ISLNK(named.st_mode);
  if (ok && !itself) ok = entry_follows_links_ && ::fstatat(entry_folder_, name, &named, 0) == 0;
  if (!ok || static_cast<std::uint64_t>(named.st_ino) != identity_.inode ||
      static_cast<std::uint64_t>(named.st_dev) != identity_.device) {
    error = "the folder's entry was replaced or removed during the repair; nothing was written";
    return false;
  }
  // The entry is the file itself: its path (absolute) then names the file's folder and the
  // entry, which lets a commit take the host path without /proc.
  if (!itself || given_path_.empty()) return true;
  if (given_path_[0] == '/') {
    direct_path_ = given_path_;
  } else {
    char working[PATH_MAX];
    if (!owns_fd_ || ::getcwd(working, sizeof working) == nullptr || working[0] != '/') {
      return true;
    }
    direct_path_ = std::string(working) + (working[1] == '\0' ? "" : "/") + given_path_;
  }
  given_names_file_ = true;
  return true;
}

void FontHold::KnowHostPath(std::string path) const {
  host_path_ = std::move(path);
  host_path_known_ = true;
}

}  // namespace refit::engine

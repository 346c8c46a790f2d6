#include "engine/in_place_commit_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "engine/in_place_commit_files.h"

namespace refit::engine {

using detail::IdentityFrom;

FontHold::~FontHold() {
  if (owns_fd_) ::close(fd_);
}

bool FontHold::Take(const OpenedFile& opened, bool exclusive, std::chrono::milliseconds wait,
                    std::string& error, FailureKind& kind) {
  given_path_ = opened.path;
  const int stream_fd = ::fileno(opened.stream);
  if (stream_fd < 0) return true;
  // The type of an open file does not change: the opener's status of this descriptor serves.
  struct stat status;
  if (opened.status_known) {
    status = opened.status;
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

namespace {

// Whether `name` names the held file of `identity`: `follow` follows a link at the last
// component; else a link there is looked through and `itself` says whether it was none.
bool Names(const FileIdentity& identity, const std::string& name, bool follow, bool& itself) {
  struct stat named;
  itself = false;
  if ((follow ? ::stat(name.c_str(), &named) : ::lstat(name.c_str(), &named)) != 0) return false;
  if (follow || !S_ISLNK(named.st_mode)) {
    itself = !follow;
  } else if (::stat(name.c_str(), &named) != 0) {
    return false;
  }
  return static_cast<std::uint64_t>(named.st_ino) == identity.inode &&
         static_cast<std::uint64_t>(named.st_dev) == identity.device;
}

}  // namespace

const std::string& FontHold::host_path() const {
  if (!host_path_known_ && fd_ >= 0) {
    host_path_known_ = true;
    // The opener's path resolved, trusted only while it names the held file.
    char* resolved = given_path_.empty() ? nullptr : ::realpath(given_path_.c_str(), nullptr);
    if (resolved != nullptr) {
      bool itself = false;
      if (Names(identity_, resolved, /*follow=*/true, itself)) host_path_ = resolved;
      std::free(resolved);
    }
  }
  return host_path_;
}

const std::string* FontHold::direct_path() const {
  if (!given_names_file_) return nullptr;
  if (!direct_path_made_) {
    direct_path_made_ = true;
    if (given_path_[0] == '/') {
      direct_path_ = given_path_;
    } else {
      // Made absolute only for a record, with the working folder as it is now, and trusted only
      // when the absolute path names the file itself too.
      char working[PATH_MAX];
      bool itself = false;
      const bool known =
          owns_fd_ && ::getcwd(working, sizeof working) != nullptr && working[0] == '/';
      if (known)
        direct_path_ = std::string(working) + (working[1] == '\0' ? "" : "/") + given_path_;
      if (!known || !Names(identity_, direct_path_, /*follow=*/false, itself) || !itself) {
        given_names_file_ = false;
        return nullptr;
      }
    }
  }
  return &direct_path_;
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
  given_names_file_ = false;
  direct_path_made_ = false;
  if (entry_folder_ >= 0) return EntryNamesFile(error);
  // The opener's path, whichever opener gave it, must name the held file: a path that names
  // another (a folder on the way or the file itself replaced, or an opener's path that never
  // named it) fails the repair before any write.
  if (given_path_.empty()) return true;
  bool itself = false;
  if (!Names(identity_, given_path_, /*follow=*/false, itself)) {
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
  // The entry is the file itself: its path then names the file's folder and the entry, which
  // lets a commit take the host path without resolving it (see direct_path).
  given_names_file_ = itself && !given_path_.empty();
  return true;
}

void FontHold::KnowHostPath(std::string path) const {
  host_path_ = std::move(path);
  host_path_known_ = true;
}

}  // namespace refit::engine

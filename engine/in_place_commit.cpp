#include "engine/in_place_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/in_place_commit_plan.h"
#include "engine/record_trust.h"
#include "engine/repair_fields.h"

namespace refit::engine {

std::string ErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

namespace {

FileIdentity IdentityFrom(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size)};
}

// Set when a write of this thread failed with EFBIG: past the file size limit the kernel raises
// SIGXFSZ with that error, and only then.
thread_local bool t_file_too_large = false;

// Writes the whole span; `written`, when given, counts the bytes written before a failure.
bool WriteAt(int fd, const char* data, std::size_t size, std::uint64_t at,
             std::size_t* written = nullptr) {
  if (written != nullptr) *written = 0;
  while (size > 0) {
    const ssize_t done = ::pwrite(fd, data, size, static_cast<off_t>(at));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = EIO;
      if (errno == EFBIG) t_file_too_large = true;
      return false;
    }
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

// Flushes a folder's entries (a created or removed record) to the device.
bool FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

// Makes the folders of the state folder's record path, owner-only.
void MakeFolders(const std::string& folder) {
  for (std::size_t at = 1; at != std::string::npos;) {
    at = folder.find('/', at + 1);
    ::mkdir(folder.substr(0, at).c_str(), 0700);
  }
}

// The process's id, kept rather than asked for at every commit. A child made by fork() gets its
// own id in the child's handler before it runs any code of ours, so a forked child never takes
// its parent's record file for its own.
std::atomic<pid_t> g_process_id{0};

pid_t ProcessId() {
  static const bool kForkHandled =
      ::pthread_atfork(nullptr, nullptr, [] { g_process_id.store(::getpid()); }) == 0;
  pid_t pid = kForkHandled ? g_process_id.load() : 0;
  if (pid == 0) {
    pid = ::getpid();
    if (kForkHandled) g_process_id.store(pid);
  }
  return pid;
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes the thread record files that killed runs of this user left in `folder`: a file that no
// process holds (its lock is free) and whose font does not name it (no record, or a record whose
// font's attribute names another file or none) serves no one. Another user's file, or a link, is
// not ours to judge and stays. A thread looks when it makes its record file in a folder; `own` is
// that file.
void RemoveLeftoverRecordFiles(const std::string& folder, const std::string& own) {
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return;
  }
  const uid_t me = ::geteuid();
  for (;;) {
    const struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name.substr(0, kRecordFilePrefix.size()) != kRecordFilePrefix || name == own) continue;
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status, named;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // A write lock of its thread keeps a file in use from a read lock here.
    bool leftover = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
                    status.st_uid == me && status.st_size < (1 << 20) &&
                    ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    if (leftover) {
      std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
      JournalRecord record;
      if (ReadAt(fd, bytes.data(), bytes.size(), 0) && DecodeJournal(bytes, record)) {
        char value[4096];
        const ssize_t length =
            ::lgetxattr(record.font_path.c_str(), kRecordAttribute, value, sizeof value);
        leftover =
            !(length >= 0 && std::string_view(value, static_cast<std::size_t>(length)) == name);
      }
    }
    // Removed only when the name still names the file judged.
    if (leftover && ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == status.st_dev && named.st_ino == status.st_ino) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// The record file a thread reuses for the commits of the fonts of one folder: made there once,
// written at its start for each commit, removed when the thread ends or moves to another folder.
// It is locked (an open-file-description lock) while it is in use, so a repair that finds it
// named by a font after a crash can tell that no one uses it any more. A file that a font may
// still name after a failed removal of the name is given up: closed and left for the next repair.
class ThreadRecordFile {
 public:
  ThreadRecordFile() = default;
  ThreadRecordFile(const ThreadRecordFile&) = delete;
  ThreadRecordFile& operator=(const ThreadRecordFile&) = delete;
  ~ThreadRecordFile() { Drop(/*remove=*/true); }

  // The host path of a font whose absolute given path `given` names it (its last component not
  // a link) without reading /proc: where `given`'s folder holds this thread's record file, and
  // the record file's folder still holds it under the name it was made by, both are that
  // folder, so the font's host path is that folder's and the last component of `given`. False
  // when either does not hold (the font is in another folder, a folder was moved or replaced):
  // then the host path is read from /proc.
  bool HostPathFor(const std::string& given, std::string& host) {
    if (fd_ < 0 || failed_ || pid_ != ProcessId() || given_folder_.empty()) return false;
    const std::string folder = FolderOf(given);
    if (folder != given_folder_) return false;
    // Given as the host path's folder (an absolute path as /proc gives it), one look serves.
    struct stat named;
    if (folder != folder_ &&
        (::lstat(((folder == "/" ? "" : folder) + "/" + name_).c_str(), &named) != 0 ||
         named.st_dev != device_ || named.st_ino != inode_)) {
      return false;
    }
    if (!StillThere()) return false;
    host = (folder_ == "/" ? "" : folder_) + "/" + BaseNameOf(given);
    return true;
  }

  // A descriptor of the record file for fonts in `folder`, and its name there; -1 when the
  // folder takes none (then the font gets a record file of its own). `given`, when given, is
  // the path the font was named by, the file itself: its folder is kept for HostPathFor.
  // `checked`: HostPathFor found the file where it was made for this commit, just now.
  int For(const std::string& folder, bool durable, std::string& name, const std::string* given,
          bool checked) {
    given_folder_.clear();
    const pid_t pid = ProcessId();
    if (pid_ != pid) {
      // A forked child: the file belongs to the parent, which goes on using it.
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      folder_.clear();
      failed_ = false;
      pid_ = pid;
    }
    if (folder_ == folder && failed_) {
      errno = failed_error_;
      return -1;
    }
    if (folder_ != folder || fd_ < 0 || !(checked || StillThere())) {
      // Another folder, or the file was removed or replaced under its name (then the name is
      // not ours to remove).
      Drop(/*remove=*/folder_ != folder && fd_ >= 0 && StillThere());
      folder_ = folder;
      failed_ = !Make();
      if (failed_ && errno == EAGAIN) failed_ = !Make();  // taken away before it was locked
      if (failed_) {
        failed_error_ = errno;
        return -1;
      }
      RemoveLeftoverRecordFiles(folder_, name_);
    }
    if (durable && !flushed_) {
      // The file's name must be on the device before a font names it.
      if (!FlushFolder(folder_)) return -1;
      flushed_ = true;
    }
    name = name_;
    if (given != nullptr) given_folder_ = FolderOf(*given);
    return fd_;
  }

  // The folder takes no attribute naming it: its fonts get record files of their own.
  void NoAttributes() {
    Drop(/*remove=*/true);
    failed_ = true;
    failed_error_ = ENOTSUP;
  }

  // A font may still name the file: it is left as it is, and the next commit makes another.
  void GiveUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    folder_.clear();
    given_folder_.clear();
  }

 private:
  std::string Path() const { return (folder_ == "/" ? "" : folder_) + "/" + name_; }

  bool StillThere() const {
    struct stat named;
    return ::lstat(Path().c_str(), &named) == 0 && named.st_dev == device_ &&
           named.st_ino == inode_;
  }

  bool Make() {
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::uint64_t random = 0;
      if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        random = static_cast<std::uint64_t>(::getpid()) << 32 ^
                 static_cast<std::uint64_t>(
                     std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 static_cast<std::uint64_t>(attempt);
      }
      char hex[24];
      std::snprintf(hex, sizeof hex, "%012llx",
                    static_cast<unsigned long long>(random & 0xFFFFFFFFFFFFull));
      name_ = std::string(kRecordFilePrefix) + hex;
      fd_ = ::open(Path().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ >= 0) break;
      if (errno != EEXIST) return false;
    }
    if (fd_ < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    struct stat status;
    if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0 || ::fstat(fd_, &status) != 0) {
      const int error = errno;
      Drop(/*remove=*/true);
      errno = error;
      return false;
    }
    device_ = status.st_dev;
    inode_ = status.st_ino;
    flushed_ = false;
    // Until it was locked, another process's look for leftovers could take the new file for
    // one and remove it: only a file still there under its name once locked is ours to use.
    if (!StillThere()) {
      ::close(fd_);
      fd_ = -1;
      errno = EAGAIN;
      return false;
    }
    return true;
  }

  void Drop(bool remove) {
    given_folder_.clear();
    if (fd_ < 0) return;
    if (remove && pid_ == ProcessId()) ::unlink(Path().c_str());
    ::close(fd_);
    fd_ = -1;
  }

  pid_t pid_ = 0;
  std::string folder_;
  std::string given_folder_;  // the folder of the last font's given path, as given
  std::string name_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool flushed_ = false;
  bool failed_ = false;   // the folder takes no record file, or its fonts no attribute
  int failed_error_ = 0;  // why
};

thread_local ThreadRecordFile t_record_file;

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The record file the font's attribute names: a reused record file or a record file of its own
// beside the font (a plain name, in the font's folder), or one in the state folder (a full
// path). Empty when the value names no record file.
std::string RecordPathFromAttribute(std::string_view value, const std::string& font_path) {
  if (!value.empty() && value[0] == '/') {
    return EndsWith(value, ".refit-journal") && value.find("/../") == std::string_view::npos
               ? std::string(value)
               : std::string();
  }
  const bool reused = value.substr(0, kRecordFilePrefix.size()) == kRecordFilePrefix;
  const bool own = value.size() > 1 && value[0] == '.' && EndsWith(value, ".refit-journal");
  if ((!reused && !own) || value.find('/') != std::string_view::npos || font_path.empty()) {
    return "";
  }
  const std::string folder = FolderOf(font_path);
  return (folder == "/" ? "" : folder) + "/" + std::string(value);
}

// False when the font's file system keeps no extended attributes.
bool TakesAttributes(int fd) {
  char value[1];
  return ::fgetxattr(fd, kRecordAttribute, value, 0) >= 0 || errno != ENOTSUP;
}

// Removes a record file that a font named, once no process holds it.
void RemoveUnusedRecordFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Removed only while locked, and only when the name still names the file locked.
  struct stat held, named;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0 && ::fstat(fd, &held) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

}  // namespace

// ---- FontHold ----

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

// ---- Recovery ----

RecoveryReport RecoverFont(std::FILE* file, const FontHold& hold, bool apply, bool durable) {
  RecoveryReport report;
  if (!hold.has_descriptor()) return report;
  auto fail_untouched = [&report](FailureKind kind, std::string error) {
    report.found = true;
    report.ok = false;
    report.failure = kind;
    report.error = std::move(error);
    return report;
  };
  const std::string remove_hint = std::string(" (remove the attribute, setfattr -x ") +
                                  kRecordAttribute + ", when the font is known to be whole)";
  std::string record_path;
  FoundRecord found;
  // Why the record that the font's attribute names cannot be applied, when it is lost (missing,
  // not whole, or replaced by a file that is not ours): then the font's own sums decide.
  std::string lost;
  // On a file system that keeps extended attributes the font's attribute names its record,
  // wherever that is: one call on the open file, no look-up in its folder.
  bool by_attribute = false;
  {
    char value[4096];
    const ssize_t length = ::fgetxattr(hold.fd(), kRecordAttribute, value, sizeof value);
    hold.set_takes_attributes(length >= 0 || errno != ENOTSUP);
    if (length >= 0) {
      by_attribute = true;
      const std::string_view named(value, static_cast<std::size_t>(length));
      record_path = RecordPathFromAttribute(named, hold.host_path());
      if (record_path.empty()) {
        return fail_untouched(
            FailureKind::kChangedDuringRepair,
            "the file's attribute " + std::string(kRecordAttribute) + " (\"" + std::string(named) +
                "\") does not name a record file; the file was left alone" + remove_hint);
      }
      if (!ReadRecordFile(record_path, hold.owner(), record_path[0] == '/' && named[0] == '/',
                          found)) {
        if (errno != ENOENT && errno != ENOTDIR) {
          return fail_untouched(FailureKind::kCannotOpen,
                                "cannot read the record of an interrupted repair, " + record_path +
                                    ", that the file's attribute " + kRecordAttribute + " names: " +
                                    ErrorText(errno) + "; the file was left alone" + remove_hint);
        }
        lost = "is missing";
      } else if (found.origin == RecordOrigin::kForeign) {
        lost = "was replaced by a file that is not ours (" + found.why + ")";
      } else if (found.origin == RecordOrigin::kSuspect) {
        return fail_untouched(FailureKind::kChangedDuringRepair,
                              "the record of an interrupted repair, " + record_path +
                                  ", that the file's attribute " + kRecordAttribute +
                                  " names is not applied: " + found.why +
                                  "; the file was left alone" + remove_hint);
      }
    } else if (errno == ENODATA) {
      return report;
    } else if (errno != ENOTSUP) {
      return fail_untouched(FailureKind::kCannotOpen,
                            "cannot read the file's attribute " + std::string(kRecordAttribute) +
                                ": " + ErrorText(errno) + "; the file was left alone");
    }
  }
  // Without attributes: a record file of its own, beside the font or in the state folder. A file
  // there that is plainly not ours is passed over (and the commit puts its record elsewhere).
  std::string passed_over;
  const std::string& host = hold.host_path();
  const std::string candidates[] = {by_attribute || host.empty() ? "" : JournalBesideFont(host),
                                    by_attribute || host.empty() ? "" : JournalInStateFolder(host)};
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    if (!ReadRecordFile(candidate, hold.owner(), &candidate == &candidates[1], found)) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return fail_untouched(FailureKind::kCannotOpen,
                            "cannot read the record of an interrupted repair, " + candidate + ": " +
                                ErrorText(errno) + "; the file was left alone");
    }
    if (found.origin == RecordOrigin::kSuspect) {
      return fail_untouched(FailureKind::kChangedDuringRepair,
                            "the record of an interrupted repair, " + candidate +
                                ", is not applied: " + found.why +
                                "; the file was left alone (remove the record when the font is "
                                "known to be whole)");
    }
    if (found.origin == RecordOrigin::kForeign) {
      passed_over += (passed_over.empty() ? "" : "; ") + candidate + ": " + found.why;
      continue;
    }
    record_path = candidate;
    break;
  }
  if (!passed_over.empty()) report.passed_over = "passed over " + passed_over;
  if (record_path.empty()) return report;
  report.found = true;
  // Removes the record once the font no longer needs it; false with errno when it stays. A file
  // that is not ours is never removed.
  auto remove_record = [&]() {
    if (by_attribute) {
      if (::fremovexattr(hold.fd(), kRecordAttribute) != 0 && errno != ENODATA) return false;
      if (durable) ::fsync(hold.fd());
      if (found.origin == RecordOrigin::kOurs) RemoveUnusedRecordFile(record_path);
      return true;
    }
    if (::unlink(record_path.c_str()) != 0 && errno != ENOENT) return false;
    if (durable) FlushFolder(FolderOf(record_path));
    return true;
  };

  JournalRecord record;
  const bool whole = lost.empty() && DecodeJournal(found.bytes, record);
  // The attribute is set only once the record is whole in its file: without a power loss it
  // stays whole, so one that is not was cut short by a power loss before it reached the disk.
  if (!whole && lost.empty() && by_attribute) lost = "is not whole";
  if (!lost.empty()) {
    // The record is lost, so what the font holds is known only from the font: where its own sums
    // show it whole, it is the font before or after the repair, and the stale attribute goes.
    std::string why_not;
    if (!FontSumsAreWhole(file, why_not)) {
      return fail_untouched(
          FailureKind::kChangedDuringRepair,
          "the record of an interrupted repair, " + record_path + ", that the file's attribute " +
              kRecordAttribute + " names " + lost +
              ", and the font's own sums do not show it whole (" + why_not +
              "): it may be as it was before that repair, or hold part of the repair's writes, "
              "left by a power loss; the file was left alone (put back a copy of the font, or, "
              "when it is known to be whole, take it as it is with: fontrefit --forget-record "
              "FILE)");
    }
    if (!apply) {
      report.text = "the record of an interrupted repair, " + record_path +
                    ", that the file's "
                    "attribute names " +
                    lost + "; the font's own sums show it whole, so a repair drops the attribute";
      return report;
    }
    if (::fremovexattr(hold.fd(), kRecordAttribute) != 0 && errno != ENODATA) {
      report.ok = false;
      report.failure = FailureKind::kWriteError;
      report.error = "cannot remove the stale attribute " + std::string(kRecordAttribute) + ": " +
                     ErrorText(errno) + "; the file was left alone";
      return report;
    }
    if (durable) ::fsync(hold.fd());
    if (found.origin == RecordOrigin::kOurs) RemoveUnusedRecordFile(record_path);
    report.recovered = true;
    report.text = "dropped the stale attribute of an interrupted repair: its record, " +
                  record_path + ", " + lost + ", and the font's own sums show it whole";
    return report;
  }
  if (!whole) {
    // The record is written whole before the first write to the font; one that is not whole
    // was cut short while it was made, so, unless a power loss cut it, the font was not written.
    if (!apply) {
      report.text = "an unfinished record of an interrupted repair (" + record_path +
                    ") is there; a repair writes a font only after its record is whole, and a "
                    "repair removes it";
      return report;
    }
    if (!remove_record()) {
      report.ok = false;
      report.failure = FailureKind::kWriteError;
      report.error = "cannot remove the unfinished record " + record_path + ": " +
                     ErrorText(errno) + "; the file was left alone";
      return report;
    }
    report.recovered = true;
    report.text = "removed the unfinished record of an interrupted repair (" + record_path +
                  "); a repair writes a font only after its record is whole";
    return report;
  }

  const FileIdentity& now = hold.identity();
  if (record.identity.inode != now.inode || record.identity.size != now.size) {
    report.ok = false;
    report.failure = FailureKind::kChangedDuringRepair;
    report.error = "the record of an interrupted repair, " + record_path +
                   ", was made for another file or another size of this one; the file was left "
                   "alone" +
                   (by_attribute ? remove_hint
                                 : std::string(" (remove the record when the font is known to "
                                               "be whole)"));
    return report;
  }
  // A record puts bytes back only where a repair of this font writes: whoever wrote it, it
  // cannot change any other byte of the font.
  std::vector<ByteRange> fields;
  std::string fields_error;
  if (!RepairFieldRanges(file, fields, fields_error)) {
    return fail_untouched(FailureKind::kChangedDuringRepair,
                          "the record of an interrupted repair, " + record_path +
                              ", cannot be checked against the font (" + fields_error +
                              "); it was not applied and the file was left alone");
  }
  for (const ByteRun& run : record.runs) {
    if (!WithinRanges(fields, run.position, run.before.size())) {
      return fail_untouched(FailureKind::kChangedDuringRepair,
                            "the record " + record_path + " would write " +
                                std::to_string(run.before.size()) + " bytes at " +
                                std::to_string(run.position) +
                                ", outside the fields a repair writes: it is not a repair's "
                                "record; it was not applied and the file was left alone");
    }
  }
  std::size_t written = 0, total = 0;
  std::vector<bool> needs(record.runs.size(), false);
  for (std::size_t i = 0; i < record.runs.size(); ++i) {
    const ByteRun& run = record.runs[i];
    std::string current(run.before.size(), '\0');
    // Each byte is the one before or the one after the repair: a write that a power loss tore
    // leaves some of each.
    bool fits = run.position + run.before.size() <= now.size &&
                ReadAt(hold.fd(), current.data(), current.size(), run.position);
    for (std::size_t k = 0; fits && k < current.size(); ++k) {
      fits = current[k] == run.before[k] || current[k] == run.after[k];
    }
    if (!fits) {
      report.ok = false;
      report.failure = FailureKind::kChangedDuringRepair;
      report.error = "the record of an interrupted repair, " + record_path +
                     ", does not match the file: the bytes at " + std::to_string(run.position) +
                     " are neither those before nor those after that repair; the file was left "
                     "alone";
      return report;
    }
    if (current != run.before) {
      needs[i] = true;
      ++written;
      total += run.before.size();
    }
  }
  report.file_untouched = written == 0;
  if (!apply) {
    report.text =
        "a record of an interrupted repair (" + record_path + ") is there; " +
        (written == 0 ? std::string("the font was not written by it")
                      : std::to_string(written) + " of " + std::to_string(record.runs.size()) +
                            " of its writes were made") +
        "; a repair puts the old bytes back first";
    return report;
  }
  // Roll back: every byte of the record as it was before the interrupted repair. The repair
  // that follows then starts from the original font and writes what an uninterrupted one would.
  // Putting bytes back is a commit too: a signal that ends the process waits for it.
  SignalHold signals;
  for (std::size_t i = 0; i < record.runs.size(); ++i) {
    if (!needs[i]) continue;
    const ByteRun& run = record.runs[i];
    if (!WriteAt(hold.fd(), run.before.data(), run.before.size(), run.position)) {
      report.ok = false;
      report.bytes_changed = true;
      report.failure = FailureKind::kWriteError;
      report.error = "cannot put back the bytes of an interrupted repair: " + ErrorText(errno) +
                     "; the file is still half-written, and its record " + record_path +
                     " stays for the next repair";
      return report;
    }
    report.bytes_changed = true;
  }
  if (durable && written > 0 && ::fdatasync(hold.fd()) != 0) {
    report.ok = false;
    report.failure = FailureKind::kWriteError;
    report.error =
        "cannot flush the bytes put back after an interrupted repair: " + ErrorText(errno) +
        "; the record " + record_path + " stays for the next repair";
    return report;
  }
  if (!remove_record()) {
    report.ok = false;
    report.failure = FailureKind::kWriteError;
    report.error =
        "the font was put back as it was before an interrupted repair, but its "
        "record " +
        record_path + " cannot be removed: " + ErrorText(errno);
    return report;
  }
  report.recovered = true;
  report.text = written == 0
                    ? "an interrupted repair had not yet written the font; its record (" +
                          record_path + ") was removed"
                    : "recovered from an interrupted repair: " + std::to_string(total) +
                          " bytes in " + std::to_string(written) +
                          " places put back as they were before it (record " + record_path + ")";
  return report;
}

bool ForgetRecord(const FontHold& hold, std::string& text, std::string& error) {
  text = "no record of an interrupted repair: nothing to forget";
  if (!hold.has_descriptor()) return true;
  char value[4096];
  const ssize_t length = ::fgetxattr(hold.fd(), kRecordAttribute, value, sizeof value);
  if (length >= 0) {
    const std::string named(value, static_cast<std::size_t>(length));
    const std::string record_path = RecordPathFromAttribute(named, hold.host_path());
    if (::fremovexattr(hold.fd(), kRecordAttribute) != 0 && errno != ENODATA) {
      error =
          "cannot remove the attribute " + std::string(kRecordAttribute) + ": " + ErrorText(errno);
      return false;
    }
    ::fsync(hold.fd());
    FoundRecord found;
    if (!record_path.empty() &&
        ReadRecordFile(record_path, hold.owner(), !named.empty() && named[0] == '/', found) &&
        found.origin == RecordOrigin::kOurs) {
      RemoveUnusedRecordFile(record_path);
    }
    text = "forgot the record of an interrupted repair (" +
           (record_path.empty() ? "\"" + named + "\"" : record_path) +
           "): the font is taken as it is";
    return true;
  }
  if (errno == ENODATA) return true;
  if (errno != ENOTSUP) {
    error = "cannot read the attribute " + std::string(kRecordAttribute) + ": " + ErrorText(errno);
    return false;
  }
  const std::string& host = hold.host_path();
  if (host.empty()) {
    error = "the file's path is unknown (/proc/self/fd cannot be read)";
    return false;
  }
  std::string forgotten;
  bool in_state_folder = false;
  for (const std::string& candidate : {JournalBesideFont(host), JournalInStateFolder(host)}) {
    FoundRecord found;
    const bool state = in_state_folder;
    in_state_folder = true;
    if (candidate.empty() || !ReadRecordFile(candidate, hold.owner(), state, found) ||
        found.origin != RecordOrigin::kOurs) {
      continue;
    }
    if (::unlink(candidate.c_str()) != 0 && errno != ENOENT) {
      error = "cannot remove the record " + candidate + ": " + ErrorText(errno);
      return false;
    }
    FlushFolder(FolderOf(candidate));
    forgotten += (forgotten.empty() ? "" : ", ") + candidate;
  }
  if (!forgotten.empty()) {
    text = "forgot the record of an interrupted repair (" + forgotten +
           "): the font is taken as it is";
  }
  return true;
}

// ---- InPlaceCommit ----

bool InPlaceCommit::Step() {
  const unsigned step = step_++;
  if (probe_ != nullptr && *probe_ && !(*probe_)(step)) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

bool InPlaceCommit::PlanSpans(CommitReport& report) {
  spans_.clear();
  for (std::size_t i = 0; i < runs_.size();) {
    // The runs from i that end in the page where run i starts.
    const std::uint64_t start = runs_[i].position;
    const std::uint64_t page_end = (start / kCommitPage + 1) * kCommitPage;
    std::size_t last = i;
    while (last + 1 < runs_.size() &&
           runs_[last + 1].position + runs_[last + 1].before.size() <= page_end) {
      ++last;
    }
    Span span;
    span.position = start;
    const ByteRun& final_run = runs_[last];
    const std::size_t size =
        static_cast<std::size_t>(final_run.position + final_run.before.size() - start);
    if (last == i) {
      span.before = runs_[i].before;
      span.after = runs_[i].after;
    } else {
      // The bytes between the runs are written as the file holds them; the run's own bytes
      // must still be what the repair read.
      span.before.assign(size, '\0');
      if (!ReadAt(hold_.fd(), span.before.data(), size, start)) {
        report.error =
            "cannot read the file before writing it: " + ErrorText(errno == 0 ? EIO : errno) +
            "; nothing was written";
        return false;
      }
      span.after = span.before;
      for (std::size_t k = i; k <= last; ++k) {
        const ByteRun& run = runs_[k];
        const std::size_t at = static_cast<std::size_t>(run.position - start);
        if (span.before.compare(at, run.before.size(), run.before) != 0) {
          report.changed_under = true;
          report.error = "the file changed during the repair: the bytes at " +
                         std::to_string(run.position) +
                         " are not those it read; nothing was written";
          return false;
        }
        span.after.replace(at, run.after.size(), run.after);
      }
    }
    spans_.push_back(std::move(span));
    i = last + 1;
  }
  return true;
}

// Sets the font's attribute to name its record (and flushes it with durability). On failure
// the attribute is taken away again.
bool InPlaceCommit::NameRecord(const std::string& value, std::string& reasons) {
  const int font = hold_.fd();
  int error = 0;
  if (!Step() || ::fsetxattr(font, kRecordAttribute, value.data(), value.size(), 0) != 0) {
    error = errno;
  } else if (durable_ && !(Step() && ::fsync(font) == 0)) {
    error = errno;
    if (::fremovexattr(font, kRecordAttribute) != 0 && errno != ENODATA) {
      named_ = true;  // the font may name it still: it is not reused
      if (kind_ == RecordKind::kThreadFile) t_record_file.GiveUp();
    }
  } else {
    named_ = true;
    return true;
  }
  reasons += (reasons.empty() ? "" : "; ") + std::string("the attribute ") + kRecordAttribute +
             ": " + ErrorText(error);
  errno = error;
  return false;
}

bool InPlaceCommit::MakeThreadRecord(const std::string& bytes, std::string& reasons) {
  std::string name;
  const std::string folder = FolderOf(hold_.host_path());
  const int fd =
      t_record_file.For(folder, durable_, name, hold_.direct_path(), thread_file_checked_);
  if (fd < 0) {
    reasons += (reasons.empty() ? "" : "; ") + (folder == "/" ? "" : folder) + "/" +
               std::string(kRecordFilePrefix) + "...: " + ErrorText(errno);
    return false;
  }
  const std::string path = (folder == "/" ? "" : folder) + "/" + name;
  // The record first, whole (and on the device, with durability), then the font's attribute
  // that names it: a font never names a record that is not whole.
  if (!(Step() && WriteAt(fd, bytes.data(), bytes.size(), 0)) ||
      (durable_ && !(Step() && ::fdatasync(fd) == 0))) {
    reasons += (reasons.empty() ? "" : "; ") + path + ": " + ErrorText(errno);
    return false;
  }
  kind_ = RecordKind::kThreadFile;
  record_path_ = path;
  if (NameRecord(name, reasons)) return true;
  if (errno == ENOTSUP) t_record_file.NoAttributes();
  kind_ = RecordKind::kNone;
  return false;
}

bool InPlaceCommit::MakeRecord(const std::vector<ByteRun>& runs, std::string& error) {
  if (const std::string* given = hold_.direct_path(); given != nullptr) {
    std::string host;
    if (t_record_file.HostPathFor(*given, host)) {
      hold_.KnowHostPath(std::move(host));
      thread_file_checked_ = true;
    }
  }
  if (hold_.host_path().empty()) {
    // Without the file's path no later repair could find the record.
    error =
        "cannot make the record of the writes: the file's path is unknown (/proc/self/fd "
        "cannot be read); nothing was written: the file is as it was";
    return false;
  }
  const std::string bytes = EncodeJournal(hold_.identity(), hold_.host_path(), runs);
  std::string reasons;
  const bool attributes =
      hold_.takes_attributes() >= 0 ? hold_.takes_attributes() == 1 : TakesAttributes(hold_.fd());
  if (attributes && MakeThreadRecord(bytes, reasons)) return true;
  if (named_) {
    // The attribute could not be taken away: the font names a record that is not its commit's.
    error = "cannot make the record of the writes (" + reasons +
            "); nothing was written: the file is as it was";
    return false;
  }
  // A record file of the font's own. Where the file system keeps attributes, the font's
  // attribute names it too, as a repair looks there only.
  const std::string beside = JournalBesideFont(hold_.host_path());
  for (const std::string& candidate : {beside, JournalInStateFolder(hold_.host_path())}) {
    if (candidate.empty()) {
      reasons += (reasons.empty() ? "" : "; ") +
                 std::string("no state folder (neither XDG_STATE_HOME nor HOME names one)");
      continue;
    }
    const std::string folder = FolderOf(candidate);
    if (candidate != beside) MakeFolders(folder);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(candidate.c_str(), flags, 0600);
    if (fd < 0 && errno == EEXIST && attributes) {
      // Ours and not named by the font, so no repair needs it: left by one killed while
      // removing it. Anything else there is not ours to remove: the next place is tried.
      struct stat found;
      if (::lstat(candidate.c_str(), &found) == 0 && S_ISREG(found.st_mode) &&
          found.st_uid == ::geteuid()) {
        ::unlink(candidate.c_str());
        fd = ::open(candidate.c_str(), flags, 0600);
      } else {
        errno = EEXIST;
      }
    }
    if (fd < 0) {
      reasons += (reasons.empty() ? "" : "; ") + candidate + ": " + ErrorText(errno);
      continue;
    }
    bool ok = Step() && WriteAt(fd, bytes.data(), bytes.size(), 0);
    if (ok && durable_) ok = Step() && ::fdatasync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      saved = errno;
    }
    if (ok && durable_) {
      ok = Step() && FlushFolder(folder);
      saved = errno;
    }
    if (ok) {
      kind_ = RecordKind::kOwnFile;
      record_path_ = candidate;
      if (!attributes) return true;
      if (NameRecord(candidate == beside ? BaseNameOf(candidate) : candidate, reasons)) {
        return true;
      }
      if (!named_) ::unlink(candidate.c_str());
      kind_ = RecordKind::kNone;
      break;  // the font takes no attribute: no other place helps
    }
    ::unlink(candidate.c_str());
    reasons += (reasons.empty() ? "" : "; ") + candidate + ": " + ErrorText(saved);
  }
  error = "cannot make the record of the writes (" + reasons +
          "); nothing was written: the file is as it was";
  return false;
}

bool InPlaceCommit::PutBack(std::size_t count, std::string& error) {
  for (std::size_t i = 0; i < count; ++i) {
    const Span& span = spans_[i];
    // Of the last span only the bytes that were written: past them a write may fail again
    // (a file size limit).
    const std::size_t size = i + 1 == count ? last_written_ : span.before.size();
    if (!Step() || !WriteAt(hold_.fd(), span.before.data(), size, span.position)) {
      error = ErrorText(errno);
      return false;
    }
  }
  if (durable_ && count > 0 && !(Step() && ::fdatasync(hold_.fd()) == 0)) {
    error = "flush: " + ErrorText(errno);
    return false;
  }
  return true;
}

bool InPlaceCommit::RemoveRecord(std::string& error) {
  if (named_) {
    if (!Step() || (::fremovexattr(hold_.fd(), kRecordAttribute) != 0 && errno != ENODATA)) {
      error = ErrorText(errno);
      // The font still names the record: it stays for the next repair.
      if (kind_ == RecordKind::kThreadFile) t_record_file.GiveUp();
      return false;
    }
    named_ = false;
    // The removal is flushed too. Should that fail, the name may come back after a power loss,
    // so the reused record file is not written again: it keeps this font's record.
    if (durable_ && !(Step() && ::fsync(hold_.fd()) == 0) && kind_ == RecordKind::kThreadFile) {
      t_record_file.GiveUp();
    }
    // No font names a record file of its own any more: it goes (one left by a kill here is
    // replaced by the next commit that needs it).
    if (kind_ == RecordKind::kOwnFile) ::unlink(record_path_.c_str());
    return true;
  }
  if (!Step() || (::unlink(record_path_.c_str()) != 0 && errno != ENOENT)) {
    error = ErrorText(errno);
    return false;
  }
  // The removal is flushed too, but a failure there is harmless: a record that comes back
  // after a power loss only makes the next repair put the old bytes back and write the same
  // repair again.
  if (durable_ && Step()) FlushFolder(FolderOf(record_path_));
  return true;
}

bool InPlaceCommit::Write(std::vector<ByteRun> runs, CommitReport& report) {
  report = CommitReport{};
  runs_ = std::move(runs);
  touched_ = 0;
  if (!PlanSpans(report)) return false;
  // One page-bounded write without durability needs no record (engine/in_place_commit_plan.h).
  recorded_ = CommitTakesRecord(runs_, durable_);
  if (recorded_ && !MakeRecord(runs_, report.error)) return false;
  std::string failed;
  for (const Span& span : spans_) {
    std::size_t written = 0;
    const bool ok = Step() && WriteAt(hold_.fd(), span.after.data(), span.after.size(),
                                      span.position, &written);
    // A span counts as touched when any of its bytes may have reached the file.
    if (ok || written > 0) {
      ++touched_;
      last_written_ = ok ? span.after.size() : written;
    }
    if (!ok) {
      failed = "write error: " + ErrorText(errno);
      break;
    }
  }
  if (failed.empty() && durable_ && !(Step() && ::fdatasync(hold_.fd()) == 0)) {
    failed = "write error while flushing the file: " + ErrorText(errno);
  }
  if (failed.empty()) {
    report.ok = true;
    report.file_changed = true;
    return true;
  }
  Undo(failed, report);
  return false;
}

void InPlaceCommit::Undo(const std::string& why, CommitReport& report) {
  report.ok = false;
  std::string error;
  if (!PutBack(touched_, error)) {
    report.file_changed = true;
    if (!recorded_) {
      // The write of a commit without a record reached the file in part, and putting the old
      // bytes back failed: the record is made now, so that the next repair puts them back.
      std::string record_error;
      if (MakeRecord(runs_, record_error)) {
        recorded_ = true;
      } else {
        report.error = why + "; undoing the writes failed too (" + error +
                       "), and no record of them could be made: the file is half-written";
        return;
      }
    }
    if (kind_ == RecordKind::kThreadFile) t_record_file.GiveUp();  // it stays for the next repair
    report.error = why + "; undoing the writes failed too (" + error +
                   "): the file is half-written, and its record " + record_path_ +
                   " lets the next repair put it back as it was";
    return;
  }
  report.file_changed = false;
  if (recorded_ && !RemoveRecord(error)) {
    report.error = why + "; the writes were undone, so the file is as it was, but its record " +
                   record_path_ + " could not be removed (" + error + ")";
    return;
  }
  report.error = why + "; the writes were undone: the file is as it was";
}

void InPlaceCommit::End(CommitReport& report) {
  std::string error;
  if (recorded_ && !RemoveRecord(error)) {
    report.ok = false;
    report.file_changed = true;
    report.error = "the repair was written, but its record " + record_path_ +
                   " could not be removed (" + error +
                   "): the next repair will put the old bytes back and repair the file again";
  }
}

// ---- SignalHold ----

namespace {
sigset_t HeldSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) sigaddset(&set, sig);
  return set;
}
}  // namespace

SignalHold::SignalHold() : file_too_large_before_(t_file_too_large) {
  t_file_too_large = false;
  const sigset_t held = HeldSignals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
  // Only a SIGXFSZ that was blocked before can be pending now; the destructor then leaves it.
  if (sigismember(&previous_, SIGXFSZ) == 1) {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    xfsz_pending_before_ = sigismember(&pending, SIGXFSZ) == 1;
  }
}

SignalHold::~SignalHold() {
  // The commit's own SIGXFSZ came with an EFBIG of one of its writes; without one there is none
  // to take back, and any other arrives once the mask is restored, as the held signals do.
  if (t_file_too_large && !xfsz_pending_before_ && sigismember(&previous_, SIGXFSZ) != 1) {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (sigismember(&pending, SIGXFSZ) == 1) {
      sigset_t xfsz;
      sigemptyset(&xfsz);
      sigaddset(&xfsz, SIGXFSZ);
      const struct timespec now {};
      sigtimedwait(&xfsz, nullptr, &now);
    }
  }
  t_file_too_large = file_too_large_before_;
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace refit::engine

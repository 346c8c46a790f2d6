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
#include <chrono>
#include <cstdio>

#include "engine/in_place_commit_files.h"
#include "engine/in_place_commit_plan.h"

namespace refit::engine {

using detail::BaseNameOf;
using detail::FlushFolder;
using detail::ReadAt;
using detail::t_file_too_large;
using detail::WriteAt;

namespace {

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
  // a link) without resolving it: where `given`'s folder holds this thread's record file, and
  // the record file's folder still holds it under the name it was made by, both are that
  // folder, so the font's host path is that folder's and the last component of `given`. False
  // when either does not hold (the font is in another folder, a folder was moved or replaced):
  // then the given path is resolved.
  bool HostPathFor(const std::string& given, std::string& host) {
    if (fd_ < 0 || failed_ || pid_ != ProcessId() || given_folder_.empty()) return false;
    const std::string folder = FolderOf(given);
    if (folder != given_folder_) return false;
    // Given as the host path's folder (an absolute path, resolved), one look serves.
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

// False when the font's file system keeps no extended attributes.
bool TakesAttributes(int fd) {
  char value[1];
  return ::fgetxattr(fd, kRecordAttribute, value, 0) >= 0 || errno != ENOTSUP;
}

}  // namespace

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
        "cannot make the record of the writes: the file's path is unknown (its opener gave "
        "none, or it no longer names the file); nothing was written: the file is as it was";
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

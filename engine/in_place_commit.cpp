#include "engine/in_place_commit.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace refit::engine {

std::string ErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

namespace {

FileIdentity IdentityFrom(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size)};
}

// Writes the whole span; `written`, when given, counts the bytes written before a failure.
bool WriteAt(int fd, const char* data, std::size_t size, std::uint64_t at,
             std::size_t* written = nullptr) {
  if (written != nullptr) *written = 0;
  while (size > 0) {
    const ssize_t done = ::pwrite(fd, data, size, static_cast<off_t>(at));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = EIO;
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

// Reads a whole record file; false with errno when it cannot be read (ENOENT: there is none).
bool ReadRecordFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > (256 << 20)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  bytes.assign(static_cast<std::size_t>(status.st_size), '\0');
  const bool ok = ReadAt(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  if (!ok) errno = EIO;
  return ok;
}

}  // namespace

// ---- FontHold ----

FontHold::~FontHold() {
  if (fd_ >= 0) ::close(fd_);
}

bool FontHold::Take(std::FILE* file, bool exclusive, std::chrono::milliseconds wait,
                    std::string& error, FailureKind& kind) {
  const int stream_fd = ::fileno(file);
  if (stream_fd < 0) return true;
  struct stat status;
  if (::fstat(stream_fd, &status) != 0) {
    error = "cannot read the file's status: " + ErrorText(errno);
    kind = FailureKind::kReadError;
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? "not a regular file: a folder" : "not a regular file";
    kind = FailureKind::kNotRegularFile;
    return false;
  }
  // A descriptor of its own on the same open file: the lock belongs to the open file, so it
  // lasts until this descriptor is closed, after the font's stream.
  fd_ = ::fcntl(stream_fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) {
    error = "cannot hold the file: " + ErrorText(errno);
    kind = FailureKind::kCannotOpen;
    return false;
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
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(link, target.data(), target.size());
  if (length > 0 && static_cast<std::size_t>(length) < target.size() && target[0] == '/') {
    target.resize(static_cast<std::size_t>(length));
    host_path_ = target;
  }
  return true;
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
  if (!host_path_.empty()) {
    struct stat named;
    if (::stat(host_path_.c_str(), &named) != 0 ||
        static_cast<std::uint64_t>(named.st_ino) != identity_.inode ||
        static_cast<std::uint64_t>(named.st_dev) != identity_.device) {
      error = "the file was replaced or removed during the repair; nothing was written";
      return false;
    }
  }
  return true;
}

// ---- Recovery ----

RecoveryReport RecoverFont(const FontHold& hold, bool apply, bool durable) {
  RecoveryReport report;
  if (!hold.has_descriptor() || hold.host_path().empty()) return report;
  std::string record_path, bytes;
  for (const std::string& candidate :
       {JournalBesideFont(hold.host_path()), JournalInStateFolder(hold.host_path())}) {
    if (candidate.empty()) continue;
    if (ReadRecordFile(candidate, bytes)) {
      record_path = candidate;
      break;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
      report.found = true;
      report.ok = false;
      report.failure = FailureKind::kCannotOpen;
      report.error = "cannot read the record of an interrupted repair, " + candidate + ": " +
                     ErrorText(errno) + "; the file was left alone";
      return report;
    }
  }
  if (record_path.empty()) return report;
  report.found = true;

  JournalRecord record;
  if (!DecodeJournal(bytes, record)) {
    // The record is written whole before the first write to the font; one that is not whole
    // was cut short while it was made, so the font was not written.
    if (!apply) {
      report.text = "an unfinished record of an interrupted repair (" + record_path +
                    ") is there; the font was not written by it, and a repair removes it";
      return report;
    }
    if (::unlink(record_path.c_str()) != 0 && errno != ENOENT) {
      report.ok = false;
      report.failure = FailureKind::kWriteError;
      report.error = "cannot remove the unfinished record " + record_path + ": " +
                     ErrorText(errno) + "; the file was left alone";
      return report;
    }
    report.recovered = true;
    report.text = "removed the unfinished record of an interrupted repair (" + record_path +
                  "); the font had not been written";
    return report;
  }

  const FileIdentity& now = hold.identity();
  if (record.identity.inode != now.inode || record.identity.size != now.size) {
    report.ok = false;
    report.failure = FailureKind::kChangedDuringRepair;
    report.error = "the record of an interrupted repair, " + record_path +
                   ", was made for another file or another size of this one; the file was left "
                   "alone (remove the record when the font is known to be whole)";
    return report;
  }
  std::size_t written = 0, total = 0;
  std::vector<bool> needs(record.runs.size(), false);
  for (std::size_t i = 0; i < record.runs.size(); ++i) {
    const ByteRun& run = record.runs[i];
    std::string current(run.before.size(), '\0');
    if (run.position + run.before.size() > now.size ||
        !ReadAt(hold.fd(), current.data(), current.size(), run.position) ||
        (current != run.before && current != run.after)) {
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
  if (::unlink(record_path.c_str()) != 0 && errno != ENOENT) {
    report.ok = false;
    report.failure = FailureKind::kWriteError;
    report.error =
        "the font was put back as it was before an interrupted repair, but its "
        "record " +
        record_path + " cannot be removed: " + ErrorText(errno);
    return report;
  }
  if (durable) FlushFolder(FolderOf(record_path));
  report.recovered = true;
  report.text = written == 0
                    ? "an interrupted repair had not yet written the font; its record (" +
                          record_path + ") was removed"
                    : "recovered from an interrupted repair: " + std::to_string(total) +
                          " bytes in " + std::to_string(written) +
                          " places put back as they were before it (record " + record_path + ")";
  return report;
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

bool InPlaceCommit::MakeRecord(const std::vector<ByteRun>& runs, std::string& error) {
  JournalRecord record;
  record.identity = hold_.identity();
  record.font_path = hold_.host_path();
  record.runs = runs;
  if (hold_.host_path().empty()) {
    // Without the file's path no later repair could find the record.
    error =
        "cannot make the record of the writes: the file's path is unknown (/proc/self/fd "
        "cannot be read); nothing was written: the file is as it was";
    return false;
  }
  const std::string bytes = EncodeJournal(record);
  std::string reasons;
  for (const std::string& candidate :
       {JournalBesideFont(hold_.host_path()), JournalInStateFolder(hold_.host_path())}) {
    if (candidate.empty()) continue;
    const std::string folder = FolderOf(candidate);
    if (candidate != JournalBesideFont(hold_.host_path())) MakeFolders(folder);
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
      record_path_ = candidate;
      return true;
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
    const ByteRun& run = runs_[i];
    if (!Step() || !WriteAt(hold_.fd(), run.before.data(), run.before.size(), run.position)) {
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

bool InPlaceCommit::Write(const std::vector<ByteRun>& runs, CommitReport& report) {
  report = CommitReport{};
  runs_ = runs;
  touched_ = 0;
  if (!MakeRecord(runs_, report.error)) return false;
  std::string failed;
  for (const ByteRun& run : runs_) {
    std::size_t written = 0;
    const bool ok =
        Step() && WriteAt(hold_.fd(), run.after.data(), run.after.size(), run.position, &written);
    // A run counts as touched when any of its bytes may have reached the file.
    if (ok || written > 0) ++touched_;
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
    report.error = why + "; undoing the writes failed too (" + error +
                   "): the file is half-written, and its record " + record_path_ +
                   " lets the next repair put it back as it was";
    return;
  }
  report.file_changed = false;
  if (!RemoveRecord(error)) {
    report.error = why + "; the writes were undone, so the file is as it was, but its record " +
                   record_path_ + " could not be removed (" + error + ")";
    return;
  }
  report.error = why + "; the writes were undone: the file is as it was";
}

void InPlaceCommit::End(CommitReport& report) {
  std::string error;
  if (!RemoveRecord(error)) {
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

SignalHold::SignalHold() {
  const sigset_t held = HeldSignals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  xfsz_pending_before_ = sigismember(&pending, SIGXFSZ) == 1;
}

SignalHold::~SignalHold() {
  if (!xfsz_pending_before_ && sigismember(&previous_, SIGXFSZ) != 1) {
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
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace refit::engine

// The commit of engine/in_place_commit.h on Win32. The font is held by a handle of its own with
// a LockFileEx lock over the whole file (exclusive for a repair, shared for a check); reads and
// writes are positioned (an OVERLAPPED offset) and flushed with FlushFileBuffers. Windows keeps
// no extended attributes that every volume has, so the record is always a record file of the
// font's own, as on a POSIX file system without attributes: hidden, beside the font, or, where
// the font's folder takes none, in the user's local application data folder. The texts and the
// recovery are the POSIX layer's; see docs/windows.md for what differs and why. One file, as
// engine/in_place_commit.cpp is for POSIX: the hold, the recovery and the commit share the
// record's places and the positioned calls, and each is the other's counterpart.
#include "engine/in_place_commit.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/record_trust.h"
#include "engine/repair_fields.h"
#include "engine/win32/folder_listing.h"
#include "engine/win32/win32_file.h"

namespace refit::engine {

// The C library's texts for the errno values a repair meets, as the GNU C library words them,
// so that a message reads the same on both systems.
std::string ErrorText(int error) {
  switch (error) {
    case EPERM:
      return "Operation not permitted";
    case ENOENT:
      return "No such file or directory";
    case EIO:
      return "Input/output error";
    case EBADF:
      return "Bad file descriptor";
    case ENOMEM:
      return "Cannot allocate memory";
    case EACCES:
      return "Permission denied";
    case EBUSY:
      // Windows' own case: another program holds the file open without sharing it.
      return "the file is in use by another program that does not share it";
    case EEXIST:
      return "File exists";
    case ENOTDIR:
      return "Not a directory";
    case EISDIR:
      return "Is a directory";
    case EINVAL:
      return "Invalid argument";
    case EMFILE:
      return "Too many open files";
    case EFBIG:
      return "File too large";
    case ENOSPC:
      return "No space left on device";
    case EROFS:
      return "Read-only file system";
    case ENAMETOOLONG:
      return "File name too long";
    default:
      return std::error_code(error, std::generic_category()).message();
  }
}

namespace {

using win32::Handle;
using win32::HandleOf;

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, win32::FileIndex(info), win32::FileSize(info)};
}

bool Flush(HANDLE file) {
  return FlushFileBuffers(file) ? true : win32::Failed();
}

bool Remove(const std::string& path) {
  const DWORD error = DeleteFileA(path.c_str()) ? ERROR_SUCCESS : GetLastError();
  if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    win32::NoteRemoved(win32::FolderOfPath(path), win32::BaseNameOfPath(path));
    return true;
  }
  errno = win32::ErrnoFrom(error);
  return false;
}

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// The record beside the font that this thread's last recovery did not look for, since the
// run's listing of the folder did not show it (by its path's hash; 0 for none): the commit on
// the same thread refuses to write when it finds that name taken after all (a listing made
// again since would show it). A plain number: a thread_local with a destructor would link in
// the run-time's thread-exit support, which needs GetModuleHandleExW (Windows XP).
thread_local std::uint64_t g_skipped_beside = 0;

// The font's record file beside it: ".NAME.refit-journal", hidden.
std::string RecordBesideFont(const std::string& host) {
  return win32::JoinPath(win32::FolderOfPath(host),
                         "." + win32::BaseNameOfPath(host) + ".refit-journal");
}

// The font's record file in the user's record folder, named after the font's volume and file
// index: a path names a file in many spellings on Windows (case, short names), the index in one.
std::string RecordInStateFolder(const FileIdentity& identity) {
  const std::string folder = StateFolderOf(0);
  if (folder.empty()) return "";
  char key[40], hash[24];
  std::snprintf(key, sizeof key, "%llx:%llx", static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.inode));
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(key)));
  return win32::JoinPath(folder, std::string(hash) + ".refit-journal");
}

bool LockWhole(HANDLE file, bool exclusive) {
  OVERLAPPED at{};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

}  // namespace

// ---- FontHold ----

FontHold::~FontHold() {
  if (!owns_fd_) return;
  OVERLAPPED at{};
  UnlockFileEx(HandleOf(fd_), 0, MAXDWORD, MAXDWORD, &at);
  ::_close(fd_);
}

bool FontHold::Take(const OpenedFile& opened, bool exclusive, std::chrono::milliseconds wait,
                    std::string& error, FailureKind& kind) {
  given_path_ = opened.path;
  const int stream_fd = ::_fileno(opened.stream);
  if (stream_fd < 0) return true;
  const HANDLE stream_handle = HandleOf(stream_fd);
  if (GetFileType(stream_handle) != FILE_TYPE_DISK) {
    error = "not a regular file";
    kind = FailureKind::kNotRegularFile;
    return false;
  }
  // The file's status is read once, under the lock (each read of it asks for the volume's too,
  // which costs Wine a call of another process); a folder is told apart there.
  BY_HANDLE_FILE_INFORMATION info;
  auto read_status = [&](HANDLE handle) {
    if (!win32::FileInformation(handle, info)) {
      error = "cannot read the file's status: " + ErrorText(errno);
      kind = FailureKind::kReadError;
      return false;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error = "not a regular file: a folder";
      kind = FailureKind::kNotRegularFile;
      return false;
    }
    return true;
  };
  if (exclusive) {
    // A handle of its own on the same open file: the lock belongs to the open file, so it lasts
    // until this handle is closed, after the font's stream, when the record is gone.
    fd_ = ::_dup(stream_fd);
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
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (LockWhole(HandleOf(fd_), exclusive)) break;
    const DWORD failure = GetLastError();
    if (failure != ERROR_LOCK_VIOLATION && failure != ERROR_IO_PENDING) {
      if (!read_status(HandleOf(fd_))) return false;
      error = "cannot lock the file: " + ErrorText(win32::ErrnoFrom(failure));
      kind = FailureKind::kCannotOpen;
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error = "the file is being repaired by another process";
      kind = FailureKind::kBusy;
      return false;
    }
    Sleep(10);
  }
  // Identity and size under the lock: nothing that locks can change them from here on.
  if (!read_status(HandleOf(fd_))) return false;
  identity_ = IdentityFrom(info);
  owner_ = 0;
  return true;
}

namespace {

// True when `path` names the file of `identity` (its volume and file index); `info` is its status.
bool NamesFile(const FileIdentity& identity, const std::string& path,
               BY_HANDLE_FILE_INFORMATION& info) {
  const Handle named(CreateFileA(path.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
  return named.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(named.get(), &info) &&
         info.dwVolumeSerialNumber == identity.device && win32::FileIndex(info) == identity.inode;
}

}  // namespace

const std::string& FontHold::host_path() const {
  if (!host_path_known_ && fd_ >= 0) {
    host_path_known_ = true;
    char full[MAX_PATH];
    char* name = nullptr;
    const DWORD length =
        given_path_.empty() ? 0 : GetFullPathNameA(given_path_.c_str(), sizeof full, full, &name);
    if (length > 0 && length < sizeof full) {
      host_path_ = full;
      // The last component as the folder stores it (its long name, its case), so that the
      // record beside the font has one name whatever spelling the font was given by: from the
      // run's listing of the folder where it shares one, else from the system.
      const std::string folder = win32::FolderOfPath(host_path_);
      std::string stored;
      WIN32_FIND_DATAA found;
      if (win32::StoredName(folder, win32::BaseNameOfPath(host_path_), stored)) {
        host_path_ = win32::JoinPath(folder, stored);
      } else if (const HANDLE find = FindFirstFileA(full, &found); find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        host_path_ = win32::JoinPath(folder, found.cFileName);
      }
    }
  }
  return host_path_;
}

bool FontHold::Unchanged(std::string& error) const {
  if (fd_ < 0) return true;
  given_names_file_ = false;
  auto changed_size = [&](const BY_HANDLE_FILE_INFORMATION& info) {
    error = "the file changed during the repair: it was " + std::to_string(identity_.size) +
            " bytes, now " + std::to_string(win32::FileSize(info)) + "; nothing was written";
    return false;
  };
  const std::string& path = host_path();
  BY_HANDLE_FILE_INFORMATION info{};
  if (path.empty()) {
    if (!win32::FileInformation(HandleOf(fd_), info) || !(IdentityFrom(info) == identity_)) {
      return changed_size(info);
    }
    return true;
  }
  // The font is open without FILE_SHARE_DELETE, so it cannot be renamed or removed while held;
  // the path is still looked at, as a folder above it can be. The file it names must be the held
  // one (volume and index), and then its size is the held file's: one status read for both.
  if (!NamesFile(identity_, path, info)) {
    error = "the file was replaced or removed during the repair; nothing was written";
    return false;
  }
  if (win32::FileSize(info) != identity_.size) return changed_size(info);
  direct_path_ = path;
  return true;
}

// fontrefit.exe names each font by its path (OpenListedEntry opens no listed entry here), so a
// hold never has a folder entry to check.
void FontHold::NameEntry(int folder_fd, std::string name, bool follow_links) {
  entry_folder_ = folder_fd;
  entry_name_ = std::move(name);
  entry_follows_links_ = follow_links;
}

// The Win32 commit takes the host path itself (host_path); no record file is shared by a folder's
// fonts, so no direct path is asked for.
const std::string* FontHold::direct_path() const {
  return given_names_file_ ? &direct_path_ : nullptr;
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
  hold.set_takes_attributes(false);
  g_skipped_beside = 0;
  std::string record_path;
  FoundRecord found;
  // A record file of its own, beside the font or in the record folder. A file there that is
  // plainly not ours is passed over (and the commit puts its record elsewhere).
  std::string passed_over;
  const std::string& host = hold.host_path();
  const std::string candidates[] = {host.empty() ? "" : RecordBesideFont(host),
                                    host.empty() ? "" : RecordInStateFolder(hold.identity())};
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    // The run's listing of the font's folder spares the look-up of a record that is not there
    // (a write is still stopped by one that came since: see MakeRecord).
    if (&candidate == &candidates[0] &&
        win32::LookUp(win32::FolderOfPath(candidate), win32::BaseNameOfPath(candidate)) ==
            win32::Listed::kAbsent) {
      g_skipped_beside = Fnv1a(candidate);
      continue;
    }
    if (!ReadRecordFile(candidate, hold.owner(), &candidate == &candidates[1], found)) {
      // A place whose path is too long for Windows holds no record: none could be made there.
      if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) continue;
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
  // The path is the opener's: a record is acted on only while the path names the held file
  // (before a commit, Unchanged checks it again).
  if (BY_HANDLE_FILE_INFORMATION named{}; !NamesFile(hold.identity(), host, named)) {
    return fail_untouched(FailureKind::kChangedDuringRepair,
                          "the file was replaced or removed during the repair; the file was left "
                          "alone");
  }
  report.found = true;

  JournalRecord record;
  if (!DecodeJournal(found.bytes, record)) {
    // The record is written whole before the first write to the font; one that is not whole
    // was cut short while it was made, so, unless a power loss cut it, the font was not written.
    if (!apply) {
      report.text = "an unfinished record of an interrupted repair (" + record_path +
                    ") is there; a repair writes a font only after its record is whole, and a "
                    "repair removes it";
      return report;
    }
    if (!Remove(record_path)) {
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
                   "alone (remove the record when the font is known to be whole)";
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
  const HANDLE font = HandleOf(hold.fd());
  std::size_t written = 0, total = 0;
  std::vector<bool> needs(record.runs.size(), false);
  for (std::size_t i = 0; i < record.runs.size(); ++i) {
    const ByteRun& run = record.runs[i];
    std::string current(run.before.size(), '\0');
    // Each byte is the one before or the one after the repair: a write that a power loss tore
    // leaves some of each.
    bool fits = run.position + run.before.size() <= now.size &&
                win32::ReadAt(font, current.data(), current.size(), run.position);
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
  for (std::size_t i = 0; i < record.runs.size(); ++i) {
    if (!needs[i]) continue;
    const ByteRun& run = record.runs[i];
    if (!win32::WriteAt(font, run.before.data(), run.before.size(), run.position)) {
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
  if (durable && written > 0 && !Flush(font)) {
    report.ok = false;
    report.failure = FailureKind::kWriteError;
    report.error =
        "cannot flush the bytes put back after an interrupted repair: " + ErrorText(errno) +
        "; the record " + record_path + " stays for the next repair";
    return report;
  }
  if (!Remove(record_path)) {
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
  const std::string& host = hold.host_path();
  BY_HANDLE_FILE_INFORMATION named{};
  if (host.empty() || !NamesFile(hold.identity(), host, named)) {
    error = "the file's path is unknown (its opener gave none, or it names another file)";
    return false;
  }
  std::string forgotten;
  bool in_state_folder = false;
  for (const std::string& candidate :
       {RecordBesideFont(host), RecordInStateFolder(hold.identity())}) {
    FoundRecord found;
    const bool state = in_state_folder;
    in_state_folder = true;
    if (candidate.empty() || !ReadRecordFile(candidate, hold.owner(), state, found) ||
        found.origin != RecordOrigin::kOurs) {
      continue;
    }
    if (!Remove(candidate)) {
      error = "cannot remove the record " + candidate + ": " + ErrorText(errno);
      return false;
    }
    forgotten += (forgotten.empty() ? "" : ", ") + candidate;
  }
  if (!forgotten.empty()) {
    text = "forgot the record of an interrupted repair (" + forgotten +
           "): the font is taken as it is";
  }
  return true;
}

// ---- InPlaceCommit ----

namespace {
// The commit's writes do not cross a page of this size: a write within one page of the cache
// is made whole or not at all when the process is ended, so at every run the file holds either
// the old or the new bytes.
constexpr std::uint64_t kWritePage = 4096;

// Set by MakeRecord when a record it did not know of took the record's name: Write then reports
// that the file changed under the repair.
thread_local bool g_record_appeared = false;
}  // namespace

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
    const std::uint64_t page_end = (start / kWritePage + 1) * kWritePage;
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
      if (!win32::ReadAt(HandleOf(hold_.fd()), span.before.data(), size, start)) {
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

bool InPlaceCommit::MakeRecord(const std::vector<ByteRun>& runs, std::string& error) {
  if (hold_.host_path().empty()) {
    // Without the file's path no later repair could find the record.
    error =
        "cannot make the record of the writes: the file's path is unknown (its opener gave "
        "none); nothing was written: the file is as it was";
    return false;
  }
  const std::string bytes = EncodeJournal(hold_.identity(), hold_.host_path(), runs);
  std::string reasons;
  const std::string beside = RecordBesideFont(hold_.host_path());
  for (const std::string& candidate : {beside, RecordInStateFolder(hold_.identity())}) {
    if (candidate.empty()) {
      reasons += (reasons.empty() ? "" : "; ") +
                 std::string("no record folder (the local application data folder is unknown)");
      continue;
    }
    if (candidate != beside) CreateDirectoryA(win32::FolderOfPath(candidate).c_str(), nullptr);
    // Hidden, as the files beside the fonts that are not fonts are.
    const HANDLE record = CreateFileA(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (record == INVALID_HANDLE_VALUE) {
      const DWORD failure = GetLastError();
      // The listing the recovery trusted showed no record here; one there now came since (an
      // interrupted repair of another process, before this one's lock): the bytes read may be
      // that repair's half, so nothing is written.
      if (candidate == beside && g_skipped_beside == Fnv1a(beside) &&
          (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS ||
           GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES)) {
        g_record_appeared = true;
        error = "a record of an interrupted repair, " + beside +
                ", appeared beside the file during the repair; nothing was written: the file "
                "is as it was (a repair of it now puts that repair's old bytes back first)";
        return false;
      }
      SetLastError(failure);
      win32::Failed();
      reasons += (reasons.empty() ? "" : "; ") + candidate + ": " + ErrorText(errno);
      continue;
    }
    bool ok = Step() && win32::WriteAt(record, bytes.data(), bytes.size(), 0);
    if (ok && durable_) ok = Step() && Flush(record);
    int saved = errno;
    if (!CloseHandle(record) && ok) {
      ok = false;
      win32::Failed();
      saved = errno;
    }
    if (ok) {
      kind_ = RecordKind::kOwnFile;
      record_path_ = candidate;
      win32::NoteMade(win32::FolderOfPath(candidate), win32::BaseNameOfPath(candidate));
      return true;
    }
    DeleteFileA(candidate.c_str());
    reasons += (reasons.empty() ? "" : "; ") + candidate + ": " + ErrorText(saved);
  }
  error = "cannot make the record of the writes (" + reasons +
          "); nothing was written: the file is as it was";
  return false;
}

bool InPlaceCommit::PutBack(std::size_t count, std::string& error) {
  const HANDLE font = HandleOf(hold_.fd());
  for (std::size_t i = 0; i < count; ++i) {
    const Span& span = spans_[i];
    // Of the last span only the bytes that were written: past them a write may fail again.
    const std::size_t size = i + 1 == count ? last_written_ : span.before.size();
    if (!Step() || !win32::WriteAt(font, span.before.data(), size, span.position)) {
      error = ErrorText(errno);
      return false;
    }
  }
  if (durable_ && count > 0 && !(Step() && Flush(font))) {
    error = "flush: " + ErrorText(errno);
    return false;
  }
  return true;
}

bool InPlaceCommit::RemoveRecord(std::string& error) {
  if (!Step() || !Remove(record_path_)) {
    error = ErrorText(errno);
    return false;
  }
  return true;
}

bool InPlaceCommit::Write(std::vector<ByteRun> runs, CommitReport& report) {
  report = CommitReport{};
  runs_ = std::move(runs);
  touched_ = 0;
  if (!PlanSpans(report)) return false;
  g_record_appeared = false;
  if (!MakeRecord(runs_, report.error)) {
    report.changed_under = g_record_appeared;
    return false;
  }
  const HANDLE font = HandleOf(hold_.fd());
  std::string failed;
  for (const Span& span : spans_) {
    std::size_t written = 0;
    const bool ok = Step() && win32::WriteAt(font, span.after.data(), span.after.size(),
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
  if (failed.empty() && durable_ && !(Step() && Flush(font))) {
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

// Windows has no signals to hold: a console's Ctrl+C and Ctrl+Break reach a program as a call
// of its console handler on a thread of their own (fontrefit's waits for the commits under way),
// and a process ended from outside is covered by the record.
SignalHold::SignalHold() : file_too_large_before_(false) {}

SignalHold::~SignalHold() = default;

}  // namespace refit::engine

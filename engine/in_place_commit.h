// Writing a repair into a font where it lies, so that no interruption, failed write or second
// process leaves it half-written:
//   - `FontHold` holds the open font for one repair: it must be a regular file, it is locked
//     (an open-file-description lock: exclusive for a repair, shared for a check) from the first
//     read to the last write, and its identity and size are taken under the lock and compared
//     again before the first write;
//   - `RecoverFont` finds the record an interrupted repair left and puts the old bytes back;
//   - `InPlaceCommit` writes the record, then the bytes that change (the changed runs that lie in
//     one 4 KiB page of the file in one positioned write, with the bytes between them as they
//     are), and removes the record; a failed write, flush or close undoes the writes from the
//     old bytes it holds. With durability on, the record and the font are flushed to the device.
//     A commit that is one write within a page takes no record without durability (see
//     engine/in_place_commit_plan.h).
// See docs/engine.md, "Crash-safe writes".
#ifndef TTFREFIT_ENGINE_IN_PLACE_COMMIT_H_
#define TTFREFIT_ENGINE_IN_PLACE_COMMIT_H_

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/commit_journal.h"
#include "engine/host_types.h"
#include "engine/repair_options.h"
#include "engine/repair_outcome.h"

namespace refit::engine {

// The system's text for an errno value ("No space left on device").
std::string ErrorText(int error);

// The open font of one repair or check.
class FontHold {
 public:
  FontHold() = default;
  FontHold(const FontHold&) = delete;
  FontHold& operator=(const FontHold&) = delete;
  ~FontHold();  // releases the lock

  // Checks that the stream is a regular file and locks it, waiting at most `wait` for another
  // holder. A stream without a file descriptor (a memory stream) is taken as it is, unlocked.
  // On failure says why in `error` and `kind`.
  // `given_path`, when given, is the path the stream was opened by and a host path (the default
  // opener's): it serves to check that the path still names the file. `opened`, when given, is
  // the status of the stream's descriptor that its opener took: it is not asked for again.
  bool Take(std::FILE* file, bool exclusive, std::chrono::milliseconds wait, std::string& error,
            FailureKind& kind, const std::string* given_path = nullptr,
            const struct stat* opened = nullptr);

  // The file was opened as the entry `name` of the open folder `folder_fd` (a folder listing's):
  // Unchanged then looks at that entry (not following a link unless `follow_links`) instead of
  // a path. The descriptor stays the caller's.
  void NameEntry(int folder_fd, std::string name, bool follow_links);

  bool has_descriptor() const { return fd_ >= 0; }
  // A descriptor on the font's open file: of its own for a repair (the lock outlasts the stream,
  // until the record is removed), the stream's for a check (which writes nothing).
  int fd() const { return fd_; }
  const FileIdentity& identity() const { return identity_; }
  // The owner of the held file, taken under the lock.
  uid_t owner() const { return owner_; }
  // The host path of the open file (from /proc/self/fd, links resolved), read when first asked
  // for; empty when unknown.
  const std::string& host_path() const;
  // Sets the host path where it is known without /proc (see ThreadRecordFile::HostPathFor).
  void KnowHostPath(std::string path) const;
  // The given path, made absolute, when the last Unchanged found, before the host path was read,
  // that it names the file itself (a regular file, not a link to it); else null.
  const std::string* direct_path() const { return given_names_file_ ? &direct_path_ : nullptr; }

  // Whether the file's file system keeps extended attributes (the record's name), once a
  // look for a record has asked it; unknown (-1) before.
  int takes_attributes() const { return takes_attributes_; }
  void set_takes_attributes(bool takes) const { takes_attributes_ = takes ? 1 : 0; }

  // True when the file is still the one taken, of the same size, and the path (or the folder's
  // entry) still names it.
  bool Unchanged(std::string& error) const;

 private:
  // Unchanged for a file opened as a folder's entry.
  bool EntryNamesFile(std::string& error) const;

  int fd_ = -1;
  bool owns_fd_ = false;
  FileIdentity identity_;
  uid_t owner_ = 0;
  std::string given_path_;
  mutable std::string host_path_;
  mutable bool host_path_known_ = false;
  mutable std::string direct_path_;
  mutable bool given_names_file_ = false;
  mutable int takes_attributes_ = -1;
  int entry_folder_ = -1;
  std::string entry_name_;
  bool entry_follows_links_ = false;
};

struct RecoveryReport {
  bool found = false;          // a record of an interrupted repair exists
  bool ok = true;              // false: the file must not be analysed or written (see error)
  bool recovered = false;      // the record was acted on and removed
  bool bytes_changed = false;  // bytes of the font were put back
  bool file_untouched = true;  // no run of the record was written to the font (dry run)
  FailureKind failure = FailureKind::kNone;
  std::string text;  // for people: what the recovery did
  // For people: record files found where records are looked for that are not ours, and why;
  // none of them was applied.
  std::string passed_over;
  std::string error;  // when !ok
};

// Looks for the record an interrupted repair of the held font left. With `apply`, puts the old
// bytes back from it (roll back) and removes it; without, only says what it found.
// `file` is the held font's stream: the font's own directory and sums are read through it. A
// record is applied only when it is ours (see engine/record_trust.h), whole, made for this file,
// writes only the fields a repair writes, and every byte it would put back holds the value
// before or after that repair. Where a record the font's attribute names is lost, the font's own
// sums decide: whole, the stale attribute goes; not whole, the file is left alone.
RecoveryReport RecoverFont(std::FILE* file, const FontHold& hold, bool apply, bool durable);

// Takes the held font as it is: removes the record an interrupted repair left for it (the
// font's attribute, and the record file when it is ours and no process uses it; without
// attributes, a record file of the font's own that is ours) without putting any byte back.
// `text` says what was done. False, with `error`, when a record stays.
bool ForgetRecord(const FontHold& hold, std::string& text, std::string& error);

struct CommitReport {
  bool ok = false;
  bool file_changed = false;   // the font's bytes differ from what they were before the commit
  bool changed_under = false;  // the font no longer held the bytes read: nothing was written
  std::string error;           // when !ok: what failed and the state the file is in
};

// One commit of byte runs to a held font.
class InPlaceCommit {
 public:
  InPlaceCommit(const FontHold& hold, bool durable, const WriteProbe* probe)
      : hold_(hold), durable_(durable), probe_(probe) {}
  InPlaceCommit(const InPlaceCommit&) = delete;
  InPlaceCommit& operator=(const InPlaceCommit&) = delete;

  // Writes the record, then the runs, and with durability flushes both. On failure undoes the
  // writes made and says in `report` what state the file is in.
  bool Write(std::vector<ByteRun> runs, CommitReport& report);
  // Undoes every write of a successful Write (its stream failed to close), then removes the
  // record when the undoing worked.
  void Undo(const std::string& why, CommitReport& report);
  // Removes the record after a successful Write.
  void End(CommitReport& report);

 private:
  // A positioned write of the commit: the changed runs within one page of the file, and the
  // bytes between them as the file holds them.
  struct Span {
    std::uint64_t position = 0;
    std::string before;
    std::string after;
  };
  // The thread's reused record file, or a record file of this font's own.
  enum class RecordKind { kNone, kThreadFile, kOwnFile };

  bool Step();
  bool PlanSpans(CommitReport& report);
  bool MakeRecord(const std::vector<ByteRun>& runs, std::string& error);
  bool MakeThreadRecord(const std::string& bytes, std::string& reasons);
  bool NameRecord(const std::string& value, std::string& reasons);
  bool RemoveRecord(std::string& error);
  bool PutBack(std::size_t count, std::string& error);

  const FontHold& hold_;
  bool durable_;
  const WriteProbe* probe_;
  unsigned step_ = 0;
  std::vector<ByteRun> runs_;
  std::vector<Span> spans_;
  std::size_t touched_ = 0;       // spans written to, wholly or partly
  std::size_t last_written_ = 0;  // bytes of the last of them that reached the file
  bool recorded_ = false;         // the commit writes a record (engine/in_place_commit_plan.h)
  RecordKind kind_ = RecordKind::kNone;
  bool named_ = false;                // the font's attribute names the record
  bool thread_file_checked_ = false;  // the thread's record file was found in place just now
  std::string record_path_;
};

// Blocks, in the calling thread, the signals that end a process by default and that a user or
// the system sends (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ) for its lifetime, so
// that a single-threaded program ends only after a commit. A SIGXFSZ that the commit's own writes
// raised (with EFBIG) is taken back: the write reports EFBIG instead; one sent by someone else
// arrives after the commit, as the others do. SIGKILL is covered by the record.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  bool file_too_large_before_;
  sigset_t previous_;
  bool xfsz_pending_before_ = false;
};

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_IN_PLACE_COMMIT_H_

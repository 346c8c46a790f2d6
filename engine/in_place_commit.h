// Writing a repair into a font where it lies, so that no interruption, failed write or second
// process leaves it half-written. The font is held (engine/in_place_commit_hold.h) and a record
// an interrupted repair left is acted on (engine/in_place_commit_recovery.h) before it is read;
// then `InPlaceCommit` writes the record, then the bytes that change (the changed runs that lie
// in one 4 KiB page of the file in one positioned write, with the bytes between them as they
// are), and removes the record; a failed write, flush or close undoes the writes from the old
// bytes it holds. With durability on, the record and the font are flushed to the device. A
// commit that is one write within a page takes no record without durability (see
// engine/in_place_commit_plan.h).
// See docs/engine.md, "Crash-safe writes".
#ifndef TTFREFIT_ENGINE_IN_PLACE_COMMIT_H_
#define TTFREFIT_ENGINE_IN_PLACE_COMMIT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/host_types.h"
#include "engine/in_place_commit_hold.h"
#include "engine/in_place_commit_recovery.h"
#include "engine/repair_options.h"
#include "engine/staged_writes.h"

namespace refit::engine {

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

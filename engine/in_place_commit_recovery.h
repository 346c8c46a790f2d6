// Recovery from an interrupted repair: the record it left is found and the old bytes are put
// back from it (or, on request, the record is forgotten). See docs/engine.md, "Crash-safe
// writes".
#ifndef TTFREFIT_ENGINE_IN_PLACE_COMMIT_RECOVERY_H_
#define TTFREFIT_ENGINE_IN_PLACE_COMMIT_RECOVERY_H_

#include <cstdio>
#include <string>

#include "engine/in_place_commit_hold.h"
#include "engine/repair_outcome.h"

namespace refit::engine {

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

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_IN_PLACE_COMMIT_RECOVERY_H_

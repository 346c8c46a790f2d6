#include "engine/in_place_commit_recovery.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "engine/in_place_commit.h"
#include "engine/in_place_commit_files.h"
#include "engine/record_trust.h"
#include "engine/repair_fields.h"

namespace refit::engine {

using detail::FlushFolder;
using detail::ReadAt;
using detail::RecordPathFromAttribute;
using detail::RemoveUnusedRecordFile;
using detail::WriteAt;

namespace {

// The pieces of a message one after another, joined out of line: short pieces that the compiler
// copies in line become immediate operands in the code, where lintian's look for misspelt words
// in the programs reads them as words (" names " stored as " nam" and "mes ").
[[gnu::noinline]] std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

// One look for, and action on, the record an interrupted repair of the held font left: found
// by the font's attribute (Named) or, without attributes, by its name (Own); then dropped when
// lost or unfinished, or else checked against the font and rolled back.
class Recovery {
 public:
  Recovery(std::FILE* file, const FontHold& hold, bool apply, bool durable)
      : file_(file), hold_(hold), apply_(apply), durable_(durable) {}

  RecoveryReport Run();

 private:
  // Each of these returns true when the report is final.
  bool Named();
  bool Own();
  RecoveryReport DropLost();
  RecoveryReport DropUnfinished();
  // True when the whole record fits the held font: made for it, within the fields a repair
  // writes, and at every run the font holds the bytes before or after it; `needs` then says
  // which runs were written (`written` of them, `total` bytes). Else the report says why not.
  bool Fits(const JournalRecord& record, std::vector<bool>& needs, std::size_t& written,
            std::size_t& total);
  RecoveryReport RollBack(const JournalRecord& record);
  // Removes the record once the font no longer needs it; false with errno when it stays. A file
  // that is not ours is never removed.
  bool RemoveRecord();
  RecoveryReport FailUntouched(FailureKind kind, std::string error) {
    report_.found = true;
    report_.ok = false;
    report_.failure = kind;
    report_.error = std::move(error);
    return report_;
  }
  // FailUntouched for a look that ends the recovery.
  bool Fail(FailureKind kind, std::string error) {
    FailUntouched(kind, std::move(error));
    return true;
  }

  std::FILE* file_;
  const FontHold& hold_;
  bool apply_;
  bool durable_;
  RecoveryReport report_;
  const std::string remove_hint_ = std::string(" (remove the attribute, setfattr -x ") +
                                   kRecordAttribute + ", when the font is known to be whole)";
  std::string record_path_;
  FoundRecord found_;
  // Why the record that the font's attribute names cannot be applied, when it is lost (missing,
  // not whole, or replaced by a file that is not ours): then the font's own sums decide.
  std::string lost_;
  // On a file system that keeps extended attributes the font's attribute names its record,
  // wherever that is: one call on the open file, no look-up in its folder.
  bool by_attribute_ = false;
};

RecoveryReport Recovery::Run() {
  if (!hold_.has_descriptor()) return report_;
  if (Named() || Own()) return report_;
  report_.found = true;
  JournalRecord record;
  const bool whole = lost_.empty() && DecodeJournal(found_.bytes, record);
  // The attribute is set only once the record is whole in its file: without a power loss it
  // stays whole, so one that is not was cut short by a power loss before it reached the disk.
  if (!whole && lost_.empty() && by_attribute_) lost_ = "is not whole";
  if (!lost_.empty()) return DropLost();
  if (!whole) return DropUnfinished();
  return RollBack(record);
}

bool Recovery::Named() {
  char value[4096];
  const ssize_t length = ::fgetxattr(hold_.fd(), kRecordAttribute, value, sizeof value);
  hold_.set_takes_attributes(length >= 0 || errno != ENOTSUP);
  if (length >= 0) {
    by_attribute_ = true;
    const std::string_view named(value, static_cast<std::size_t>(length));
    record_path_ = RecordPathFromAttribute(named, hold_.host_path());
    if (record_path_.empty()) {
      return Fail(FailureKind::kChangedDuringRepair,
                  "the file's attribute " + std::string(kRecordAttribute) + " (\"" +
                      std::string(named) +
                      "\") does not name a record file; the file was left alone" + remove_hint_);
    }
    if (!ReadRecordFile(record_path_, hold_.owner(), record_path_[0] == '/' && named[0] == '/',
                        found_)) {
      if (errno != ENOENT && errno != ENOTDIR) {
        return Fail(FailureKind::kCannotOpen, "cannot read the record of an interrupted repair, " +
                                                  record_path_ + ", that the file's attribute " +
                                                  kRecordAttribute + " names: " + ErrorText(errno) +
                                                  "; the file was left alone" + remove_hint_);
      }
      lost_ = "is missing";
    } else if (found_.origin == RecordOrigin::kForeign) {
      lost_ = "was replaced by a file that is not ours (" + found_.why + ")";
    } else if (found_.origin == RecordOrigin::kSuspect) {
      return Fail(FailureKind::kChangedDuringRepair,
                  "the record of an interrupted repair, " + record_path_ +
                      ", that the file's attribute " + kRecordAttribute +
                      " names is not applied: " + found_.why + "; the file was left alone" +
                      remove_hint_);
    }
  } else if (errno == ENODATA) {
    return true;  // no record
  } else if (errno != ENOTSUP) {
    return Fail(FailureKind::kCannotOpen, "cannot read the file's attribute " +
                                              std::string(kRecordAttribute) + ": " +
                                              ErrorText(errno) + "; the file was left alone");
  }
  return false;
}

bool Recovery::Own() {
  // Without attributes: a record file of its own, beside the font or in the state folder. A file
  // there that is plainly not ours is passed over (and the commit puts its record elsewhere).
  std::string passed_over;
  const std::string& host = hold_.host_path();
  const std::string candidates[] = {
      by_attribute_ || host.empty() ? "" : JournalBesideFont(host),
      by_attribute_ || host.empty() ? "" : JournalInStateFolder(host)};
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    if (!ReadRecordFile(candidate, hold_.owner(), &candidate == &candidates[1], found_)) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return Fail(FailureKind::kCannotOpen, "cannot read the record of an interrupted repair, " +
                                                candidate + ": " + ErrorText(errno) +
                                                "; the file was left alone");
    }
    if (found_.origin == RecordOrigin::kSuspect) {
      return Fail(FailureKind::kChangedDuringRepair,
                  "the record of an interrupted repair, " + candidate +
                      ", is not applied: " + found_.why +
                      "; the file was left alone (remove the record when the font is "
                      "known to be whole)");
    }
    if (found_.origin == RecordOrigin::kForeign) {
      passed_over += (passed_over.empty() ? "" : "; ") + candidate + ": " + found_.why;
      continue;
    }
    record_path_ = candidate;
    break;
  }
  if (!passed_over.empty()) report_.passed_over = "passed over " + passed_over;
  return record_path_.empty();
}

bool Recovery::RemoveRecord() {
  if (by_attribute_) {
    if (::fremovexattr(hold_.fd(), kRecordAttribute) != 0 && errno != ENODATA) return false;
    if (durable_) ::fsync(hold_.fd());
    if (found_.origin == RecordOrigin::kOurs) RemoveUnusedRecordFile(record_path_);
    return true;
  }
  if (::unlink(record_path_.c_str()) != 0 && errno != ENOENT) return false;
  if (durable_) FlushFolder(FolderOf(record_path_));
  return true;
}

RecoveryReport Recovery::DropLost() {
  // The record is lost, so what the font holds is known only from the font: where its own sums
  // show it whole, it is the font before or after the repair, and the stale attribute goes.
  std::string why_not;
  if (!FontSumsAreWhole(file_, why_not)) {
    return FailUntouched(
        FailureKind::kChangedDuringRepair,
        Joined({"the record of an interrupted repair, ", record_path_,
                ", that the file's attribute ", kRecordAttribute, " names ", lost_}) +
            ", and the font's own sums do not show it whole (" + why_not +
            "): it may be as it was before that repair, or hold part of the repair's writes, "
            "left by a power loss; the file was left alone (put back a copy of the font, or, "
            "when it is known to be whole, take it as it is with: fontrefit --forget-record "
            "FILE)");
  }
  if (!apply_) {
    report_.text = "the record of an interrupted repair, " + record_path_ +
                   ", that the file's "
                   "attribute names " +
                   lost_ + "; the font's own sums show it whole, so a repair drops the attribute";
    return report_;
  }
  if (::fremovexattr(hold_.fd(), kRecordAttribute) != 0 && errno != ENODATA) {
    report_.ok = false;
    report_.failure = FailureKind::kWriteError;
    report_.error = "cannot remove the stale attribute " + std::string(kRecordAttribute) + ": " +
                    ErrorText(errno) + "; the file was left alone";
    return report_;
  }
  if (durable_) ::fsync(hold_.fd());
  if (found_.origin == RecordOrigin::kOurs) RemoveUnusedRecordFile(record_path_);
  report_.recovered = true;
  report_.text = "dropped the stale attribute of an interrupted repair: its record, " +
                 record_path_ + ", " + lost_ + ", and the font's own sums show it whole";
  return report_;
}

RecoveryReport Recovery::DropUnfinished() {
  // The record is written whole before the first write to the font; one that is not whole
  // was cut short while it was made, so, unless a power loss cut it, the font was not written.
  if (!apply_) {
    report_.text = "an unfinished record of an interrupted repair (" + record_path_ +
                   ") is there; a repair writes a font only after its record is whole, and a "
                   "repair removes it";
    return report_;
  }
  if (!RemoveRecord()) {
    report_.ok = false;
    report_.failure = FailureKind::kWriteError;
    report_.error = "cannot remove the unfinished record " + record_path_ + ": " +
                    ErrorText(errno) + "; the file was left alone";
    return report_;
  }
  report_.recovered = true;
  report_.text = "removed the unfinished record of an interrupted repair (" + record_path_ +
                 "); a repair writes a font only after its record is whole";
  return report_;
}

bool Recovery::Fits(const JournalRecord& record, std::vector<bool>& needs, std::size_t& written,
                    std::size_t& total) {
  const FileIdentity& now = hold_.identity();
  if (record.identity.inode != now.inode || record.identity.size != now.size) {
    report_.ok = false;
    report_.failure = FailureKind::kChangedDuringRepair;
    report_.error = "the record of an interrupted repair, " + record_path_ +
                    ", was made for another file or another size of this one; the file was left "
                    "alone" +
                    (by_attribute_ ? remove_hint_
                                   : std::string(" (remove the record when the font is known to "
                                                 "be whole)"));
    return false;
  }
  // A record puts bytes back only where a repair of this font writes: whoever wrote it, it
  // cannot change any other byte of the font.
  std::vector<ByteRange> fields;
  std::string fields_error;
  if (!RepairFieldRanges(file_, fields, fields_error)) {
    FailUntouched(FailureKind::kChangedDuringRepair,
                  "the record of an interrupted repair, " + record_path_ +
                      ", cannot be checked against the font (" + fields_error +
                      "); it was not applied and the file was left alone");
    return false;
  }
  for (const ByteRun& run : record.runs) {
    if (!WithinRanges(fields, run.position, run.before.size())) {
      FailUntouched(FailureKind::kChangedDuringRepair,
                    "the record " + record_path_ + " would write " +
                        std::to_string(run.before.size()) + " bytes at " +
                        std::to_string(run.position) +
                        ", outside the fields a repair writes: it is not a repair's "
                        "record; it was not applied and the file was left alone");
      return false;
    }
  }
  written = total = 0;
  needs.assign(record.runs.size(), false);
  for (std::size_t i = 0; i < record.runs.size(); ++i) {
    const ByteRun& run = record.runs[i];
    std::string current(run.before.size(), '\0');
    // Each byte is the one before or the one after the repair: a write that a power loss tore
    // leaves some of each.
    bool fits = run.position + run.before.size() <= now.size &&
                ReadAt(hold_.fd(), current.data(), current.size(), run.position);
    for (std::size_t k = 0; fits && k < current.size(); ++k) {
      fits = current[k] == run.before[k] || current[k] == run.after[k];
    }
    if (!fits) {
      report_.ok = false;
      report_.failure = FailureKind::kChangedDuringRepair;
      report_.error = "the record of an interrupted repair, " + record_path_ +
                      ", does not match the file: the bytes at " + std::to_string(run.position) +
                      " are neither those before nor those after that repair; the file was left "
                      "alone";
      return false;
    }
    if (current != run.before) {
      needs[i] = true;
      ++written;
      total += run.before.size();
    }
  }
  return true;
}

RecoveryReport Recovery::RollBack(const JournalRecord& record) {
  std::size_t written = 0, total = 0;
  std::vector<bool> needs;
  if (!Fits(record, needs, written, total)) return report_;
  report_.file_untouched = written == 0;
  if (!apply_) {
    report_.text =
        "a record of an interrupted repair (" + record_path_ + ") is there; " +
        (written == 0 ? std::string("the font was not written by it")
                      : std::to_string(written) + " of " + std::to_string(record.runs.size()) +
                            " of its writes were made") +
        "; a repair puts the old bytes back first";
    return report_;
  }
  // Roll back: every byte of the record as it was before the interrupted repair. The repair
  // that follows then starts from the original font and writes what an uninterrupted one would.
  // Putting bytes back is a commit too: a signal that ends the process waits for it.
  SignalHold signals;
  for (std::size_t i = 0; i < record.runs.size(); ++i) {
    if (!needs[i]) continue;
    const ByteRun& run = record.runs[i];
    if (!WriteAt(hold_.fd(), run.before.data(), run.before.size(), run.position)) {
      report_.ok = false;
      report_.bytes_changed = true;
      report_.failure = FailureKind::kWriteError;
      report_.error = "cannot put back the bytes of an interrupted repair: " + ErrorText(errno) +
                      "; the file is still half-written, and its record " + record_path_ +
                      " stays for the next repair";
      return report_;
    }
    report_.bytes_changed = true;
  }
  if (durable_ && written > 0 && ::fdatasync(hold_.fd()) != 0) {
    report_.ok = false;
    report_.failure = FailureKind::kWriteError;
    report_.error =
        "cannot flush the bytes put back after an interrupted repair: " + ErrorText(errno) +
        "; the record " + record_path_ + " stays for the next repair";
    return report_;
  }
  if (!RemoveRecord()) {
    report_.ok = false;
    report_.failure = FailureKind::kWriteError;
    report_.error =
        "the font was put back as it was before an interrupted repair, but its "
        "record " +
        record_path_ + " cannot be removed: " + ErrorText(errno);
    return report_;
  }
  report_.recovered = true;
  report_.text = written == 0
                     ? "an interrupted repair had not yet written the font; its record (" +
                           record_path_ + ") was removed"
                     : "recovered from an interrupted repair: " + std::to_string(total) +
                           " bytes in " + std::to_string(written) +
                           " places put back as they were before it (record " + record_path_ + ")";
  return report_;
}

}  // namespace

RecoveryReport RecoverFont(std::FILE* file, const FontHold& hold, bool apply, bool durable) {
  return Recovery(file, hold, apply, durable).Run();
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
    error = "the file's path is unknown (its opener gave none, or it no longer names the file)";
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

}  // namespace refit::engine

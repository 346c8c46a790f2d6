#include "engine/in_place_commit_recovery.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace refit::engine

/*
 * Puts outcomes into English: fixed identifiers for the enum values, and one line that sums up a
 * whole repair or dry run. The line is built as a list of parts, first the naming table, then the
 * table pass, then any recovery text, and joined behind a word that says whether bytes changed. A
 * failed outcome skips the parts and gives only its error, with the recovery text when a recovery
 * took place.
 */
#include "engine/repair_outcome.h"

#include <vector>

namespace refit::engine {

// The views refer to string literals, so they stay valid for the whole run and callers need not
// copy them. A value outside the enum gives "unknown".
std::string_view NameActionName(NameAction action) {
  switch (action) {
    case NameAction::kNotReached:
      return "not_reached";
    case NameAction::kNoNameTable:
      return "no_name_table";
    case NameAction::kNoBrand:
      return "no_brand";
    case NameAction::kAlreadyStandard:
      return "already_standard";
    case NameAction::kNotBackToBack:
      return "not_back_to_back";
    case NameAction::kRepackWouldOverflow:
      return "repack_would_overflow";
    case NameAction::kGapBeforeStrings:
      return "gap_before_strings";
    case NameAction::kStorageStartTooFar:
      return "storage_start_too_far";
    case NameAction::kRebased:
      return "rebased";
    case NameAction::kRepacked:
      return "repacked";
  }
  return "unknown";
}

std::string_view FailureKindName(FailureKind failure) {
  switch (failure) {
    case FailureKind::kNone:
      return "none";
    case FailureKind::kCannotOpen:
      return "cannot_open";
    case FailureKind::kReadOnly:
      return "read_only";
    case FailureKind::kNotRegularFile:
      return "not_regular_file";
    case FailureKind::kNotAFont:
      return "not_a_font";
    case FailureKind::kCollection:
      return "collection";
    case FailureKind::kDamaged:
      return "damaged";
    case FailureKind::kReadError:
      return "read_error";
    case FailureKind::kWriteError:
      return "write_error";
    case FailureKind::kBusy:
      return "busy";
    case FailureKind::kChangedDuringRepair:
      return "changed_during_repair";
    case FailureKind::kOutOfMemory:
      return "out_of_memory";
  }
  return "unknown";
}

namespace {

std::string NamePart(const RepairOutcome& outcome) {
  switch (outcome.name_action) {
    // Empty text makes DescribeOutcome leave the naming part out altogether.
    case NameAction::kNotReached:
      return "";
    case NameAction::kNoNameTable:
      return "no naming table";
    case NameAction::kNoBrand:
      return "naming table left alone (no brand word)";
    case NameAction::kAlreadyStandard:
      return "naming table left alone (string storage already at the standard place)";
    case NameAction::kNotBackToBack:
      return "naming table left alone (strings not stored back to back in record order)";
    case NameAction::kRepackWouldOverflow:
      return "naming table left alone (repacked strings would run past the table's end)";
    case NameAction::kGapBeforeStrings:
      // The delta is negated for display, so a stored -8 reads as a gap of 8 bytes.
      return "naming table left alone (its strings lie after a gap of " +
             std::to_string(-outcome.name_delta) +
             " bytes; repacking would make every name read other bytes)";
    case NameAction::kStorageStartTooFar:
      return "naming table left alone (" + std::to_string(outcome.name_count) +
             " records put the standard storage start past what stringOffset can hold)";
    case NameAction::kRebased:
    case NameAction::kRepacked:
      // The explicit std::string is needed because two character pointers cannot be added. Both
      // branches on stringOffset open the parenthesis that the record count closes: 90 before, 78
      // after and 6 records give "naming table rebased (stringOffset 90 -> 78, 6 records)".
      return std::string("naming table ") +
             (outcome.name_action == NameAction::kRebased ? "rebased" : "repacked") +
             (outcome.string_offset.changed()
                  ? " (stringOffset " + std::to_string(outcome.string_offset.before) + " -> " +
                        std::to_string(outcome.string_offset.after)
                  : " (stringOffset already " + std::to_string(outcome.string_offset.after)) +
             ", " + std::to_string(outcome.name_count) + " records)";
  }
  return "";
}

}  // namespace

std::string DescribeOutcome(const RepairOutcome& outcome) {
  if (!outcome.ok) {
    return "failed: " + outcome.error + (outcome.recovered ? " (" + outcome.recovery + ")" : "");
  }
  std::vector<std::string> parts;
  // The naming part is optional, but the branches below always add at least one part, so a
  // successful line always has text after its first word.
  if (std::string name = NamePart(outcome); !name.empty()) parts.push_back(name);
  if (!outcome.table_pass_run) {
    parts.push_back("table pass not run");
  } else {
    // The value must be tested before it is dereferenced; when it is absent, the note supplies the
    // reason instead.
    if (outcome.num_glyphs) {
      std::string part = "numGlyphs " + std::to_string(outcome.num_glyphs->after);
      if (outcome.num_glyphs->changed()) {
        part += " (was " + std::to_string(outcome.num_glyphs->before) + ")";
      }
      parts.push_back(part);
    } else {
      parts.push_back("numGlyphs left alone (" + outcome.num_glyphs_note + ")");
    }
    // Adds nothing when the value is absent or unchanged, so silence here does not tell the two
    // apart.
    if (outcome.fixed_pitch && outcome.fixed_pitch->changed()) {
      parts.push_back("isFixedPitch cleared");
    }
    if (outcome.checksums_changed > 0) {
      parts.push_back(std::to_string(outcome.checksums_changed) + " of " +
                      std::to_string(outcome.table_count) + " table checksums rewritten");
    } else {
      parts.push_back("table checksums right");
    }
    // Three cases, of which two are reported: an absent value and a changed one. An adjustment
    // that was already right adds no part.
    if (!outcome.adjustment) {
      parts.push_back("no 'head', so no checkSumAdjustment");
    } else if (outcome.adjustment->changed()) {
      parts.push_back("checkSumAdjustment rewritten");
    }
  }
  // The dry-run flag matters only when bytes changed; a dry run that finds nothing to do reads
  // "unchanged", as a real run does. The parts are worded alike in both modes, so "would change"
  // is what marks a dry run.
  std::string line =
      outcome.bytes_changed ? (outcome.dry_run ? "would change" : "repaired") : "unchanged";
  // Tests the text itself, not the recovered flag that the failure branch uses, so any recovery
  // note is shown on success.
  if (!outcome.recovery.empty()) parts.push_back(outcome.recovery);
  // The first part follows a colon and the later ones a semicolon, as in "unchanged: no naming
  // table; table pass not run".
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? ": " : "; ") + parts[i];
  return line;
}

}  // namespace refit::engine

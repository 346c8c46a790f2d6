// What one repair of one font file did, or would do, and why it failed when it failed.
#ifndef TTFREFIT_ENGINE_REPAIR_OUTCOME_H_
#define TTFREFIT_ENGINE_REPAIR_OUTCOME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace refit::engine {

// Which of the two naming-table behaviours the engine has (see FontRepairEngine).
enum class NameOffsetMode {
  Rebase,  // the upgrade program: keeps every string in place, moves the storage start
  Repack,  // the file-list program: points the records at strings stored back to back
};

// What happened to the naming table.
enum class NameAction {
  kNotReached,           // the file failed before the naming step
  kNoNameTable,          // the directory has no 'name' record
  kNoBrand,              // the brand word is not in the string storage
  kAlreadyStandard,      // Rebase: the string storage already starts after the last record
  kNotBackToBack,        // Repack: the strings are not stored back to back in record order
  kRepackWouldOverflow,  // Repack: the repacked strings would run past the table's end
  kGapBeforeStrings,     // Repack: the strings lie, as stored, after a gap; moving the start
                         // without them would change every name
  kStorageStartTooFar,   // the standard storage start does not fit the 16-bit stringOffset
  kRebased,              // Rebase: stringOffset set to the standard place, offsets moved to match
  kRepacked,             // Repack: stringOffset set to the standard place, offsets repacked
};

// Why a file failed, for front ends that tell the user in their own words. `error` holds the
// engine's exact reason.
enum class FailureKind {
  kNone,                 // the repair did not fail
  kCannotOpen,           // the file could not be opened (missing, no permission, ...)
  kReadOnly,             // the file is read-only, so it was not opened for update
  kNotRegularFile,       // a folder, device or other non-regular file
  kNotAFont,             // empty, too short for a font, or not a TrueType/OpenType font
  kCollection,           // a TrueType collection ('ttcf')
  kDamaged,              // a font whose tables or fields do not hold together
  kReadError,            // reading failed
  kWriteError,           // a write, flush or close failed
  kBusy,                 // the file is being repaired by another process
  kChangedDuringRepair,  // the file changed (size, identity, short read) under the repair
  kOutOfMemory,
};

// A field that the table pass sets, before and after.
struct FieldChange {
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  bool changed() const { return before != after; }
};

// A place where the repair's writes leave the rest of the font disagreeing with them, for the
// people who check fonts with other tools. `code` is stable, one of kWarningCodes
// (engine/font_warnings.h); `text` is a sentence for people.
struct RepairWarning {
  std::string code;
  std::string text;
  bool operator==(const RepairWarning&) const = default;
};

struct RepairOutcome {
  bool dry_run = false;  // analysed only; nothing was written
  bool opened = false;   // the file was opened for update
  bool ok = false;       // every check passed and (unless dry_run) every write was made
  std::string error;     // why the file failed; empty when ok
  FailureKind failure = FailureKind::kNone;  // the kind of failure; kNone when ok

  // The naming step.
  NameAction name_action = NameAction::kNotReached;
  bool name_rewritten = false;  // the naming table was (or would be) rewritten
  unsigned brand_matches = 0;   // occurrences of the brand word in the string storage
  std::uint16_t name_count = 0;
  FieldChange string_offset;    // the naming table's stringOffset
  std::int32_t name_delta = 0;  // D: the standard storage start less stringOffset

  // The table pass.
  bool table_pass_run = false;
  std::optional<FieldChange> num_glyphs;   // maxp.numGlyphs, when it was set
  std::string num_glyphs_note;             // why numGlyphs was left alone
  std::optional<FieldChange> fixed_pitch;  // post.isFixedPitch, when it was set
  std::optional<FieldChange> adjustment;   // head.checkSumAdjustment, when it was set
  unsigned table_count = 0;
  unsigned checksums_changed = 0;  // directory checksums that differ from the ones in the file
  std::vector<std::string> checksum_tables;  // the tags of those tables, in directory order
  std::uint32_t sfnt_version = 0;            // 0x00010000, 'true' or 'OTTO', once read

  bool bytes_changed = false;  // at least one byte of the file differs (or would differ)

  // Set once every check has passed; the writes are the same with or without them.
  std::vector<RepairWarning> warnings;

  // A record of an interrupted earlier repair was found and acted on before this repair: the
  // bytes it had written were put back (or it had written none). `recovery` says, for people,
  // what was found and done; it is also set, with recovered false, when a check found a record.
  bool recovered = false;
  std::string recovery;
};

// The brand word "雁丘" as it appears in naming strings of the Windows platform: UTF-16BE.
inline constexpr unsigned char kBrandPattern[4] = {0x96, 0xC1, 0x4E, 0x18};

std::string_view NameActionName(NameAction action);     // "rebased", "no_brand", ...
std::string_view FailureKindName(FailureKind failure);  // "not_a_font", "damaged", ...

// One line for people: what was done (or would be done) to the font, or why it failed.
std::string DescribeOutcome(const RepairOutcome& outcome);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_REPAIR_OUTCOME_H_

// The record of a repair's writes, made before the first write to the font and removed after the
// last. A process killed in between leaves it behind, and the next repair of the font finds it
// and puts the old bytes back before it does anything else.
//
// Where it lives: in a record file that a thread keeps beside the fonts of the folder it works
// in (`.ttfrefit-records-XXXXXXXXXXXX`, reused from one font to the next), named by an extended
// attribute of the font itself (`user.ttfrefit`, the record file's name) for as long as the
// record stands. Where the font takes no attribute or the folder no record file, the record is a
// file of its own: beside the font as `.NAME.refit-journal` when the folder takes it, else in the
// per-user state folder ($XDG_STATE_HOME/ttfrefit, or ~/.local/state/ttfrefit) under a name made
// from the font's path. No pattern such as `*.ttf` matches any of them.
//
// Layout (all numbers big-endian): "TTFREFITJ1\n\0" (12 bytes); device, inode and size of the
// font (u64 each); the length of the font's path (u32) and the path; the number of runs (u32);
// per run its position (u64), its length n (u32), the n old bytes and the n new bytes; then a
// 64-bit FNV-1a checksum of everything before it. Bytes after the checksum (the rest of an
// older, longer record in a reused file) are not part of it. A record that is cut short or whose
// checksum does not match was never finished.
#ifndef TTFREFIT_ENGINE_COMMIT_JOURNAL_H_
#define TTFREFIT_ENGINE_COMMIT_JOURNAL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/staged_writes.h"

namespace refit::engine {

// Which file a record belongs to, and its size when the record was made.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct JournalRecord {
  FileIdentity identity;
  std::string font_path;  // the host path, for people reading the record
  std::vector<ByteRun> runs;
};

std::string EncodeJournal(const JournalRecord& record);
// The same record from its parts, without copying them into a JournalRecord.
std::string EncodeJournal(const FileIdentity& identity, const std::string& font_path,
                          const std::vector<ByteRun>& runs);

// False when the bytes are not a whole record (cut short, wrong checksum, not a record at all).
bool DecodeJournal(std::string_view bytes, JournalRecord& record);

// The two places a font's record file of its own can be: beside the font, and in the per-user
// state folder (empty when there is no home folder to put one in).
std::string JournalBesideFont(const std::string& font_path);
std::string JournalInStateFolder(const std::string& font_path);

// The extended attribute of a font that names the record file holding its record.
inline constexpr char kRecordAttribute[] = "user.ttfrefit";
// How the names of the reused record files begin.
inline constexpr std::string_view kRecordFilePrefix = ".ttfrefit-records-";

// The folder that holds `path`: "." for a bare name, "/" for a name in the root folder.
std::string FolderOf(const std::string& path);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_COMMIT_JOURNAL_H_

// The in-place TrueType repair engine.
//
// `RepairFont` repairs one font file where it lies: it finds the naming table through the table
// directory, looks for the brand word in the naming strings and, where the string storage does
// not start right after the name records, moves its start there and rewrites the record offsets
// (`NameOffsetMode` says how). Then the table pass sets maxp.numGlyphs from 'loca', clears
// post.isFixedPitch, recomputes every table checksum and head.checkSumAdjustment.
//
// Every check comes before every write: the engine reads and checks what it needs, stages the
// writes it decides on, and makes them only when all checks have passed. A file that fails is
// left byte for byte as it was and the outcome says why.
#ifndef TTFREFIT_ENGINE_FONT_REPAIR_H_
#define TTFREFIT_ENGINE_FONT_REPAIR_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/detail/engine_state.h"
#include "engine/field_io.h"
#include "engine/repair_options.h"
#include "engine/repair_outcome.h"
#include "engine/table_record.h"

namespace refit::engine {

class FontBytes;  // engine/font_bytes.h: the one reader of a font's bytes

// The default opener: std::fopen for modes "rb" and "r+b", except that a read-only file (its
// owner's write permission bit clear) is not opened for update, also not for the superuser, so
// it stays untouched, and that opening never waits (a FIFO without a writer opens at once and is
// then refused by the engine as not a regular file). It returns the path as it was given, and
// the status of the descriptor it opened.
OpenedFile OpenHostFile(const char* path, const char* mode);

// Standard output, the console of the programs (they set it with SetConsole). An engine has no
// console until it is given one.
void WriteToStandardOutput(std::string_view text);

// The default allocator: std::malloc.
void* AllocateReadBuffer(std::size_t size);

namespace detail {
template <NameOffsetMode Mode>
struct NameDeltaState {};
// Only the Rebase engine needs D between the naming step and the record rewrite.
template <>
struct NameDeltaState<NameOffsetMode::Rebase> {
  std::int32_t m_nNameDelta = 0;
};
}  // namespace detail

// The engine, in one of its two naming-table behaviours. It is small and holds no file between
// calls, so a dialog can carry it as a member; one object repairs one file at a time, and
// separate objects can repair separate files at once.
template <NameOffsetMode Mode>
class FontRepairEngine : public detail::NameDeltaState<Mode> {
 public:
  static constexpr NameOffsetMode kMode = Mode;

  FontRepairEngine() = default;

  void SetFileOpener(FileOpener opener) { opener_ = opener ? opener : OpenHostFile; }
  // Where the console lines go ("The file 'data2' was opened", "TotalChar = N ", ...); none by
  // default, and an empty sink silences them again.
  void SetConsole(ConsoleSink sink) { console_ = std::move(sink); }
  void SetBufferAllocator(BufferAllocator allocator) {
    allocator_ = allocator ? allocator : AllocateReadBuffer;
  }
  // When on, a font whose naming strings lack the brand word gets no table pass and is not
  // written at all. Off by default, as the dialog programs have it.
  void SetBrandOnly(bool brand_only) { brand_only_ = brand_only; }

  // On: the record of the writes and the font are flushed to the device (fdatasync, and fsync
  // of the record's folder), so that a power loss loses nothing either. Off by default: a killed
  // process loses nothing without it.
  void SetDurable(bool durable) { durable_ = durable; }
  // How long a repair waits for another process's repair (or check) of the same file to end
  // before it fails with FailureKind::kBusy; a check waits as long for a repair.
  void SetLockWait(std::chrono::milliseconds wait) { lock_wait_ = wait; }
  // For fault-injection tests: called before each write and flush of a commit (see WriteProbe).
  void SetWriteProbe(WriteProbe probe) { probe_ = std::move(probe); }

  // Repairs the font at `path` in place. Under Rebase, outcome.name_rewritten is the result the
  // upgrade program counts: true exactly when the naming table was rewritten. The file is locked
  // for the repair; a record of an interrupted earlier repair is acted on first (the old bytes
  // are put back, outcome.recovered says so); the writes are all made or none is.
  RepairOutcome RepairFont(std::string path);

  // Does everything RepairFont does except the writes, and reports what would change. The file
  // is opened read-only ("rb") under a shared lock, so read-only files can be checked; nothing
  // is written and its modification time stays as it was. A file that an interrupted repair
  // left half-written fails the check (FailureKind::kChangedDuringRepair), since what it holds
  // is not what the next repair will start from.
  RepairOutcome CheckFont(std::string path);

  // Takes the font at `path` as it is: removes the record that an interrupted repair left for it
  // without putting any byte back, for a font known to be whole whose record was lost. ok with
  // `recovery` saying what was removed (or that there was nothing); the font's bytes stay.
  RepairOutcome ForgetRecord(std::string path);

  // RepairFont and CheckFont for a file found by a folder listing: it is opened relative to the
  // listed folder's descriptor (openat; a symbolic link at the entry only with
  // entry.follow_links), whatever opener is set, and only when it is the file the listing saw;
  // otherwise it fails untouched (FailureKind::kChangedDuringRepair). Before the first write the
  // same entry must still name it. `path` names the file in messages and is its host path.
  RepairOutcome RepairFont(std::string path, const ListedEntry& entry);
  RepairOutcome CheckFont(std::string path, const ListedEntry& entry);

  // The design's named steps on an open stream, for the library's callers; a repair runs the
  // same code over its own reader (StageNameRecords, PassOverTables).
  //
  // The naming-table rewrite: with the stream on the first of `count` name records, stages each
  // record's new offset. Rebase: old offset - m_nNameDelta; Repack: the sum of the lengths of the
  // records before it. Both modulo 65536.
  void RewriteNameRecords(std::FILE* file, std::uint16_t count);

  // The table pass on the open stream: numGlyphs, isFixedPitch, every table checksum and
  // head.checkSumAdjustment, staged. False, with outcome.error set, when the font fails a check.
  bool RepairTables(std::FILE* file, RepairOutcome& outcome);

  // The sum of the big-endian words of one table, its last partial word completed with zero
  // bytes, as the table will be once the staged writes are made.
  std::uint32_t TableChecksum(std::FILE* file, std::uint32_t offset, std::uint32_t length);

  // 0xB1B0AFBA less the word sum of the whole file (the last partial word completed with zero
  // bytes), as the file will be once the staged writes are made.
  std::uint32_t FileChecksumAdjustment(std::FILE* file);

  // The read buffer of the table pass: kReadBufferSize bytes, taken at the start of each pass and
  // given back at its end; null between passes.
  unsigned char* m_pReadBuffer = nullptr;

 private:
  RepairOutcome Run(std::string path, bool write, const ListedEntry* listed = nullptr);
  bool RepairOpenFile(FontBytes& bytes, RepairOutcome& outcome);
  bool RepairNameTable(FontBytes& bytes, const TableDirectory& directory, RepairOutcome& outcome);
  // RewriteNameRecords on the `count` records from file position `first`.
  void StageNameRecords(FontBytes& bytes, std::uint64_t first, std::uint16_t count);
  bool PassOverTables(FontBytes& bytes, RepairOutcome& outcome);
  std::uint32_t SumFileRange(FontBytes& bytes, std::uint64_t offset, std::uint64_t length);
  // The word sums of every table and of the whole file as they stand, in one read.
  void SumTablesAndFile(FontBytes& bytes, const TableDirectory& directory,
                        std::vector<std::uint32_t>& table_sums, std::uint32_t& file_sum);
  void Print(std::string_view text) const {
    if (console_) console_(text);
  }

  FileOpener opener_ = OpenHostFile;
  bool durable_ = false;
  std::chrono::milliseconds lock_wait_ = kDefaultLockWait;
  WriteProbe probe_;
  detail::EngineState state_;
  bool short_read_ = false;  // a read of the file ended before the bytes it asked for
  BufferAllocator allocator_ = AllocateReadBuffer;
  ConsoleSink console_;
  bool brand_only_ = false;
};

using RebaseEngine = FontRepairEngine<NameOffsetMode::Rebase>;
using RepackEngine = FontRepairEngine<NameOffsetMode::Repack>;

extern template class FontRepairEngine<NameOffsetMode::Rebase>;
extern template class FontRepairEngine<NameOffsetMode::Repack>;

// Counts the occurrences of kBrandPattern in the file range [begin, end). `short_read`, when
// given, is set when the file ends before `end`.
unsigned CountBrandMatches(FontBytes& bytes, std::uint64_t begin, std::uint64_t end,
                           bool* short_read = nullptr);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_FONT_REPAIR_H_

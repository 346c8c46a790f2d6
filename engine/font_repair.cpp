#include "engine/font_repair.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/field_io.h"
#include "engine/font_bytes.h"
#include "engine/font_warnings.h"
#include "engine/host_file.h"
#include "engine/in_place_commit.h"
#include "engine/word_sum.h"

namespace refit::engine {
namespace {

constexpr std::uint32_t kNameHeaderSize = 6;
constexpr std::uint32_t kNameRecordSize = 12;
// The byte counts a table must have for the fields the pass reads or writes in it.
constexpr std::uint32_t kMaxpNeeds = 6;   // numGlyphs at 4
constexpr std::uint32_t kPostNeeds = 16;  // isFixedPitch at 12
constexpr std::uint32_t kHeadNeeds = 54;  // checkSumAdjustment at 8, indexToLocFormat at 50

std::string TooShort(const char* tag, std::uint32_t length, const char* what, std::uint32_t needs) {
  return std::string("table '") + tag + "' is " + std::to_string(length) +
         " bytes, too short for " + what + " (" + std::to_string(needs) + " bytes needed)";
}

// True when no byte of [position, position + width) lies inside a table other than `owner`:
// writing the field would change that table too (overlapping tables, a record that shares
// another's bytes). Otherwise says so in the outcome.
bool FieldClearOfOtherTables(const TableDirectory& directory, const TableRecord* owner,
                             std::uint64_t position, std::uint64_t width, const char* what,
                             RepairOutcome& outcome) {
  for (std::size_t k = 0; k < directory.records.size(); ++k) {
    const TableRecord& other = directory.records[k];
    if (&other == owner || other.length == 0) continue;
    const std::uint64_t start = other.offset;
    const std::uint64_t end = start + other.length;
    if (position < end && start < position + width) {
      outcome.error = std::string(what) + " (bytes " + std::to_string(position) + " to " +
                      std::to_string(position + width - 1) + ") lie inside table '" +
                      TagText(other.tag) + "' (directory record " + std::to_string(k) + ", bytes " +
                      std::to_string(start) + " to " + std::to_string(end - 1) +
                      "): writing them would change that table; the file was left alone";
      return false;
    }
  }
  return true;
}

// Which Repack action the naming table gets; nullopt when a record cannot be read.
std::optional<NameAction> CheckRepack(TableView& table, std::uint16_t count,
                                      std::uint16_t string_offset, std::uint32_t storage_start) {
  // Repacking is right only when each string already follows the one before it: the offsets
  // are the running sums of the lengths. Otherwise records would point at other strings.
  std::uint64_t running = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t record = kNameHeaderSize + std::uint64_t{kNameRecordSize} * i;
    std::uint16_t length = 0, offset = 0;
    if (!table.U16(record + 8, length) || !table.U16(record + 10, offset)) return std::nullopt;
    if (offset != running) return NameAction::kNotBackToBack;
    running += length;
  }
  const std::uint64_t table_length = table.length();
  if (storage_start + running > table_length) return NameAction::kRepackWouldOverflow;
  // Strings that lie, as the table declares them, after a gap and inside the table are read
  // right as they stand: pointing the records at the standard start without moving the strings
  // would make every name read other bytes. Only a declared layout that cannot hold (it runs
  // past the table) is taken to mean the strings really start at the standard place.
  if (string_offset > storage_start && running > 0 &&
      std::uint64_t{string_offset} + running <= table_length) {
    return NameAction::kGapBeforeStrings;
  }
  return NameAction::kRepacked;
}

// Gives the pass's read buffer back however the pass ends.
class ReadBufferLease {
 public:
  explicit ReadBufferLease(unsigned char*& buffer) : buffer_(buffer) {}
  ReadBufferLease(const ReadBufferLease&) = delete;
  ReadBufferLease& operator=(const ReadBufferLease&) = delete;
  ~ReadBufferLease() {
    std::free(buffer_);
    buffer_ = nullptr;
  }

 private:
  unsigned char*& buffer_;
};

// The block the whole-file read goes through. A file longer than the pass's 20000-byte buffer
// is read in blocks of up to kLargeReadBlock bytes, a multiple of 4: a system call per 20000
// bytes costs more than the summing (see docs/engine.md, "Reading and summing"). The block's
// size does not grow with the file; where it cannot be taken, the pass's buffer is used.
constexpr std::size_t kLargeReadBlock = 256 * 1024;

#ifndef _WIN32
// With the default allocator the block is taken once per thread and kept for its next fonts:
// taken anew per font from a worker's heap, it grew and shrank that heap (mprotect calls, under
// the process's memory-map lock) for every large font. (Not on Windows: there a thread-local
// object with a destructor needs GetModuleHandleExW, which Windows 2000 lacks; the block is
// taken per font.)
class ThreadReadBlock {
 public:
  ~ThreadReadBlock() { std::free(data_); }
  unsigned char* Get() {
    if (data_ == nullptr) data_ = static_cast<unsigned char*>(std::malloc(kLargeReadBlock));
    return data_;
  }

 private:
  unsigned char* data_ = nullptr;
};
thread_local ThreadReadBlock t_read_block;
#endif

// The thread's kept block of kLargeReadBlock bytes, for the default allocator; null where none
// is kept.
unsigned char* KeptReadBlock([[maybe_unused]] BufferAllocator allocate) {
#ifndef _WIN32
  if (allocate == &AllocateReadBuffer) return t_read_block.Get();
#endif
  return nullptr;
}

class SumBlock {
 public:
  SumBlock(BufferAllocator allocate, unsigned char* pass_buffer, std::uint64_t file_size)
      : data_(pass_buffer), size_(kReadBufferSize) {
    if (file_size <= kReadBufferSize) return;
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(kLargeReadBlock, (file_size + 3) & ~std::uint64_t{3}));
    if (unsigned char* kept = KeptReadBlock(allocate)) {
      data_ = kept;
      size_ = want;
      return;
    }
    if (void* block = allocate(want)) {
      own_ = static_cast<unsigned char*>(block);
      data_ = own_;
      size_ = want;
    }
  }
  SumBlock(const SumBlock&) = delete;
  SumBlock& operator=(const SumBlock&) = delete;
  ~SumBlock() { std::free(own_); }

  unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  unsigned char* own_ = nullptr;
  unsigned char* data_;
  std::size_t size_;
};

}  // namespace

void WriteToStandardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void* AllocateReadBuffer(std::size_t size) {
  return std::malloc(size);
}

unsigned CountBrandMatches(FontBytes& bytes, std::uint64_t begin, std::uint64_t end,
                           bool* short_read) {
  constexpr std::size_t kChunk = 4096;
  constexpr std::size_t kKeep = sizeof kBrandPattern - 1;
  if (end <= begin) return 0;
  unsigned char chunk[kKeep + kChunk];
  std::size_t kept = 0;
  unsigned matches = 0;
  for (std::uint64_t remaining = end - begin; remaining > 0;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, remaining));
    std::size_t got = bytes.Read(end - remaining, chunk + kept, want);
    if (got == 0) {
      if (short_read != nullptr) *short_read = true;
      break;
    }
    remaining -= got;
    const unsigned char* const filled = chunk + kept + got;
    // The last bytes of the previous chunk come first, so a match across chunks is found; the
    // pattern cannot overlap itself, so no match is counted twice.
    for (const unsigned char* at = chunk;;) {
      at = std::search(at, filled, std::begin(kBrandPattern), std::end(kBrandPattern));
      if (at == filled) break;
      ++matches;
      at += sizeof kBrandPattern;
    }
    kept = std::min<std::size_t>(kKeep, static_cast<std::size_t>(filled - chunk));
    std::memmove(chunk, filled - kept, kept);
  }
  return matches;
}

template <NameOffsetMode Mode>
RepairOutcome FontRepairEngine<Mode>::RepairFont(std::string path) {
  return Run(std::move(path), /*write=*/true);
}

template <NameOffsetMode Mode>
RepairOutcome FontRepairEngine<Mode>::CheckFont(std::string path) {
  return Run(std::move(path), /*write=*/false);
}

template <NameOffsetMode Mode>
RepairOutcome FontRepairEngine<Mode>::RepairFont(std::string path, const ListedEntry& entry) {
  return Run(std::move(path), /*write=*/true, &entry);
}

template <NameOffsetMode Mode>
RepairOutcome FontRepairEngine<Mode>::CheckFont(std::string path, const ListedEntry& entry) {
  return Run(std::move(path), /*write=*/false, &entry);
}

template <NameOffsetMode Mode>
RepairOutcome FontRepairEngine<Mode>::Run(std::string path, bool write, const ListedEntry* listed) {
  RepairOutcome outcome;
  outcome.dry_run = !write;
  state_.staged.Clear();
  short_read_ = false;

  errno = 0;
  // A check only reads: read-only and system fonts can be checked.
  // A listed entry is opened relative to its folder, whatever the opener; its path is a host
  // path. Either way the hold gets the path it files the record under and checks.
  OpenedFile opened;
  if (listed != nullptr) {
    opened.stream = OpenListedEntry(*listed, write, opened.status);
    if (opened.stream != nullptr) {
      opened.path = path;
      opened.status_known = true;
    }
  } else {
    opened = opener_(path.c_str(), write ? "r+b" : "rb");
  }
  std::FILE* file = opened.stream;
  if (file == nullptr) {
    int error = errno;
    Print("The file 'data2' was not opened\n");
    outcome.error = write ? "cannot open the file for update" : "cannot open the file";
    if (error != 0) outcome.error += ": " + ErrorText(error);
    if (error == ESTALE) {
      outcome.error =
          "the folder's entry changed after the listing: it is no longer the file that was "
          "listed; the file was left alone";
      outcome.failure = FailureKind::kChangedDuringRepair;
    } else if (error == ELOOP && listed != nullptr && !listed->follow_links) {
      // The listing's own status of a link is the link's: then it listed the link itself.
      const bool listed_link = ListedEntryIsLink(*listed);
      outcome.error = std::string(listed_link ? "the folder's entry is"
                                              : "the folder's entry changed after the listing: "
                                                "it is now") +
                      " a symbolic link, which is not followed; nothing was opened through it";
      outcome.failure =
          listed_link ? FailureKind::kNotRegularFile : FailureKind::kChangedDuringRepair;
    } else if ((error == EACCES &&
                (listed != nullptr ? IsReadOnlyEntry(*listed) : IsReadOnlyFile(path.c_str()))) ||
               error == EROFS) {
      outcome.failure = FailureKind::kReadOnly;
    } else if (error == EISDIR) {
      outcome.failure = FailureKind::kNotRegularFile;
    } else {
      outcome.failure = FailureKind::kCannotOpen;
    }
    return outcome;
  }
  Print("The file 'data2' was opened\n");
  outcome.opened = true;

  // Held from the first read to the last write; released after the stream is closed.
  FontHold hold;
  if (listed != nullptr) hold.NameEntry(listed->folder_fd, listed->name, listed->follow_links);
  const bool held = hold.Take(opened, write, lock_wait_, outcome.error, outcome.failure);
  bool ok = held;
  bool file_changed = false;  // a byte of the file differs from what it was when it was opened
  if (ok) {
    RecoveryReport recovery = RecoverFont(file, hold, write, durable_);
    outcome.recovered = recovery.recovered;
    outcome.recovery = recovery.passed_over.empty() || recovery.text.empty()
                           ? recovery.passed_over + recovery.text
                           : recovery.passed_over + "; " + recovery.text;
    file_changed = recovery.bytes_changed;
    if (!recovery.ok) {
      ok = false;
      outcome.error = recovery.error;
      outcome.failure = recovery.failure;
    } else if (!write && recovery.found && !recovery.file_untouched) {
      ok = false;
      outcome.error = "an interrupted repair left this file half-written (" + recovery.text +
                      "); check it again after a repair";
      outcome.failure = FailureKind::kChangedDuringRepair;
      file_changed = true;  // a repair would change it
    }
  }
  // A font no larger than the pass's buffer is read once, whole, under the lock: its fields and
  // its sums then cost no further system call.
  FontBytes bytes(file);
  if (ok && hold.has_descriptor()) {
    bytes.SetSize(hold.identity().size);
    bytes.LoadWhole(kReadBufferSize);
  }
  if (ok) {
    try {
      ok = RepairOpenFile(bytes, outcome);
      if (ok) outcome.bytes_changed = state_.staged.ChangesBytes();
      if (ok) outcome.warnings = FindRepairWarnings(outcome, bytes, state_.directory);
    } catch (const std::bad_alloc&) {
      outcome.error = "out of memory";
      outcome.failure = FailureKind::kOutOfMemory;
      ok = false;
    }
  }
  // The file must be the one that was read, whole: a short read or a changed size or identity
  // fails it before any write, and is the reason when a check failed on what it read.
  if (held) {
    std::string changed;
    if (!hold.Unchanged(changed)) {
      outcome.error = changed;
      outcome.failure = FailureKind::kChangedDuringRepair;
      ok = false;
    } else if (ok && short_read_) {
      outcome.error =
          "the file ended before the bytes its directory gives (it changed during "
          "the repair); nothing was written";
      outcome.failure = FailureKind::kChangedDuringRepair;
      ok = false;
    }
  }
  // A font that is already right is not written at all: the writes would change no byte.
  const bool writing = ok && write && outcome.bytes_changed;
  std::optional<InPlaceCommit> commit;
  CommitReport report;
  if (writing) {
    if (hold.has_descriptor()) {
      commit.emplace(hold, durable_, &probe_);
      SignalHold signals;  // a signal that ends the process waits for the commit to end
      ok = commit->Write(state_.staged.Runs(), report);
      if (ok) {
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!closed) {
          commit->Undo("write error while closing the file: " + ErrorText(errno), report);
          ok = false;
        } else {
          commit->End(report);
          ok = report.ok;
        }
      }
      file_changed = file_changed || report.file_changed;
      if (!ok) {
        outcome.error = report.error;
        outcome.failure =
            report.changed_under ? FailureKind::kChangedDuringRepair : FailureKind::kWriteError;
      }
    } else if (!state_.staged.Commit(file)) {
      // A stream without a descriptor: written through the stream, without a record.
      outcome.error =
          "write error: " + ErrorText(errno) + "; the stream may hold part of the writes";
      outcome.failure = FailureKind::kWriteError;
      ok = false;
      file_changed = true;
    }
  }
  if (file != nullptr && std::fclose(file) != 0 && writing && ok) {
    outcome.error = "write error while closing the file: " + ErrorText(errno);
    outcome.failure = FailureKind::kWriteError;
    ok = false;
    file_changed = true;
  }
  state_.staged.Clear();
  outcome.ok = ok;
  if (ok) {
    outcome.bytes_changed = outcome.bytes_changed || file_changed;
    outcome.failure = FailureKind::kNone;
  } else if (outcome.failure == FailureKind::kNone) {
    // Every check that fails without naming a kind is about the font's own structure.
    outcome.failure = FailureKind::kDamaged;
  }
  if (!ok) {
    // A file that failed was not repaired; bytes_changed says whether it is still as it was.
    outcome.name_rewritten = false;
    outcome.bytes_changed = file_changed;
  }
  return outcome;
}

template <NameOffsetMode Mode>
RepairOutcome FontRepairEngine<Mode>::ForgetRecord(std::string path) {
  RepairOutcome outcome;
  errno = 0;
  const OpenedFile opened = opener_(path.c_str(), "r+b");
  std::FILE* file = opened.stream;
  if (file == nullptr) {
    const int error = errno;
    outcome.error = "cannot open the file for update";
    if (error != 0) outcome.error += ": " + ErrorText(error);
    outcome.failure = (error == EACCES && IsReadOnlyFile(path.c_str())) || error == EROFS
                          ? FailureKind::kReadOnly
                          : FailureKind::kCannotOpen;
    return outcome;
  }
  outcome.opened = true;
  {
    FontHold hold;
    if (hold.Take(opened, /*exclusive=*/true, lock_wait_, outcome.error, outcome.failure)) {
      outcome.ok = engine::ForgetRecord(hold, outcome.recovery, outcome.error);
      if (!outcome.ok) outcome.failure = FailureKind::kWriteError;
    }
    std::fclose(file);
  }
  return outcome;
}

template <NameOffsetMode Mode>
bool FontRepairEngine<Mode>::RepairOpenFile(FontBytes& bytes, RepairOutcome& outcome) {
  // The directory is read once, here; the table pass and the warnings use it too.
  state_.have_directory = false;
  if (!ReadTableDirectory(bytes, state_.directory, outcome.error, &outcome.failure)) return false;
  state_.have_directory = true;
  outcome.table_count = static_cast<unsigned>(state_.directory.records.size());
  outcome.sfnt_version = state_.directory.sfnt_version;
  const bool named = RepairNameTable(bytes, state_.directory, outcome);
  // Rebase runs the table pass on every font it opened; Repack only after a rewrite.
  // Brand-only runs leave a font without the brand word alone: no table pass, no write.
  const bool left_alone = brand_only_ && outcome.brand_matches == 0;
  const bool done =
      named && (left_alone || (Mode == NameOffsetMode::Repack && !outcome.name_rewritten) ||
                PassOverTables(bytes, outcome));
  state_.have_directory = false;
  if (!done) return false;
  if (bytes.read_error()) {
    outcome.error = "read error";
    outcome.failure = FailureKind::kReadError;
    return false;
  }
  return true;
}

template <NameOffsetMode Mode>
bool FontRepairEngine<Mode>::RepairNameTable(FontBytes& bytes, const TableDirectory& directory,
                                             RepairOutcome& outcome) {
  const TableRecord* name = FindTable(directory, "name");
  if (name == nullptr) {
    outcome.name_action = NameAction::kNoNameTable;
    return true;
  }
  TableView table(bytes, *name, "the naming table");
  auto read_failed = [&](const std::string& error) {
    outcome.error = error;
    outcome.failure = FailureKind::kReadError;
    return false;
  };
  // What must hold before the naming table is used: its header, its records, and for format 1
  // its language-tag records, all inside the table.
  if (!table.Holds(0, kNameHeaderSize)) {
    outcome.error = TooShort("name", name->length, "the naming table header", kNameHeaderSize);
    return false;
  }
  std::uint16_t format = 0, count = 0, string_offset = 0;
  if (!table.U16(0, format) || !table.U16(2, count) || !table.U16(4, string_offset)) {
    return read_failed(table.error());
  }
  const std::uint64_t string_offset_at = table.FilePosition(4);
  const std::uint32_t records_end = kNameHeaderSize + kNameRecordSize * std::uint32_t{count};
  std::uint32_t storage_start = records_end;
  if (!table.Holds(0, records_end)) {
    outcome.error = "the naming table's " + std::to_string(count) + " name records need " +
                    std::to_string(records_end) + " bytes, but the table is " +
                    std::to_string(name->length) + " bytes long";
    return false;
  }
  if (format == 1) {
    // Format 1 keeps its language-tag records (langTagCount, then 4 bytes each) between the
    // name records and the string storage.
    std::uint16_t tags = 0;
    if (!table.Holds(records_end, 2)) {
      outcome.error = "the format-1 naming table ends before its langTagCount (at table offset " +
                      std::to_string(records_end) + ")";
      return false;
    }
    if (!table.U16(records_end, tags)) return read_failed(table.error());
    storage_start = records_end + 2 + 4 * std::uint32_t{tags};
    if (!table.Holds(0, storage_start)) {
      outcome.error = "the format-1 naming table's " + std::to_string(tags) +
                      " language-tag records run past its end (" + std::to_string(storage_start) +
                      " bytes needed, the table is " + std::to_string(name->length) + ")";
      return false;
    }
  }
  outcome.name_count = count;
  outcome.string_offset = {string_offset, string_offset};
  const std::int32_t delta =
      static_cast<std::int32_t>(storage_start) - static_cast<std::int32_t>(string_offset);
  outcome.name_delta = delta;
  if constexpr (Mode == NameOffsetMode::Rebase) this->m_nNameDelta = delta;

  // The brand word is looked for in the string storage only: from its start to the table's end.
  if (string_offset < name->length) {
    outcome.brand_matches = CountBrandMatches(bytes, table.FilePosition(string_offset),
                                              table.FilePosition(name->length), &short_read_);
  }

  NameAction action;
  if (outcome.brand_matches == 0) {
    action = NameAction::kNoBrand;
  } else if (storage_start > 0xFFFF) {
    action = NameAction::kStorageStartTooFar;
  } else if constexpr (Mode == NameOffsetMode::Rebase) {
    action = delta == 0 ? NameAction::kAlreadyStandard : NameAction::kRebased;
  } else {
    std::optional<NameAction> repack = CheckRepack(table, count, string_offset, storage_start);
    if (!repack) return read_failed(table.error());
    action = *repack;
  }
  outcome.name_action = action;
  if (action != NameAction::kRebased && action != NameAction::kRepacked) return true;

  // stringOffset and the record offsets: the bytes from stringOffset to the last record.
  if (!FieldClearOfOtherTables(directory, name, string_offset_at, records_end - 4,
                               "the naming table's stringOffset and name records", outcome)) {
    return false;
  }
  state_.staged.Stage(string_offset_at, 2, storage_start, string_offset);
  state_.read_error.clear();
  StageNameRecords(bytes, string_offset_at + 2, count);
  if (!state_.read_error.empty()) return read_failed(state_.read_error);
  outcome.name_rewritten = true;
  outcome.string_offset.after = storage_start;
  return true;
}

template <NameOffsetMode Mode>
void FontRepairEngine<Mode>::RewriteNameRecords(std::FILE* file, std::uint16_t count) {
  // The records from where the stream stands: count × 12 bytes, read through one bounded reader.
  const long first = std::ftell(file);
  if (first < 0) {
    state_.read_error = "cannot find the name records in the stream";
    return;
  }
  FontBytes bytes(file);
  StageNameRecords(bytes, static_cast<std::uint64_t>(first), count);
}

template <NameOffsetMode Mode>
void FontRepairEngine<Mode>::StageNameRecords(FontBytes& bytes, std::uint64_t first,
                                              std::uint16_t count) {
  TableView records(bytes, first, std::uint64_t{kNameRecordSize} * count, "the name records");
  std::uint32_t running = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t record = std::uint64_t{kNameRecordSize} * i;
    std::uint16_t length = 0, old_offset = 0;
    if (!records.U16(record + 8, length) || !records.U16(record + 10, old_offset)) {
      state_.read_error = records.error();
      return;
    }
    std::uint32_t new_offset;
    if constexpr (Mode == NameOffsetMode::Rebase) {
      new_offset =
          (std::uint32_t{old_offset} - static_cast<std::uint32_t>(this->m_nNameDelta)) & 0xFFFF;
    } else {
      new_offset = running & 0xFFFF;
    }
    running += length;
    state_.staged.Stage(records.FilePosition(record + 10), 2, new_offset, old_offset);
  }
}

template <NameOffsetMode Mode>
bool FontRepairEngine<Mode>::RepairTables(std::FILE* file, RepairOutcome& outcome) {
  FontBytes bytes(file);
  return PassOverTables(bytes, outcome);
}

template <NameOffsetMode Mode>
bool FontRepairEngine<Mode>::PassOverTables(FontBytes& bytes, RepairOutcome& outcome) {
  outcome.table_pass_run = true;
  m_pReadBuffer = static_cast<unsigned char*>(allocator_(kReadBufferSize));
  if (m_pReadBuffer == nullptr) {
    Print("Can not alloc memory for reading buffer\n ");
    outcome.error = "out of memory: cannot take the 20000-byte read buffer";
    outcome.failure = FailureKind::kOutOfMemory;
    return false;
  }
  ReadBufferLease lease(m_pReadBuffer);

  // The directory RepairFont read; a pass called on its own reads it here.
  TableDirectory own;
  if (!state_.have_directory && !ReadTableDirectory(bytes, own, outcome.error, &outcome.failure)) {
    return false;
  }
  const TableDirectory& directory = state_.have_directory ? state_.directory : own;
  const TableRecord* loca = FindTable(directory, "loca");
  const TableRecord* maxp = FindTable(directory, "maxp");
  const TableRecord* post = FindTable(directory, "post");
  const TableRecord* head = FindTable(directory, "head");
  auto read_failed = [&](const TableView& reader) {
    outcome.error = reader.error();
    outcome.failure = FailureKind::kReadError;
    return false;
  };

  // What must hold: every field the pass reads or writes lies inside its own table ...
  struct Need {
    const TableRecord* table;
    const char* tag;
    std::uint32_t bytes;
    const char* what;
  };
  for (const Need& need :
       {Need{maxp, "maxp", kMaxpNeeds, "numGlyphs"}, Need{post, "post", kPostNeeds, "isFixedPitch"},
        Need{head, "head", kHeadNeeds, "the font header"}}) {
    if (need.table != nullptr && need.table->length < need.bytes) {
      outcome.error = TooShort(need.tag, need.table->length, need.what, need.bytes);
      return false;
    }
  }

  // numGlyphs: the number of 'loca' entries less one, in the format head.indexToLocFormat gives.
  std::optional<std::uint32_t> glyphs;
  if (maxp == nullptr) {
    outcome.num_glyphs_note = "no 'maxp'";
  } else if (loca == nullptr) {
    outcome.num_glyphs_note = "no 'loca'";
  } else if (head == nullptr) {
    outcome.num_glyphs_note = "no 'head' to give the 'loca' format";
  } else {
    TableView header(bytes, *head, "'head'");
    std::uint16_t format = 0;
    if (!header.U16(50, format)) return read_failed(header);
    std::uint32_t entries = 0;
    if (format == 0) {
      entries = loca->length / 2;
    } else if (format == 1) {
      entries = loca->length / 4;
    } else {
      outcome.num_glyphs_note = "unknown indexToLocFormat " + std::to_string(format);
    }
    if (format <= 1 && entries < 2) {
      outcome.num_glyphs_note = "'loca' holds fewer than two entries";
    } else if (format <= 1) {
      glyphs = (entries - 1) & 0xFFFF;
    }
  }

  // ... and no field the pass writes lies inside another table.
  struct Written {
    const TableRecord* table;
    std::uint32_t at;
    std::uint32_t width;
    const char* what;
  };
  for (const Written& field : {Written{glyphs ? maxp : nullptr, 4, 2, "maxp.numGlyphs"},
                               Written{post, 12, 4, "post.isFixedPitch"},
                               Written{head, 8, 4, "head.checkSumAdjustment"}}) {
    if (field.table != nullptr &&
        !FieldClearOfOtherTables(directory, field.table,
                                 std::uint64_t{field.table->offset} + field.at, field.width,
                                 field.what, outcome)) {
      return false;
    }
  }

  if (glyphs) {
    TableView table(bytes, *maxp, "'maxp'");
    std::uint16_t old_glyphs = 0;
    if (!table.U16(4, old_glyphs)) return read_failed(table);
    state_.staged.Stage(table.FilePosition(4), 2, *glyphs, old_glyphs);
    outcome.num_glyphs = FieldChange{old_glyphs, *glyphs};
    char line[40];
    std::snprintf(line, sizeof line, "TotalChar = %d \n", static_cast<int>(*glyphs));
    Print(line);
  }
  if (post) {
    TableView table(bytes, *post, "'post'");
    std::uint32_t old_pitch = 0;
    if (!table.U32(12, old_pitch)) return read_failed(table);
    state_.staged.Stage(table.FilePosition(12), 4, 0, old_pitch);
    outcome.fixed_pitch = FieldChange{old_pitch, 0};
  }
  std::uint32_t old_adjustment = 0;
  if (head) {
    TableView table(bytes, *head, "'head'");
    if (!table.U32(8, old_adjustment)) return read_failed(table);
    state_.staged.Stage(table.FilePosition(8), 4, 0, old_adjustment);
  }

  // One read through the file gives the word sum of every table and of the whole file as they
  // stand; the staged writes are added to them. The results are those of TableChecksum for
  // each table and of FileChecksumAdjustment, at half the reading.
  std::vector<std::uint32_t> sums;
  std::uint32_t file_sum = 0;
  SumTablesAndFile(bytes, directory, sums, file_sum);
  // Table sums see the naming rewrite, numGlyphs, isFixedPitch and a zero checkSumAdjustment.
  for (std::size_t k = 0; k < sums.size(); ++k) {
    sums[k] += state_.staged.SumDelta(directory.records[k].offset, directory.records[k].length);
  }
  outcome.checksums_changed = 0;
  for (std::size_t k = 0; k < sums.size(); ++k) {
    const std::uint32_t old_sum = directory.records[k].check_sum;
    state_.staged.Stage(kOffsetTableSize + kTableRecordSize * k + 4, 4, sums[k], old_sum);
    if (sums[k] != old_sum) {
      ++outcome.checksums_changed;
      outcome.checksum_tables.push_back(TagText(directory.records[k].tag));
    }
  }
  // The whole-file sum sees the new directory as well.
  std::uint32_t adjustment =
      kChecksumAdjustmentBase - (file_sum + state_.staged.SumDelta(0, directory.file_size));
  if (head) {
    // A 'head' off a 4-byte boundary puts checkSumAdjustment across two words of the file: its
    // bytes then add to the whole-file sum rotated by the boundary's distance, so the value is
    // rotated the other way to make the sum right.
    const unsigned shift = 8 * static_cast<unsigned>((head->offset + 8) & 3);
    if (shift != 0) adjustment = adjustment << shift | adjustment >> (32 - shift);
    state_.staged.Stage(std::uint64_t{head->offset} + 8, 4, adjustment, old_adjustment);
    outcome.adjustment = FieldChange{old_adjustment, adjustment};
  }
  if (bytes.read_error()) {
    outcome.error = "read error in the table pass";
    outcome.failure = FailureKind::kReadError;
    return false;
  }
  return true;
}

template <NameOffsetMode Mode>
std::uint32_t FontRepairEngine<Mode>::SumFileRange(FontBytes& bytes, std::uint64_t offset,
                                                   std::uint64_t length) {
  // Outside a table pass there is no pass buffer; take one for this sum only.
  std::unique_ptr<unsigned char[]> own;
  unsigned char* buffer = m_pReadBuffer;
  if (buffer == nullptr) {
    own.reset(new unsigned char[kReadBufferSize]);
    buffer = own.get();
  }
  std::uint32_t sum = 0;
  // Blocks of kReadBufferSize bytes, a multiple of 4, so every block starts a word; bytes the
  // file does not have count as zero.
  for (std::uint64_t remaining = length; remaining > 0;) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadBufferSize, remaining));
    std::size_t got = bytes.Read(offset + (length - remaining), buffer, want);
    sum += SumWordBytes(buffer, got, 0);
    if (got < want) {
      short_read_ = true;
      break;
    }
    remaining -= got;
  }
  return sum;
}

template <NameOffsetMode Mode>
void FontRepairEngine<Mode>::SumTablesAndFile(FontBytes& bytes, const TableDirectory& directory,
                                              std::vector<std::uint32_t>& table_sums,
                                              std::uint32_t& file_sum) {
  const std::vector<TableRecord>& records = directory.records;
  table_sums.assign(records.size(), 0);
  file_sum = 0;
  // Tables by start; `open` holds those that the current block may still reach.
  std::vector<std::size_t> by_start(records.size());
  for (std::size_t k = 0; k < by_start.size(); ++k) by_start[k] = k;
  std::sort(by_start.begin(), by_start.end(),
            [&](std::size_t a, std::size_t b) { return records[a].offset < records[b].offset; });
  std::vector<std::size_t> open;
  std::size_t next = 0;
  // Blocks of a multiple of 4 bytes, so every block starts a word of the file.
  const SumBlock block(allocator_, m_pReadBuffer, directory.file_size);
  unsigned char* const buffer = block.data();
  for (std::uint64_t at = 0; at < directory.file_size;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), directory.file_size - at));
    const std::size_t got = bytes.Read(at, buffer, want);
    if (got < want) short_read_ = true;
    if (got == 0) break;
    const std::uint64_t end = at + got;
    const std::uint32_t block_sum = SumWordBytes(buffer, got, 0);
    file_sum += block_sum;
    while (next < by_start.size() && records[by_start[next]].offset < end) {
      open.push_back(by_start[next++]);
    }
    for (std::size_t i = 0; i < open.size();) {
      const TableRecord& record = records[open[i]];
      const std::uint64_t table_end = std::uint64_t{record.offset} + record.length;
      const std::uint64_t from = std::max<std::uint64_t>(record.offset, at);
      const std::uint64_t to = std::min<std::uint64_t>(table_end, end);
      if (from == at && to == end && (at - record.offset) % 4 == 0) {
        table_sums[open[i]] += block_sum;  // the whole block, in the table's own words
      } else if (from < to) {
        table_sums[open[i]] +=
            SumWordBytes(buffer + (from - at), static_cast<std::size_t>(to - from),
                         static_cast<unsigned>((from - record.offset) & 3));
      }
      if (table_end <= end) {
        open[i] = open.back();
        open.pop_back();
      } else {
        ++i;
      }
    }
    if (got < want) break;
    at = end;
  }
}

template <NameOffsetMode Mode>
std::uint32_t FontRepairEngine<Mode>::TableChecksum(std::FILE* file, std::uint32_t offset,
                                                    std::uint32_t length) {
  FontBytes bytes(file);
  return SumFileRange(bytes, offset, length) + state_.staged.SumDelta(offset, length);
}

template <NameOffsetMode Mode>
std::uint32_t FontRepairEngine<Mode>::FileChecksumAdjustment(std::FILE* file) {
  std::uint64_t size = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long end = std::ftell(file);
    if (end > 0) size = static_cast<std::uint64_t>(end);
  }
  FontBytes bytes(file);
  bytes.SetSize(size);
  const std::uint32_t sum = SumFileRange(bytes, 0, size) + state_.staged.SumDelta(0, size);
  return kChecksumAdjustmentBase - sum;
}

template class FontRepairEngine<NameOffsetMode::Rebase>;
template class FontRepairEngine<NameOffsetMode::Repack>;

}  // namespace refit::engine

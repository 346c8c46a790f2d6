/*
 * Two questions are answered here from a font's own bytes: which file ranges a repair may write,
 * and whether its checksums and name strings agree with its contents. Both entry points that take
 * a stream start by reading the table directory, and nothing here writes to the file or keeps
 * state between calls. RepairFieldRanges builds a sorted, merged list, and WithinRanges relies on
 * that order and merging to decide with one binary search. FontSumsAreWhole goes from single
 * tables to the whole file to the naming records and stops at the first mismatch.
 */
#include "engine/repair_fields.h"

#include <algorithm>
#include <memory>

#include "engine/field_io.h"
#include "engine/font_bytes.h"
#include "engine/repair_options.h"
#include "engine/table_record.h"
#include "engine/word_sum.h"

namespace refit::engine {
namespace {

constexpr std::uint32_t kNameHeaderSize = 6;
constexpr std::uint32_t kNameRecordSize = 12;

// Adds the field of `size` bytes at table offset `at` when it lies inside the table.
void AddField(std::vector<ByteRange>& ranges, const TableRecord* table, std::uint64_t at,
              std::uint64_t size) {
  // Size is compared first so that the subtraction cannot wrap. For a 2-byte field at offset 4, a
  // 6-byte table passes (4 <= 4) and a 5-byte one is skipped (4 > 3).
  if (table == nullptr || size > table->length || at > table->length - size) return;
  ranges.push_back({table->offset + at, table->offset + at + size});
}

// The word sum of `length` bytes at `offset`, its words counted from `offset`; false when the
// file gives fewer bytes.
bool SumRange(FontBytes& bytes, std::uint64_t offset, std::uint64_t length, std::uint32_t& sum) {
  constexpr std::size_t kBlock = 64 * 1024;
  const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length));
  // An empty range still gets a one-byte buffer; the loop then never runs and the sum stays 0.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[block == 0 ? 1 : block]);
  sum = 0;
  for (std::uint64_t done = 0; done < length;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block, length - done));
    if (bytes.Read(offset + done, buffer.get(), want) != want) return false;
    // Blocks are whole words from `offset` on, so every block starts a word.
    sum += SumWordBytes(buffer.get(), want, 0);
    done += want;
  }
  return true;
}

}  // namespace

bool RepairFieldRanges(std::FILE* file, std::vector<ByteRange>& ranges, std::string& error) {
  ranges.clear();
  FontBytes bytes(file);
  TableDirectory directory;
  if (!ReadTableDirectory(bytes, directory, error)) return false;
  for (std::size_t k = 0; k < directory.records.size(); ++k) {
    // The checkSum follows the record's 4-byte tag. With sfnt's 12-byte header and 16-byte
    // records, record 2 gives 12 + 32 + 4 = 48, so the range is [48, 52).
    const std::uint64_t at = kOffsetTableSize + kTableRecordSize * k + 4;
    ranges.push_back({at, at + 4});
  }
  AddField(ranges, FindTable(directory, "head"), 8, 4);
  AddField(ranges, FindTable(directory, "maxp"), 4, 2);
  AddField(ranges, FindTable(directory, "post"), 12, 4);
  if (const TableRecord* name = FindTable(directory, "name")) {
    TableView table(bytes, *name, "the naming table");
    std::uint16_t count = 0;
    if (table.Holds(0, kNameHeaderSize) && table.U16(2, count)) {
      AddField(ranges, name, 4, 2);
      for (std::uint32_t i = 0; i < count; ++i) {
        // The string offset is the last field of a record: for record 1 it lies at 6 + 12 + 10 =
        // 28. A count larger than the table can hold adds nothing past its end, because AddField
        // drops those fields.
        AddField(ranges, name, kNameHeaderSize + kNameRecordSize * i + 10, 2);
      }
    }
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
  std::vector<ByteRange> merged;
  for (const ByteRange& range : ranges) {
    // Touching ranges join as well as overlapping ones, so [48, 52) and [52, 54) become [48, 54).
    // WithinRanges looks at one range only and would otherwise refuse a run that spans both.
    if (!merged.empty() && range.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  ranges = std::move(merged);
  return true;
}

bool WithinRanges(const std::vector<ByteRange>& ranges, std::uint64_t position,
                  std::uint64_t size) {
  // The last range that begins at or before `position`.
  auto after =
      std::upper_bound(ranges.begin(), ranges.end(), position,
                       [](std::uint64_t at, const ByteRange& range) { return at < range.begin; });
  // The list is empty, or the position lies before its first range.
  if (after == ranges.begin()) return false;
  const ByteRange& range = *std::prev(after);
  // Testing size first keeps the last subtraction from wrapping. In [48, 52), 2 bytes at 50 fit (2
  // <= 2), but 3 bytes do not (2 > 1).
  return position >= range.begin && size <= range.end - range.begin &&
         position - range.begin <= range.end - range.begin - size;
}

bool FontSumsAreWhole(std::FILE* file, std::string& why) {
  FontBytes bytes(file);
  TableDirectory directory;
  if (!ReadTableDirectory(bytes, directory, why)) return false;
  const TableRecord* head = FindTable(directory, "head");
  // Twelve bytes are the least that hold checkSumAdjustment, at offsets 8 to 11, which the loop
  // below reads.
  if (head == nullptr || head->length < 12) {
    why = "it has no font header to check its sum against";
    return false;
  }
  for (const TableRecord& record : directory.records) {
    std::uint32_t sum = 0;
    if (!SumRange(bytes, record.offset, record.length, sum)) {
      why = "the file ends inside table '" + TagText(record.tag) + "'";
      return false;
    }
    if (&record == head) {
      // The header's checksum is taken with checkSumAdjustment as zero.
      unsigned char adjustment[4];
      if (bytes.Read(std::uint64_t{head->offset} + 8, adjustment, 4) != 4) {
        why = "cannot read checkSumAdjustment";
        return false;
      }
      // The field starts on a word of the table, so subtracting its value modulo 2^32 gives the
      // same sum as reading it as zero.
      sum -= LoadBE32(adjustment);
    }
    if (sum != record.check_sum) {
      why = "the checksum of table '" + TagText(record.tag) + "' is wrong";
      return false;
    }
  }
  std::uint32_t file_sum = 0;
  // This sum includes the stored checkSumAdjustment, and also the directory and any bytes between
  // tables, which the per-table sums do not cover.
  if (!SumRange(bytes, 0, directory.file_size, file_sum)) {
    why = "the file ends before its size";
    return false;
  }
  if (file_sum != kChecksumAdjustmentBase) {
    why = "checkSumAdjustment is wrong";
    return false;
  }
  if (const TableRecord* name = FindTable(directory, "name")) {
    TableView table(bytes, *name, "the naming table");
    std::uint16_t count = 0, string_offset = 0;
    if (!table.U16(2, count) || !table.U16(4, string_offset) ||
        !table.Holds(0, kNameHeaderSize + std::uint64_t{kNameRecordSize} * count)) {
      why = "the naming table does not hold its records";
      return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint16_t length = 0, offset = 0;
      const std::uint64_t record = kNameHeaderSize + std::uint64_t{kNameRecordSize} * i;
      // Strings are placed relative to stringOffset: with storage at 30, an offset of 20 and a
      // length of 10 need a table of at least 60 bytes.
      if (!table.U16(record + 8, length) || !table.U16(record + 10, offset) ||
          !table.Holds(std::uint64_t{string_offset} + offset, length)) {
        why = "name record " + std::to_string(i) + "'s string lies outside the naming table";
        return false;
      }
    }
  }
  return true;
}

}  // namespace refit::engine

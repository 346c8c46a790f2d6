/*
 * Reads an sfnt directory and naming table back out of raw bytes, apart from the builder's code,
 * and offers helpers for summing and comparing files. ReadSfnt tolerates damaged input: it keeps
 * what it has parsed and stops where the bytes run out.
 */
#include "tests/support/sfnt_reader.h"

#include <algorithm>

namespace refit::test {

std::optional<std::uint16_t> U16At(std::string_view bytes, std::size_t at) {
  // Checking `at` first keeps the subtraction from wrapping.
  if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

std::optional<std::uint32_t> U32At(std::string_view bytes, std::size_t at) {
  auto high = U16At(bytes, at);
  auto low = U16At(bytes, at + 2);
  if (!high || !low) return std::nullopt;
  return std::uint32_t{*high} << 16 | *low;
}

// Returns the first match or null. The pointer refers into `directory` and lives no longer than
// that vector's contents.
const DirectoryEntry* SfntView::Find(std::string_view tag) const& {
  for (const DirectoryEntry& entry : directory) {
    if (entry.tag == tag) return &entry;
  }
  return nullptr;
}

SfntView ReadSfnt(std::string_view bytes) {
  SfntView view;
  auto num_tables = U16At(bytes, 4);
  if (!num_tables) return view;
  for (std::size_t k = 0; k < *num_tables; ++k) {
    std::size_t at = 12 + 16 * k;
    // Stops at a cut-off directory. Past this check the reads below cannot come back empty.
    if (at + 16 > bytes.size()) break;
    view.directory.push_back({std::string(bytes.substr(at, 4)), *U32At(bytes, at + 4),
                              *U32At(bytes, at + 8), *U32At(bytes, at + 12)});
  }
  const DirectoryEntry* name = view.Find("name");
  // substr throws for a start beyond the end, whereas an excessive length is merely clipped.
  if (!name || name->offset > bytes.size()) return view;
  std::string_view table = bytes.substr(name->offset, name->length);
  auto count = U16At(table, 2);
  auto string_offset = U16At(table, 4);
  if (!count || !string_offset) return view;
  // The declared count; `names` ends up shorter if the table is cut off.
  view.name_count = *count;
  view.string_offset = *string_offset;
  for (std::size_t i = 0; i < *count; ++i) {
    std::size_t at = 6 + 12 * i;
    if (at + 12 > table.size()) break;
    NameRecordView record{*U16At(table, at),     *U16At(table, at + 2), *U16At(table, at + 4),
                          *U16At(table, at + 6), *U16At(table, at + 8), *U16At(table, at + 10),
                          name->offset + at,     std::nullopt};
    std::size_t start = std::size_t{*string_offset} + record.offset;
    // A string reaching past the table stays unset, but its record is still listed. A zero-length
    // string exactly at the end counts as present.
    if (start <= table.size() && table.size() - start >= record.length) {
      record.string = std::string(table.substr(start, record.length));
    }
    view.names.push_back(record);
  }
  return view;
}

// Bytes past the end count as zero, and word positions start at `offset`.
std::uint32_t WordSum(std::string_view bytes, std::size_t offset, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length && offset + i < bytes.size(); ++i) {
    sum += std::uint32_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * (3 - i % 4));
  }
  return sum;
}

std::vector<std::size_t> DifferingBytes(std::string_view a, std::string_view b) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // Positions found in just one input count as different: "abc" against "abXY" gives 2 and 3.
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) positions.push_back(i);
  }
  return positions;
}

}  // namespace refit::test

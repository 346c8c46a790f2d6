/*
 * Patches a copy at positions parsed from the untouched input, and gives up with an empty string
 * if the names cannot be adjusted.
 */
#include "tests/support/brand_copy.h"

#include "tests/support/font_builder.h"
#include "tests/support/sfnt_reader.h"

namespace refit::test {
namespace {

// High byte first, as sfnt files store numbers.
void PutU16(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value >> 8 & 0xFF);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

}  // namespace

std::string MakeBrandCopy(const std::string& bytes) {
  const SfntView view = ReadSfnt(bytes);
  const DirectoryEntry* name = view.Find("name");
  if (name == nullptr || view.string_offset < 2) return "";
  std::string copy = bytes;
  bool branded = false;
  for (const NameRecordView& record : view.names) {
    if (record.platform_id != 3 || record.length < 4 || !record.string) continue;
    const std::size_t at = std::size_t{name->offset} + view.string_offset + record.offset;
    if (!branded) {
      copy.replace(at, 4, BrandBytes());
      branded = true;
    }
  }
  if (!branded) return "";
  // The two shifts cancel out: start 100 with offset 20 becomes 98 with 22, still byte 120.
  PutU16(copy, name->offset + 4, view.string_offset - 2u);
  for (const NameRecordView& record : view.names) {
    // Adding two to a larger offset would overflow sixteen bits.
    if (record.offset > 0xFFFD) return "";
    PutU16(copy, record.record_at + 10, record.offset + 2u);
  }
  return copy;
}

}  // namespace refit::test

// An independent reader of TrueType bytes for checking what the engine wrote. It trusts nothing:
// every field outside the bytes reads as absent.
#ifndef TTFREFIT_TESTS_SUPPORT_SFNT_READER_H_
#define TTFREFIT_TESTS_SUPPORT_SFNT_READER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace refit::test {

std::optional<std::uint16_t> U16At(std::string_view bytes, std::size_t at);
std::optional<std::uint32_t> U32At(std::string_view bytes, std::size_t at);

struct DirectoryEntry {
  std::string tag;
  std::uint32_t check_sum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct NameRecordView {
  std::uint16_t platform_id, encoding_id, language_id, name_id, length, offset;
  std::size_t record_at;              // file position of the record
  std::optional<std::string> string;  // the bytes it resolves to, if inside the naming table
};

struct SfntView {
  std::vector<DirectoryEntry> directory;
  // The first record of the tag. The record lives in this view, so a temporary view has none
  // to give: keep the view in a variable.
  const DirectoryEntry* Find(std::string_view tag) const&;
  const DirectoryEntry* Find(std::string_view tag) const&& = delete;
  // Naming table.
  std::uint16_t name_count = 0;
  std::uint16_t string_offset = 0;
  std::vector<NameRecordView> names;
};

// Parses the directory and the naming table; absent or out-of-range parts are left empty.
SfntView ReadSfnt(std::string_view bytes);

// The TrueType word sum of bytes[offset, offset + length), the last word completed with zeros.
std::uint32_t WordSum(std::string_view bytes, std::size_t offset, std::size_t length);

// The positions of the bytes where two byte strings differ (and any length difference).
std::vector<std::size_t> DifferingBytes(std::string_view a, std::string_view b);

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_SUPPORT_SFNT_READER_H_

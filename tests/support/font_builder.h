// Builds small, valid TrueType fonts for tests: glyf, loca, head, hhea, hmtx, maxp, name, post,
// cmap and OS/2, with chosen name records, string layouts, table order, table count, 'loca'
// format, padding and checksums.
#ifndef TTFREFIT_TESTS_SUPPORT_FONT_BUILDER_H_
#define TTFREFIT_TESTS_SUPPORT_FONT_BUILDER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace refit::test {

// UTF-16BE bytes of a UTF-16 string, the form of naming strings of the Windows platform.
std::string Utf16Be(std::u16string_view text);

// The brand word, "雁丘", and its UTF-16BE bytes.
inline constexpr std::u16string_view kBrandWord = u"\u96C1\u4E18";
std::string BrandBytes();

struct NameEntry {
  std::uint16_t platform_id = 3;
  std::uint16_t encoding_id = 1;
  std::uint16_t language_id = 0x0409;
  std::uint16_t name_id = 1;
  std::string bytes;  // the string as stored
};

// Windows-platform (3, 1) records of a family in English (0x0409) and Chinese (0x0804); the
// Chinese family name is `chinese_family`, which carries the brand word for brand fonts.
std::vector<NameEntry> FamilyNames(std::string_view english_family,
                                   std::u16string_view chinese_family);
std::vector<NameEntry> BrandFontNames(
    std::string_view english_family = "YanQiu Song",
    std::u16string_view chinese_family = u"\u96C1\u4E18\u5B8B\u4F53");
std::vector<NameEntry> PlainFontNames(std::string_view family = "Plain Sans");

enum class StringLayout {
  kBackToBack,  // every string right after the one before, in record order
  kReversed,    // back to back, but in reverse record order
  kShared,      // records whose strings are equal point at one stored copy
  kGaps,        // two zero bytes after every string
};

enum class LocaFormat { kShort, kLong };

enum class Padding {
  kZero,     // tables padded to a multiple of 4 with zero bytes
  kNone,     // no padding: the next table starts right after the last byte of the one before
  kGarbage,  // tables padded to a multiple of 4 with 0xA5 bytes
};

enum class Checksums {
  kRight,  // every table checksum and head.checkSumAdjustment right
  kZero,   // all zero
  kWrong,  // every one of them wrong
};

enum class DirectoryOrder { kByTag, kAsStored };

struct FontOptions {
  std::vector<NameEntry> names = BrandFontNames();
  StringLayout string_layout = StringLayout::kBackToBack;
  std::uint16_t storage_gap = 0;               // zero bytes between the records and the storage
  std::optional<std::uint16_t> string_offset;  // stringOffset written instead of the true one
  std::string name_tail;                       // bytes after the strings, inside the table

  int glyph_count = 4;  // glyph 0 is .notdef; every fourth glyph is empty
  LocaFormat loca_format = LocaFormat::kLong;
  std::optional<std::uint16_t> maxp_num_glyphs;      // written instead of glyph_count
  std::optional<std::uint16_t> index_to_loc_format;  // written instead of the true format
  std::uint32_t is_fixed_pitch = 0;
  std::optional<std::uint16_t> hhea_metrics_count;   // numberOfHMetrics instead of glyph_count
  std::optional<std::uint16_t> post_format2_glyphs;  // 'post' format 2 naming this many glyphs
  std::uint8_t panose_proportion = 0;                // OS/2 panose bProportion (9: monospaced)

  // Physical order of the table data: these tags first, the rest in the default order.
  std::vector<std::string> table_order;
  DirectoryOrder directory_order = DirectoryOrder::kByTag;
  std::vector<std::string> omit;  // core tables to leave out
  int filler_tables = 0;          // extra private tables 'zz00', 'zz01', ... of odd lengths
  std::vector<std::pair<std::string, std::string>> extra_tables;  // tag, bytes
  Padding padding = Padding::kZero;
  Checksums checksums = Checksums::kRight;
};

struct TableSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct BuiltFont {
  std::string bytes;
  std::map<std::string, TableSpan> tables;  // the first record of each tag
  std::uint32_t string_offset = 0;          // as written
  std::uint32_t storage_start = 0;          // where the string storage really starts
  std::vector<std::uint16_t> name_offsets;  // record offsets as written
};

BuiltFont BuildFont(const FontOptions& options = {});

// Writes bytes to a file; fails the calling test on error.
void WriteFontFile(const std::string& path, std::string_view bytes);

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_SUPPORT_FONT_BUILDER_H_

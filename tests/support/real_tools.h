// The real tools that check what the engine writes: fontTools (through Debian's python3),
// ots-sanitize and FreeType. A missing tool fails the calling test; it is never skipped.
#ifndef TTFREFIT_TESTS_SUPPORT_REAL_TOOLS_H_
#define TTFREFIT_TESTS_SUPPORT_REAL_TOOLS_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace refit::test {

struct NameString {
  unsigned platform_id, encoding_id, language_id, name_id;
  std::string bytes;
  bool operator==(const NameString&) const = default;
};
void PrintTo(const NameString& name, std::ostream* out);

struct FontToolsReport {
  bool ran = false;             // the script ran and reported
  bool ok = false;              // fontTools read the font, every table checksum right
  std::string error;            // what fontTools raised
  bool file_sum_right = false;  // the whole file sums to 0xB1B0AFBA
  long num_glyphs = -1;         // maxp.numGlyphs
  long loca_glyphs = -1;        // 'loca' entries less one, in head.indexToLocFormat's format
  long is_fixed_pitch = -1;
  std::vector<NameString> names;
  std::string output;  // the script's whole report, for failure messages
};
FontToolsReport CheckWithFontTools(const std::string& path);

struct OtsReport {
  bool accepted = false;
  std::string output;
};
OtsReport CheckWithOts(const std::string& path);

struct FreeTypeReport {
  bool loaded = false;
  std::string error;
  long num_glyphs = 0;
  long glyphs_loaded = 0;  // glyphs FreeType could load and outline
  std::vector<NameString> names;
};
FreeTypeReport CheckWithFreeType(const std::string& path);

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_SUPPORT_REAL_TOOLS_H_

#include "engine/font_warnings.h"

#include <optional>
#include <string>

#include "engine/font_bytes.h"

namespace refit::engine {
namespace {

// The fields the warnings read, each from the first table of its tag, as the repair finds it.
class FontFields {
 public:
  FontFields(FontBytes& bytes, const TableDirectory& directory)
      : bytes_(bytes), directory_(directory) {}

  // A field of `size` bytes at `at` inside the table, when the table holds it and it reads.
  std::optional<std::uint32_t> Field(const char (&tag)[5], std::uint32_t at,
                                     std::size_t size) const {
    const TableRecord* table = FindTable(directory_, tag);
    if (table == nullptr) return std::nullopt;
    TableView view(bytes_, *table, tag);
    unsigned char bytes[4] = {};
    if (!view.Bytes(at, bytes, size)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < size; ++k) value = value << 8 | bytes[k];
    return value;
  }

 private:
  FontBytes& bytes_;
  const TableDirectory& directory_;
};

std::string Plural(std::uint32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::vector<RepairWarning> FindRepairWarnings(const RepairOutcome& outcome, FontBytes& bytes,
                                              const TableDirectory& directory) {
  std::vector<RepairWarning> warnings;
  const FontFields font(bytes, directory);

  // 'DSIG': version (4 bytes), numSignatures (2), flags (2), then the signature records.
  if (outcome.bytes_changed) {
    const std::optional<std::uint32_t> signatures = font.Field("DSIG", 4, 2);
    if (signatures && *signatures > 0) {
      warnings.push_back(
          {kWarnDsigInvalidated,
           "the font carries a digital signature ('DSIG', " +
               Plural(*signatures, "signature", "signatures") +
               ") that no longer matches its bytes once they change; sign it again or drop "
               "'DSIG'"});
    }
  }
  if (outcome.num_glyphs) {
    const std::uint32_t glyphs = outcome.num_glyphs->after;
    // 'post' format 2.0 holds its own glyph count right after the 32-byte header.
    const std::optional<std::uint32_t> version = font.Field("post", 0, 4);
    const std::optional<std::uint32_t> post_glyphs = font.Field("post", 32, 2);
    if (version == 0x00020000u && post_glyphs && *post_glyphs != glyphs) {
      warnings.push_back(
          {kWarnPostGlyphCount, "'post' format 2 names " + Plural(*post_glyphs, "glyph", "glyphs") +
                                    ", but maxp.numGlyphs is set to " + std::to_string(glyphs) +
                                    "; font checkers reject the difference"});
    }
    const std::optional<std::uint32_t> metrics = font.Field("hhea", 34, 2);
    if (metrics && *metrics > glyphs) {
      warnings.push_back({kWarnHmtxMetricsCount,
                          "hhea.numberOfHMetrics is " + std::to_string(*metrics) +
                              ", more than the " + std::to_string(glyphs) +
                              " glyphs maxp.numGlyphs is set to; font checkers reject 'hmtx' "
                              "then"});
    }
  }
  // OS/2 panose: ten bytes at 32; bProportion is the fourth.
  if (outcome.fixed_pitch && outcome.fixed_pitch->changed()) {
    const std::optional<std::uint32_t> proportion = font.Field("OS/2", 35, 1);
    if (proportion == 9u) {
      warnings.push_back({kWarnPanoseMonospaced,
                          "post.isFixedPitch is cleared, but OS/2 panose still says monospaced "
                          "(bProportion 9)"});
    }
  }
  return warnings;
}

}  // namespace refit::engine

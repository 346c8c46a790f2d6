// Writes the bundled sample fonts into a folder (samples/fonts by default):
//   make_sample_fonts [FOLDER]
// The fonts are made by the tests' font builder, so the same program always writes the same bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/font_builder.h"

namespace {

using refit::test::BrandFontNames;
using refit::test::BuildFont;
using refit::test::Checksums;
using refit::test::FontOptions;
using refit::test::LocaFormat;
using refit::test::PlainFontNames;
using refit::test::StringLayout;

struct Sample {
  const char* file;
  FontOptions options;
};

std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  {
    // The string storage starts 4 bytes after the records; old tools left the checksums zero,
    // numGlyphs 0 and the fixed-pitch flag set.
    FontOptions o;
    o.names = BrandFontNames("YanQiu Song", u"\u96C1\u4E18\u5B8B\u4F53");  // 雁丘宋体
    o.storage_gap = 4;
    o.glyph_count = 8;
    o.maxp_num_glyphs = 0;
    o.is_fixed_pitch = 1;
    o.checksums = Checksums::kZero;
    samples.push_back({"yanqiu-song-needs-repair.ttf", o});
  }
  {
    // A gap of 8 bytes, 'loca' of 16-bit offsets, 21 tables; checksums right as it stands.
    FontOptions o;
    o.names = BrandFontNames("YanQiu Hei", u"\u96C1\u4E18\u9ED1\u4F53");  // 雁丘黑体
    o.storage_gap = 8;
    o.glyph_count = 12;
    o.loca_format = LocaFormat::kShort;
    o.filler_tables = 11;
    samples.push_back({"yanqiu-hei-needs-repair.ttf", o});
  }
  {
    // A gap of 2 bytes, the naming table stored first, wrong checksums and glyph count.
    FontOptions o;
    o.names = BrandFontNames("YanQiu Kai", u"\u96C1\u4E18\u6977\u4F53");  // 雁丘楷体
    o.storage_gap = 2;
    o.glyph_count = 6;
    o.maxp_num_glyphs = 5;
    o.table_order = {"name"};
    o.checksums = Checksums::kWrong;
    samples.push_back({"yanqiu-kai-needs-repair.ttf", o});
  }
  {
    // A brand font as the repair leaves it: nothing to do in either mode.
    FontOptions o;
    o.names = BrandFontNames("YanQiu FangSong", u"\u96C1\u4E18\u4EFF\u5B8B");  // 雁丘仿宋
    o.glyph_count = 8;
    samples.push_back({"yanqiu-fangsong-repaired.ttf", o});
  }
  {
    // A brand font whose records share strings: Rebase repairs it, Repack leaves it alone.
    FontOptions o;
    o.names = BrandFontNames("YanQiu Li", u"\u96C1\u4E18\u96B6\u4E66");  // 雁丘隶书
    o.names[3].bytes = o.names[0].bytes;  // the full name is the family name
    o.string_layout = StringLayout::kShared;
    o.storage_gap = 4;
    o.glyph_count = 8;
    samples.push_back({"yanqiu-li-shared-strings.ttf", o});
  }
  {
    // Strings back to back right after the records, but a stringOffset 6 bytes too far, so the
    // declared strings would run past the table: Repack points the records at them again.
    // numGlyphs, the fixed-pitch flag and the checksums are wrong as well.
    FontOptions o;
    o.names = BrandFontNames("YanQiu Yuan", u"\u96C1\u4E18\u5706\u4F53");  // 雁丘圆体
    o.glyph_count = 8;
    o.maxp_num_glyphs = 1;
    o.is_fixed_pitch = 1;
    o.checksums = Checksums::kWrong;
    o.string_offset = static_cast<std::uint16_t>(BuildFont(o).storage_start + 6);
    samples.push_back({"yanqiu-yuan-wrong-offset.ttf", o});
  }
  {
    // Not a brand font: its naming table is never touched, though its storage has a gap.
    FontOptions o;
    o.names = PlainFontNames("Plain Sans");
    o.storage_gap = 4;
    o.glyph_count = 8;
    samples.push_back({"plain-sans.ttf", o});
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "samples/fonts";
  int status = 0;
  for (const Sample& sample : Samples()) {
    const std::string path = folder + "/" + sample.file;
    const std::string bytes = BuildFont(sample.options).bytes;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      std::fprintf(stderr, "make_sample_fonts: cannot write %s\n", path.c_str());
      status = 1;
      continue;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
  }
  return status;
}

// The font builder writes fonts that real tools accept, in every layout the tests use.
#include "tests/support/font_builder.h"

#include <gtest/gtest.h>

#include "tests/support/real_tools.h"
#include "tests/support/sfnt_reader.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

// One parameter of the suite. The label becomes part of the test name, so it must be unique and
// made of letters, digits and underscores.
struct Variant {
  const char* label;
  FontOptions options;
  bool ots_accepts = true;  // ots-sanitize refuses tables off 4-byte boundaries
};

// googletest finds this by argument-dependent lookup and prints the label instead of a raw byte
// dump.
void PrintTo(const Variant& variant, std::ostream* out) {
  *out << variant.label;
}

// Starts from the defaults, so a variant states just what it changes. The plain function pointer
// accepts lambdas without captures.
FontOptions With(void (*change)(FontOptions&)) {
  FontOptions options;
  change(options);
  return options;
}

std::vector<Variant> Variants() {
  return {
      {"default", {}},
      {"short_loca", With([](FontOptions& o) { o.loca_format = LocaFormat::kShort; })},
      {"many_glyphs", With([](FontOptions& o) { o.glyph_count = 300; })},
      {"one_glyph", With([](FontOptions& o) { o.glyph_count = 1; })},
      {"unpadded", With([](FontOptions& o) {
         // The fillers are 5, 8 and 11 bytes long. Unpadded, zz01 starts 5 bytes after zz00, so
         // the two cannot both be aligned, and ots_accepts is false here.
         o.padding = Padding::kNone;
         o.filler_tables = 3;
       }),
       false},
      {"garbage_padding", With([](FontOptions& o) {
         // The 5-byte filler is followed by three 0xA5 bytes. They lie outside the table's own sum
         // but inside the file's, so a builder that mixed up the two would be caught.
         o.padding = Padding::kGarbage;
         o.filler_tables = 2;
       })},
      {"thirty_tables", With([](FontOptions& o) { o.filler_tables = 20; })},
      {"name_first_directory_as_stored", With([](FontOptions& o) {
         // Moves three tables ahead of head and, with the directory in stored order, leaves the
         // tags unsorted.
         o.table_order = {"name", "post", "glyf"};
         o.directory_order = DirectoryOrder::kAsStored;
       })},
      {"storage_gap", With([](FontOptions& o) { o.storage_gap = 4; })},
      {"reversed_strings", With([](FontOptions& o) { o.string_layout = StringLayout::kReversed; })},
      {"shared_strings", With([](FontOptions& o) { o.string_layout = StringLayout::kShared; })},
      {"gaps_between_strings", With([](FontOptions& o) { o.string_layout = StringLayout::kGaps; })},
      {"plain_names", With([](FontOptions& o) { o.names = PlainFontNames(); })},
  };
}

class FontBuilderVariant : public testing::TestWithParam<Variant> {};

// Writes one variant to a scratch file and has three independent readers judge it. FreeType goes
// first: if it cannot open the font, the ASSERT ends the test.
TEST_P(FontBuilderVariant, RealToolsAcceptWhatItWrites) {
  const FontOptions& options = GetParam().options;
  ScratchDir dir;
  std::string path = dir.File("font.ttf");
  BuiltFont font = BuildFont(options);
  WriteFontFile(path, font.bytes);

  FreeTypeReport freetype = CheckWithFreeType(path);
  ASSERT_TRUE(freetype.loaded) << freetype.error;
  EXPECT_EQ(freetype.num_glyphs, options.glyph_count);
  // Every glyph but the empty ones (every fourth) has an outline FreeType loads.
  EXPECT_EQ(freetype.glyphs_loaded, options.glyph_count);

  FontToolsReport fonttools = CheckWithFontTools(path);
  EXPECT_TRUE(fonttools.ok) << fonttools.output;
  EXPECT_TRUE(fonttools.file_sum_right) << fonttools.output;
  EXPECT_EQ(fonttools.num_glyphs, options.glyph_count);
  // Derived from the loca table, apart from maxp, so a missing closing entry would show here.
  EXPECT_EQ(fonttools.loca_glyphs, options.glyph_count);
  // Must be fatal, because the loop indexes both lists by the same i.
  ASSERT_EQ(fonttools.names.size(), options.names.size()) << fonttools.output;
  for (std::size_t i = 0; i < options.names.size(); ++i) {
    EXPECT_EQ(fonttools.names[i].name_id, options.names[i].name_id);
    EXPECT_EQ(fonttools.names[i].bytes, options.names[i].bytes) << "record " << i;
  }

  OtsReport ots = CheckWithOts(path);
  // Compares with the expectation instead of demanding success: the unpadded variant fails if OTS
  // accepts it.
  EXPECT_EQ(ots.accepted, GetParam().ots_accepts) << ots.output;
}

INSTANTIATE_TEST_SUITE_P(Layouts, FontBuilderVariant, testing::ValuesIn(Variants()),
                         [](const testing::TestParamInfo<Variant>& info) {
                           return std::string(info.param.label);
                         });

// Reads the layout back with ReadSfnt, with no outside tool involved. Ten core tables and 20
// fillers make 30 entries, and nine names with a gap of 6 put the strings at 6 + 108 + 6 = 120.
TEST(FontBuilder, LayoutOptionsShowInTheBytes) {
  FontOptions options;
  options.storage_gap = 6;
  options.filler_tables = 20;
  options.padding = Padding::kNone;
  BuiltFont font = BuildFont(options);
  SfntView view = ReadSfnt(font.bytes);
  ASSERT_EQ(view.directory.size(), 30u);
  EXPECT_EQ(view.string_offset, 6 + 12 * options.names.size() + 6);
  // Without padding some table starts where the one before ends, off a 4-byte boundary.
  bool unaligned = false;
  for (const DirectoryEntry& entry : view.directory) unaligned |= entry.offset % 4 != 0;
  EXPECT_TRUE(unaligned);
  // Strings resolve through the gap to the names that were asked for.
  ASSERT_EQ(view.names.size(), options.names.size());
  for (std::size_t i = 0; i < view.names.size(); ++i) {
    // A string that lies outside the table is an empty optional, which compares unequal to the
    // expected bytes.
    EXPECT_EQ(view.names[i].string, options.names[i].bytes);
  }
}

// Two fonts from one options object: the first has wrong checksums and must be rejected, the
// second has them right but keeps the altered maxp count and pitch flag.
TEST(FontBuilder, WrongFieldsOnRequest) {
  ScratchDir dir;
  FontOptions options;
  options.maxp_num_glyphs = 1;
  options.is_fixed_pitch = 1;
  options.checksums = Checksums::kWrong;
  WriteFontFile(dir.File("bad.ttf"), BuildFont(options).bytes);
  FontToolsReport report = CheckWithFontTools(dir.File("bad.ttf"));
  EXPECT_FALSE(report.ok) << "fontTools must see the wrong checksums";
  EXPECT_NE(report.error.find("checksum"), std::string::npos) << report.error;

  options.checksums = Checksums::kRight;
  WriteFontFile(dir.File("count.ttf"), BuildFont(options).bytes);
  report = CheckWithFontTools(dir.File("count.ttf"));
  EXPECT_TRUE(report.ok) << report.output;
  EXPECT_EQ(report.num_glyphs, 1);
  // maxp says 1 while loca still describes 4 glyphs, so the override touched the one field alone.
  EXPECT_EQ(report.loca_glyphs, options.glyph_count);
  EXPECT_EQ(report.is_fixed_pitch, 1);
}

// Guards against clocks, randomness or uninitialised bytes slipping into the output.
TEST(FontBuilder, SameOptionsSameBytes) {
  FontOptions options;
  options.filler_tables = 5;
  EXPECT_EQ(BuildFont(options).bytes, BuildFont(options).bytes);
}

}  // namespace
}  // namespace refit::test

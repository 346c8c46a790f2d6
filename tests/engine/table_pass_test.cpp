// The table pass: numGlyphs, isFixedPitch, every table checksum and the checksum adjustment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "tests/engine/repair_fixture.h"
#include "tests/support/font_builder.h"
#include "tests/support/sfnt_reader.h"

namespace refit::test {
namespace {

// Reads the 16-bit count that follows the 4-byte version in 'maxp'. The result of Find is
// dereferenced unchecked, so the font must have a 'maxp'.
std::uint16_t NumGlyphs(const std::string& bytes) {
  const SfntView view = ReadSfnt(bytes);
  return U16At(bytes, view.Find("maxp")->offset + 4).value();
}

// 'loca' holds one entry more than there are glyphs, so the count is length / entry size - 1. With
// 2-byte entries 7000 glyphs take 14002 bytes, and 14002 / 2 - 1 = 7000; one glyph in the long
// format takes 8 bytes, and 8 / 4 - 1 = 1.
TEST(EngineTablePass, NumGlyphsFollowsTheLocaFormat) {
  struct Case {
    LocaFormat format;
    int glyphs;
  };
  // 7000 glyphs in the long format make a 'loca' of 28004 bytes.
  for (Case c : {Case{LocaFormat::kLong, 7000}, Case{LocaFormat::kShort, 7000},
                 Case{LocaFormat::kLong, 1}, Case{LocaFormat::kShort, 5}}) {
    FontOptions options;
    options.loca_format = c.format;
    options.glyph_count = c.glyphs;
    // No case has this many glyphs, so a count left unwritten cannot pass for a right one.
    options.maxp_num_glyphs = 12345;
    RepairRun run = Rebase(BuildFont(options).bytes);
    const std::string label =
        (c.format == LocaFormat::kLong ? "long " : "short ") + std::to_string(c.glyphs);
    ASSERT_TRUE(run.outcome.ok) << label << ": " << run.outcome.error;
    EXPECT_EQ(NumGlyphs(run.after), c.glyphs) << label;
    // The space and newline belong to the search: without them "TotalChar = 1" would also match a
    // line that reports 12345.
    EXPECT_NE(run.console.find("TotalChar = " + std::to_string(c.glyphs) + " \n"),
              std::string::npos)
        << label << ": " << run.console;
    ASSERT_TRUE(run.outcome.num_glyphs.has_value()) << label;
    EXPECT_EQ(run.outcome.num_glyphs->before, 12345u) << label;
  }
}

// In the first two cases 'loca' has room for one entry, which gives 1 - 1 = 0 glyphs; in the third
// the format is neither 0 (short) nor 1 (long), so the entry size is unknown. The count in 'maxp'
// must then stay, while the rest of the table pass still runs.
TEST(EngineTablePass, NumGlyphsIsLeftAloneWhenLocaCannotTellIt) {
  struct Case {
    const char* label;
    FontOptions options;
    std::function<void(std::string&)> edit;
  };
  // Makes an edit that changes just the length in the directory record of 'loca'; the table's data
  // stays where it is. Records start at byte 12 and take 16 bytes each, with the tag first and the
  // length at +12. The search has no end check, so the font must contain a 'loca'.
  auto loca_length = [](std::uint32_t length) {
    return [length](std::string& bytes) {
      std::size_t record = 12;
      while (bytes.substr(record, 4) != "loca") record += 16;
      // The length is stored big-endian, so the shifts run 24, 16, 8, 0: a length of 4 becomes the
      // bytes 0, 0, 0, 4.
      for (int i = 0; i < 4; ++i)
        bytes[record + 12 + i] = static_cast<char>(length >> (24 - 8 * i));
    };
  };
  FontOptions odd_format;
  odd_format.index_to_loc_format = 7;
  FontOptions short_format;
  short_format.loca_format = LocaFormat::kShort;
  const Case cases[] = {
      {"long 'loca' of one entry", FontOptions{}, loca_length(4)},
      {"short 'loca' of one entry", short_format, loca_length(3)},
      {"unknown indexToLocFormat", odd_format, nullptr},
  };
  // Taken by value because the options are changed for the run while the table of cases is const.
  for (Case c : cases) {
    c.options.maxp_num_glyphs = 99;
    std::string bytes = BuildFont(c.options).bytes;
    if (c.edit) c.edit(bytes);
    RepairRun run = Rebase(bytes);
    ASSERT_TRUE(run.outcome.ok) << c.label << ": " << run.outcome.error;
    EXPECT_EQ(NumGlyphs(run.after), 99) << c.label;
    EXPECT_FALSE(run.outcome.num_glyphs.has_value()) << c.label;
    EXPECT_EQ(run.console.find("TotalChar"), std::string::npos) << c.label;
    // The edited length makes the checksum built for 'loca' cover the wrong range, so this also
    // shows that checksums are taken over the length the directory now gives.
    ExpectChecksumsRight(run.after, c.label);
  }
}

TEST(EngineTablePass, AMissingTableSkipsOnlyItsOwnWrites) {
  for (const char* missing : {"loca", "maxp", "post", "head"}) {
    FontOptions options;
    options.omit = {missing};
    options.maxp_num_glyphs = 1;
    options.is_fixed_pitch = 1;
    options.checksums = Checksums::kWrong;
    RepairRun run = Rebase(BuildFont(options).bytes);
    ASSERT_TRUE(run.outcome.ok) << missing << ": " << run.outcome.error;
    ExpectChecksumsRight(run.after, missing);
    SfntView view = ReadSfnt(run.after);
    // The glyph count needs three tables: 'loca' for its length, 'head' for the entry format and
    // 'maxp' to hold the result. Without 'post' it can still be set.
    const bool glyphs_can_be_set = std::string(missing) != "maxp" &&
                                   std::string(missing) != "loca" && std::string(missing) != "head";
    if (view.Find("maxp")) {
      // 4 is the builder's default glyph count, and 1 is the wrong value set above, which stays if
      // the count cannot be worked out.
      EXPECT_EQ(NumGlyphs(run.after), glyphs_can_be_set ? 4 : 1) << missing;
    }
    if (view.Find("post")) {
      EXPECT_EQ(U32At(run.after, view.Find("post")->offset + 12), 0u) << missing;
    }
    if (view.Find("head")) {
      // The adjustment in 'head' is chosen so that the word sum of the whole file comes to this
      // constant. Without 'head' there is no field to hold it, so the outcome must report none.
      EXPECT_EQ(WordSum(run.after, 0, run.after.size()), engine::kChecksumAdjustmentBase)
          << missing;
    } else {
      EXPECT_FALSE(run.outcome.adjustment.has_value());
    }
    EXPECT_TRUE(ChangesOutsideTheFields(run.before, run.after).empty()) << missing;
  }
}

TEST(EngineTablePass, FixesEveryFieldItOwnsAndNothingElse) {
  struct Case {
    const char* label;
    FontOptions options;
  };
  // Sets the faults first and applies the case's change afterwards. The 3 in 'maxp' differs from
  // the glyph count of every case, which is 4 or 3000.
  auto with = [](auto change) {
    FontOptions options;
    options.checksums = Checksums::kWrong;
    options.maxp_num_glyphs = 3;
    // The set bit lies in the upper half of the 32-bit field, so clearing only the lower 16 bits
    // would not pass.
    options.is_fixed_pitch = 0x00010000;
    change(options);
    return options;
  };
  const Case cases[] = {
      {"default", with([](FontOptions&) {})},
      {"21 tables", with([](FontOptions& o) { o.filler_tables = 11; })},
      {"30 tables", with([](FontOptions& o) { o.filler_tables = 20; })},
      {"garbage padding", with([](FontOptions& o) {
         o.padding = Padding::kGarbage;
         o.filler_tables = 4;
       })},
      {"no padding, odd file length", with([](FontOptions& o) {
         o.padding = Padding::kNone;
         o.filler_tables = 3;
       })},
      {"data in another order", with([](FontOptions& o) {
         o.table_order = {"post", "name", "glyf", "head"};
         o.directory_order = DirectoryOrder::kAsStored;
       })},
      {"large glyf", with([](FontOptions& o) { o.glyph_count = 3000; })},
      {"large tables off word boundaries", with([](FontOptions& o) {
         o.glyph_count = 3000;
         o.padding = Padding::kNone;
       })},
      {"tables across several large read blocks, off word boundaries", with([](FontOptions& o) {
         o.padding = Padding::kNone;
         // Both lengths leave a partial last word: 300001 = 4 * 75000 + 1 and 262147 = 4 * 65536 +
         // 3. Without padding, a table stored after one of them can start off a word boundary, so
         // the sum must follow the table's start and not the file's.
         o.extra_tables = {{"zbig", std::string(300001, '\xE7')},
                           {"zodd", std::string(262147, '\x5A')}};
       })},
  };
  for (const Case& c : cases) {
    RepairRun run = Rebase(BuildFont(c.options).bytes);
    ASSERT_TRUE(run.outcome.ok) << c.label << ": " << run.outcome.error;
    EXPECT_EQ(NumGlyphs(run.after), c.options.glyph_count) << c.label;
    SfntView view = ReadSfnt(run.after);
    EXPECT_EQ(U32At(run.after, view.Find("post")->offset + 12), 0u) << c.label;
    ExpectChecksumsRight(run.after, c.label);
    EXPECT_EQ(WordSum(run.after, 0, run.after.size()), engine::kChecksumAdjustmentBase) << c.label;
    // Every checksum was built wrong, so the number of changed ones must equal the number of
    // directory records.
    EXPECT_EQ(run.outcome.checksums_changed, view.directory.size()) << c.label;
    EXPECT_TRUE(ChangesOutsideTheFields(run.before, run.after).empty()) << c.label;
  }
}

TEST(EngineTablePass, TheFirstOfTwoRecordsWithOneTagGetsTheFields) {
  FontOptions options;
  options.maxp_num_glyphs = 2;
  // A first build serves only to supply the bytes of a valid 'maxp', which then goes into the
  // second font as an extra table with the same tag.
  BuiltFont plain = BuildFont(options);
  const SfntView plain_view = ReadSfnt(plain.bytes);
  const DirectoryEntry* maxp = plain_view.Find("maxp");
  options.extra_tables = {{"maxp", plain.bytes.substr(maxp->offset, maxp->length)}};
  RepairRun run = Rebase(BuildFont(options).bytes);
  ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
  SfntView view = ReadSfnt(run.after);
  // These point into `view.directory`, so `view` must outlive them and stay unchanged.
  std::vector<const DirectoryEntry*> records;
  for (const DirectoryEntry& entry : view.directory) {
    if (entry.tag == "maxp") records.push_back(&entry);
  }
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(U16At(run.after, records[0]->offset + 4), 4);
  // The second record keeps the 2 it was built with, but its checksum must still be right, as the
  // check below covers every record.
  EXPECT_EQ(U16At(run.after, records[1]->offset + 4), 2);
  ExpectChecksumsRight(run.after, "two maxp");
}

// A file longer than the 20000-byte buffer is read through a larger block where one can be
// taken, else through the buffer alone; the repair writes the same bytes either way.
void* BufferOnlyAllocator(std::size_t size) {
  // Refuses any request above the engine's buffer size, which forces the path without the larger
  // block.
  return size <= engine::kReadBufferSize ? std::malloc(size) : nullptr;
}

TEST(EngineTablePass, TheSameBytesWithOrWithoutTheLargerReadBlock) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> extra_tables;
  };
  // 30001 bytes do not fit one 20000-byte read, and neither length is a multiple of 4, so the sum
  // has to carry across reads and end on a partial word.
  const Case cases[] = {
      {"one block longer than the buffer", {{"zodd", std::string(30001, '\x91')}}},
      {"several large blocks", {{"zbig", std::string(600003, '\xC3')}}},
  };
  for (const Case& c : cases) {
    FontOptions options;
    options.padding = Padding::kNone;
    options.checksums = Checksums::kWrong;
    options.extra_tables = c.extra_tables;
    const std::string bytes = BuildFont(options).bytes;
    const RepairRun with_block = Rebase(bytes);
    ASSERT_TRUE(with_block.outcome.ok) << c.label << ": " << with_block.outcome.error;
    ExpectChecksumsRight(with_block.after, c.label);

    // The engine is driven by hand here because RunEngine offers no way to set an allocator, which
    // has to be in place before RepairFont starts.
    ScratchDir dir;
    const std::string path = dir.File("font.ttf");
    WriteFontFile(path, bytes);
    engine::RebaseEngine repair;
    repair.SetConsole(nullptr);
    repair.SetBufferAllocator(BufferOnlyAllocator);
    const engine::RepairOutcome outcome = repair.RepairFont(path);
    ASSERT_TRUE(outcome.ok) << c.label << ": " << outcome.error;
    EXPECT_EQ(ReadFileBytes(path), with_block.after) << c.label;
  }
}

TEST(EngineTablePass, ASecondRepairWritesTheSameBytes) {
  // The fonts differ in what the first repair finds: gaps in the string storage, zero or wrong
  // checksums, missing padding, a short 'loca', a glyph count of 0, plain names and a stringOffset
  // set directly. The index identifies the font in failure messages.
  std::vector<FontOptions> fonts(5);
  fonts[0].storage_gap = 4;
  fonts[0].checksums = Checksums::kZero;
  fonts[1].storage_gap = 2;
  fonts[1].padding = Padding::kNone;
  fonts[1].filler_tables = 5;
  fonts[2].loca_format = LocaFormat::kShort;
  fonts[2].maxp_num_glyphs = 0;
  fonts[3].names = PlainFontNames();
  fonts[3].checksums = Checksums::kWrong;
  fonts[4].string_offset = 40;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const std::string bytes = BuildFont(fonts[i]).bytes;
    for (bool rebase : {true, false}) {
      RepairRun first = rebase ? Rebase(bytes) : Repack(bytes);
      ASSERT_TRUE(first.outcome.ok) << i << ": " << first.outcome.error;
      // The second run uses the same mode on the first run's output, so any value that depended on
      // the old faults would show as a difference.
      RepairRun second = rebase ? Rebase(first.after) : Repack(first.after);
      ASSERT_TRUE(second.outcome.ok) << i << ": " << second.outcome.error;
      EXPECT_EQ(second.after, first.after) << "font " << i << (rebase ? " rebase" : " repack");
      EXPECT_FALSE(second.outcome.bytes_changed) << i;
      // The flag is checked for Rebase alone; for Repack the test asks only that the bytes stay
      // the same.
      EXPECT_FALSE(second.outcome.name_rewritten && rebase) << i;
    }
  }
}

}  // namespace
}  // namespace refit::test

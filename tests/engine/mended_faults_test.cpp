// Layouts on which the original engine wrote a broken font: a format-1 naming table, fields that
// lie inside another table, and a 'head' table off a 4-byte boundary.
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/repair_fixture.h"
#include "tests/support/font_builder.h"
#include "tests/support/real_tools.h"
#include "tests/support/sfnt_reader.h"

namespace refit::test {
namespace {

using engine::FailureKind;
using engine::NameAction;

// Stores the value high byte first, as font files do: 0x4000 becomes the bytes 40 00. It
// overwrites two existing bytes and never grows the string, so `at + 1` must lie inside it.
void PutU16(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value >> 8 & 0xFF);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  PutU16(bytes, at, value >> 16);
  PutU16(bytes, at + 2, value & 0xFFFF);
}

// A format-1 naming table without language tags: the builder's strings after a gap of
// 2 + `gap` bytes, the first two of them the langTagCount 0.
std::string FormatOneFont(std::uint16_t gap) {
  FontOptions options;
  // The builder puts its strings right after this gap, so two bytes of it are needed even when
  // `gap` is 0; without them the first string would be read as the langTagCount.
  options.storage_gap = static_cast<std::uint16_t>(2 + gap);
  options.checksums = Checksums::kWrong;
  BuiltFont font = BuildFont(options);
  // The format is the first 16-bit field of the table. Patching it after the build leaves the
  // string offset and the records as the builder wrote them.
  PutU16(font.bytes, font.tables.at("name").offset, 1);
  return font.bytes;
}

TEST(EngineMendedFaults, FormatOneStorageStartsAfterTheLanguageTags) {
  ScratchDir dir;
  struct Case {
    // With gap 0 the strings already start right after the count, so nothing moves. With gap 4 the
    // declared start is 4 bytes too far and is moved back, while the strings stay in place.
    std::uint16_t gap;
    NameAction action;
  };
  for (const Case& c : {Case{0, NameAction::kAlreadyStandard}, Case{4, NameAction::kRebased}}) {
    const std::string bytes = FormatOneFont(c.gap);
    const RepairRun run = Rebase(bytes);
    ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
    EXPECT_EQ(run.outcome.name_action, c.action) << c.gap;
    const SfntView before = ReadSfnt(bytes);
    // Six header bytes plus 12 per record: with 8 records this is 102, the count takes bytes 102
    // and 103, and the storage starts at 104.
    const std::uint32_t records_end = 6 + 12 * before.name_count;
    EXPECT_EQ(run.outcome.string_offset.after, records_end + 2) << c.gap;
    // The language-tag count is kept, and every name reads the same bytes (fontTools).
    const std::size_t name_at = before.Find("name")->offset;
    EXPECT_EQ(U16At(run.after, name_at + records_end), 0);
    const std::string original = dir.File("before.ttf"), repaired = dir.File("after.ttf");
    WriteFontFile(original, bytes);
    WriteFontFile(repaired, run.after);
    const FontToolsReport tools = CheckWithFontTools(repaired);
    EXPECT_TRUE(tools.ok) << tools.output;
    EXPECT_EQ(tools.names, CheckWithFontTools(original).names);
    EXPECT_TRUE(CheckWithOts(repaired).accepted) << CheckWithOts(repaired).output;
  }
  // A langTagCount past the table's end fails the file.
  std::string bytes = FormatOneFont(0);
  const SfntView view = ReadSfnt(bytes);
  // A language-tag record takes 4 bytes, so 0x4000 of them would need 65536 bytes after the count.
  PutU16(bytes, view.Find("name")->offset + 6 + 12 * view.name_count, 0x4000);
  const RepairRun run = Rebase(bytes);
  EXPECT_FALSE(run.outcome.ok);
  EXPECT_NE(run.outcome.error.find("language-tag records run past"), std::string::npos)
      << run.outcome.error;
  EXPECT_EQ(run.after, bytes);
}

// The directory record of `tag` (the first), as a file position.
std::size_t RecordAt(const std::string& bytes, std::string_view tag) {
  const SfntView view = ReadSfnt(bytes);
  for (std::size_t k = 0; k < view.directory.size(); ++k) {
    // A 12-byte file header comes before the 16-byte records, so the third record (k = 2) starts
    // at 12 + 32 = 44.
    if (view.directory[k].tag == tag) return 12 + 16 * k;
  }
  ADD_FAILURE() << "no " << tag;
  return 0;
}

TEST(EngineMendedFaults, AFieldInsideAnotherTableFailsTheFileUntouched) {
  FontOptions options;
  // Wrong checksums and the 4-byte gap give the repair something to change, so unchanged bytes at
  // the end show that it stopped before writing.
  options.checksums = Checksums::kWrong;
  options.maxp_num_glyphs = 1;
  options.storage_gap = 4;
  const BuiltFont font = BuildFont(options);
  struct Case {
    const char* label;
    std::function<void(std::string&)> change;
    const char* field;
  };
  // Inside a directory record the table's offset is at +8 and its length at +12. The edits keep
  // the file size, and the lambdas read `font`, which must outlive them.
  const Case cases[] = {
      {"the first 'head' is the 'glyf' table",
       [&](std::string& b) { PutU32(b, RecordAt(b, "head") + 8, font.tables.at("glyf").offset); },
       "head.checkSumAdjustment"},
      {"'maxp' overlaps 'post'",
       [&](std::string& b) { PutU32(b, RecordAt(b, "maxp") + 8, font.tables.at("post").offset); },
       "maxp.numGlyphs"},
      {"a second 'head' record over the same bytes",
       [&](std::string& b) {
         // Both positions are looked up before the copy, because afterwards the file has no 'hhea'
         // record left to find.
         const std::size_t hhea = RecordAt(b, "hhea"), head = RecordAt(b, "head");
         b.replace(hhea, 16, b.substr(head, 16));
       },
       "head.checkSumAdjustment"},
      {"the name records lie inside 'post'",
       [&](std::string& b) {
         // 'post' now covers bytes 8 to 23 of the naming table. Record 0 takes bytes 6 to 17 and
         // record 1 starts at 18, so both are hit, while the 6-byte header stays outside and the
         // error names the records.
         PutU32(b, RecordAt(b, "post") + 8, font.tables.at("name").offset + 8);
         PutU32(b, RecordAt(b, "post") + 12, 16);
       },
       "name records"},
  };
  for (const Case& c : cases) {
    std::string bytes = font.bytes;
    c.change(bytes);
    // A dry run must report the same failure as a real one.
    for (bool dry_run : {true, false}) {
      const RepairRun run = RunEngine<engine::NameOffsetMode::Rebase>(bytes, dry_run);
      EXPECT_FALSE(run.outcome.ok) << c.label;
      EXPECT_EQ(run.outcome.failure, FailureKind::kDamaged) << c.label;
      EXPECT_NE(run.outcome.error.find(c.field), std::string::npos) << run.outcome.error;
      EXPECT_NE(run.outcome.error.find("lie inside table"), std::string::npos) << run.outcome.error;
      EXPECT_FALSE(run.outcome.bytes_changed);
      EXPECT_EQ(run.after, bytes) << c.label;
    }
  }
}

TEST(EngineMendedFaults, AHeadOffAFourByteBoundaryStillMakesTheFileSumRight) {
  // The file sum adds 32-bit words counted from the start of the file. Off a boundary,
  // checkSumAdjustment straddles two words: at phase 2 its upper half adds to the low half of one
  // word and its lower half to the high half of the next.
  for (unsigned phase : {1u, 2u, 3u}) {
    FontOptions options;
    options.padding = Padding::kNone;
    options.checksums = Checksums::kWrong;
    options.table_order = {"zzpd", "head"};
    options.extra_tables = {{"zzpd", std::string(4 + phase, '\x5A')}};
    BuiltFont font = BuildFont(options);
    // The tables before 'zzpd' may leave it anywhere: lengthen it until 'head' has the phase.
    for (std::size_t grow = 1; font.tables.at("head").offset % 4 != phase && grow < 4; ++grow) {
      // The length is counted from 4 + phase each time, not from the last try. If 'zzpd' starts at
      // remainder 3 and phase is 1, 5 bytes put 'head' at remainder 0 and 6 bytes at 1; three
      // tries reach every remainder.
      options.extra_tables[0].second.assign(4 + phase + grow, '\x5A');
      font = BuildFont(options);
    }
    ASSERT_EQ(font.tables.at("head").offset % 4, phase);
    const RepairRun run = Rebase(font.bytes);
    ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
    EXPECT_EQ(WordSum(run.after, 0, run.after.size()), engine::kChecksumAdjustmentBase) << phase;
    ExpectChecksumsRight(run.after, "phase " + std::to_string(phase));
    // A second repair finds nothing to change.
    EXPECT_EQ(Rebase(run.after).after, run.after);
  }
}

}  // namespace
}  // namespace refit::test

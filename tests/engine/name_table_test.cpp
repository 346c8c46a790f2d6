// The naming step: finding the naming table, the brand check, and the two rewrites.
#include <gtest/gtest.h>

#include <functional>

#include "engine/font_bytes.h"
#include "tests/engine/repair_fixture.h"
#include "tests/support/font_builder.h"
#include "tests/support/sfnt_reader.h"

namespace refit::test {
namespace {

using engine::NameAction;

std::uint32_t StandardStart(const SfntView& view) {
  return 6 + 12 * view.name_count;
}

// The strings every record resolves to.
std::vector<std::optional<std::string>> Strings(const std::string& bytes) {
  std::vector<std::optional<std::string>> strings;
  for (const NameRecordView& record : ReadSfnt(bytes).names) strings.push_back(record.string);
  return strings;
}

std::string NameTableBytes(const std::string& bytes) {
  const SfntView view = ReadSfnt(bytes);  // Find points into the view: keep it alive
  const DirectoryEntry* name = view.Find("name");
  return name ? bytes.substr(name->offset, name->length) : std::string();
}

FontOptions GapFont(std::uint16_t gap) {
  FontOptions options;
  options.storage_gap = gap;
  return options;
}

TEST(EngineNameTable, RebaseMovesTheStorageStartAndKeepsEveryString) {
  BuiltFont font = BuildFont(GapFont(4));
  RepairRun run = Rebase(font.bytes);
  ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
  EXPECT_TRUE(run.outcome.name_rewritten);
  EXPECT_EQ(run.outcome.name_action, NameAction::kRebased);
  EXPECT_EQ(run.name_delta, -4);
  SfntView before = ReadSfnt(run.before), after = ReadSfnt(run.after);
  EXPECT_EQ(after.string_offset, StandardStart(after));
  ASSERT_EQ(after.names.size(), before.names.size());
  for (std::size_t i = 0; i < after.names.size(); ++i) {
    EXPECT_EQ(after.names[i].offset, before.names[i].offset + 4) << "record " << i;
    EXPECT_EQ(after.names[i].string, before.names[i].string) << "record " << i;
    ASSERT_TRUE(after.names[i].string.has_value());
  }
  EXPECT_TRUE(run.outcome.table_pass_run);
}

TEST(EngineNameTable, RebaseOfAStorageStartInsideTheRecordsWrapsSmallOffsets) {
  // stringOffset 8 bytes short of the standard start: D = 8, and record 0's offset 0 wraps.
  FontOptions options;
  BuiltFont plain = BuildFont(options);
  options.string_offset = static_cast<std::uint16_t>(plain.storage_start - 8);
  BuiltFont font = BuildFont(options);
  RepairRun run = Rebase(font.bytes);
  ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
  EXPECT_EQ(run.name_delta, 8);
  SfntView after = ReadSfnt(run.after);
  EXPECT_EQ(after.string_offset, plain.storage_start);
  EXPECT_EQ(after.names[0].offset, 65536 - 8);  // 0 - 8 + 65536
  EXPECT_EQ(after.names[1].offset, font.name_offsets[1] - 8);
}

TEST(EngineNameTable, RebaseLeavesAStandardOrBrandlessNamingTableAloneButRunsTheTablePass) {
  struct Case {
    const char* label;
    FontOptions options;
    NameAction action;
  };
  FontOptions standard;
  FontOptions plain = GapFont(4);
  plain.names = PlainFontNames();
  for (Case c : {Case{"standard", standard, NameAction::kAlreadyStandard},
                 Case{"no brand", plain, NameAction::kNoBrand}}) {
    c.options.checksums = Checksums::kZero;  // so the table pass has something to do
    BuiltFont font = BuildFont(c.options);
    RepairRun run = Rebase(font.bytes);
    ASSERT_TRUE(run.outcome.ok) << c.label << ": " << run.outcome.error;
    EXPECT_FALSE(run.outcome.name_rewritten) << c.label;
    EXPECT_EQ(run.outcome.name_action, c.action) << c.label;
    EXPECT_EQ(NameTableBytes(run.after), NameTableBytes(run.before)) << c.label;
    EXPECT_TRUE(run.outcome.table_pass_run) << c.label;
    ExpectChecksumsRight(run.after, c.label);
  }
}

TEST(EngineNameTable, RepackPointsRecordsAtBackToBackStrings) {
  // stringOffset says 6 bytes past where the strings, stored back to back, really start: the
  // declared layout would run past the table, so the records are pointed at the real strings.
  FontOptions options;
  const BuiltFont right = BuildFont(options);
  options.string_offset = static_cast<std::uint16_t>(right.storage_start + 6);
  BuiltFont font = BuildFont(options);
  RepairRun run = Repack(font.bytes);
  ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
  EXPECT_TRUE(run.outcome.name_rewritten);
  EXPECT_EQ(run.outcome.name_action, NameAction::kRepacked);
  SfntView after = ReadSfnt(run.after);
  EXPECT_EQ(after.string_offset, StandardStart(after));
  std::uint32_t running = 0;
  for (const NameRecordView& record : after.names) {
    EXPECT_EQ(record.offset, running);
    running += record.length;
  }
  EXPECT_EQ(Strings(run.after), Strings(right.bytes));
  EXPECT_TRUE(run.outcome.table_pass_run);
  EXPECT_EQ(after.Find("maxp")->check_sum,
            WordSum(run.after, after.Find("maxp")->offset, after.Find("maxp")->length));
}

TEST(EngineNameTable, RepackOfAStandardNamingTableChangesNoByte) {
  BuiltFont font = BuildFont();  // brand, strings back to back from the standard start
  RepairRun run = Repack(font.bytes);
  ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
  EXPECT_TRUE(run.outcome.name_rewritten);  // rewritten with the values it already had
  EXPECT_FALSE(run.outcome.bytes_changed);
  EXPECT_EQ(run.after, run.before);
}

TEST(EngineNameTable, RepackLeavesTheWholeFileAloneWhenItCannotRepackSafely) {
  struct Case {
    const char* label;
    StringLayout layout;
    NameAction action;
  };
  const Case cases[] = {
      {"shared strings", StringLayout::kShared, NameAction::kNotBackToBack},
      {"reversed order", StringLayout::kReversed, NameAction::kNotBackToBack},
      {"gaps between strings", StringLayout::kGaps, NameAction::kNotBackToBack},
      // Back to back, but after a gap that the table declares: moving the start without the
      // strings would make every name read other bytes.
      {"strings after a gap", StringLayout::kBackToBack, NameAction::kGapBeforeStrings},
  };
  for (const Case& c : cases) {
    FontOptions options = GapFont(4);
    options.string_layout = c.layout;
    options.checksums = Checksums::kZero;  // a table pass would show
    options.names = BrandFontNames();
    options.names[3].bytes = options.names[0].bytes;  // a string two records share
    BuiltFont font = BuildFont(options);
    RepairRun run = Repack(font.bytes);
    ASSERT_TRUE(run.outcome.ok) << c.label << ": " << run.outcome.error;
    EXPECT_EQ(run.outcome.name_action, c.action) << c.label;
    EXPECT_FALSE(run.outcome.table_pass_run) << c.label;
    EXPECT_EQ(run.after, run.before) << c.label;
    // Rebase keeps strings in place, so it may rewrite these.
    RepairRun rebase = Rebase(font.bytes);
    EXPECT_TRUE(rebase.outcome.name_rewritten) << c.label;
    EXPECT_EQ(Strings(rebase.after), Strings(rebase.before)) << c.label;
  }
}

TEST(EngineNameTable, RepackLeavesAloneStringsThatWouldRunPastTheTable) {
  // The storage starts 4 bytes inside the records and the table ends right after the strings:
  // moved to the standard start they would end 4 bytes past the table.
  FontOptions options;
  BuiltFont plain = BuildFont(options);
  options.string_offset = static_cast<std::uint16_t>(plain.storage_start - 4);
  std::string bytes = BuildFont(options).bytes;
  SfntView view = ReadSfnt(bytes);
  const DirectoryEntry* name = view.Find("name");
  std::size_t record = 12;
  while (bytes.substr(record, 4) != "name") record += 16;
  const std::uint32_t shorter = name->length - 4;
  for (int i = 0; i < 4; ++i) bytes[record + 12 + i] = static_cast<char>(shorter >> (24 - 8 * i));
  RepairRun run = Repack(bytes);
  ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
  EXPECT_EQ(run.outcome.name_action, NameAction::kRepackWouldOverflow);
  EXPECT_EQ(run.after, run.before);
}

TEST(EngineNameTable, RepackWithoutBrandLeavesTheFileByteForByte) {
  FontOptions options = GapFont(4);
  options.names = PlainFontNames();
  options.checksums = Checksums::kWrong;
  options.maxp_num_glyphs = 1;
  BuiltFont font = BuildFont(options);
  RepairRun run = Repack(font.bytes);
  ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
  EXPECT_EQ(run.outcome.name_action, NameAction::kNoBrand);
  EXPECT_FALSE(run.outcome.table_pass_run);
  EXPECT_EQ(run.after, run.before);
}

TEST(EngineNameTable, NoRecordsMeansOnlyTheStorageStartMoves) {
  FontOptions options;
  options.names = {};
  options.storage_gap = 4;
  options.name_tail = BrandBytes();
  BuiltFont font = BuildFont(options);
  for (RepairRun run : {Rebase(font.bytes), Repack(font.bytes)}) {
    ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
    EXPECT_TRUE(run.outcome.name_rewritten);
    EXPECT_EQ(ReadSfnt(run.after).string_offset, 6);
  }
}

TEST(EngineNameTable, ALargeStandardStartWithTheHighBitSetIsAnOrdinaryOffset) {
  // 2731 records put the standard start at 32778, past 2^15.
  FontOptions options;
  options.names.assign(2731, NameEntry{3, 1, 0x0409, 1, Utf16Be(u"x")});
  options.names.back().bytes = BrandBytes();
  BuiltFont font = BuildFont(options);
  ASSERT_EQ(font.string_offset, 32778u);
  RepairRun run = Rebase(font.bytes);
  ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
  EXPECT_EQ(run.outcome.brand_matches, 1u);
  EXPECT_EQ(run.outcome.name_action, NameAction::kAlreadyStandard);
  EXPECT_EQ(run.name_delta, 0);
  EXPECT_EQ(NameTableBytes(run.after), NameTableBytes(run.before));

  // With a gap of 2 the table is rebased like any other.
  options.storage_gap = 2;
  run = Rebase(BuildFont(options).bytes);
  EXPECT_EQ(run.outcome.name_action, NameAction::kRebased);
  EXPECT_EQ(ReadSfnt(run.after).string_offset, 32778);
  EXPECT_EQ(Strings(run.after), Strings(run.before));
}

TEST(EngineNameTable, AStandardStartBeyondSixteenBitsIsLeftAlone) {
  // 5461 records put the standard start at 65538, which stringOffset cannot hold.
  FontOptions options;
  options.names.assign(5461, NameEntry{3, 1, 0x0409, 1, Utf16Be(u"x")});
  options.names.back().bytes = BrandBytes();
  options.string_offset = 60000;
  BuiltFont font = BuildFont(options);
  for (RepairRun run : {Rebase(font.bytes), Repack(font.bytes)}) {
    ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
    EXPECT_EQ(run.outcome.name_action, NameAction::kStorageStartTooFar);
    EXPECT_EQ(NameTableBytes(run.after), NameTableBytes(run.before));
  }
}

// Where the brand bytes lie, and whether the brand check must see them.
struct BrandCase {
  const char* label;
  FontOptions options;
  unsigned matches;
  std::function<void(std::string&)> edit;  // a change to the built bytes, if any
};

std::vector<BrandCase> BrandCases() {
  std::vector<BrandCase> cases;
  auto add = [&](const char* label, unsigned matches, auto change,
                 std::function<void(std::string&)> edit = nullptr) {
    FontOptions options = GapFont(4);
    options.names = PlainFontNames();
    change(options);
    cases.push_back({label, options, matches, edit});
  };
  add("in the first string, at the very start of the storage", 1,
      [](FontOptions& o) { o.names[0].bytes = BrandBytes() + Utf16Be(u"Song"); });
  add("after a repeated first byte", 1, [](FontOptions& o) {
    o.names[1].bytes = std::string("\x96", 1) + BrandBytes() + std::string("\x00", 1);
  });
  add("in both Chinese family records", 2, [](FontOptions& o) { o = GapFont(4); });
  add("only in the record fields (language 0x96C1, name id 0x4E18)", 0, [](FontOptions& o) {
    o.names.push_back({3, 1, 0x96C1, 0x4E18, Utf16Be(u"plain")});
  });
  add("only in a table stored after the naming table", 0, [](FontOptions& o) {
    o.table_order = {"head", "name"};
    o.extra_tables = {{"zzzz", BrandBytes() + BrandBytes()}};
  });
  add(
      "only in the gap between the records and the string storage", 0, [](FontOptions&) {},
      [](std::string& bytes) {
        SfntView view = ReadSfnt(bytes);
        bytes.replace(view.Find("name")->offset + 6 + 12 * view.name_count, 4, BrandBytes());
      });
  add("in the tail of the naming table after the strings", 1,
      [](FontOptions& o) { o.name_tail = BrandBytes(); });
  return cases;
}

TEST(EngineNameTable, BrandCheckSearchesExactlyTheStringStorage) {
  for (const BrandCase& c : BrandCases()) {
    std::string bytes = BuildFont(c.options).bytes;
    if (c.edit) c.edit(bytes);
    RepairRun run = Rebase(bytes);
    ASSERT_TRUE(run.outcome.ok) << c.label << ": " << run.outcome.error;
    EXPECT_EQ(run.outcome.brand_matches, c.matches) << c.label;
    EXPECT_EQ(run.outcome.name_rewritten, c.matches > 0) << c.label;
  }
}

// The brand search reads the storage in 4 KiB blocks: a brand word across a block boundary is
// found once, the range's ends are kept exactly, and a file that ends early is said to.
TEST(EngineNameTable, BrandSearchCountsEachWordOnceAcrossBlocks) {
  std::string bytes(10000, 'x');
  const std::string brand = BrandBytes();
  for (std::size_t at : {100u, 4094u, 4096u + 4094u, 9000u}) bytes.replace(at, brand.size(), brand);
  TempStream file = StreamWith(bytes);
  struct Case {
    std::uint64_t begin, end;
    unsigned matches;
    bool short_read;
  };
  for (const Case& c :
       {Case{0, 10000, 4, false}, Case{101, 10000, 3, false}, Case{100, 9003, 3, false},
        Case{100, 9004, 4, false}, Case{4094, 4098, 1, false}, Case{5000, 5000, 0, false},
        Case{0, 20000, 4, true}, Case{10000, 20000, 0, true}}) {
    bool short_read = false;
    engine::FontBytes bytes(file.get());
    EXPECT_EQ(engine::CountBrandMatches(bytes, c.begin, c.end, &short_read), c.matches)
        << c.begin << " to " << c.end;
    EXPECT_EQ(short_read, c.short_read) << c.begin << " to " << c.end;
  }
}

// The design's record rewrite on its own: from the stream's place on the first record it
// stages each record's new offset and writes nothing; the checksums taken after it count the
// staged offsets.
TEST(EngineNameTable, RewriteNameRecordsStagesOffsetsThatTheChecksumsCount) {
  FontOptions options = GapFont(4);
  options.string_layout = StringLayout::kReversed;
  const std::string bytes = BuildFont(options).bytes;
  const SfntView view = ReadSfnt(bytes);
  const DirectoryEntry* name = view.Find("name");
  ASSERT_NE(name, nullptr);
  for (bool rebase : {true, false}) {
    SCOPED_TRACE(rebase ? "rebase" : "repack");
    std::string expected = bytes;
    std::uint32_t running = 0;
    for (const NameRecordView& record : view.names) {
      const std::uint32_t offset = rebase ? (record.offset + 4) & 0xFFFF : running;
      running += record.length;
      expected[record.record_at + 10] = static_cast<char>(offset >> 8);
      expected[record.record_at + 11] = static_cast<char>(offset);
    }
    TempStream file = StreamWith(bytes);
    ASSERT_EQ(std::fseek(file.get(), name->offset + 6, SEEK_SET), 0);
    std::uint32_t sum = 0;
    if (rebase) {
      engine::RebaseEngine repair;
      repair.m_nNameDelta = -4;
      repair.RewriteNameRecords(file.get(), static_cast<std::uint16_t>(view.names.size()));
      sum = repair.TableChecksum(file.get(), name->offset, name->length);
    } else {
      engine::RepackEngine repair;
      repair.RewriteNameRecords(file.get(), static_cast<std::uint16_t>(view.names.size()));
      sum = repair.TableChecksum(file.get(), name->offset, name->length);
    }
    ASSERT_NE(expected, bytes);
    EXPECT_EQ(sum, WordSum(expected, name->offset, name->length));
    std::rewind(file.get());
    std::string left(bytes.size(), '\0');
    ASSERT_EQ(std::fread(left.data(), 1, left.size(), file.get()), left.size());
    EXPECT_EQ(left, bytes);
  }
}

TEST(EngineNameTable, TheNamingTableIsFoundThroughTheDirectory) {
  // Two directories that would mislead a byte search for "name" through the file: a table whose
  // checksum spells "name" before the naming table's record, and a record ending in 'n' right
  // before the naming table's record.
  const std::vector<std::pair<std::string, std::string>> misleading[] = {
      {{"aaaa", "name"}},
      {{"mzzz", std::string(0x6E, '\x01')}},
  };
  for (const auto& extra : misleading) {
    FontOptions options = GapFont(4);
    options.extra_tables = extra;
    BuiltFont font = BuildFont(options);
    SfntView view = ReadSfnt(font.bytes);
    std::size_t record = 12;
    while (font.bytes.substr(record, 4) != "name") record += 16;
    ASSERT_TRUE(font.bytes.find("name") < record || font.bytes[record - 1] == 'n');
    RepairRun run = Rebase(font.bytes);
    ASSERT_TRUE(run.outcome.ok) << extra[0].first << ": " << run.outcome.error;
    EXPECT_EQ(run.outcome.name_action, NameAction::kRebased) << extra[0].first;
    EXPECT_EQ(ReadSfnt(run.after).string_offset, StandardStart(view)) << extra[0].first;
    EXPECT_EQ(Strings(run.after), Strings(run.before)) << extra[0].first;
  }
}

TEST(EngineNameTable, AFontWithoutNamingTableStillGetsTheTablePassUnderRebase) {
  FontOptions options;
  options.omit = {"name"};
  options.checksums = Checksums::kZero;
  BuiltFont font = BuildFont(options);
  RepairRun rebase = Rebase(font.bytes);
  ASSERT_TRUE(rebase.outcome.ok) << rebase.outcome.error;
  EXPECT_EQ(rebase.outcome.name_action, NameAction::kNoNameTable);
  EXPECT_TRUE(rebase.outcome.table_pass_run);
  EXPECT_NE(rebase.after, rebase.before);
  RepairRun repack = Repack(font.bytes);
  ASSERT_TRUE(repack.outcome.ok) << repack.outcome.error;
  EXPECT_EQ(repack.after, repack.before);
}

}  // namespace
}  // namespace refit::test

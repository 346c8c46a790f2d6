// RepairFont as callers see it: the console lines, the opener seam, dry runs, the outcome text,
// and separate engines working at once.
#include "engine/font_repair.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/engine/repair_fixture.h"
#include "tests/support/font_builder.h"
#include "tests/support/sfnt_reader.h"

namespace refit::test {
namespace {

using engine::NameOffsetMode;

// Gives the engine three things to put right: stale checksums, a maxp count of 1 where the font
// has 4 glyphs, and a displaced stringOffset. Tests that need a real rewrite start from this and
// change single options.
FontOptions NeedsRepair() {
  // stringOffset 4 bytes past where the strings, stored back to back, really start: both modes
  // rewrite such a naming table.
  FontOptions options;
  options.checksums = Checksums::kWrong;
  options.maxp_num_glyphs = 1;
  // The font is built once just to learn where its strings start. With 9 name records that is 6 +
  // 9 * 12 = 114, so the field becomes 118.
  options.string_offset = static_cast<std::uint16_t>(BuildFont(options).storage_start + 4);
  return options;
}

TEST(EngineRepairFont, ConsoleLinesGoWhereTheCallerSaysAndNowhereByDefault) {
  ScratchDir dir;
  WriteFontFile(dir.File("font.ttf"), BuildFont(NeedsRepair()).bytes);
  engine::RebaseEngine repair;
  // A library user gets no console lines unless it asks for them.
  testing::internal::CaptureStdout();
  repair.RepairFont(dir.File("missing.ttf"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // The programs print them to standard output, as the original did.
  repair.SetConsole(engine::WriteToStandardOutput);
  testing::internal::CaptureStdout();
  repair.RepairFont(dir.File("font.ttf"));
  repair.RepairFont(dir.File("missing.ttf"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "The file 'data2' was opened\nTotalChar = 4 \nThe file 'data2' was not opened\n");

  repair.SetConsole(nullptr);
  testing::internal::CaptureStdout();
  repair.RepairFont(dir.File("font.ttf"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The record of a repair through an opener is made from the stream's host path, which POSIX
// gives (/proc); Windows 2000 has no call for an open file's path, so there such a repair is
// refused before any write (tests/windows/engine_win32_test.cpp).
#ifndef _WIN32
// An opener that stands for a front end with its own path notation.
std::string OpenedAs;
std::string HostFolder;
engine::OpenedFile MapDrivePath(const char* path, const char* mode) {
  OpenedAs = std::string(path) + " " + mode;
  std::string host = path;
  engine::OpenedFile opened;
  if (host.rfind("C:\\FONTS\\", 0) != 0) return opened;
  opened.path = HostFolder + "/" + host.substr(9);
  opened.stream = std::fopen(opened.path.c_str(), mode);
  return opened;
}

TEST(EngineRepairFont, OpensThroughTheOpenerItIsGiven) {
  ScratchDir dir;
  HostFolder = dir.path();
  WriteFontFile(dir.File("song.ttf"), BuildFont(NeedsRepair()).bytes);
  engine::RebaseEngine repair;
  repair.SetConsole(nullptr);
  repair.SetFileOpener(MapDrivePath);
  engine::RepairOutcome outcome = repair.RepairFont("C:\\FONTS\\song.ttf");
  // The engine must hand over the path exactly as the caller wrote it. The mode is for update in
  // place, which keeps the contents; a "w" mode would empty the font before it was read.
  EXPECT_EQ(OpenedAs, "C:\\FONTS\\song.ttf r+b");
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.name_rewritten);
  EXPECT_FALSE(repair.RepairFont(dir.File("song.ttf")).opened);  // a host path means nothing here
}

// An opener whose path names another file than it opened: the repair fails before any write,
// and neither file changes.
engine::OpenedFile OpenNamingAnother(const char* path, const char* mode) {
  engine::OpenedFile opened;
  opened.stream = std::fopen(path, mode);
  opened.path = HostFolder + "/other.ttf";
  return opened;
}

TEST(EngineRepairFont, AnOpenersPathThatNamesAnotherFileWritesNothing) {
  ScratchDir dir;
  HostFolder = dir.path();
  const std::string bytes = BuildFont(NeedsRepair()).bytes;
  WriteFontFile(dir.File("song.ttf"), bytes);
  WriteFontFile(dir.File("other.ttf"), bytes);
  engine::RebaseEngine repair;
  repair.SetConsole(nullptr);
  repair.SetFileOpener(OpenNamingAnother);
  const engine::RepairOutcome outcome = repair.RepairFont(dir.File("song.ttf"));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.failure, engine::FailureKind::kChangedDuringRepair) << outcome.error;
  EXPECT_FALSE(outcome.bytes_changed);
  EXPECT_EQ(ReadFileBytes(dir.File("song.ttf")), bytes);
  EXPECT_EQ(ReadFileBytes(dir.File("other.ttf")), bytes);
}
#endif  // _WIN32

// fmemopen is POSIX: on Windows no stream is without a file descriptor.
#ifndef _WIN32
// An opener whose streams have no file descriptor: the font lives in memory.
std::string MemoryFont;
engine::OpenedFile OpenMemoryFont(const char*, const char* mode) {
  engine::OpenedFile opened;
  opened.stream = ::fmemopen(MemoryFont.data(), MemoryFont.size(), mode);
  return opened;
}

TEST(EngineRepairFont, StreamsWithoutAFileDescriptorWorkAlike) {
  FontOptions options = NeedsRepair();
  options.glyph_count = 3000;  // a font of several read blocks
  const std::string bytes = BuildFont(options).bytes;
  RepairRun on_disk = Rebase(bytes);
  ASSERT_TRUE(on_disk.outcome.ok) << on_disk.outcome.error;
  MemoryFont = bytes;
  engine::RebaseEngine repair;
  repair.SetConsole(nullptr);
  repair.SetFileOpener(OpenMemoryFont);
  engine::RepairOutcome outcome = repair.RepairFont("in memory");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(MemoryFont, on_disk.after);
}
#endif  // _WIN32

TEST(EngineRepairFont, ADryRunPredictsTheRepairAndWritesNothing) {
  // The first font gets changed and the second is already right, so the prediction is checked for
  // both answers.
  const FontOptions fonts[] = {NeedsRepair(), FontOptions{}};
  for (const FontOptions& options : fonts) {
    ScratchDir dir;
    const std::string path = dir.File("font.ttf");
    const std::string bytes = BuildFont(options).bytes;
    WriteFontFile(path, bytes);
    const struct timespec written = BackdateFile(path);
    engine::RebaseEngine repair;
    repair.SetConsole(nullptr);
    engine::RepairOutcome predicted = repair.CheckFont(path);
    EXPECT_TRUE(predicted.dry_run);
    EXPECT_EQ(ReadFileBytes(path), bytes);
    // Comparing contents alone would miss a write that put the same bytes back; the modification
    // time shows that too.
    EXPECT_TRUE(SameTime(ModificationTime(path), written));

    engine::RepairOutcome done = repair.RepairFont(path);
    ASSERT_TRUE(done.ok) << done.error;
    EXPECT_EQ(predicted.ok, done.ok);
    EXPECT_EQ(predicted.name_action, done.name_action);
    EXPECT_EQ(predicted.name_rewritten, done.name_rewritten);
    EXPECT_EQ(predicted.bytes_changed, done.bytes_changed);
    EXPECT_EQ(predicted.checksums_changed, done.checksums_changed);
    // Both must be present before the next lines look inside them.
    ASSERT_TRUE(predicted.adjustment && done.adjustment);
    EXPECT_EQ(predicted.adjustment->after, done.adjustment->after);
    EXPECT_EQ(predicted.num_glyphs->after, done.num_glyphs->after);
    EXPECT_EQ(ReadFileBytes(path) != bytes, done.bytes_changed);
  }
}

TEST(EngineRepairFont, AFontAlreadyRightIsNotWrittenAtAll) {
  ScratchDir dir;
  const std::string path = dir.File("font.ttf");
  WriteFontFile(path, BuildFont().bytes);
  const struct timespec written = BackdateFile(path);
  engine::RebaseEngine repair;
  repair.SetConsole(nullptr);
  engine::RepairOutcome outcome = repair.RepairFont(path);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  // The table pass did run and found nothing to change, so the untouched file is not the result of
  // a skipped pass.
  EXPECT_TRUE(outcome.table_pass_run);
  EXPECT_FALSE(outcome.bytes_changed);
  EXPECT_TRUE(SameTime(ModificationTime(path), written));
}

TEST(EngineRepairFont, OutcomeTextSaysWhatWasDone) {
  struct Case {
    bool rebase;
    FontOptions options;
    const char* text;
  };
  FontOptions plain;
  plain.names = PlainFontNames();
  FontOptions shared = NeedsRepair();
  shared.string_layout = StringLayout::kShared;
  shared.names[3].bytes = shared.names[0].bytes;
  FontOptions no_name;
  no_name.omit = {"name"};
  FontOptions no_head;
  no_head.omit = {"head"};
  FontOptions too_many;  // 5461 records: the standard start, 65538, does not fit stringOffset
  too_many.names.assign(5461, NameEntry{3, 1, 0x0409, 1, Utf16Be(u"x")});
  too_many.names.back().bytes = BrandBytes();
  too_many.string_offset = 60000;
  const Case cases[] = {
      {true, NeedsRepair(),
       "repaired: naming table rebased (stringOffset 118 -> 114, 9 records); numGlyphs 4 (was 1); "
       "10 of 10 table checksums rewritten; checkSumAdjustment rewritten"},
      {false, NeedsRepair(),
       "repaired: naming table repacked (stringOffset 118 -> 114, 9 records); numGlyphs 4 (was 1); "
       "10 of 10 table checksums rewritten; checkSumAdjustment rewritten"},
      {true, FontOptions{},
       "unchanged: naming table left alone (string storage already at the standard place); "
       "numGlyphs 4; table checksums right"},
      {false, plain, "unchanged: naming table left alone (no brand word); table pass not run"},
      {false, shared,
       "unchanged: naming table left alone (strings not stored back to back in record order); "
       "table pass not run"},
      {true, no_name, "unchanged: no naming table; numGlyphs 4; table checksums right"},
      {true, no_head,
       "unchanged: naming table left alone (string storage already at the standard place); "
       "numGlyphs left alone (no 'head' to give the 'loca' format); table checksums right; no "
       "'head', so no checkSumAdjustment"},
      {false, too_many,
       "unchanged: naming table left alone (5461 records put the standard storage start past "
       "what stringOffset can hold); table pass not run"},
  };
  for (const Case& c : cases) {
    RepairRun run =
        c.rebase ? Rebase(BuildFont(c.options).bytes) : Repack(BuildFont(c.options).bytes);
    EXPECT_EQ(engine::DescribeOutcome(run.outcome), c.text);
  }
  // Repack's strings, moved to the standard start, would end 4 bytes past the table: the
  // storage starts 4 bytes inside the records and the table ends right after the strings.
  FontOptions inside;
  inside.string_offset = static_cast<std::uint16_t>(BuildFont(inside).storage_start - 4);
  std::string overflowing = BuildFont(inside).bytes;
  std::size_t record = 12;
  while (overflowing.substr(record, 4) != "name") record += 16;
  const SfntView view = ReadSfnt(overflowing);
  const std::uint32_t shorter = view.Find("name")->length - 4;
  for (int i = 0; i < 4; ++i) {
    overflowing[record + 12 + i] = static_cast<char>(shorter >> (24 - 8 * i));
  }
  EXPECT_EQ(engine::DescribeOutcome(Repack(overflowing).outcome),
            "unchanged: naming table left alone (repacked strings would run past the table's end); "
            "table pass not run");
  RepairRun bad = Rebase("not a font at all");
  EXPECT_EQ(engine::DescribeOutcome(bad.outcome),
            "failed: not a TrueType font: unknown sfnt version 0x6E6F7420");
}

// The win32 thread model of the Windows build has no std::thread; fontrefit.exe's --jobs runs
// engines on Win32 threads (tests/windows/fontrefit_win32_test.sh).
#ifndef _WIN32
TEST(EngineRepairFont, SeparateEnginesRepairSeparateFilesAtOnce) {
  ScratchDir dir;
  const std::string bytes = BuildFont(NeedsRepair()).bytes;
  constexpr int kThreads = 8;
  for (int i = 0; i < kThreads; ++i) WriteFontFile(dir.File(std::to_string(i) + ".ttf"), bytes);
  std::vector<std::string> consoles(kThreads);
  std::vector<engine::RepairOutcome> outcomes(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      engine::RepackEngine repair;
      repair.SetConsole([&consoles, i](std::string_view text) { consoles[i] += text; });
      for (int round = 0; round < 20; ++round) {
        outcomes[i] = repair.RepairFont(dir.File(std::to_string(i) + ".ttf"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string once = "The file 'data2' was opened\nTotalChar = 4 \n";
  std::string twenty;
  for (int round = 0; round < 20; ++round) twenty += once;
  const std::string expected = ReadFileBytes(dir.File("0.ttf"));
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_TRUE(outcomes[i].ok) << outcomes[i].error;
    EXPECT_EQ(consoles[i], twenty) << i;
    EXPECT_EQ(ReadFileBytes(dir.File(std::to_string(i) + ".ttf")), expected) << i;
  }
  EXPECT_NE(expected, bytes);
}
#endif  // _WIN32

// Brand-only: a font without the brand word is neither passed over nor written, in both modes;
// a brand font is repaired as without the setting.
TEST(EngineRepairFont, BrandOnlyLeavesOtherFontsAlone) {
  FontOptions plain = NeedsRepair();
  plain.names = PlainFontNames();
  plain.is_fixed_pitch = 1;
  const std::string plain_bytes = BuildFont(plain).bytes;
  const std::string brand_bytes = BuildFont(NeedsRepair()).bytes;
  ScratchDir dir;
  std::vector<std::string> brand_after;
  for (bool brand_only : {false, true}) {
    // Both files are written afresh for each setting, since the round before may have repaired
    // them.
    WriteFontFile(dir.File("plain.ttf"), plain_bytes);
    WriteFontFile(dir.File("brand.ttf"), brand_bytes);
    const struct timespec plain_time = BackdateFile(dir.File("plain.ttf"));
    engine::RebaseEngine repair;
    repair.SetConsole(nullptr);
    repair.SetBrandOnly(brand_only);
    const engine::RepairOutcome outcome = repair.RepairFont(dir.File("plain.ttf"));
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.name_action, engine::NameAction::kNoBrand);
    // The brand word is missing in both rounds, so the setting alone decides whether the table
    // pass runs. The expectations below follow from that: with it the file and its time stay as
    // they were, without it both change.
    EXPECT_EQ(outcome.table_pass_run, !brand_only);
    EXPECT_EQ(outcome.bytes_changed, !brand_only);
    EXPECT_EQ(ReadFileBytes(dir.File("plain.ttf")) == plain_bytes, brand_only);
    EXPECT_EQ(SameTime(ModificationTime(dir.File("plain.ttf")), plain_time), brand_only);
    const engine::RepairOutcome brand = repair.RepairFont(dir.File("brand.ttf"));
    EXPECT_TRUE(brand.ok && brand.name_rewritten && brand.table_pass_run) << brand_only;
    brand_after.push_back(ReadFileBytes(dir.File("brand.ttf")));
  }
  // Shows that the brand font was really repaired; otherwise the equality below would also hold
  // for two untouched files.
  EXPECT_NE(brand_after[0], brand_bytes);
  EXPECT_EQ(brand_after[0], brand_after[1]);
}

}  // namespace
}  // namespace refit::test

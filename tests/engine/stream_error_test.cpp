// The engine on streams that fail: a read, seek, write or close of the font's stream that
// fails, or a stream that ends before the size it gave, fails that file with a reason and says
// truly whether the file may have changed. The streams here have no file descriptor, as a front
// end's opener may give (every read and write then goes through the stream); the bounded table
// reader is checked at its limits on its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/font_bytes.h"
#include "engine/font_repair.h"
#include "tests/support/font_builder.h"
#include "tests/support/sfnt_reader.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

using engine::FailureKind;

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// A font in memory behind a stream (fopencookie) whose calls fail where a test says.
struct FaultyFont {
  std::string bytes;
  std::uint64_t reads_fail_from = kNever;  // reading a byte from here fails (EIO) ...
  std::uint64_t reads_fail_to = kNever;    // ... up to here
  std::uint64_t ends_at = kNever;          // reads find the end here; the size stays the same
  bool seekable = true;                    // false: a stream without a seek, as of a pipe
  bool seek_to_end_fails = false;
  bool writes_fail = false;  // every write fails (ENOSPC)
  bool close_fails = false;  // closing fails (EIO), after the writes went through
  std::uint64_t position = 0;
};

FaultyFont* g_font = nullptr;

ssize_t FaultyRead(void* cookie, char* buffer, std::size_t size) {
  FaultyFont& font = *static_cast<FaultyFont*>(cookie);
  if (font.position >= font.reads_fail_from && font.position < font.reads_fail_to) {
    errno = EIO;
    return -1;
  }
  std::uint64_t end = std::min<std::uint64_t>(font.bytes.size(), font.ends_at);
  if (font.position < font.reads_fail_from) end = std::min(end, font.reads_fail_from);
  if (font.position >= end) return 0;
  const std::size_t got =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, end - font.position));
  std::memcpy(buffer, font.bytes.data() + font.position, got);
  font.position += got;
  return static_cast<ssize_t>(got);
}

ssize_t FaultyWrite(void* cookie, const char* buffer, std::size_t size) {
  FaultyFont& font = *static_cast<FaultyFont*>(cookie);
  if (font.writes_fail) {
    errno = ENOSPC;
    return 0;
  }
  if (font.position + size > font.bytes.size()) font.bytes.resize(font.position + size);
  font.bytes.replace(font.position, size, buffer, size);
  font.position += size;
  return static_cast<ssize_t>(size);
}

int FaultySeek(void* cookie, off64_t* offset, int whence) {
  FaultyFont& font = *static_cast<FaultyFont*>(cookie);
  if (whence == SEEK_END && font.seek_to_end_fails) {
    errno = ESPIPE;
    return -1;
  }
  const std::int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? static_cast<std::int64_t>(font.position)
                                                 : static_cast<std::int64_t>(font.bytes.size());
  const std::int64_t target = base + *offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  font.position = static_cast<std::uint64_t>(target);
  *offset = target;
  return 0;
}

int FaultyClose(void* cookie) {
  FaultyFont& font = *static_cast<FaultyFont*>(cookie);
  if (font.close_fails) {
    errno = EIO;
    return -1;
  }
  return 0;
}

std::FILE* OpenFaulty(FaultyFont& font, const char* mode) {
  font.position = 0;
  return ::fopencookie(
      &font, mode, {FaultyRead, FaultyWrite, font.seekable ? FaultySeek : nullptr, FaultyClose});
}

// The front end's opener: the font of the running test, whatever the path.
engine::OpenedFile OpenTheFaultyFont(const char*, const char* mode) {
  engine::OpenedFile opened;
  opened.stream = OpenFaulty(*g_font, mode);
  return opened;
}

template <engine::NameOffsetMode Mode>
engine::RepairOutcome RunOn(FaultyFont& font, bool dry_run = false) {
  g_font = &font;
  engine::FontRepairEngine<Mode> repair;
  repair.SetConsole(nullptr);
  repair.SetFileOpener(OpenTheFaultyFont);
  const engine::RepairOutcome outcome =
      dry_run ? repair.CheckFont("font") : repair.RepairFont("font");
  g_font = nullptr;
  return outcome;
}

// A brand font that both modes rewrite (stringOffset 4 bytes past the strings), with wrong
// checksums, and a last table that no field of the repair lies in.
BuiltFont NeedsRepair() {
  FontOptions options;
  options.checksums = Checksums::kWrong;
  options.maxp_num_glyphs = 1;
  options.extra_tables = {{"zzzz", std::string(300, '\x5A')}};
  options.table_order = {"head", "maxp", "post", "name"};
  options.string_offset = static_cast<std::uint16_t>(BuildFont(options).storage_start + 4);
  return BuildFont(options);
}

std::uint64_t LastTableStart(const BuiltFont& font) {
  std::uint64_t last = 0;
  for (const auto& [tag, span] : font.tables) last = std::max<std::uint64_t>(last, span.offset);
  return last;
}

TEST(EngineStreamErrors, AFailedReadOrSeekFailsTheFileUntouched) {
  const BuiltFont font = NeedsRepair();
  ASSERT_EQ(LastTableStart(font), font.tables.at("zzzz").offset);
  const std::uint64_t name = font.tables.at("name").offset;
  struct Case {
    const char* label;
    FaultyFont stream;
    const char* reason;  // words the error must contain
  };
  auto with = [&](auto edit) {
    FaultyFont stream;
    stream.bytes = font.bytes;
    edit(stream);
    return stream;
  };
  const Case cases[] = {
      {"the end cannot be found", with([](FaultyFont& s) { s.seek_to_end_fails = true; }),
       "cannot find the end of the file"},
      {"the offset table", with([](FaultyFont& s) { s.reads_fail_from = 0; }),
       "cannot read the offset table"},
      {"the table directory", with([](FaultyFont& s) { s.reads_fail_from = 20; }),
       "cannot read the table directory"},
      {"the naming table", with([&](FaultyFont& s) { s.reads_fail_from = name; }),
       "cannot read the naming table at offset 0"},
      {"'head' (before the naming table)", with([&](FaultyFont& s) {
         s.reads_fail_from = font.tables.at("head").offset + 50;
         s.reads_fail_to = s.reads_fail_from + 2;
       }),
       "'head'"},
  };
  for (const Case& c : cases) {
    for (bool rebase : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (rebase ? ", rebase" : ", repack"));
      FaultyFont stream = c.stream;
      const engine::RepairOutcome outcome = rebase ? RunOn<engine::NameOffsetMode::Rebase>(stream)
                                                   : RunOn<engine::NameOffsetMode::Repack>(stream);
      EXPECT_TRUE(outcome.opened);
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(engine::FailureKindName(outcome.failure),
                engine::FailureKindName(FailureKind::kReadError));
      EXPECT_NE(outcome.error.find(c.reason), std::string::npos) << outcome.error;
      EXPECT_FALSE(outcome.bytes_changed);
      EXPECT_FALSE(outcome.name_rewritten);
      EXPECT_EQ(stream.bytes, font.bytes);
    }
  }
}

// The sums read the whole file after every field was read: a read error there, or in the
// string storage (where Repack then finds no brand word and runs no table pass), still fails.
TEST(EngineStreamErrors, AReadErrorAfterTheFieldsStillFailsTheFile) {
  const BuiltFont font = NeedsRepair();
  const std::uint64_t storage = font.tables.at("name").offset + font.storage_start;
  for (const std::uint64_t from : {LastTableStart(font), storage}) {
    for (bool rebase : {true, false}) {
      SCOPED_TRACE(std::to_string(from) + (rebase ? ", rebase" : ", repack"));
      FaultyFont stream;
      stream.bytes = font.bytes;
      stream.reads_fail_from = from;
      const engine::RepairOutcome outcome = rebase ? RunOn<engine::NameOffsetMode::Rebase>(stream)
                                                   : RunOn<engine::NameOffsetMode::Repack>(stream);
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(engine::FailureKindName(outcome.failure),
                engine::FailureKindName(FailureKind::kReadError));
      EXPECT_NE(outcome.error.find("read error"), std::string::npos) << outcome.error;
      EXPECT_FALSE(outcome.bytes_changed);
      EXPECT_EQ(stream.bytes, font.bytes);
    }
  }
}

// A stream that ends before the size it gave (the file was cut short under it) is not taken
// for the font it said it was: nothing is written.
TEST(EngineStreamErrors, AStreamThatEndsEarlyIsNotWritten) {
  const BuiltFont font = NeedsRepair();
  for (bool dry_run : {false, true}) {
    FaultyFont stream;
    stream.bytes = font.bytes;
    stream.ends_at = LastTableStart(font) + 10;
    const engine::RepairOutcome outcome = RunOn<engine::NameOffsetMode::Rebase>(stream, dry_run);
    EXPECT_FALSE(outcome.ok) << dry_run;
    EXPECT_EQ(outcome.failure, FailureKind::kChangedDuringRepair) << outcome.error;
    EXPECT_NE(outcome.error.find("nothing was written"), std::string::npos) << outcome.error;
    EXPECT_FALSE(outcome.bytes_changed);
    EXPECT_EQ(stream.bytes, font.bytes);
  }
}

// Without a file descriptor there is no record to undo from: a write or close that fails leaves
// the stream in a state the engine cannot vouch for, and it never says the file is as it was.
TEST(EngineStreamErrors, AFailedWriteOrCloseIsNeverReportedAsUntouched) {
  const BuiltFont font = NeedsRepair();
  FaultyFont whole;
  whole.bytes = font.bytes;
  ASSERT_TRUE(RunOn<engine::NameOffsetMode::Rebase>(whole).ok);
  ASSERT_NE(whole.bytes, font.bytes);
  struct Case {
    const char* label;
    bool writes_fail;
    bool close_fails;
    const char* reason;
  };
  for (const Case& c : {Case{"write", true, false, "the stream may hold part of the writes"},
                        Case{"close", false, true, "write error while closing the file"}}) {
    SCOPED_TRACE(c.label);
    FaultyFont stream;
    stream.bytes = font.bytes;
    stream.writes_fail = c.writes_fail;
    stream.close_fails = c.close_fails;
    const engine::RepairOutcome outcome = RunOn<engine::NameOffsetMode::Rebase>(stream);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.failure, FailureKind::kWriteError);
    EXPECT_NE(outcome.error.find(c.reason), std::string::npos) << outcome.error;
    EXPECT_TRUE(outcome.bytes_changed);
    EXPECT_FALSE(outcome.name_rewritten);
    // A close that fails after the writes went through leaves them there.
    if (c.close_fails) {
      EXPECT_EQ(stream.bytes, whole.bytes);
    }
  }
  // A check writes nothing: a close that fails does not fail it.
  FaultyFont checked;
  checked.bytes = font.bytes;
  checked.close_fails = true;
  const engine::RepairOutcome outcome =
      RunOn<engine::NameOffsetMode::Rebase>(checked, /*dry_run=*/true);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.bytes_changed);
  EXPECT_EQ(checked.bytes, font.bytes);
}

// The design's pieces called on their own, on streams that fail: RewriteNameRecords on a stream
// that cannot tell its place, or whose records run past its end, stages nothing; the table pass
// refuses a stream that is no font.
TEST(EngineStreamErrors, ThePiecesOnTheirOwnTakeNothingFromAFailingStream) {
  const BuiltFont font = NeedsRepair();
  const std::uint32_t adjustment =
      engine::kChecksumAdjustmentBase - WordSum(font.bytes, 0, font.bytes.size());
  TempStream plain = StreamWith(font.bytes);
  FaultyFont unseekable;
  unseekable.bytes = font.bytes;
  unseekable.seekable = false;
  TempStream cannot_tell(OpenFaulty(unseekable, "rb"));
  engine::RebaseEngine repair;
  repair.m_nNameDelta = -4;
  repair.RewriteNameRecords(cannot_tell.get(), 9);
  EXPECT_EQ(repair.FileChecksumAdjustment(plain.get()), adjustment);
  ASSERT_EQ(std::fseek(plain.get(), static_cast<long>(font.bytes.size() - 6), SEEK_SET), 0);
  repair.RewriteNameRecords(plain.get(), 9);
  EXPECT_EQ(repair.FileChecksumAdjustment(plain.get()), adjustment);

  engine::RepairOutcome outcome;
  TempStream not_a_font = StreamWith("not a font at all");
  EXPECT_FALSE(repair.RepairTables(not_a_font.get(), outcome));
  EXPECT_EQ(outcome.failure, FailureKind::kNotAFont) << outcome.error;
  EXPECT_EQ(repair.m_pReadBuffer, nullptr);
}

// The one reader of a font's bytes, through a table: a field must lie wholly inside its table,
// also where the offset and size would overflow; reads larger than its window and reads past
// the end of the file are told apart.
TEST(EngineFontBytes, ReadsOnlyInsideTheTableAndSaysWhyNot) {
  std::string bytes(12000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  ScratchDir dir;
  WriteFontFile(dir.File("table"), bytes);
  TempStream on_disk(std::fopen(dir.File("table").c_str(), "rb"));
  ASSERT_TRUE(on_disk);
  FaultyFont in_memory;
  in_memory.bytes = bytes;
  TempStream no_descriptor(OpenFaulty(in_memory, "rb"));
  ASSERT_TRUE(no_descriptor);
  for (std::FILE* file : {on_disk.get(), no_descriptor.get()}) {
    engine::FontBytes reader(file);
    ASSERT_TRUE(reader.FindSize());
    engine::TableView table(reader, 100, 10000, "'test'");
    EXPECT_TRUE(table.Holds(0, 10000));
    EXPECT_TRUE(table.Holds(9998, 2));
    EXPECT_FALSE(table.Holds(9999, 2));
    EXPECT_FALSE(table.Holds(kNever - 1, 4));  // at + n overflows
    EXPECT_FALSE(table.Holds(2, kNever));

    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    ASSERT_TRUE(table.U16(9998, u16));
    EXPECT_EQ(u16, (static_cast<unsigned char>(bytes[10098]) << 8) |
                       static_cast<unsigned char>(bytes[10099]));
    EXPECT_FALSE(table.U32(9998, u32));
    EXPECT_EQ(table.error(), "cannot read 'test' at offset 9998 (4 bytes): outside the table");
    EXPECT_FALSE(table.U16(kNever - 1, u16));
    EXPECT_NE(table.error().find("outside the table"), std::string::npos);

    // Larger than the reader's 4 KiB window: read straight through.
    std::string big(6000, '\0');
    ASSERT_TRUE(table.Bytes(3000, reinterpret_cast<unsigned char*>(big.data()), big.size()));
    EXPECT_EQ(big, bytes.substr(3100, 6000));
    // A table that the directory places past the end of the file.
    engine::TableView past(reader, 11000, 5000, "'past'");
    EXPECT_FALSE(past.Bytes(0, reinterpret_cast<unsigned char*>(big.data()), 4500));
    EXPECT_EQ(past.error(), "cannot read 'past' at offset 0 (4500 bytes): the file ends before it");
    EXPECT_FALSE(past.U16(1500, u16));
    EXPECT_EQ(past.error(), "cannot read 'past' at offset 1500 (2 bytes): the file ends before it");
  }
  // A stream that cannot seek, for a read larger than the window and for one within it.
  FaultyFont unseekable;
  unseekable.bytes = bytes;
  unseekable.seekable = false;
  TempStream stream(OpenFaulty(unseekable, "rb"));
  engine::FontBytes reader(stream.get());
  EXPECT_FALSE(reader.FindSize());
  engine::TableView table(reader, 100, 10000, "'test'");
  std::string big(4500, '\0');
  EXPECT_FALSE(table.Bytes(5000, reinterpret_cast<unsigned char*>(big.data()), big.size()));
  EXPECT_EQ(table.error(), "cannot read 'test' at offset 5000 (4500 bytes): the seek failed");
  std::uint16_t u16 = 0;
  EXPECT_FALSE(table.U16(6000, u16));
  EXPECT_EQ(table.error(), "cannot read 'test' at offset 6000 (2 bytes): the seek failed");
}

}  // namespace
}  // namespace refit::test

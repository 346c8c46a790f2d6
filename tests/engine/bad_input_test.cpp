// Fonts the engine must refuse: nothing is written, the outcome says why, and the caller can go
// on with the next file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

#include "tests/engine/repair_fixture.h"
#include "tests/support/font_builder.h"
#include "tests/support/sfnt_reader.h"

namespace refit::test {
namespace {

// Writes big-endian, as sfnt fields are stored: 0x1234 becomes 0x12 then 0x34. Bits above the low
// 16 are dropped, and both bytes must already exist, since the string is never grown.
void PutU16(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value);
}
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  PutU16(bytes, at, value >> 16);
  PutU16(bytes, at + 2, value & 0xFFFF);
}
// Walks the directory from byte 12, just after the offset table, in steps of one 16-byte record.
// The tag must be present: the loop does not look at numTables, and substr throws
// std::out_of_range once the position passes the end.
std::size_t RecordOf(const std::string& bytes, std::string_view tag) {
  std::size_t record = 12;
  while (bytes.substr(record, 4) != tag) record += 16;
  return record;
}
// Sets a table's directory length.
void SetLength(std::string& bytes, std::string_view tag, std::uint32_t length) {
  // A record is tag, checksum, offset and length, 4 bytes each, so the length is at +12 and the
  // offset, which some cases edit directly, at +8.
  PutU32(bytes, RecordOf(bytes, tag) + 12, length);
}

struct BadCase {
  const char* label;
  std::string bytes;
  const char* reason;  // words the error must contain
  // Cases that give only three values get this default.
  engine::FailureKind kind = engine::FailureKind::kDamaged;
};

std::vector<BadCase> BadCases() {
  // A brand font that needs the naming repair, with wrong checksums: anything written shows.
  // (stringOffset 4 bytes past where the strings really start, so both modes would write it.)
  FontOptions options;
  options.checksums = Checksums::kWrong;
  // The font is built once just to learn where its strings start, then again below with the
  // shifted offset.
  options.string_offset = static_cast<std::uint16_t>(BuildFont(options).storage_start + 4);
  const std::string good = BuildFont(options).bytes;
  // Offsets read here stay right in the edited copies, because the edits overwrite bytes in place
  // and never change the size.
  const SfntView view = ReadSfnt(good);
  std::vector<BadCase> cases;
  using engine::FailureKind;
  // Each edit works on a fresh copy of the good font, so a case has its own fault alone and the
  // order of the cases does not matter.
  auto edited = [&](const char* label, const char* reason, auto edit,
                    FailureKind kind = FailureKind::kDamaged) {
    std::string bytes = good;
    edit(bytes);
    cases.push_back({label, bytes, reason, kind});
  };
  cases.push_back({"empty file", "", "empty", FailureKind::kNotAFont});
  cases.push_back(
      {"shorter than the offset table", good.substr(0, 7), "too short", FailureKind::kNotAFont});
  // 40 bytes hold the 12-byte offset table, one whole record (to byte 28) and 12 bytes of the
  // second, while numTables still promises the rest.
  cases.push_back({"truncated in the directory", good.substr(0, 40), "past the end of the file"});
  cases.push_back({"truncated in the tables", good.substr(0, good.size() / 2), "past the end"});
  // A fixed seed gives the same garbage on every run, so a failure can be repeated.
  std::mt19937 random(42);
  std::string garbage(3000, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  cases.push_back({"garbage", garbage, "not a TrueType font", FailureKind::kNotAFont});
  edited(
      "a font collection header", "collections are not supported",
      [](std::string& b) { b.replace(0, 4, "ttcf"); }, FailureKind::kCollection);
  edited("numTables 0", "no tables", [](std::string& b) { PutU16(b, 4, 0); });
  // 65535 records would need 12 + 16 * 65535 = 1048572 bytes of directory.
  edited("numTables 65535", "table directory", [](std::string& b) { PutU16(b, 4, 65535); });
  // With the whole file's size as its length, the table ends past the file by exactly its own
  // offset.
  edited("a record past the end", "'glyf'",
         [&](std::string& b) { SetLength(b, "glyf", static_cast<std::uint32_t>(b.size())); });
  // Catches a sum done in 32 bits: 0xFFFFFFF0 plus a length of 32 wraps round to 16, which would
  // look like a place inside the file.
  edited("an offset near 2^32", "'post'",
         [](std::string& b) { PutU32(b, RecordOf(b, "post") + 8, 0xFFFFFFF0u); });
  edited("a tag of other bytes than letters, shown escaped", "('c\\x01\\x5C\\x27')",
         [&](std::string& b) {
           // The new tag is also 4 bytes long, so the record keeps its shape. The length is then
           // set through the new tag, as 'cmap' can no longer be found; the bad length is what
           // makes the error quote the tag.
           b.replace(RecordOf(b, "cmap"), 4, "c\x01\\'");
           SetLength(b, "c\x01\\'", static_cast<std::uint32_t>(b.size()));
         });
  // Offset 16 is inside the first directory record, which covers bytes 12 to 27.
  edited("a table over the directory", "overlaps the table directory",
         [](std::string& b) { PutU32(b, RecordOf(b, "cmap") + 8, 16); });
  // The header takes 6 bytes: format, count and stringOffset.
  edited("a naming table too short for its header", "naming table header",
         [](std::string& b) { SetLength(b, "name", 4); });
  // The count is at +2 in the table; 2000 records would need 6 + 12 * 2000 = 24006 bytes.
  edited("count past the naming table", "name records",
         [&](std::string& b) { PutU16(b, view.Find("name")->offset + 2, 2000); });
  const std::uint32_t name_at = view.Find("name")->offset;
  // Counted from the start of the naming table: the 6-byte header and 12 bytes for each record.
  // name_at is counted from the start of the file.
  const std::uint32_t records_end = 6 + 12 * static_cast<std::uint32_t>(view.names.size());
  edited("a format-1 naming table that ends before its langTagCount", "langTagCount",
         [&](std::string& b) {
           // Format 1 puts a 2-byte langTagCount right after the records, and the table is cut
           // exactly there.
           PutU16(b, name_at, 1);
           SetLength(b, "name", records_end);
         });
  edited("the name records inside another table", "lie inside table 'cmap'", [&](std::string& b) {
    // The first name record covers bytes 6 to 17 of the naming table, so a 4-byte 'cmap' at +8
    // lies wholly within it.
    PutU32(b, RecordOf(b, "cmap") + 8, name_at + 8);
    PutU32(b, RecordOf(b, "cmap") + 12, 4);
  });
  // numGlyphs is bytes 4 and 5, so a length of 5 cuts it in half.
  edited("a 'maxp' too short for numGlyphs", "'maxp'",
         [](std::string& b) { SetLength(b, "maxp", 5); });
  // isFixedPitch starts at byte 12, the first byte no longer in the table.
  edited("a 'post' too short for isFixedPitch", "'post'",
         [](std::string& b) { SetLength(b, "post", 12); });
  // A full 'head' is 54 bytes; 50 ends it just before indexToLocFormat.
  edited("a 'head' too short", "'head'", [](std::string& b) { SetLength(b, "head", 50); });
  return cases;
}

// Runs each case through both repair modes. The file does open, even when empty, so a refusal must
// come from the checks on its contents, and the error must hold the case's words.
TEST(EngineBadInput, AFontThatFailsACheckIsLeftByteForByte) {
  for (const BadCase& c : BadCases()) {
    for (bool rebase : {true, false}) {
      RepairRun run = rebase ? Rebase(c.bytes) : Repack(c.bytes);
      const std::string label = std::string(c.label) + (rebase ? " (rebase)" : " (repack)");
      EXPECT_TRUE(run.outcome.opened) << label;
      EXPECT_FALSE(run.outcome.ok) << label;
      EXPECT_FALSE(run.outcome.name_rewritten) << label;
      EXPECT_NE(run.outcome.error.find(c.reason), std::string::npos)
          << label << ": the error was \"" << run.outcome.error << "\"";
      // Compared by name, so a mismatch prints readable text rather than an enum's raw value.
      EXPECT_EQ(engine::FailureKindName(run.outcome.failure), engine::FailureKindName(c.kind))
          << label;
      EXPECT_EQ(run.after, run.before) << label;
    }
  }
}

TEST(EngineBadInput, ACheckFailingInTheTablePassUndoesNoNamingWrite) {
  // The naming table needs the repair and the rewrite is decided before the table pass finds
  // 'post' too short; the decided rewrite must never reach the file.
  FontOptions options;
  // The gap alone is what calls for the naming repair here.
  options.storage_gap = 4;
  std::string bytes = BuildFont(options).bytes;
  SetLength(bytes, "post", 12);
  RepairRun run = Rebase(bytes);
  EXPECT_FALSE(run.outcome.ok);
  EXPECT_EQ(run.after, run.before);
}

// Refuses whatever size is asked for, so the engine's first request for a buffer fails.
void* FailingAllocator(std::size_t) {
  return nullptr;
}

// One engine object takes both files, so anything the failure left behind in it would show in the
// second repair.
TEST(EngineBadInput, AFailedAllocationFailsThatFileOnly) {
  ScratchDir dir;
  FontOptions options;
  options.storage_gap = 4;
  const std::string bytes = BuildFont(options).bytes;
  WriteFontFile(dir.File("first.ttf"), bytes);
  WriteFontFile(dir.File("second.ttf"), bytes);
  engine::RebaseEngine repair;
  std::string console;
  repair.SetConsole([&](std::string_view text) { console += text; });
  repair.SetBufferAllocator(FailingAllocator);
  engine::RepairOutcome outcome = repair.RepairFont(dir.File("first.ttf"));
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find("out of memory"), std::string::npos) << outcome.error;
  // An exact match, trailing space included: the file was opened before the allocation failed, and
  // nothing was printed after that.
  EXPECT_EQ(console, "The file 'data2' was opened\nCan not alloc memory for reading buffer\n ");
  EXPECT_EQ(ReadFileBytes(dir.File("first.ttf")), bytes);
  // No pointer may stay behind that the next repair could use or free.
  EXPECT_EQ(repair.m_pReadBuffer, nullptr);

  // The process goes on, and the same engine repairs the next file.
  repair.SetBufferAllocator(nullptr);
  // Success here shows that a null allocator brings back one that works.
  outcome = repair.RepairFont(dir.File("second.ttf"));
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.name_rewritten);
  EXPECT_NE(ReadFileBytes(dir.File("second.ttf")), bytes);
}

// POSIX permissions and folders (chmod, mkdir with a mode): the Win32 layer's read-only
// attribute and folders are in tests/windows/engine_win32_test.cpp.
#ifndef _WIN32
TEST(EngineBadInput, FilesThatCannotBeOpenedForUpdate) {
  ScratchDir dir;
  const std::string bytes = BuildFont().bytes;
  WriteFontFile(dir.File("read-only.ttf"), bytes);
  ASSERT_EQ(::chmod(dir.File("read-only.ttf").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir(dir.File("folder.ttf").c_str(), 0755), 0);
  // The reasons are only parts of the system's messages, enough to tell the causes apart.
  struct Case {
    std::string path;
    const char* reason;
    engine::FailureKind kind;
  };
  using engine::FailureKind;
  for (const Case& c :
       {Case{dir.File("missing.ttf"), "No such file", FailureKind::kCannotOpen},
        Case{dir.File("read-only.ttf"), "Permission denied", FailureKind::kReadOnly},
        Case{dir.File("folder.ttf"), "directory", FailureKind::kNotRegularFile}}) {
    for (bool dry_run : {false, true}) {
      // A check opens the file read-only, so a read-only font can be checked.
      if (dry_run && c.kind == FailureKind::kReadOnly) continue;
      // A new engine and an empty console for each run keep the exact comparison of the output
      // below valid.
      engine::RepackEngine repair;
      std::string console;
      repair.SetConsole([&](std::string_view text) { console += text; });
      engine::RepairOutcome outcome =
          dry_run ? repair.CheckFont(c.path) : repair.RepairFont(c.path);
      // Unlike the damaged fonts above, these never count as opened.
      EXPECT_FALSE(outcome.opened) << c.path;
      EXPECT_FALSE(outcome.ok) << c.path;
      EXPECT_NE(outcome.error.find(c.reason), std::string::npos) << c.path << ": " << outcome.error;
      EXPECT_EQ(engine::FailureKindName(outcome.failure), engine::FailureKindName(c.kind))
          << c.path;
      EXPECT_EQ(console, "The file 'data2' was not opened\n") << c.path;
    }
  }
  EXPECT_EQ(ReadFileBytes(dir.File("read-only.ttf")), bytes);
  // A failed repair must not create the file it was asked for.
  EXPECT_FALSE(FileExists(dir.File("missing.ttf")));
}
#endif  // _WIN32

// POSIX files (FIFOs, permissions): the Win32 opener has its cases in
// tests/windows/engine_win32_test.cpp.
#ifndef _WIN32
// The default opener on its own, as a library user may call it.
TEST(EngineBadInput, TheDefaultOpenerNeverOpensAReadOnlyFileForUpdateAndNeverWaits) {
  ScratchDir dir;
  WriteFontFile(dir.File("read-only.ttf"), "font");
  // Root may write to a 0444 file as far as the kernel is concerned, so under root the EACCES
  // expected below can only come from the opener's own check.
  ASSERT_EQ(::chmod(dir.File("read-only.ttf").c_str(), 0444), 0);
  WriteFontFile(dir.File("font.ttf"), "font");
  ASSERT_EQ(::mkdir(dir.File("folder.ttf").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.File("pipe.ttf").c_str(), 0644), 0);
  struct Case {
    std::string path;
    const char* mode;
    int error;  // 0: opened
  };
  // A plain fopen in mode "rb" can succeed on a folder and fail only at the first read; the opener
  // has to report EISDIR at once. Opening a FIFO to read normally waits for a writer, so a waiting
  // opener would hang this test.
  for (const Case& c :
       {Case{dir.File("read-only.ttf"), "r+b", EACCES}, Case{dir.File("read-only.ttf"), "rb", 0},
        Case{dir.File("font.ttf"), "r+b", 0}, Case{dir.File("folder.ttf"), "rb", EISDIR},
        Case{dir.File("folder.ttf"), "r+b", EISDIR}, Case{dir.File("missing.ttf"), "rb", ENOENT},
        Case{dir.File("pipe.ttf"), "rb", 0},  // no writer: it does not wait
        Case{dir.File("new.ttf"), "wb", 0}}) {
    // Cleared so that an error left from an earlier case cannot pass for this one's.
    errno = 0;
    std::FILE* file = engine::OpenHostFile(c.path.c_str(), c.mode).stream;
    EXPECT_EQ(file != nullptr, c.error == 0) << c.path << " " << c.mode;
    if (file != nullptr) {
      // The caller owns the stream it gets.
      std::fclose(file);
    } else {
      EXPECT_EQ(errno, c.error) << c.path << " " << c.mode;
    }
  }
  EXPECT_EQ(ReadFileBytes(dir.File("read-only.ttf")), "font");
  EXPECT_TRUE(FileExists(dir.File("new.ttf")));  // other modes are std::fopen's
}
#endif  // _WIN32

TEST(EngineBadInput, AReadOnlyFontCanBeCheckedButNotRepaired) {
  ScratchDir dir;
  const std::string bytes = BuildFont().bytes;
  WriteFontFile(dir.File("read-only.ttf"), bytes);
  ASSERT_EQ(::chmod(dir.File("read-only.ttf").c_str(), 0444), 0);
  engine::RebaseEngine repair;
  repair.SetConsole(nullptr);
  // A check needs only read access, which mode 0444 still grants; the repair after it, with the
  // same engine, needs update access and is refused.
  const engine::RepairOutcome checked = repair.CheckFont(dir.File("read-only.ttf"));
  EXPECT_TRUE(checked.ok) << checked.error;
  EXPECT_TRUE(checked.dry_run);
  const engine::RepairOutcome repaired = repair.RepairFont(dir.File("read-only.ttf"));
  EXPECT_FALSE(repaired.ok);
  EXPECT_EQ(repaired.failure, engine::FailureKind::kReadOnly);
  EXPECT_EQ(ReadFileBytes(dir.File("read-only.ttf")), bytes);
}

// POSIX devices and FIFOs: the Win32 layer's folder and NUL are in
// tests/windows/engine_win32_test.cpp.
#ifndef _WIN32
TEST(EngineBadInput, DevicesAndFifosAreNotRegularFilesAndNeverBlock) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.File("pipe.ttf").c_str(), 0644), 0);
  // Judged by content, /dev/null would look like an empty file and /dev/zero would never end, so
  // the refusal has to rest on the type of file.
  for (const std::string& path :
       {std::string("/dev/null"), std::string("/dev/zero"), dir.File("pipe.ttf")}) {
    for (bool dry_run : {false, true}) {
      engine::RebaseEngine repair;
      repair.SetConsole(nullptr);
      // A FIFO without a writer would block a plain open for reading.
      const engine::RepairOutcome outcome =
          dry_run ? repair.CheckFont(path) : repair.RepairFont(path);
      EXPECT_FALSE(outcome.ok) << path;
      EXPECT_EQ(engine::FailureKindName(outcome.failure),
                engine::FailureKindName(engine::FailureKind::kNotRegularFile))
          << path << ": " << outcome.error;
      EXPECT_NE(outcome.error.find("not a regular file"), std::string::npos) << outcome.error;
      EXPECT_FALSE(outcome.bytes_changed);
    }
  }
}
#endif  // _WIN32

}  // namespace
}  // namespace refit::test

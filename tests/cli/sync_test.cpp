// fontrefit --sync, seen from the system calls it makes (strace): the record, the font's
// attribute that names it and the font are flushed to the device before the repair is reported;
// without it nothing is flushed, and a repair that is one write within a page takes no record.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/font_builder.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

const std::string kFontrefit = TTFREFIT_FONTREFIT;

// The number of lines of an strace log that name `call`.
int Calls(const std::string& log, const std::string& call) {
  int count = 0;
  for (const std::string& line : Lines(log)) {
    if (line.find(call + "(") != std::string::npos) ++count;
  }
  return count;
}

TEST(FontrefitSync, SyncFlushesTheRecordAndTheFont) {
  ASSERT_EQ(RunCommand("command -v strace >/dev/null").exit_code, 0) << "strace is missing";
  ScratchDir dir;
  FontOptions options;
  options.checksums = Checksums::kWrong;
  options.string_offset = static_cast<std::uint16_t>(BuildFont(options).storage_start + 4);
  const std::string bytes = BuildFont(options).bytes;
  for (bool sync : {false, true}) {
    WriteFontFile(dir.File("font.ttf"), bytes);
    const std::string log = dir.File("strace.log");
    // LeakSanitizer cannot run under ptrace; a sanitizer build checks leaks elsewhere.
    const CommandResult run = RunCommand(
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
        "strace -f -qq -e trace=fsync,fdatasync,pwrite64,unlink,unlinkat,fsetxattr,fremovexattr "
        "-o " +
        ShellQuote(log) + " " + ShellQuote(kFontrefit) + (sync ? " --sync " : " ") +
        ShellQuote(dir.File("font.ttf")) + " 2>&1");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string calls = ReadFileBytes(log);
    // The record and the font; the record file's folder once it is made, the font's attribute
    // once set and once removed.
    EXPECT_EQ(Calls(calls, "fdatasync"), sync ? 2 : 0) << calls;
    EXPECT_EQ(Calls(calls, "fsync"), sync ? 3 : 0) << calls;
    // With --sync, one write of the record, then one positioned write for the changed bytes of
    // the font's one page; the attribute names the record file while the font is written.
    // Without it, the one page-bounded write alone: no record, no attribute.
    EXPECT_EQ(Calls(calls, "pwrite64"), sync ? 2 : 1) << calls;
    EXPECT_EQ(Calls(calls, "fsetxattr"), sync ? 1 : 0) << calls;
    EXPECT_EQ(Calls(calls, "fremovexattr"), sync ? 1 : 0) << calls;
    EXPECT_EQ(calls.find("\"user.ttfrefit\", \".ttfrefit-records-") != std::string::npos, sync)
        << calls;
    EXPECT_NE(ReadFileBytes(dir.File("font.ttf")), bytes);
    // The record file goes when the program ends.
    const CommandResult left = RunCommand("ls -A " + ShellQuote(dir.path()));
    EXPECT_EQ(left.output.find("refit"), std::string::npos) << left.output;
  }
}

// A repaired copy (-o) with --sync is flushed before it is renamed into place, and its folder
// after; without --sync nothing is flushed. The font is already right, so the engine writes and
// flushes nothing of its own and every flush seen is the copy's.
TEST(FontrefitSync, SyncFlushesACopyBeforeItsRenameAndTheFolderAfter) {
  ASSERT_EQ(RunCommand("command -v strace >/dev/null").exit_code, 0) << "strace is missing";
  ScratchDir dir;
  FontOptions options;
  options.checksums = Checksums::kWrong;
  options.string_offset = static_cast<std::uint16_t>(BuildFont(options).storage_start + 4);
  const std::string bytes = BuildFont(options).bytes;
  WriteFontFile(dir.File("font.ttf"), bytes);
  ASSERT_EQ(RunCommand(ShellQuote(kFontrefit) + " " + ShellQuote(dir.File("font.ttf"))).exit_code,
            0);
  const std::string right = ReadFileBytes(dir.File("font.ttf"));
  for (bool sync : {false, true}) {
    const std::string log = dir.File("strace.log");
    const CommandResult run = RunCommand(
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
        "strace -f -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o " +
        ShellQuote(log) + " " + ShellQuote(kFontrefit) + (sync ? " --sync" : "") + " -o " +
        ShellQuote(dir.File("copy.ttf")) + " " + ShellQuote(dir.File("font.ttf")) + " 2>&1");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::vector<std::string> calls;
    for (const std::string& line : Lines(ReadFileBytes(log))) {
      for (const char* call : {"fsync(", "fdatasync(", "rename"}) {
        if (line.find(call) != std::string::npos) calls.push_back(call);
      }
    }
    const std::vector<std::string> expected =
        sync ? std::vector<std::string>{"fsync(", "rename", "fsync("}
             : std::vector<std::string>{"rename"};
    EXPECT_EQ(calls, expected) << ReadFileBytes(log);
    EXPECT_EQ(ReadFileBytes(dir.File("font.ttf")), right) << "the input stays";
    EXPECT_EQ(ReadFileBytes(dir.File("copy.ttf")), right);
  }
}

}  // namespace
}  // namespace refit::test

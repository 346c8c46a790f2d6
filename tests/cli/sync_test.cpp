// fontrefit --sync, seen from the system calls it makes (strace): the record and the font are
// flushed to the device before the repair is reported; without it nothing is flushed.
#include <gtest/gtest.h>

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
        "strace -f -qq -e trace=fsync,fdatasync,pwrite64,unlink,unlinkat -o " +
        ShellQuote(log) + " " + ShellQuote(kFontrefit) + (sync ? " --sync " : " ") +
        ShellQuote(dir.File("font.ttf")) + " 2>&1");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string calls = ReadFileBytes(log);
    // The record and the font, and the record's folder twice (made and removed).
    EXPECT_EQ(Calls(calls, "fdatasync"), sync ? 2 : 0) << calls;
    EXPECT_EQ(Calls(calls, "fsync"), sync ? 2 : 0) << calls;
    // One write of the record, then one positioned write per run of changed bytes.
    EXPECT_GE(Calls(calls, "pwrite64"), 3) << calls;
    EXPECT_NE(calls.find(".font.ttf.refit-journal"), std::string::npos) << calls;
    EXPECT_NE(ReadFileBytes(dir.File("font.ttf")), bytes);
    EXPECT_FALSE(FileExists(dir.File(".font.ttf.refit-journal")));
  }
}

}  // namespace
}  // namespace refit::test

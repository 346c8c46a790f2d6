// fontrefit run as a user runs it: its lines, exit status, folders, dry runs, JSON, parallel
// jobs and the progress bar on a terminal (driven through tmux).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "cli/file_report.h"
#include "cli/font_list.h"
#include "tests/support/font_builder.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

// Builds fonts in memory or copies bundled samples, puts them in scratch folders, starts the
// fontrefit program through a shell and compares its text, exit status and the bytes and times
// left on disk. NeedsRepair() supplies the usual damaged font, and RepairedBytes() gets the
// expected result from the program itself, so tests using it show that two ways of running agree,
// while the exact report lines and the fontTools check pin the facts. Fontrefit() merges or drops
// standard error; FontrefitSplit() keeps it apart through a file in the scratch folder. Repairs
// happen in place, so the order of runs within a test matters. The signal tests fork and exec the
// program directly, and the last tests call cli functions without starting it.
const std::string kFontrefit = TTFREFIT_FONTREFIT;
const std::string kSamples = TTFREFIT_SAMPLES_DIR;

// `arguments` goes to the shell as it stands, so callers quote their paths and may add
// redirections of their own. The standard error redirection comes last: after a "> FILE" in
// `arguments`, "2>&1" would send standard error into that file too, which is why callers that
// redirect the output pass false.
CommandResult Fontrefit(const std::string& arguments, bool with_stderr = true) {
  return RunCommand(ShellQuote(kFontrefit) + " " + arguments +
                    (with_stderr ? " 2>&1" : " 2>/dev/null"));
}

// Gives the same bytes on each call, which the tests rely on when they compare a file with a fresh
// NeedsRepair() to see whether it was touched.
std::string NeedsRepair() {
  // stringOffset 4 bytes past where the strings, stored back to back, really start: both modes
  // rewrite such a naming table.
  FontOptions options;
  options.checksums = Checksums::kWrong;
  // The font is built twice, first to learn where its strings start and then with the shifted
  // offset. Nine records put the strings at 6 + 9 * 12 = 114, so the stored offset becomes 118,
  // the "118 -> 114" of the expected lines.
  options.string_offset = static_cast<std::uint16_t>(BuildFont(options).storage_start + 4);
  return BuildFont(options).bytes;
}

void CopySamples(const ScratchDir& dir) {
  for (const char* name : {"plain-sans.ttf", "yanqiu-fangsong-repaired.ttf",
                           "yanqiu-hei-needs-repair.ttf", "yanqiu-kai-needs-repair.ttf",
                           "yanqiu-li-shared-strings.ttf", "yanqiu-song-needs-repair.ttf"}) {
    CopyFile(kSamples + "/" + name, dir.File(name));
  }
}

TEST(FontrefitCommand, OneLinePerFileSayingWhatWasDone) {
  ScratchDir dir;
  CopySamples(dir);
  // The summary goes to standard error, so dropping that stream leaves one line per font to count
  // and index. The lines come in name order, so index 0 is plain-sans and index 5 is yanqiu-song.
  CommandResult run = Fontrefit(ShellQuote(dir.path()), /*with_stderr=*/false);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 6u) << run.output;
  const std::string p = dir.path() + "/";
  // Only brand fonts get the repair unless --all is given.
  EXPECT_EQ(lines[0], p + "plain-sans.ttf: no brand word: left alone");
  EXPECT_EQ(lines[1], p + "yanqiu-fangsong-repaired.ttf: already right: naming table left alone "
                          "(string storage already at the standard place); numGlyphs 8; table "
                          "checksums right");
  // The numbers follow from how the sample is built: a gap of 4 puts the strings at 118 instead of
  // 114, maxp says 0 glyphs where there are 8, and checksums stored as zero make all ten wrong.
  EXPECT_EQ(lines[5],
            p + "yanqiu-song-needs-repair.ttf: repaired: naming table rebased "
                "(stringOffset 118 -> 114, 9 records); numGlyphs 8 (was 0); isFixedPitch "
                "cleared; 10 of 10 table checksums rewritten; checkSumAdjustment rewritten");
  // The engine's own console lines are not shown; --verbose says what each step found.
  EXPECT_EQ(run.output.find("The file 'data2'"), std::string::npos);
  // The first run has already repaired the copies in `dir`, so a verbose run over them would have
  // nothing to rewrite. A fresh copy shows the steps of a real repair.
  ScratchDir fresh;
  CopyFile(kSamples + "/yanqiu-kai-needs-repair.ttf", fresh.File("yanqiu-kai-needs-repair.ttf"));
  run = Fontrefit("--verbose " + ShellQuote(fresh.File("yanqiu-kai-needs-repair.ttf")), false);
  EXPECT_EQ(run.output.find("The file 'data2'"), std::string::npos);
  // The whole verbose report is compared, including both checkSumAdjustment values. Those depend
  // on each byte of the sample, so a change to the font builder or to this sample's options means
  // new values here. The gap of 2 gives 116 -> 114, and the flag was never set, hence "already 0".
  EXPECT_EQ(Lines(run.output),
            (std::vector<std::string>{
                fresh.File("yanqiu-kai-needs-repair.ttf") +
                    ": repaired: naming table rebased (stringOffset 116 "
                    "-> 114, 9 records); numGlyphs 6 (was 5); 10 of 10 table checksums "
                    "rewritten; checkSumAdjustment rewritten",
                "  opened for update: TrueType font, 10 tables",
                "  naming table: 9 records, strings at 116 (the standard place is 114), brand "
                "word found 2 times; offsets rewritten",
                "  maxp.numGlyphs: 5 in the file, 6 from 'loca'", "  post.isFixedPitch: already 0",
                "  table checksums: 10 of 10 wrong, rewritten: OS/2 cmap glyf head hhea hmtx loca "
                "maxp name post",
                "  head.checkSumAdjustment: 0xF8D72F91 -> 0xB0479295"}))
      << run.output;

  // Repack leaves alone the shared-string font and the fonts whose strings lie after a gap (it
  // would point every record at other bytes); neither is a failure.
  ScratchDir repack;
  CopySamples(repack);
  run = Fontrefit("--mode repack " + ShellQuote(repack.path()));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(
      run.output.find("yanqiu-li-shared-strings.ttf: left alone: naming table left alone "
                      "(strings not stored back to back in record order); table pass not run"),
      std::string::npos)
      << run.output;
  // The 8 is the sample's storage gap. The text is cut off before the closing bracket, so the rest
  // of the reason may change without failing the test.
  EXPECT_NE(run.output.find("yanqiu-hei-needs-repair.ttf: left alone: naming table left alone "
                            "(its strings lie after a gap of 8 bytes"),
            std::string::npos)
      << run.output;
}

TEST(FontrefitCommand, AFolderStandsForItsTtfFilesOnly) {
  ScratchDir dir;
  const std::string font = NeedsRepair();
  for (const char* name : {"a.ttf", "B.TTF", "c.Ttf", "notes.txt", "d.ttf.bak"}) {
    // The five files hold the same repairable font, so the name alone decides which are picked up.
    // notes.txt and d.ttf.bak would be repaired if the program judged by content.
    WriteFontFile(dir.File(name), font);
  }
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
  // A folder whose own name ends in .ttf must be neither opened as a font nor searched; it is
  // absent from the expected list.
  ASSERT_EQ(::mkdir(dir.File("folder.ttf").c_str(), 0755), 0);
  WriteFontFile(dir.File("sub/e.ttf"), font);
  CommandResult run = Fontrefit(ShellQuote(dir.path()), /*with_stderr=*/false);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::string> files;
  // Cuts each line at the first ": ", which leaves the path. This works as long as the scratch
  // path itself holds no colon followed by a space.
  for (const std::string& line : Lines(run.output))
    files.push_back(line.substr(0, line.find(": ")));
  // Names are ordered by byte value, so the capital B comes before the small a. A sort that
  // ignores case would put a.ttf first.
  EXPECT_EQ(files,
            (std::vector<std::string>{dir.File("B.TTF"), dir.File("a.ttf"), dir.File("c.Ttf")}));
  EXPECT_EQ(ReadFileBytes(dir.File("sub/e.ttf")), font);
  EXPECT_EQ(ReadFileBytes(dir.File("notes.txt")), font);
  EXPECT_NE(ReadFileBytes(dir.File("c.Ttf")), font);

  ScratchDir empty;
  run = Fontrefit(ShellQuote(empty.path()));
  EXPECT_EQ(run.exit_code, 0);
  // Both lines are on standard error, which this call merges in. An empty folder gets a notice but
  // not a failing status, unlike under --check below.
  EXPECT_EQ(run.output, "fontrefit: no .ttf files in " + empty.path() + "\nfontrefit: 0 files\n");
  // With --check a folder without fonts fails the run.
  run = Fontrefit("--check " + ShellQuote(empty.path()) + " " + ShellQuote(dir.File("a.ttf")));
  // a.ttf was repaired by the first run, so it cannot cause the 1 itself; the status comes from
  // the empty folder.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("fontrefit: no .ttf files in " + empty.path()), std::string::npos);
}

TEST(FontrefitCommand, BadFilesFailClearlyAndStayAsTheyWere) {
  ScratchDir dir;
  const std::string good = NeedsRepair();
  struct Case {
    const char* name;
    std::string bytes;
    // A part of the reported line, not the whole of it, so an entry may begin with "failed: " or
    // pick words from the middle of the message.
    const char* reason;
  };
  // The 60-byte case holds the 12-byte offset table and three 16-byte directory entries (12 + 3 *
  // 16) of a ten-table font, so the directory itself is cut short. The truncated case keeps the
  // directory and loses the last 100 bytes of table data. The read-only case has sound bytes and
  // fails by its mode alone.
  const Case cases[] = {
      {"empty.ttf", "", "failed: not a font: the file is empty"},
      {"garbage.ttf", std::string(500, '\x5A'), "failed: not a TrueType font"},
      {"truncated.ttf", good.substr(0, good.size() - 100), "runs past the end of the file"},
      {"directory-only.ttf", good.substr(0, 60), "runs past the end of the file"},
      {"read-only.ttf", good,
       "failed: read-only: make it writable with chmod u+w, or use --dry-run to check it"},
  };
  std::string arguments;
  for (const Case& c : cases) {
    WriteFontFile(dir.File(c.name), c.bytes);
    arguments += " " + ShellQuote(dir.File(c.name));
  }
  // The mode is changed only after the bytes are written, because the file must first be filled by
  // a writer that needs write permission.
  ASSERT_EQ(::chmod(dir.File("read-only.ttf").c_str(), 0444), 0);
  WriteFontFile(dir.File("good.ttf"), good);
  arguments += " " + ShellQuote(dir.File("missing.ttf")) + " " + ShellQuote(dir.File("good.ttf"));

  // The three modes run over the same files. The first run repairs good.ttf, so the later ones
  // meet a font that is already repaired; the check on the last line therefore asks only that it
  // did not fail.
  for (const std::string mode : {"", "--dry-run ", "--mode repack "}) {
    CommandResult run = Fontrefit(mode + arguments, /*with_stderr=*/false);
    EXPECT_EQ(run.exit_code, 1) << mode << run.output;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_EQ(lines.size(), std::size(cases) + 2) << run.output;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      // The bytes are compared after each mode, before the line is judged, so a file that is
      // reported as failed but was partly written is caught as well.
      EXPECT_EQ(ReadFileBytes(dir.File(cases[i].name)), cases[i].bytes) << cases[i].name;
      // A dry run only reads, so it checks a read-only file.
      if (mode == "--dry-run " && std::string(cases[i].name) == "read-only.ttf") {
        EXPECT_EQ(lines[i], dir.File(cases[i].name) +
                                ": would change: naming table rebased "
                                "(stringOffset 118 -> 114, 9 records); "
                                "numGlyphs 4; 10 of 10 table checksums "
                                "rewritten; checkSumAdjustment rewritten");
        continue;
      }
      // rfind(text, 0) can match only at position 0, so comparing the result with 0 asks whether
      // the line starts with the text. The same test is used throughout.
      EXPECT_EQ(lines[i].rfind(dir.File(cases[i].name) + ": failed: ", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(cases[i].reason), std::string::npos) << mode << lines[i];
    }
    EXPECT_NE(lines[std::size(cases)].find("No such file or directory"), std::string::npos);
    // The good file after the bad ones is still done.
    EXPECT_EQ(lines.back().find("failed"), std::string::npos) << lines.back();
  }
  // A failed open must not leave a new, empty file under the missing name.
  EXPECT_FALSE(FileExists(dir.File("missing.ttf")));
}

TEST(FontrefitCommand, ForgetRecordSettlesAFontWhoseRecordWasLost) {
  ScratchDir dir;
  const std::string path = dir.File("font.ttf");
  const std::string font = NeedsRepair();
  WriteFontFile(path, font);
  // Only the attribute is set and no file of this name is created, which is the state being
  // tested: a font that points at a record that is not there.
  const std::string name = ".ttfrefit-records-0000000000ff";  // lost to a power loss
  // The size is passed without a terminating zero, so the attribute holds just the name. File
  // systems without user attributes refuse the call, and the test is then skipped rather than
  // failed.
  if (::setxattr(path.c_str(), "user.ttfrefit", name.data(), name.size(), 0) != 0) {
    GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
  }
  CommandResult run = Fontrefit(ShellQuote(path));
  // With the record gone the program cannot tell whether the font is half-written, so it stops,
  // names the option that settles the matter and leaves the bytes alone.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("fontrefit --forget-record FILE"), std::string::npos) << run.output;
  EXPECT_TRUE(ReadFileBytes(path) == font);

  run = Fontrefit("--forget-record " + ShellQuote(path));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, path + ": forgot the record of an interrupted repair (" + dir.path() + "/" +
                            name + "): the font is taken as it is\n");
  // Forgetting removes the mark but repairs nothing. The repair comes from the plain run further
  // down, which succeeds only once the mark is gone.
  EXPECT_TRUE(ReadFileBytes(path) == font);
  // A second call finds nothing to forget and says so. This shows that the first call really
  // removed the attribute.
  run = Fontrefit("--forget-record " + ShellQuote(path));
  EXPECT_EQ(run.output, path + ": no record of an interrupted repair: nothing to forget\n");
  run = Fontrefit(ShellQuote(path));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(": repaired"), std::string::npos) << run.output;

  run = Fontrefit("--forget-record " + ShellQuote(dir.File("missing.ttf")));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("fontrefit: "), std::string::npos) << run.output;
  // Without a file the option is a usage error, status 2, as opposed to the 1 for a file that
  // cannot be opened just above.
  EXPECT_EQ(Fontrefit("--forget-record").exit_code, 2);
}

TEST(FontrefitCommand, ExitStatusTwoForUsageErrors) {
  ScratchDir dir;
  WriteFontFile(dir.File("a.ttf"), NeedsRepair());
  const std::string font = ShellQuote(dir.File("a.ttf"));
  struct Case {
    std::string arguments;
    const char* message;
  };
  // An option that needs a value takes the next word, whatever it is: in "--mode " + font the path
  // becomes the mode and is refused as such. "--jobs" at the very end has no next word, hence the
  // different message "needs a value".
  const Case cases[] = {
      {"", "no PATH given"},
      {"--mode " + font, "--mode must be rebase or repack"},
      {"--mode sideways " + font, "--mode must be rebase or repack, not 'sideways'"},
      {"--jobs 0 " + font, "--jobs needs a whole number"},
      {"--jobs many " + font, "--jobs needs a whole number"},
      {"--jobs", "--jobs needs a value"},
      {"--frobnicate " + font, "unknown option --frobnicate"},
      {"--dry-run=yes " + font, "option --dry-run takes no value"},
  };
  for (const Case& c : cases) {
    CommandResult run = Fontrefit(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments;
    EXPECT_EQ(run.output.rfind(std::string("fontrefit: ") + c.message, 0), 0u) << run.output;
  }
  // Several of the cases name a real, repairable font, so this shows that the arguments are judged
  // before a file is opened for repair.
  EXPECT_EQ(ReadFileBytes(dir.File("a.ttf")), NeedsRepair()) << "a usage error repairs nothing";
  CommandResult help = Fontrefit("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.output.rfind("usage: fontrefit [OPTION]... PATH...", 0), 0u);
}

TEST(FontrefitCommand, DryRunWritesNothingAndSaysWhatWouldChange) {
  ScratchDir dir;
  CopySamples(dir);
  std::vector<std::pair<std::string, struct timespec>> before;
  for (const char* name : {"yanqiu-song-needs-repair.ttf", "plain-sans.ttf"}) {
    // Both the bytes and the set-back time are kept. The time catches a file that was written
    // again with the same bytes, which a comparison of contents would miss.
    before.push_back({ReadFileBytes(dir.File(name)), BackdateFile(dir.File(name))});
  }
  CommandResult run = Fontrefit("--dry-run " + ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("yanqiu-song-needs-repair.ttf: would change: naming table rebased"),
            std::string::npos)
      << run.output;
  // The colon matters: the folder holds yanqiu-fangsong-repaired.ttf, so a search for "repaired"
  // alone would find that file name.
  EXPECT_EQ(run.output.find("repaired:"), std::string::npos) << run.output;
  int i = 0;
  for (const char* name : {"yanqiu-song-needs-repair.ttf", "plain-sans.ttf"}) {
    EXPECT_EQ(ReadFileBytes(dir.File(name)), before[i].first) << name;
    EXPECT_TRUE(SameTime(ModificationTime(dir.File(name)), before[i].second)) << name;
    ++i;
  }
  // The real run does what the dry run said.
  CommandResult real = Fontrefit(ShellQuote(dir.path()));
  std::string predicted = run.output;
  // Turns the dry run's text into the text expected of the real run. 12 is the length of "would
  // change", and the loop ends because "repaired" does not contain that phrase. Standard error is
  // part of both outputs, so the counts in the summary line are changed and compared too.
  for (std::size_t at; (at = predicted.find("would change")) != std::string::npos;) {
    predicted.replace(at, 12, "repaired");
  }
  EXPECT_EQ(real.output, predicted);
}

TEST(FontrefitCommand, JsonLinesReadByPython) {
  ScratchDir dir;
  CopySamples(dir);
  // This one broken file makes the whole run exit with 1, yet it must still get a row of its own
  // in the JSON.
  WriteFontFile(dir.File("bad.ttf"), "garbage");
  // A file name that is not UTF-8 must still give valid JSON.
  WriteFontFile(dir.File("\xD1\xC5\xC7\xF0.ttf"), NeedsRepair());
  // The redirection is part of the arguments, so the shell creates out.jsonl inside the folder
  // being scanned. It is not taken for a font because its name does not end in .ttf.
  CommandResult run = Fontrefit(
      "--json --verbose " + ShellQuote(dir.path()) + " > " + ShellQuote(dir.File("out.jsonl")),
      /*with_stderr=*/false);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  // Each line must parse by itself as one JSON object, and `error` must be null exactly when `ok`
  // is true. The last printed column counts "data2" in the engine's console text: the plain output
  // hides that text, but the JSON keeps it.
  const char* check = R"(
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
for row in rows:
    assert isinstance(row["file"], str) and isinstance(row["ok"], bool)
    assert isinstance(row["name_rewritten"], bool)
    assert (row["error"] is None) == row["ok"], row
    print(row["file"].rsplit("/", 1)[1], row["ok"], row["name_rewritten"], row["error"] or "-",
          row["console"].count("data2"))
)";
  CommandResult parsed = RunCommand("/usr/bin/python3 -c " + ShellQuote(check) + " " +
                                    ShellQuote(dir.File("out.jsonl")) + " 2>&1");
  ASSERT_EQ(parsed.exit_code, 0) << parsed.output;
  // The four bytes of the odd name are not valid UTF-8, so each one turns into U+FFFD, which
  // Python prints as EF BF BD. That file comes last because 0xD1 sorts after the letter y. The
  // shared-strings font shows True for the rewrite because the default mode, rebase, can handle
  // it.
  EXPECT_EQ(parsed.output,
            "bad.ttf False False not a font: the file is 7 bytes, too short for the 12-byte offset "
            "table 1\n"
            "plain-sans.ttf True False - 1\n"
            "yanqiu-fangsong-repaired.ttf True False - 1\n"
            "yanqiu-hei-needs-repair.ttf True True - 1\n"
            "yanqiu-kai-needs-repair.ttf True True - 1\n"
            "yanqiu-li-shared-strings.ttf True True - 1\n"
            "yanqiu-song-needs-repair.ttf True True - 1\n"
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.ttf True True - 1\n");
}

TEST(FontrefitCommand, ParallelJobsKeepTheInputOrder) {
  ScratchDir dir;
  const std::string font = NeedsRepair();
  FontOptions plain;
  plain.names = PlainFontNames();
  std::string arguments;
  // The names run from f100.ttf down to f61.ttf, and each third one from f100 on is a plain font.
  // f100 (i = 0) is therefore left alone and f99 (i = 1) gets repaired, which the checks at the
  // end depend on.
  for (int i = 0; i < 40; ++i) {
    const std::string name =
        "f" + std::to_string(100 - i) + ".ttf";  // input order is not name order
    WriteFontFile(dir.File(name), i % 3 == 0 ? BuildFont(plain).bytes : font);
    arguments += " " + ShellQuote(dir.File(name));
  }
  // The same file twice is repaired twice, one run after the other.
  arguments += " " + ShellQuote(dir.File("f100.ttf")) + " " + ShellQuote(dir.File("f99.ttf"));
  // Both comparison runs are dry, so the second meets the same files as the first. With standard
  // error merged in, the order of the lines and the summary must both be the same for eight jobs
  // as for one.
  CommandResult parallel = Fontrefit("--jobs 8 --dry-run" + arguments);
  CommandResult serial = Fontrefit("--jobs 1 --dry-run" + arguments);
  EXPECT_EQ(parallel.output, serial.output);
  CommandResult real = Fontrefit("--jobs 8" + arguments, /*with_stderr=*/false);
  const std::vector<std::string> lines = Lines(real.output);
  // 40 files and the two repeated names make 42 lines: index 40 is the second f100 and index 41
  // the second f99.
  ASSERT_EQ(lines.size(), 42u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(lines[i].rfind(dir.File("f" + std::to_string(100 - i) + ".ttf") + ": ", 0), 0u);
  }
  EXPECT_NE(lines[1].find("repaired"), std::string::npos) << lines[1];
  // Holds only if the two runs on f99 do not overlap and finish in input order. If they ran side
  // by side, both could report a repair or one could read a half-written font.
  EXPECT_NE(lines[41].find(": already right"), std::string::npos)
      << "the second run of f99: " << lines[41];
}

// tmux drives a terminal: the bar is drawn on it while fonts are repaired and taken off at the
// end; without a terminal no bar is written.
TEST(FontrefitCommand, ProgressBarOnATerminalOnly) {
  ScratchDir dir;
  const std::string font = NeedsRepair();
  for (int i = 0; i < 12; ++i) WriteFontFile(dir.File("f" + std::to_string(i) + ".ttf"), font);
  // A socket named after the process gives this test a tmux server of its own, so kill-server
  // below ends neither the user's sessions nor those of a parallel test run.
  const std::string socket = "fontrefit-test-" + std::to_string(::getpid());
  const std::string tmux = "tmux -L " + socket + " ";
  // The first sleep leaves time to attach pipe-pane before the bar is drawn. Standard output goes
  // to a file, so only standard error reaches the terminal. status.txt appears after the program
  // has ended and serves as the sign to go on, and the last sleep keeps the pane open so that its
  // screen can still be captured.
  const std::string script = "sleep 0.5; " + ShellQuote(kFontrefit) + " --jobs 2 " +
                             ShellQuote(dir.path()) + " > " + ShellQuote(dir.File("out.txt")) +
                             "; echo $? > " + ShellQuote(dir.File("status.txt")) + "; sleep 30";
  ASSERT_EQ(RunCommand(tmux + "new-session -d -s bar -x 100 -y 20 " + ShellQuote(script)).exit_code,
            0)
      << "tmux is missing: run scripts/install-deps.sh";
  // Logs all that is written to the pane, including a bar that is erased later. The captured
  // screen shows only what is left at the end, so the test needs both.
  RunCommand(tmux + "pipe-pane -t bar -o " + ShellQuote("cat >> " + dir.File("terminal.log")));
  // Waits at most 100 * 100 ms, about ten seconds, for the program to finish.
  for (int tries = 0; tries < 100 && !FileExists(dir.File("status.txt")); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Gives tmux a moment to draw the last output and flush the log before both are read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const CommandResult screen = RunCommand(tmux + "capture-pane -p -t bar");
  // Comes before the assertions, since a failing ASSERT returns from the test and would leave the
  // server running.
  RunCommand(tmux + "kill-server");
  ASSERT_TRUE(FileExists(dir.File("status.txt"))) << "fontrefit did not finish";
  EXPECT_EQ(ReadFileBytes(dir.File("status.txt")), "0\n");
  const std::string log = ReadFileBytes(dir.File("terminal.log"));
  EXPECT_NE(log.find("[##############################] 12/12 fonts"), std::string::npos) << log;
  // An early count in the log shows that the bar moved along with the work and was not drawn once
  // at the end.
  EXPECT_NE(log.find("] 1/12 fonts"), std::string::npos) << log;
  EXPECT_EQ(screen.output.find("fonts"), std::string::npos) << "the bar stayed:\n" << screen.output;
  EXPECT_EQ(Lines(ReadFileBytes(dir.File("out.txt"))).size(), 12u);

  // Standard error to a file: no bar, only the summary.
  CommandResult quiet = RunCommand(ShellQuote(kFontrefit) + " --dry-run " + ShellQuote(dir.path()) +
                                   " 2>&1 >/dev/null");
  // In the command, 2>&1 comes before >/dev/null, so standard error goes to the captured pipe and
  // the result lines are thrown away. The fonts were repaired by the run in tmux, hence twelve
  // that are already right.
  EXPECT_EQ(quiet.output, "fontrefit: 12 files: 12 already right\n");
}

// Standard output and standard error apart, for the tests that tell them apart.
struct SplitRun {
  // -1 is not a status a program can exit with, so a SplitRun that was never filled in cannot pass
  // for a success.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// `before` is put in front of the program's name, for a "cd DIR && ", a "timeout 20 " or the left
// side of a pipe. In a pipe the status is that of the last command, which is still fontrefit.
// stderr.txt is overwritten by each call and lies in the scratch folder itself, where its ending
// keeps it out of folder runs.
SplitRun FontrefitSplit(const ScratchDir& dir, const std::string& arguments,
                        const std::string& before = "") {
  const std::string err = dir.File("stderr.txt");
  CommandResult run =
      RunCommand(before + ShellQuote(kFontrefit) + " " + arguments + " 2>" + ShellQuote(err));
  return {run.exit_code, run.output, ReadFileBytes(err)};
}

// A brand font with wrong checksums and a 'post' format 2 glyph count that disagrees with the
// numGlyphs the repair writes.
std::string WarningFont() {
  // The glyph count in 'post' is not something the repair changes, so the warning remains after
  // it. The tests use that to get a font that is fully repaired and still warned about.
  FontOptions options;
  options.checksums = Checksums::kWrong;
  options.post_format2_glyphs = 9;
  return BuildFont(options).bytes;
}

// What the repair makes of NeedsRepair(), from a repair of a copy.
std::string RepairedBytes(const std::string& font) {
  ScratchDir dir;
  WriteFontFile(dir.File("f.ttf"), font);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns a string.
  EXPECT_EQ(Fontrefit(ShellQuote(dir.File("f.ttf"))).exit_code, 0);
  return ReadFileBytes(dir.File("f.ttf"));
}

TEST(FontrefitOptions, ParsedAsGnuToolsParseThem) {
  ScratchDir dir;
  WriteFontFile(dir.File("a.ttf"), NeedsRepair());
  WriteFontFile(dir.File("-dash.ttf"), NeedsRepair());
  const std::string a = ShellQuote(dir.File("a.ttf"));
  // The long forms set the reference, and each other spelling must give exactly the same standard
  // output. --verbose is included so that a dropped -v would show in the text.
  const SplitRun reference = FontrefitSplit(dir, "--dry-run --verbose --jobs 4 " + a);
  ASSERT_EQ(reference.exit_code, 0) << reference.err;
  ASSERT_NE(reference.out.find("would change"), std::string::npos);
  ASSERT_NE(reference.out.find("  naming table: "), std::string::npos);
  for (const std::string& arguments :
       {"-nv -j4 " + a, "-n -v -j 4 " + a, "--dry --verb --jobs=4 " + a, a + " -nvj4",
        "--dry-run --verbose -- " + a, "-vn --job 4 " + a}) {
    // The spellings cover bundled letters (-nv), a value joined to its letter (-j4, also at the
    // end of a bundle as in -nvj4), options after the path, and long names cut to a prefix that
    // fits one option (--dry, --verb, --job).
    const SplitRun run = FontrefitSplit(dir, arguments);
    EXPECT_EQ(run.exit_code, 0) << arguments << run.err;
    EXPECT_EQ(run.out, reference.out) << arguments;
  }
  // "--" ends the options, so a file name may start with a dash.
  const std::string in_dir = "cd " + ShellQuote(dir.path()) + " && ";
  // The run starts inside the folder, because only a relative name can begin with a dash. Without
  // the "--", the next run reads the same word as a bundle of letters and stops at the unknown -d.
  SplitRun run = FontrefitSplit(dir, "-n -- -dash.ttf", in_dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("-dash.ttf: would change: ", 0), 0u) << run.out;
  run = FontrefitSplit(dir, "-n -dash.ttf", in_dir);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err.rfind("fontrefit: unknown option -d\n", 0), 0u) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("a.ttf")), NeedsRepair());

  for (const char* arguments : {"--version", "-V", "--vers"}) {
    run = FontrefitSplit(dir, arguments);
    EXPECT_EQ(run.exit_code, 0) << arguments;
    EXPECT_EQ(run.out, std::string("fontrefit ") + TTFREFIT_VERSION + "\n") << arguments;
  }
  // --ver fits both --verbose and --version and is refused, while --vers in the loop above fits
  // only one. A new option that shares a prefix with an old one can break a shortened form in the
  // same way.
  run = FontrefitSplit(dir, "--ver " + a);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err.rfind("fontrefit: option --ver is ambiguous: it could be --verbose or "
                          "--version\n",
                          0),
            0u)
      << run.err;
  // --help names every option with its short form.
  run = FontrefitSplit(dir, "-h");
  EXPECT_EQ(run.exit_code, 0);
  for (const char* option :
       {"-m, --mode=MODE", "-a, --all", "-n, --dry-run", "-c, --check", "-j, --jobs=N",
        "-T, --files-from=FILE", "-0, --null", "-L, --follow-symlinks", "-J, --json", "-q, --quiet",
        "-v, --verbose", "-h, --help", "-V, --version"}) {
    // The two spaces in front and the one behind tie the match to a whole entry of the list, so a
    // longer option name or a mention inside a sentence does not count.
    EXPECT_NE(run.out.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
}

TEST(FontrefitCheck, ExitOneWhenAnyFileWouldChangeTwoWhenOneFails) {
  ScratchDir dir;
  WriteFontFile(dir.File("a.ttf"), NeedsRepair());
  // With --check nothing may be written, not even the same bytes again, so the time is kept as
  // well and compared after the run.
  const struct timespec time = BackdateFile(dir.File("a.ttf"));
  SplitRun run = FontrefitSplit(dir, "--check " + ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.out.find("a.ttf: would change: "), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "fontrefit: 1 file: 1 would change\n");
  EXPECT_EQ(ReadFileBytes(dir.File("a.ttf")), NeedsRepair());
  EXPECT_TRUE(SameTime(ModificationTime(dir.File("a.ttf")), time));

  // A real repair in between, so that the same folder must now turn the check's answer from 1 to
  // 0.
  ASSERT_EQ(Fontrefit(ShellQuote(dir.path())).exit_code, 0);
  run = FontrefitSplit(dir, "-c " + ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("a.ttf: already right: "), std::string::npos) << run.out;

  // Warnings are information, not failure.
  WriteFontFile(dir.File("b.ttf"), RepairedBytes(WarningFont()));
  // b.ttf was repaired before it was put here. Unrepaired, it would itself cause status 1 and hide
  // whether a warning has an effect on the status.
  run = FontrefitSplit(dir, "--check " + ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\n  warning: post-glyph-count: "), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "fontrefit: 2 files: 2 already right; 1 warning\n");

  WriteFontFile(dir.File("c.ttf"), "not a font at all");
  run = FontrefitSplit(dir, "--check " + ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 2) << "a failed file is trouble, as for diff";
}

// --check answers as diff does: 0 all right, 1 some file would change, 2 some file failed.
TEST(FontrefitCheck, ExitStatusByWhatTheFilesAre) {
  FontOptions plain;
  plain.names = PlainFontNames();
  const std::string right = RepairedBytes(NeedsRepair());
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, std::string>> files;
    int status;
  };
  // Trouble outranks a pending change: a folder with both a repairable and a broken font gives 2,
  // not 1. A folder without fonts counts as 1, so a mistyped path in a script does not pass for
  // success.
  const Case cases[] = {
      {"already right", {{"a.ttf", right}}, 0},
      {"left alone", {{"p.ttf", BuildFont(plain).bytes}}, 0},
      {"would change", {{"a.ttf", right}, {"b.ttf", NeedsRepair()}}, 1},
      {"no fonts", {{"notes.txt", "text"}}, 1},
      {"failed", {{"a.ttf", right}, {"bad.ttf", "garbage"}}, 2},
      {"would change and failed", {{"b.ttf", NeedsRepair()}, {"bad.ttf", "garbage"}}, 2},
  };
  for (const Case& c : cases) {
    // Each case gets a folder of its own, because the whole folder is checked and files from an
    // earlier case would change the status.
    ScratchDir dir;
    for (const auto& [name, bytes] : c.files) WriteFontFile(dir.File(name), bytes);
    SplitRun run = FontrefitSplit(dir, "--check " + ShellQuote(dir.path()));
    EXPECT_EQ(run.exit_code, c.status) << c.label << "\n" << run.out << run.err;
    for (const auto& [name, bytes] : c.files) {
      EXPECT_EQ(ReadFileBytes(dir.File(name)), bytes) << c.label << ": " << name;
    }
  }
}

// What a copy may leave behind in `folder`: its temporary file, a record of the engine's writes
// (hidden files, both), or the extended attribute that names such a record on a file.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> found;
  // `ls -A` lists hidden names but not "." and "..". The listing is split into lines, so the names
  // in the folder must not hold line feeds.
  for (const std::string& name : Lines(RunCommand("ls -A " + ShellQuote(folder)).output)) {
    if (name.empty()) continue;
    if (name[0] == '.') found.push_back(name);
    char attributes[1024];
    // listxattr fills the buffer with names that each end in a zero byte. The search therefore
    // runs over all n bytes; treated as a C string, the text would stop after the first name. A
    // result of 0 or less, as where attributes are not supported, adds nothing.
    const ssize_t n = ::listxattr((folder + "/" + name).c_str(), attributes, sizeof attributes);
    if (n > 0 && std::string_view(attributes, static_cast<std::size_t>(n)).find("ttfrefit") !=
                     std::string_view::npos) {
      found.push_back(name + " (attribute)");
    }
  }
  return found;
}

// One run of the program as data. The names in `files` and `after` are relative to the scratch
// folder. A file listed with the same bytes in both must also keep its modification time, so
// listing an input in `after` is what makes the test check that it was not written.
struct CopyCase {
  const char* label;
  // Set up in `dir`: the inputs and what the output folder holds before.
  std::vector<std::pair<const char*, std::string>> files;
  const char* arguments;  // "{}" stands for the scratch folder
  int status;
  // What each file holds afterwards ("" : it does not exist); inputs are listed with their
  // bytes, so they are checked to be untouched.
  std::vector<std::pair<const char*, std::string>> after;
  const char* message;  // a part of the run's output
};

// GoogleTest finds this function by the type of its argument and uses it to print a parameter.
// Without it a failure would dump the whole case, font bytes included.
void PrintTo(const CopyCase& c, std::ostream* out) {
  *out << c.label;
}

// Only the folder is quoted, and the shell joins it with what follows: {}/out/a.ttf becomes
// '/DIR'/out/a.ttf, a single word. Each pass searches from the start again, so the folder's own
// path must not contain "{}" or the loop would not end.
std::string Expand(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find("{}")) != std::string::npos;) {
    text.replace(at, 2, ShellQuote(dir));
  }
  return text;
}

// Holds no state of its own; each case makes its own scratch folder. The instantiated cases run as
// Cases/FontrefitCopies, so the plain tests of the same name further down form a separate suite
// and a filter must name both.
class FontrefitCopies : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FontrefitCopies, WriteTheRepairedCopyAndLeaveTheInputs) {
  const CopyCase& c = GetParam();
  ScratchDir dir;
  ::mkdir(dir.File("out").c_str(), 0755);
  for (const auto& [name, bytes] : c.files) {
    const std::string path = dir.File(name);
    // Some inputs lie deeper than the folder made above, such as out/x/a.ttf, so the part before
    // the last slash is created first.
    RunCommand("mkdir -p " + ShellQuote(path.substr(0, path.find_last_of('/'))));
    WriteFontFile(path, bytes);
  }
  std::vector<struct timespec> times;
  // The times are set back only once all the files are in place, and `times` keeps the order of
  // `files` so that the two can be matched by index.
  for (const auto& [name, bytes] : c.files) times.push_back(BackdateFile(dir.File(name)));
  // Standard error is collected; standard output only where the arguments leave it.
  CommandResult run = RunCommand("{ " + ShellQuote(kFontrefit) + " " +
                                 Expand(c.arguments, dir.path()) + "; } 2>&1");
  EXPECT_EQ(run.exit_code, c.status) << run.output;
  EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  for (const auto& [name, bytes] : c.after) {
    if (bytes.empty()) {
      EXPECT_FALSE(FileExists(dir.File(name))) << name;
    } else {
      EXPECT_TRUE(ReadFileBytes(dir.File(name)) == bytes) << name << " is not as expected";
    }
  }
  for (std::size_t k = 0; k < c.files.size(); ++k) {
    const std::string name = c.files[k].first;
    const auto listed = std::find_if(c.after.begin(), c.after.end(),
                                     [&name](const auto& a) { return a.first == name; });
    // The time is compared only where the file is expected to keep its bytes. An old output that
    // gets replaced is listed with other bytes and skipped; an input that was rewritten with the
    // same bytes is caught here.
    if (listed != c.after.end() && listed->second == c.files[k].second) {
      EXPECT_TRUE(SameTime(ModificationTime(dir.File(name)), times[k])) << name << " was written";
    }
  }
  // The [0] is reached only when the check fails, because GoogleTest evaluates the streamed
  // message only then. On a pass the list is empty and is never indexed.
  EXPECT_TRUE(Leftovers(dir.path()).empty()) << Leftovers(dir.path())[0];
  EXPECT_TRUE(Leftovers(dir.File("out")).empty()) << Leftovers(dir.File("out"))[0];
}

// Not a font, so a test can tell from the bytes whether an old output was kept or replaced.
const std::string kOld = "the output's old bytes";

// The label becomes the test's name, so labels must be unique and made of letters, digits or
// underscores. The cases are built before the tests run, and RepairedBytes() starts the program
// while building them. "{}/./a.ttf" spells the input's path another way, so comparing path texts
// would not notice that it is the same file. In OneNameTwiceIsWrittenOnce both inputs map to
// out/a.ttf: the first is written, the second fails, and the status is 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontrefitCopies,
    ::testing::Values(
        CopyCase{"OneFileToItsOutput",
                 {{"a.ttf", NeedsRepair()}},
                 "-o {}/out/a.ttf {}/a.ttf",
                 0,
                 {{"a.ttf", NeedsRepair()}, {"out/a.ttf", RepairedBytes(NeedsRepair())}},
                 "a.ttf -> "},
        CopyCase{"ReplacesAnOldOutputWhole",
                 {{"a.ttf", NeedsRepair()}, {"out/a.ttf", kOld}},
                 "--output {}/out/a.ttf {}/a.ttf",
                 0,
                 {{"a.ttf", NeedsRepair()}, {"out/a.ttf", RepairedBytes(NeedsRepair())}},
                 ": repaired: "},
        CopyCase{"ManyIntoAFolder",
                 {{"a.ttf", NeedsRepair()}, {"b.ttf", RepairedBytes(NeedsRepair())}},
                 "--output-dir {}/out {}/a.ttf {}/b.ttf",
                 0,
                 {{"a.ttf", NeedsRepair()},
                  {"b.ttf", RepairedBytes(NeedsRepair())},
                  {"out/a.ttf", RepairedBytes(NeedsRepair())},
                  {"out/b.ttf", RepairedBytes(NeedsRepair())}},
                 "b.ttf -> "},
        CopyCase{"JsonNamesTheOutput",
                 {{"a.ttf", NeedsRepair()}},
                 "--json --output-dir {}/out {}/a.ttf",
                 0,
                 {{"a.ttf", NeedsRepair()}, {"out/a.ttf", RepairedBytes(NeedsRepair())}},
                 "/out/a.ttf\",\"status\":\"repaired\""},
        CopyCase{"AFailedFontLeavesTheOutputAsItWas",
                 {{"bad.ttf", "garbage"}, {"out/bad.ttf", kOld}},
                 "-o {}/out/bad.ttf {}/bad.ttf",
                 1,
                 {{"bad.ttf", "garbage"}, {"out/bad.ttf", kOld}},
                 "bad.ttf: failed: not a font"},
        CopyCase{"NeverOverItsOwnInput",
                 {{"a.ttf", NeedsRepair()}},
                 "-o {}/./a.ttf {}/a.ttf",
                 1,
                 {{"a.ttf", NeedsRepair()}},
                 "is this file itself; it is left as it was"},
        CopyCase{"NeverOverItsInputInTheOutputFolder",
                 {{"out/a.ttf", NeedsRepair()}},
                 "--output-dir {}/out {}/out/a.ttf",
                 1,
                 {{"out/a.ttf", NeedsRepair()}},
                 "is this file itself"},
        CopyCase{"OneNameTwiceIsWrittenOnce",
                 {{"a.ttf", NeedsRepair()}, {"out/x/a.ttf", "garbage"}},
                 "--output-dir {}/out {}/a.ttf {}/out/x/a.ttf",
                 1,
                 {{"out/a.ttf", RepairedBytes(NeedsRepair())}, {"out/x/a.ttf", "garbage"}},
                 "another input of the name a.ttf"},
        CopyCase{"AMissingOutputFolderFailsTheFile",
                 {{"a.ttf", NeedsRepair()}},
                 "-o {}/missing/a.ttf {}/a.ttf",
                 1,
                 {{"a.ttf", NeedsRepair()}},
                 "cannot make the copy in "},
        CopyCase{"UsageErrorsWriteNothing",
                 {{"a.ttf", NeedsRepair()}, {"b.ttf", NeedsRepair()}},
                 "-o {}/out/a.ttf {}/a.ttf {}/b.ttf",
                 2,
                 {{"a.ttf", NeedsRepair()}, {"b.ttf", NeedsRepair()}, {"out/a.ttf", ""}},
                 "fontrefit: -o (--output) takes exactly one PATH"},
        CopyCase{"NoCopyUnderCheck",
                 {{"a.ttf", NeedsRepair()}},
                 "--check -o {}/out/a.ttf {}/a.ttf",
                 2,
                 {{"a.ttf", NeedsRepair()}, {"out/a.ttf", ""}},
                 "--check writes nothing"},
        CopyCase{"OutputDirMustBeAFolder",
                 {{"a.ttf", NeedsRepair()}},
                 "--output-dir {}/a.ttf {}/a.ttf",
                 2,
                 {{"a.ttf", NeedsRepair()}},
                 "fontrefit: --output-dir "},
        CopyCase{"StandardInputToStandardOutput",
                 {{"a.ttf", NeedsRepair()}},
                 "- < {}/a.ttf > {}/out/a.ttf",
                 0,
                 {{"a.ttf", NeedsRepair()}, {"out/a.ttf", RepairedBytes(NeedsRepair())}},
                 "fontrefit: -: repaired: "},
        CopyCase{"AFailedStreamWritesNothing",
                 {{"bad.ttf", "garbage"}},
                 "- < {}/bad.ttf > {}/out/bad.ttf",
                 1,
                 {{"bad.ttf", "garbage"}},
                 "fontrefit: -: failed: not a font"},
        CopyCase{"StandardInputChecked",
                 {{"a.ttf", NeedsRepair()}},
                 "--check - < {}/a.ttf",
                 1,
                 {{"a.ttf", NeedsRepair()}},
                 "-: would change: "},
        CopyCase{"StandardInputOnlyAlone",
                 {{"a.ttf", NeedsRepair()}},
                 "- {}/a.ttf < {}/a.ttf",
                 2,
                 {{"a.ttf", NeedsRepair()}},
                 "'-' (standard input) must be the only PATH"}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return info.param.label; });

// '-' neither reads a font from a terminal nor writes one to it: on a terminal (script(1) gives
// the program one for both) it stops at once with a usage error.
TEST(FontrefitCopies, AStreamIsNeverATerminal) {
  for (const char* arguments : {"-", "--check -"}) {
    // The command is quoted twice, once for the shell that starts script and once for the shell
    // that script starts. -e makes script return the program's own status. Should the program wait
    // for input, timeout ends it after 20 seconds with another status and the test fails instead
    // of hanging.
    CommandResult run =
        RunCommand("timeout 20 script -qec " +
                   ShellQuote(ShellQuote(kFontrefit) + " " + arguments) + " /dev/null </dev/null");
    EXPECT_EQ(run.exit_code, 2) << arguments << ": " << run.output;
    EXPECT_NE(run.output.find("is a terminal"), std::string::npos) << run.output;
  }
}

// The font of a stream that fails reaches standard output only whole: nothing of it when the
// repair fails, so `fontrefit - < in > out` never leaves half a font in `out`.
TEST(FontrefitCopies, AStreamOutputIsEmptyUnlessTheRepairIsDone) {
  ScratchDir dir;
  WriteFontFile(dir.File("bad.ttf"), std::string(4096, '\x01'));
  // The status of the pipe is that of wc, so the test looks at the byte count alone: 0 means that
  // not even the start of a font reached standard output.
  CommandResult run = RunCommand(ShellQuote(kFontrefit) + " - < " +
                                 ShellQuote(dir.File("bad.ttf")) + " 2>/dev/null | wc -c");
  EXPECT_EQ(run.output, "0\n");
}

// A folder that is read-only, or whose file system is full: the copy fails, the input and the
// old output stay, and no temporary file is left. As root (who may write into a read-only
// folder) the folders are read-only and full file systems of their own (tmpfs).
class MountedFolder {
 public:
  MountedFolder(const std::string& path, const std::string& options) : path_(path) {
    ::mkdir(path.c_str(), 0755);
    // Mounting needs rights that the caller may lack, so a failure is not an error here. It is
    // kept in mounted_, and the caller must ask mounted() before relying on the folder.
    mounted_ =
        RunCommand("mount -t tmpfs -o " + options + " tmpfs " + ShellQuote(path) + " 2>/dev/null")
            .exit_code == 0;
  }
  // Unmounts only what the constructor mounted. The object lives in an inner block of the test, so
  // this runs before the scratch folder around it is removed.
  ~MountedFolder() {
    if (mounted_) RunCommand("umount " + ShellQuote(path_));
  }
  // A copy would unmount the same folder a second time, so copying is ruled out.
  MountedFolder(const MountedFolder&) = delete;
  MountedFolder& operator=(const MountedFolder&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(FontrefitCopies, AReadOnlyOrFullOutputFolderFailsAndLeavesEverything) {
  const std::string font = ReadFileBytes(kSamples + "/yanqiu-hei-needs-repair.ttf");
  // The font must be larger than the room left in both forms of the full case: 4096 - 3072 = 1024
  // bytes on the small tmpfs, or a file size limit of one block. A smaller font might fit, and the
  // copy would then rightly succeed.
  ASSERT_GT(font.size(), 1024u);
  ScratchDir dir;
  WriteFontFile(dir.File("a.ttf"), font);
  struct Case {
    const char* label;
    const char* options;  // of the tmpfs, as root
    const char* message;
  };
  for (const Case& c : {Case{"read-only", "ro,size=64k", "Read-only file system"},
                        Case{"full", "size=4k,nr_inodes=8", "No space left on device"}}) {
    const std::string out = dir.File(std::string("out-") + c.label);
    // Permission bits do not stop root, so a folder set to 0555 would still take the copy. Root
    // gets a read-only mount instead, and other users get the permission bits.
    if (::geteuid() == 0) {
      MountedFolder folder(out, c.options);
      if (!folder.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
      if (std::string(c.label) == "full") {
        // Fill the file system but for less than the font.
        RunCommand("head -c 3072 /dev/zero > " + ShellQuote(out + "/filler") + " 2>/dev/null");
      }
      CommandResult run =
          Fontrefit("-o " + ShellQuote(out + "/a.ttf") + " " + ShellQuote(dir.File("a.ttf")));
      EXPECT_EQ(run.exit_code, 1) << c.label << ": " << run.output;
      EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
      EXPECT_FALSE(FileExists(out + "/a.ttf")) << c.label;
      EXPECT_TRUE(Leftovers(out).empty()) << c.label << ": " << Leftovers(out)[0];
    } else {
      ::mkdir(out.c_str(), 0755);
      if (std::string(c.label) == "read-only") ::chmod(out.c_str(), 0555);
      // Not root: a full disk is stood in for by the file size limit (EFBIG).
      const std::string limit = std::string(c.label) == "full" ? "trap '' XFSZ; ulimit -f 1; " : "";
      // Going over the size limit raises SIGXFSZ, which would kill the program. The empty trap
      // makes the signal ignored, which carries over into the started program, so its write fails
      // with EFBIG instead. The brackets keep the trap and the limit inside a subshell.
      CommandResult run =
          RunCommand("(" + limit + ShellQuote(kFontrefit) + " -o " + ShellQuote(out + "/a.ttf") +
                     " " + ShellQuote(dir.File("a.ttf")) + ") 2>&1");
      EXPECT_EQ(run.exit_code, 1) << c.label << ": " << run.output;
      EXPECT_FALSE(FileExists(out + "/a.ttf")) << c.label;
      EXPECT_TRUE(Leftovers(out).empty()) << c.label;
      ::chmod(out.c_str(), 0755);
    }
    EXPECT_EQ(ReadFileBytes(dir.File("a.ttf")), font) << c.label;
  }
}

TEST(FontrefitReadOnly, CheckedButNotRepaired) {
  ScratchDir dir;
  WriteFontFile(dir.File("ro.ttf"), NeedsRepair());
  ASSERT_EQ(::chmod(dir.File("ro.ttf").c_str(), 0444), 0);
  const std::string ro = ShellQuote(dir.File("ro.ttf"));
  SplitRun run = FontrefitSplit(dir, ro);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, dir.File("ro.ttf") +
                         ": failed: read-only: make it writable with chmod u+w, or use "
                         "--dry-run to check it\n");
  for (const char* option : {"--dry-run", "--check"}) {
    run = FontrefitSplit(dir, std::string(option) + " " + ro);
    // Both options only read, so the missing write permission is no obstacle. The statuses differ
    // because --check answers 1 when a change is due, while a dry run that worked gives 0.
    EXPECT_EQ(run.exit_code, std::string(option) == "--check" ? 1 : 0) << option << run.err;
    EXPECT_EQ(run.out.rfind(dir.File("ro.ttf") + ": would change: ", 0), 0u) << run.out;
  }
  run = FontrefitSplit(dir, "--json " + ro);
  EXPECT_NE(run.out.find("\"status\":\"failed\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"failure\":\"read_only\""), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir.File("ro.ttf")), NeedsRepair());
}

TEST(FontrefitBrandOnly, OtherFontsAreLeftAloneUnlessAll) {
  ScratchDir dir;
  // A monospaced font of another maker: clearing its fixed-pitch flag would harm it.
  FontOptions mono;
  mono.names = PlainFontNames("Plain Mono");
  // The flag is set and the checksums are wrong, so a repair would have two things to change here.
  // Unchanged bytes then show that the font was really passed by and not just found right.
  mono.is_fixed_pitch = 1;
  mono.panose_proportion = 9;
  mono.checksums = Checksums::kWrong;
  const std::string mono_bytes = BuildFont(mono).bytes;
  WriteFontFile(dir.File("mono.ttf"), mono_bytes);
  WriteFontFile(dir.File("brand.ttf"), NeedsRepair());
  const struct timespec time = BackdateFile(dir.File("mono.ttf"));
  SplitRun run = FontrefitSplit(dir, ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 0);
  // brand.ttf sorts before mono.ttf, so the plain font has the second line.
  EXPECT_EQ(Lines(run.out)[1], dir.File("mono.ttf") + ": no brand word: left alone");
  EXPECT_EQ(run.err, "fontrefit: 2 files: 1 repaired, 1 left alone\n");
  EXPECT_EQ(ReadFileBytes(dir.File("mono.ttf")), mono_bytes);
  EXPECT_TRUE(SameTime(ModificationTime(dir.File("mono.ttf")), time));
  run = FontrefitSplit(dir, "--json " + ShellQuote(dir.File("mono.ttf")));
  EXPECT_NE(run.out.find("\"status\":\"left alone\""), std::string::npos) << run.out;
  // Left alone covers more than the naming table: the pass over numGlyphs, the fixed-pitch flag
  // and the checksums is not run either.
  EXPECT_NE(run.out.find("\"table_pass\":false"), std::string::npos) << run.out;

  // --all: the folder behaviour of the dialog program, with the warning it earns.
  run = FontrefitSplit(dir, "--all " + ShellQuote(dir.File("mono.ttf")));
  // The warning does not fail the run, so the status stays 0. The naming table is untouched even
  // under --all, because the font has no brand word; only the table pass is added.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("mono.ttf: repaired: naming table left alone (no brand word); "
                         "numGlyphs 4; isFixedPitch cleared;"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n  warning: panose-monospaced: post.isFixedPitch is cleared, but "
                         "OS/2 panose still says monospaced (bProportion 9)\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "fontrefit: 1 file: 1 repaired; 1 warning\n");
  EXPECT_NE(ReadFileBytes(dir.File("mono.ttf")), mono_bytes);
}

// A real monospaced font of the system, where one is installed.
TEST(FontrefitBrandOnly, RealMonospacedFontKeepsItsFlag) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!FileExists(font)) GTEST_SKIP() << font << " is not installed";
  ScratchDir dir;
  // The run works on a copy because it is a real repair run, and the system's font must not be at
  // stake if the program judges it wrongly.
  CopyFile(font, dir.File("mono.ttf"));
  const std::string bytes = ReadFileBytes(dir.File("mono.ttf"));
  SplitRun run = FontrefitSplit(dir, ShellQuote(dir.File("mono.ttf")));
  EXPECT_EQ(run.out, dir.File("mono.ttf") + ": no brand word: left alone\n");
  EXPECT_EQ(ReadFileBytes(dir.File("mono.ttf")), bytes);
  run = FontrefitSplit(dir, "--all --dry-run --json " + ShellQuote(dir.File("mono.ttf")));
  EXPECT_NE(run.out.find("\"fixed_pitch_cleared\":true"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("{\"code\":\"panose-monospaced\""), std::string::npos) << run.out;
}

TEST(FontrefitStreams, ResultsOnStandardOutputFailuresAlsoOnStandardError) {
  ScratchDir dir;
  WriteFontFile(dir.File("a.ttf"), NeedsRepair());
  WriteFontFile(dir.File("b.ttf"), "garbage");
  WriteFontFile(dir.File("c.ttf"), WarningFont());
  FontOptions plain;
  plain.names = PlainFontNames();
  WriteFontFile(dir.File("d.ttf"), BuildFont(plain).bytes);
  SplitRun run = FontrefitSplit(dir, "--dry-run " + ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::string> out = Lines(run.out);
  // Four files and one indented warning make five lines: a, b, c, the warning of c, then d. The
  // failure therefore has index 1 and the warning index 3.
  ASSERT_EQ(out.size(), 5u) << run.out;
  EXPECT_EQ(out[1], dir.File("b.ttf") +
                        ": failed: not a font: the file is 7 bytes, too short for the 12-byte "
                        "offset table");
  EXPECT_EQ(out[3].rfind("  warning: post-glyph-count: 'post' format 2 names 9 glyphs", 0), 0u)
      << out[3];
  // Every line on standard error carries the program's name.
  EXPECT_EQ(run.err, "fontrefit: " + out[1] +
                         "\nfontrefit: 4 files: 2 would change, 1 left alone, 1 failed; 1 "
                         "warning\n");

  // --quiet: the failures only, and no summary.
  run = FontrefitSplit(dir, "-q " + ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 1);
  // The failure appears on both streams even with --quiet, so neither a log of the results nor a
  // terminal that shows only errors misses it.
  EXPECT_EQ(run.out, out[1] + "\n");
  EXPECT_EQ(run.err, "fontrefit: " + out[1] + "\n");
  EXPECT_NE(ReadFileBytes(dir.File("a.ttf")), NeedsRepair()) << "--quiet still repairs";
  // One stream for both (a terminal, or 2>&1): each failure once.
  CommandResult both = Fontrefit("--dry-run " + ShellQuote(dir.path()));
  // Four file lines, one warning and the summary make six. A seventh would mean that the failure
  // was printed once for each stream although both go to the same place.
  EXPECT_EQ(Lines(both.output).size(), 6u) << both.output;
}

TEST(FontrefitStreams, WriteErrorOnStandardOutputIsAFailure) {
  ScratchDir dir;
  for (int i = 0; i < 3; ++i) WriteFontFile(dir.File(std::to_string(i) + ".ttf"), NeedsRepair());
  // Writes to /dev/full fail with "No space left on device". The fonts are fine and the run is
  // dry, so the failed write is the only thing that can cause status 1.
  SplitRun run = FontrefitSplit(dir, "--dry-run " + ShellQuote(dir.path()) + " >/dev/full");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("fontrefit: cannot write the results to standard output: No space left "
                         "on device"),
            std::string::npos)
      << run.err;
}

TEST(FontrefitLists, FilesFromAFileOrStandardInput) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
  const std::vector<std::string> names = {"z.ttf", "line\nbreak.ttf", "sub/a.ttf", "sub/b.ttf"};
  for (const std::string& name : names) WriteFontFile(dir.File(name), NeedsRepair());
  // One path per line: the folder stands for its fonts; the name with a line feed cannot be
  // given this way.
  WriteFontFile(dir.File("list.txt"), dir.File("z.ttf") + "\n" + dir.File("sub") + "\n\n");
  // The list ends with an empty line, which must be passed over and not be taken for a path. The
  // order of the list is kept: z.ttf comes before the fonts of sub, and a folder is opened out at
  // its place in the list.
  SplitRun run = FontrefitSplit(dir, "-n --files-from " + ShellQuote(dir.File("list.txt")));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> files;
  for (const std::string& line : Lines(run.out)) files.push_back(line.substr(0, line.find(": ")));
  EXPECT_EQ(files, (std::vector<std::string>{dir.File("z.ttf"), dir.File("sub/a.ttf"),
                                             dir.File("sub/b.ttf")}));
  // Paths on the command line come first; standard input as "-".
  run = FontrefitSplit(dir, "-n " + ShellQuote(dir.File("sub/b.ttf")) + " -T - < " +
                                ShellQuote(dir.File("list.txt")));
  // One path from the command line and three from the list make four lines. sub/b.ttf comes from
  // both and is not merged into one.
  EXPECT_EQ(Lines(run.out).size(), 4u) << run.out;
  // NUL-separated from find, as in `find ... -print0 | fontrefit -0 --files-from -`.
  run = FontrefitSplit(dir, "-0 --files-from -",
                       "find " + ShellQuote(dir.path()) + " -name '*.ttf' -print0 | sort -z | ");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "fontrefit: 4 files: 4 repaired\n");
  // The name holds a real line feed, printed as a backslash and an n so that the result still
  // takes one line. Only the zero-separated list can carry such a name.
  EXPECT_NE(run.out.find(dir.File("line\\nbreak.ttf") + ": repaired: "), std::string::npos)
      << run.out;
  for (const std::string& name : names) EXPECT_NE(ReadFileBytes(dir.File(name)), NeedsRepair());

  run = FontrefitSplit(dir, "--files-from " + ShellQuote(dir.File("missing.txt")));
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err.rfind("fontrefit: cannot read the list " + dir.File("missing.txt") +
                              ": No such file or directory",
                          0),
            0u)
      << run.err;
  // -0 says how a list is separated, so without --files-from it has no meaning and is a usage
  // error, although the path itself is good.
  run = FontrefitSplit(dir, "-0 " + ShellQuote(dir.File("z.ttf")));
  EXPECT_EQ(run.exit_code, 2);
}

TEST(FontrefitJson, SchemaStatusAndFacts) {
  ScratchDir dir;
  CopyFile(kSamples + "/yanqiu-song-needs-repair.ttf", dir.File("song.ttf"));
  CopyFile(kSamples + "/yanqiu-fangsong-repaired.ttf", dir.File("right.ttf"));
  CopyFile(kSamples + "/plain-sans.ttf", dir.File("plain.ttf"));
  WriteFontFile(dir.File("bad.ttf"), "garbage");
  WriteFontFile(dir.File("warn.ttf"), WarningFont());
  WriteFontFile(dir.File("\xD1\xC5\xC7\xF0.ttf"), NeedsRepair());
  const std::string jsonl = dir.File("out.jsonl");
  // The order is fixed because the Python check below addresses the rows by number: song is 0,
  // right 1, plain 2, bad 3, warn 4 and the name that is not UTF-8 is 5.
  const std::string files =
      ShellQuote(dir.File("song.ttf")) + " " + ShellQuote(dir.File("right.ttf")) + " " +
      ShellQuote(dir.File("plain.ttf")) + " " + ShellQuote(dir.File("bad.ttf")) + " " +
      ShellQuote(dir.File("warn.ttf")) + " " + ShellQuote(dir.File("\xD1\xC5\xC7\xF0.ttf"));
  // The dry run must come first: after the real run the same fonts would be reported as already
  // right. Both runs exit with 1 because of bad.ttf.
  ASSERT_EQ(
      Fontrefit("-J -n " + files + " > " + ShellQuote(dir.File("dry.jsonl")), false).exit_code, 1);
  ASSERT_EQ(Fontrefit("--json " + files + " > " + ShellQuote(jsonl), false).exit_code, 1);
  // Read back by Python, and the facts checked against fontTools' reading of the repaired font.
  const char* check = R"(
import base64, json, os, sys
from fontTools.ttLib import TTFont
dry = [json.loads(l) for l in open(sys.argv[2], encoding="utf-8")]
rows = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
assert [r["status"] for r in dry] == ["would change", "already right", "left alone", "failed",
                                      "would change", "would change"], dry
for row in rows:
    assert row["schema"] == 1
    name = row["file"].rsplit("/", 1)[1]
    print(name, row["status"], row["failure"], row["changed"], len(row["warnings"]))
song = rows[0]
assert song["string_offset"] == {"before": 118, "after": 114}, song
assert song["name_records_rewritten"] == 9 and song["name_action"] == "rebased"
assert song["num_glyphs"] == {"before": 0, "after": 8}
assert song["fixed_pitch_cleared"] is True and song["outlines"] == "truetype"
assert song["recovered"] is False and song["recovery"] is None
font = TTFont(song["file"])
tags = [t for t in font.reader.tables]
assert sorted(song["checksums_rewritten"]) == sorted(tags), song["checksums_rewritten"]
assert song["checksum_adjustment"]["after"] == font["head"].checkSumAdjustment
assert font["maxp"].numGlyphs == song["num_glyphs"]["after"]
assert rows[1]["checksums_rewritten"] == [] and rows[1]["string_offset"]["before"] == 114
assert rows[2]["num_glyphs"] is None and rows[2]["table_pass"] is False
assert rows[3]["error"].startswith("not a font") and rows[3]["string_offset"] is None
assert rows[4]["warnings"][0]["code"] == "post-glyph-count", rows[4]
raw = rows[5]
assert os.fsencode(raw["file"]) != base64.b64decode(raw["file_bytes"])
assert os.path.exists(base64.b64decode(raw["file_bytes"]))
assert "file_bytes" not in song
)";
  // Offsets, glyph counts and checksums come from the program's rows and are compared with what
  // fontTools reads from the repaired file, so the report is checked by a second reader. For the
  // odd name, `file` holds replacement characters and cannot be opened; `file_bytes` carries the
  // real bytes in base64. The song row shows that an ordinary name does without that field.
  CommandResult parsed =
      RunCommand("/usr/bin/python3 -c " + ShellQuote(check) + " " + ShellQuote(jsonl) + " " +
                 ShellQuote(dir.File("dry.jsonl")) + " 2>&1");
  ASSERT_EQ(parsed.exit_code, 0) << parsed.output;
  EXPECT_EQ(parsed.output,
            "song.ttf repaired None True 0\n"
            "right.ttf already right None False 0\n"
            "plain.ttf left alone None False 0\n"
            "bad.ttf failed not_a_font False 0\n"
            "warn.ttf repaired None True 1\n"
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.ttf repaired None True 0\n");
}

TEST(FontrefitFormats, CffFontsSayWhatIsDoneAndCollectionsFail) {
  ScratchDir dir;
  FontOptions cff;
  // Leaving out two of the ten tables gives the "8 of 8" below. Without 'loca' the number of
  // glyphs cannot be derived, so numGlyphs is left as it is.
  cff.omit = {"glyf", "loca"};
  cff.checksums = Checksums::kWrong;
  std::string otto = BuildFont(cff).bytes;
  // The first four bytes of a font file say which kind of outlines it holds, and OTTO marks CFF.
  // Changing them after the build is enough to make the program take that path.
  otto.replace(0, 4, "OTTO");
  WriteFontFile(dir.File("cff.ttf"), otto);
  // The length 16 is given because the text holds zero bytes and would otherwise end after "ttcf".
  // It reads as the tag, version 1.0, one font, and that font's offset, where octal 20 is 16: just
  // where the appended font begins.
  std::string collection = std::string("ttcf\0\1\0\0\0\0\0\1\0\0\0\20", 16) + NeedsRepair();
  WriteFontFile(dir.File("fonts.ttf"), collection);
  SplitRun run = FontrefitSplit(
      dir, ShellQuote(dir.File("cff.ttf")) + " " + ShellQuote(dir.File("fonts.ttf")));
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], dir.File("cff.ttf") +
                          ": repaired: naming table left alone (string storage already at the "
                          "standard place); numGlyphs left alone (no 'loca'); 8 of 8 table "
                          "checksums rewritten; checkSumAdjustment rewritten; CFF outlines "
                          "('OTTO'): the naming table, isFixedPitch and the checksums are "
                          "repaired as in TrueType fonts, numGlyphs is left to 'CFF ', which is "
                          "not checked");
  EXPECT_EQ(lines[1], dir.File("fonts.ttf") +
                          ": failed: a TrueType collection: collections are not supported");
  EXPECT_EQ(ReadFileBytes(dir.File("fonts.ttf")), collection);
}

TEST(FontrefitFolders, SymbolicLinksInFoldersAreNotFollowedUnlessAsked) {
  ScratchDir dir, outside;
  ASSERT_EQ(::mkdir(dir.File("fonts").c_str(), 0755), 0);
  WriteFontFile(dir.File("fonts/real.ttf"), NeedsRepair());
  WriteFontFile(outside.File("system.ttf"), NeedsRepair());
  // Two kinds of link: one leads to a good font outside the folder, the other to nothing. Both
  // must be skipped by default, and the notices name them in order, dangling before link.
  ASSERT_EQ(::symlink(outside.File("system.ttf").c_str(), dir.File("fonts/link.ttf").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.ttf", dir.File("fonts/dangling.ttf").c_str()), 0);
  SplitRun run = FontrefitSplit(dir, ShellQuote(dir.File("fonts")));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;
  EXPECT_EQ(run.err, "fontrefit: skipped the symbolic link " + dir.File("fonts/dangling.ttf") +
                         " (give --follow-symlinks to follow links in folders)\n"
                         "fontrefit: skipped the symbolic link " +
                         dir.File("fonts/link.ttf") +
                         " (give --follow-symlinks to follow links in folders)\n"
                         "fontrefit: 1 file: 1 repaired\n");
  // Following the link would have rewritten a font outside the folder the user named, so the
  // target's bytes are checked and not just the printed lines.
  EXPECT_EQ(ReadFileBytes(outside.File("system.ttf")), NeedsRepair());
  // A link named on the command line is followed.
  run = FontrefitSplit(dir, "-n " + ShellQuote(dir.File("fonts/link.ttf")));
  EXPECT_EQ(run.out.rfind(dir.File("fonts/link.ttf") + ": would change: ", 0), 0u) << run.out;
  run = FontrefitSplit(dir, "--follow-symlinks " + ShellQuote(dir.File("fonts")));
  EXPECT_EQ(run.exit_code, 1);  // the dangling link cannot be opened
  const std::vector<std::string> lines = Lines(run.out);
  // Now the links count too: dangling fails, link is repaired, and real.ttf, repaired by the first
  // run, still gets its line.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0].rfind(dir.File("fonts/dangling.ttf") + ": failed: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(dir.File("fonts/link.ttf") + ": repaired: ", 0), 0u) << lines[1];
  EXPECT_NE(ReadFileBytes(outside.File("system.ttf")), NeedsRepair());
}

TEST(FontrefitFolders, ControlCharactersInNamesAreEscaped) {
  ScratchDir dir;
  // Holds a line feed, an escape byte, a backslash and the byte 0x9B. The first would break the
  // one-line-per-file format, and the escape byte could change the terminal's colours. The
  // backslash is doubled in the output so that a real one is not mistaken for the start of an
  // escape.
  const std::string name = "a\nb\x1b[31m\\\x9b.ttf";
  WriteFontFile(dir.File(name), NeedsRepair());
  SplitRun run = FontrefitSplit(dir, "-n " + ShellQuote(dir.path()));
  // The end of the expected line is taken from the output itself, 16 being the length of ": would
  // change: ", so this checks only how the path is written.
  EXPECT_EQ(run.out, dir.File("a\\nb\\x1b[31m\\\\\\x9b.ttf") + ": would change: " +
                         run.out.substr(run.out.find(": would change: ") + 16));
  EXPECT_EQ(Lines(run.out).size(), 1u);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  // A pipe or a device named as a file is not opened at all.
  ASSERT_EQ(::mkfifo(dir.File("pipe.ttf").c_str(), 0644), 0);
  // Opening a pipe that has no writer would block. The timeout turns such a hang into a failed
  // test, and the expected reason shows that the kind of file is checked first.
  run = FontrefitSplit(dir, ShellQuote(dir.File("pipe.ttf")) + " /dev/null", "timeout 20 ");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, dir.File("pipe.ttf") +
                         ": failed: not a regular file\n/dev/null: failed: "
                         "not a regular file\n");
}

// fork and exec with the signals at their defaults, standard output to a file.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& out) {
  // The parent gets the child's process id, or -1 when the fork fails, which the caller checks. No
  // shell stands between, so a signal sent to this id reaches fontrefit itself.
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Blocked and ignored signals are inherited through exec. If the test were started with SIGINT
  // or SIGHUP ignored, as under nohup, the program would behave differently, so both the mask and
  // the handlers are reset.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, SIG_DFL);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
  // The pointers lead into the caller's strings, which stay valid until execv replaces the
  // process. execv needs the null pointer as the end of the list.
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// True when the process's main thread has `signal` blocked (from /proc/PID/status).
bool SignalBlocked(pid_t pid, int signal) {
  const std::string status = ReadFileBytes("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("SigBlk:\t");
  if (at == std::string::npos) return false;
  // The mask is a hexadecimal number after the 8 characters of "SigBlk:" and a tab, with bit n - 1
  // standing for signal n. SIGTERM is 15, so its bit is 14, or 0x4000.
  const unsigned long long mask = std::strtoull(status.c_str() + at + 8, nullptr, 16);
  return (mask >> (signal - 1)) & 1;
}

// Every file is either as it was or wholly repaired, and the lines say which.
void ExpectWholeFiles(const ScratchDir& dir, int count, const std::string& original,
                      const std::string& repaired, const std::string& output, int* done) {
  *done = 0;
  // Starting at 10000 gives each name five digits, so the order of names is the order of numbers,
  // and f10000 comes first in a folder run.
  for (int i = 0; i < count; ++i) {
    const std::string name = "f" + std::to_string(10000 + i) + ".ttf";
    const std::string bytes = ReadFileBytes(dir.File(name));
    const bool is_repaired = bytes == repaired;
    EXPECT_TRUE(is_repaired || bytes == original) << name << " is half-written";
    const bool reported = output.find(dir.File(name) + ": repaired: ") != std::string::npos;
    // Checked in both directions: a repaired file without its line is as wrong as a line for a
    // file that was not repaired. A stopped run must therefore still print what it finished.
    EXPECT_EQ(reported, is_repaired) << name;
    *done += is_repaired;
  }
}

TEST(FontrefitSignals, RepairsUnderWayFinishThenTheConventionalStatus) {
  const std::string original = NeedsRepair();
  const std::string repaired = RepairedBytes(original);
  // Enough files that the run should still be busy when the signal arrives. If it ends sooner, the
  // test reports that further down instead of passing without having tested anything.
  constexpr int kFiles = 3000;
  // The expected status is 128 plus the signal's number, as a shell reports it: 128 + 15 = 143,
  // 128 + 2 = 130, 128 + 1 = 129.
  for (const auto& [signal, status] :
       std::vector<std::pair<int, int>>{{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}}) {
    ScratchDir dir;
    for (int i = 0; i < kFiles; ++i) {
      WriteFontFile(dir.File("f" + std::to_string(10000 + i) + ".ttf"), original);
    }
    // Lies beside the scratch folder and not in it, so it is deleted by hand once it has been
    // read.
    const std::string out = dir.path() + ".out";
    const pid_t pid = Spawn({kFontrefit, "--jobs", "4", dir.path()}, out);
    ASSERT_GT(pid, 0);
    // Once the program has blocked the signal (so it is running), a little later: mid-run.
    for (int tries = 0; tries < 5000 && !SignalBlocked(pid, signal); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    ::kill(pid, signal);
    int wait_status = 0;
    ASSERT_EQ(::waitpid(pid, &wait_status, 0), pid);
    const std::string output = ReadFileBytes(out);
    std::remove(out.c_str());
    // The program must catch the signal, finish the files under way and exit with the status
    // itself. Being killed by the signal would look the same to a shell but could leave a file
    // half-written.
    ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
    int done = 0;
    ExpectWholeFiles(dir, kFiles, original, repaired, output, &done);
    if (WEXITSTATUS(wait_status) == 0) {
      ADD_FAILURE() << "the run ended before the signal came; " << done << " files done";
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(wait_status), status) << output.substr(output.size() - 300);
    EXPECT_LT(done, kFiles);
    EXPECT_NE(output.find("fontrefit: stopped by "), std::string::npos);
  }
}

TEST(FontrefitSignals, PipedIntoHeadPrintsNothingMore) {
  const std::string original = NeedsRepair();
  const std::string repaired = RepairedBytes(original);
  constexpr int kFiles = 400;
  ScratchDir dir;
  for (int i = 0; i < kFiles; ++i) {
    WriteFontFile(dir.File("f" + std::to_string(10000 + i) + ".ttf"), original);
  }
  const std::string err = dir.path() + ".err";
  // head takes one line and closes the pipe, so a later write of the program meets a closed pipe.
  // PIPESTATUS is a bash array that gives the program's own status instead of head's, which is why
  // the script is run by bash.
  const std::string script = ShellQuote(kFontrefit) + " --jobs 8 " + ShellQuote(dir.path()) +
                             " 2>" + ShellQuote(err) + " | head -1; echo status ${PIPESTATUS[0]}";
  CommandResult run = RunCommand("bash -c " + ShellQuote(script));
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 2u) << run.output;
  EXPECT_EQ(lines[0].rfind(dir.File("f10000.ttf") + ": repaired: ", 0), 0u) << lines[0];
  // 128 + 13, the number of SIGPIPE: the status a shell shows for a program that was stopped by a
  // closed pipe.
  EXPECT_EQ(lines[1], "status 141");
  EXPECT_EQ(ReadFileBytes(err), "") << "nothing more is printed";
  std::remove(err.c_str());
  for (int i = 0; i < kFiles; ++i) {
    const std::string bytes = ReadFileBytes(dir.File("f" + std::to_string(10000 + i) + ".ttf"));
    EXPECT_TRUE(bytes == original || bytes == repaired) << i << " is half-written";
  }
}

// The bash completion (packaging/) offers every option --help lists, in its short and long
// forms, the modes, and folders and fonts.
TEST(FontrefitCompletion, OffersOptionsModesAndFonts) {
  ScratchDir dir;
  WriteFontFile(dir.File("song.TTF"), "x");
  WriteFontFile(dir.File("notes.txt"), "x");
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
  // Does what bash does when Tab is pressed: it fills COMP_WORDS, points COMP_CWORD at the last
  // word and calls the completion function. For "fontrefit --mode ''" there are three words, so
  // the index is 2 and the empty last word asks for all the modes. Sorting makes the answers
  // independent of the order in which they are offered.
  auto complete = [&](const std::string& words) {
    const std::string script = "source " + ShellQuote(TTFREFIT_COMPLETION) + "; cd " +
                               ShellQuote(dir.path()) + "; COMP_WORDS=(" + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); _fontrefit 2>/dev/null;"
                               " printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    return Lines(RunCommand("bash -c " + ShellQuote(script)).output);
  };
  EXPECT_EQ(complete("fontrefit --mode ''"), (std::vector<std::string>{"rebase", "repack"}));
  // The contents of the files do not matter here. song.TTF is offered in spite of its capitals,
  // and notes.txt is left out.
  EXPECT_EQ(complete("fontrefit ''"), (std::vector<std::string>{"song.TTF", "sub"}));
  EXPECT_EQ(complete("fontrefit --fo"),
            (std::vector<std::string>{"--follow-symlinks", "--forget-record"}));
  const std::vector<std::string> options = complete("fontrefit -");
  const std::string help = Fontrefit("--help").output;
  for (std::size_t at = 0; (at = help.find("\n  -", at)) != std::string::npos;) {
    // `at` is the line feed before an entry, so the entry starts 3 characters later and ends at
    // the next two spaces. From "-m, --mode=MODE" the first two characters give -m, the text from
    // index 4 gives --mode=MODE, and the part from the equals sign on is dropped.
    const std::string entry = help.substr(at + 3, help.find("  ", at + 3) - at - 3);
    const std::string short_form = entry.substr(0, 2);
    std::string long_form = entry.substr(4);
    if (long_form.find('=') != std::string::npos) long_form.erase(long_form.find('='));
    EXPECT_NE(std::find(options.begin(), options.end(), short_form), options.end()) << entry;
    EXPECT_NE(std::find(options.begin(), options.end(), long_form), options.end()) << entry;
    // Moves past the match just handled; without it the next search would find the same entry for
    // ever.
    ++at;
  }
  // The help test above names 13 options with two forms each, which makes 26. The lower limit also
  // fails the test when the help text or the completion comes back empty and the loop has nothing
  // to compare.
  EXPECT_GE(options.size(), 26u);
}

TEST(FontrefitPieces, TtfEndingInAnyCase) {
  // The dot is part of the ending, so ".ttf" alone counts while "ttf" and "a_ttf" do not, and the
  // empty name must be handled too.
  for (const char* yes : {"a.ttf", "A.TTF", "x.tTf", ".ttf"})
    EXPECT_TRUE(cli::HasTtfEnding(yes)) << yes;
  for (const char* no : {"a.ttc", "ttf", "a.ttf.bak", "a_ttf", ""})
    EXPECT_FALSE(cli::HasTtfEnding(no)) << no;
}

TEST(FontrefitPieces, JsonStrings) {
  EXPECT_EQ(cli::JsonString("a\"b\\c\n\t\x01\x7F"), R"("a\"b\\c\n\t\u0001\u007f")");
  EXPECT_EQ(cli::JsonString("\xE9\x9B\x81\xE4\xB8\x98"), "\"\xE9\x9B\x81\xE4\xB8\x98\"");  // 雁丘
  // Each byte that is not part of valid UTF-8 gives one replacement. C0 80, an overlong form of
  // zero, gives two, and ED A0 80, an encoded surrogate, gives three, since neither is a valid
  // character even though the bytes look like a sequence.
  EXPECT_EQ(cli::JsonString("\xD1\xC5 \xC0\x80 \xED\xA0\x80"),
            R"("\ufffd\ufffd \ufffd\ufffd \ufffd\ufffd\ufffd")");
}

}  // namespace
}  // namespace refit::test

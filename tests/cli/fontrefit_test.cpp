// fontrefit run as a user runs it: its lines, exit status, folders, dry runs, JSON, parallel
// jobs and the progress bar on a terminal (driven through tmux).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli/file_report.h"
#include "cli/font_list.h"
#include "tests/support/font_builder.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

const std::string kFontrefit = TTFREFIT_FONTREFIT;
const std::string kSamples = TTFREFIT_SAMPLES_DIR;

CommandResult Fontrefit(const std::string& arguments, bool with_stderr = true) {
  return RunCommand(ShellQuote(kFontrefit) + " " + arguments +
                    (with_stderr ? " 2>&1" : " 2>/dev/null"));
}

std::string NeedsRepair() {
  // stringOffset 4 bytes past where the strings, stored back to back, really start: both modes
  // rewrite such a naming table.
  FontOptions options;
  options.checksums = Checksums::kWrong;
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
  CommandResult run = Fontrefit(ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 6u) << run.output;
  const std::string p = dir.path() + "/";
  EXPECT_EQ(lines[0], p + "plain-sans.ttf: unchanged: naming table left alone (no brand word); "
                          "numGlyphs 8; table checksums right");
  EXPECT_EQ(lines[1], p + "yanqiu-fangsong-repaired.ttf: unchanged: naming table left alone "
                          "(string storage already at the standard place); numGlyphs 8; table "
                          "checksums right");
  EXPECT_EQ(lines[5],
            p + "yanqiu-song-needs-repair.ttf: repaired: naming table rebased "
                "(stringOffset 118 -> 114, 9 records); numGlyphs 8 (was 0); isFixedPitch "
                "cleared; 10 of 10 table checksums rewritten; checkSumAdjustment rewritten");
  // The engine's own console lines only with --verbose.
  EXPECT_EQ(run.output.find("The file 'data2'"), std::string::npos);
  run = Fontrefit("--verbose " + ShellQuote(dir.File("yanqiu-kai-needs-repair.ttf")));
  EXPECT_EQ(Lines(run.output)[0], "The file 'data2' was opened") << run.output;
  EXPECT_EQ(Lines(run.output)[1], "TotalChar = 6 ") << run.output;

  // Repack leaves alone the shared-string font and the fonts whose strings lie after a gap (it
  // would point every record at other bytes); neither is a failure.
  ScratchDir repack;
  CopySamples(repack);
  run = Fontrefit("--mode repack " + ShellQuote(repack.path()));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(
      run.output.find("yanqiu-li-shared-strings.ttf: unchanged: naming table left alone "
                      "(strings not stored back to back in record order); table pass not run"),
      std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("yanqiu-hei-needs-repair.ttf: unchanged: naming table left alone "
                            "(its strings lie after a gap of 8 bytes"),
            std::string::npos)
      << run.output;
}

TEST(FontrefitCommand, AFolderStandsForItsTtfFilesOnly) {
  ScratchDir dir;
  const std::string font = NeedsRepair();
  for (const char* name : {"a.ttf", "B.TTF", "c.Ttf", "notes.txt", "d.ttf.bak"}) {
    WriteFontFile(dir.File(name), font);
  }
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.File("folder.ttf").c_str(), 0755), 0);
  WriteFontFile(dir.File("sub/e.ttf"), font);
  CommandResult run = Fontrefit(ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::string> files;
  for (const std::string& line : Lines(run.output))
    files.push_back(line.substr(0, line.find(": ")));
  EXPECT_EQ(files,
            (std::vector<std::string>{dir.File("B.TTF"), dir.File("a.ttf"), dir.File("c.Ttf")}));
  EXPECT_EQ(ReadFileBytes(dir.File("sub/e.ttf")), font);
  EXPECT_EQ(ReadFileBytes(dir.File("notes.txt")), font);
  EXPECT_NE(ReadFileBytes(dir.File("c.Ttf")), font);

  ScratchDir empty;
  run = Fontrefit(ShellQuote(empty.path()));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "fontrefit: no .ttf files in " + empty.path() + "\n");
}

TEST(FontrefitCommand, BadFilesFailClearlyAndStayAsTheyWere) {
  ScratchDir dir;
  const std::string good = NeedsRepair();
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty.ttf", "", "failed: not a font: the file is empty"},
      {"garbage.ttf", std::string(500, '\x5A'), "failed: not a TrueType font"},
      {"truncated.ttf", good.substr(0, good.size() - 100), "runs past the end of the file"},
      {"directory-only.ttf", good.substr(0, 60), "runs past the end of the file"},
      {"read-only.ttf", good, "failed: cannot open the file for update: Permission denied"},
  };
  std::string arguments;
  for (const Case& c : cases) {
    WriteFontFile(dir.File(c.name), c.bytes);
    arguments += " " + ShellQuote(dir.File(c.name));
  }
  ASSERT_EQ(::chmod(dir.File("read-only.ttf").c_str(), 0444), 0);
  WriteFontFile(dir.File("good.ttf"), good);
  arguments += " " + ShellQuote(dir.File("missing.ttf")) + " " + ShellQuote(dir.File("good.ttf"));

  for (const char* mode : {"", "--dry-run ", "--mode repack "}) {
    CommandResult run = Fontrefit(mode + arguments);
    EXPECT_EQ(run.exit_code, 1) << mode << run.output;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_EQ(lines.size(), std::size(cases) + 2) << run.output;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(ReadFileBytes(dir.File(cases[i].name)), cases[i].bytes) << cases[i].name;
      // A dry run opens files read-only, so a read-only font is checked like any other.
      if (std::string(mode) == "--dry-run " && std::string(cases[i].name) == "read-only.ttf") {
        EXPECT_EQ(lines[i].rfind(dir.File(cases[i].name) + ": would change: ", 0), 0u);
        continue;
      }
      EXPECT_EQ(lines[i].rfind(dir.File(cases[i].name) + ": failed: ", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(cases[i].reason), std::string::npos) << mode << lines[i];
      EXPECT_EQ(ReadFileBytes(dir.File(cases[i].name)), cases[i].bytes) << cases[i].name;
    }
    EXPECT_NE(lines[std::size(cases)].find("No such file or directory"), std::string::npos);
    // The good file after the bad ones is still done.
    EXPECT_EQ(lines.back().find("failed"), std::string::npos) << lines.back();
  }
  EXPECT_FALSE(FileExists(dir.File("missing.ttf")));
}

TEST(FontrefitCommand, ExitStatusTwoForUsageErrors) {
  ScratchDir dir;
  WriteFontFile(dir.File("a.ttf"), NeedsRepair());
  const std::string font = ShellQuote(dir.File("a.ttf"));
  struct Case {
    std::string arguments;
    const char* message;
  };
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
  EXPECT_EQ(ReadFileBytes(dir.File("a.ttf")), NeedsRepair()) << "a usage error repairs nothing";
  CommandResult help = Fontrefit("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.output.rfind("usage: fontrefit [--mode rebase|repack]", 0), 0u);
}

TEST(FontrefitCommand, DryRunWritesNothingAndSaysWhatWouldChange) {
  ScratchDir dir;
  CopySamples(dir);
  std::vector<std::pair<std::string, struct timespec>> before;
  for (const char* name : {"yanqiu-song-needs-repair.ttf", "plain-sans.ttf"}) {
    before.push_back({ReadFileBytes(dir.File(name)), BackdateFile(dir.File(name))});
  }
  CommandResult run = Fontrefit("--dry-run " + ShellQuote(dir.path()));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("yanqiu-song-needs-repair.ttf: would change: naming table rebased"),
            std::string::npos)
      << run.output;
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
  for (std::size_t at; (at = predicted.find("would change")) != std::string::npos;) {
    predicted.replace(at, 12, "repaired");
  }
  EXPECT_EQ(real.output, predicted);
}

TEST(FontrefitCommand, JsonLinesReadByPython) {
  ScratchDir dir;
  CopySamples(dir);
  WriteFontFile(dir.File("bad.ttf"), "garbage");
  // A file name that is not UTF-8 must still give valid JSON.
  WriteFontFile(dir.File("\xD1\xC5\xC7\xF0.ttf"), NeedsRepair());
  CommandResult run = Fontrefit("--json --verbose " + ShellQuote(dir.path()) + " > " +
                                ShellQuote(dir.File("out.jsonl")));
  EXPECT_EQ(run.exit_code, 1) << run.output;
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
  for (int i = 0; i < 40; ++i) {
    const std::string name =
        "f" + std::to_string(100 - i) + ".ttf";  // input order is not name order
    WriteFontFile(dir.File(name), i % 3 == 0 ? BuildFont(plain).bytes : font);
    arguments += " " + ShellQuote(dir.File(name));
  }
  // The same file twice is repaired twice, one run after the other.
  arguments += " " + ShellQuote(dir.File("f100.ttf")) + " " + ShellQuote(dir.File("f99.ttf"));
  CommandResult parallel = Fontrefit("--jobs 8 --dry-run" + arguments);
  CommandResult serial = Fontrefit("--jobs 1 --dry-run" + arguments);
  EXPECT_EQ(parallel.output, serial.output);
  CommandResult real = Fontrefit("--jobs 8" + arguments);
  const std::vector<std::string> lines = Lines(real.output);
  ASSERT_EQ(lines.size(), 42u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(lines[i].rfind(dir.File("f" + std::to_string(100 - i) + ".ttf") + ": ", 0), 0u);
  }
  EXPECT_NE(lines[1].find("repaired"), std::string::npos) << lines[1];
  EXPECT_NE(lines[41].find(": unchanged"), std::string::npos)
      << "the second run of f99: " << lines[41];
}

// tmux drives a terminal: the bar is drawn on it while fonts are repaired and taken off at the
// end; without a terminal no bar is written.
TEST(FontrefitCommand, ProgressBarOnATerminalOnly) {
  ScratchDir dir;
  const std::string font = NeedsRepair();
  for (int i = 0; i < 12; ++i) WriteFontFile(dir.File("f" + std::to_string(i) + ".ttf"), font);
  const std::string socket = "fontrefit-test-" + std::to_string(::getpid());
  const std::string tmux = "tmux -L " + socket + " ";
  const std::string script = "sleep 0.5; " + ShellQuote(kFontrefit) + " --jobs 2 " +
                             ShellQuote(dir.path()) + " > " + ShellQuote(dir.File("out.txt")) +
                             "; echo $? > " + ShellQuote(dir.File("status.txt")) + "; sleep 30";
  ASSERT_EQ(RunCommand(tmux + "new-session -d -s bar -x 100 -y 20 " + ShellQuote(script)).exit_code,
            0)
      << "tmux is missing: run scripts/install-deps.sh";
  RunCommand(tmux + "pipe-pane -t bar -o " + ShellQuote("cat >> " + dir.File("terminal.log")));
  for (int tries = 0; tries < 100 && !FileExists(dir.File("status.txt")); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const CommandResult screen = RunCommand(tmux + "capture-pane -p -t bar");
  RunCommand(tmux + "kill-server");
  ASSERT_TRUE(FileExists(dir.File("status.txt"))) << "fontrefit did not finish";
  EXPECT_EQ(ReadFileBytes(dir.File("status.txt")), "0\n");
  const std::string log = ReadFileBytes(dir.File("terminal.log"));
  EXPECT_NE(log.find("[##############################] 12/12 fonts"), std::string::npos) << log;
  EXPECT_NE(log.find("] 1/12 fonts"), std::string::npos) << log;
  EXPECT_EQ(screen.output.find("fonts"), std::string::npos) << "the bar stayed:\n" << screen.output;
  EXPECT_EQ(Lines(ReadFileBytes(dir.File("out.txt"))).size(), 12u);

  // Standard error to a file: no bar.
  CommandResult quiet = RunCommand(ShellQuote(kFontrefit) + " --dry-run " + ShellQuote(dir.path()) +
                                   " 2>&1 >/dev/null");
  EXPECT_EQ(quiet.output, "");
}

TEST(FontrefitPieces, TtfEndingInAnyCase) {
  for (const char* yes : {"a.ttf", "A.TTF", "x.tTf", ".ttf"})
    EXPECT_TRUE(cli::HasTtfEnding(yes)) << yes;
  for (const char* no : {"a.ttc", "ttf", "a.ttf.bak", "a_ttf", ""})
    EXPECT_FALSE(cli::HasTtfEnding(no)) << no;
}

TEST(FontrefitPieces, JsonStrings) {
  EXPECT_EQ(cli::JsonString("a\"b\\c\n\t\x01\x7F"), R"("a\"b\\c\n\t\u0001\u007f")");
  EXPECT_EQ(cli::JsonString("\xE9\x9B\x81\xE4\xB8\x98"), "\"\xE9\x9B\x81\xE4\xB8\x98\"");  // 雁丘
  EXPECT_EQ(cli::JsonString("\xD1\xC5 \xC0\x80 \xED\xA0\x80"),
            R"("\ufffd\ufffd \ufffd\ufffd \ufffd\ufffd\ufffd")");
}

}  // namespace
}  // namespace refit::test

/*
 * Runs the program under test as a separate process whose input and output all go through files in
 * a scratch directory, then turns those files into a RefitRun that tests can query. The script
 * file has to exist before the shell command starts, and the outputs are read after the command
 * returns. Each transcript line becomes a list of fields whose first entry is the kind that
 * lookups match on. The remaining functions supply what tests compare against or feed in: message
 * texts, font bytes and code page conversions.
 */
#include "tests/ttfrefit/refit_harness.h"

#include <gtest/gtest.h>

#include "standin_system.h"
#include "tests/support/test_files.h"

namespace refit::test {

namespace {

// Splits one transcript line at its tabs and undoes the \t, \n and \\ escapes.
TranscriptLine ParseTranscriptLine(std::string_view line) {
  // Starting with one field means n tabs give n + 1 fields, so empty fields between two tabs keep
  // their place.
  TranscriptLine fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      // Consuming the second character here keeps an escaped backslash from starting another
      // escape. A backslash that ends the line has no partner and is kept as it is.
      char next = line[++i];
      fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

std::vector<TranscriptLine> RefitRun::Lines(std::string_view kind) const {
  std::vector<TranscriptLine> found;
  for (const TranscriptLine& line : transcript) {
    if (!line.empty() && line[0] == kind) found.push_back(line);
  }
  return found;
}

std::string RefitRun::Text() const {
  std::string text = "exit status " + std::to_string(exit_code) + "\n";
  for (const TranscriptLine& line : transcript) {
    for (std::size_t i = 0; i < line.size(); ++i) text += (i ? " | " : "") + line[i];
    text += "\n";
  }
  if (!errors.empty()) text += "stderr: " + errors;
  return text;
}

RefitRun RunRefit(const std::string& root, std::string_view script) {
  ScratchDir run_dir;
  const std::string script_path = run_dir.File("actions.txt");
  const std::string log_path = run_dir.File("transcript.txt");
  const std::string console_path = run_dir.File("console.txt");
  const std::string errors_path = run_dir.File("errors.txt");
  WriteFontFile(script_path, script);

  // A run that waits for input it cannot get ends by itself; the timeout only keeps a broken
  // build from stopping the whole test run.
  std::string command = "cd " + ShellQuote(run_dir.path()) +
                        " && TTFREFIT_UI=headless TTFREFIT_SCRIPT=" + ShellQuote(script_path) +
                        " TTFREFIT_LOG=" + ShellQuote(log_path) +
                        " TTFREFIT_CONSOLE=" + ShellQuote(console_path) +
                        " TTFREFIT_ROOT=" + ShellQuote(root) + " timeout 60 " +
                        ShellQuote(TTFREFIT_PROGRAM) + " </dev/null 2>" + ShellQuote(errors_path);
  CommandResult result = RunCommand(command);

  RefitRun run;
  run.exit_code = result.exit_code;
  run.errors = ReadFileBytes(errors_path);
  run.console = ReadFileBytes(console_path);
  // This is the free function that splits text, not the RefitRun member that filters by kind.
  // Blank lines are dropped.
  for (const std::string& line : refit::test::Lines(ReadFileBytes(log_path))) {
    if (!line.empty()) run.transcript.push_back(ParseTranscriptLine(line));
  }
  return run;
}

std::string CountMessage(int count) {
  return "共升级了" + std::to_string(count) +
         "款字库，现在您可以在WIN2003或win2000+sp4上安装雁丘字库了!";
}

std::string NothingFoundMessage(std::string_view folder) {
  return "在" + std::string(folder) + "下没有找到需要升级的雁丘ttf文件，请选择正确目录升级!";
}

std::string BrandFontNeedingRepair(std::uint16_t gap, std::u16string_view chinese_family) {
  FontOptions options;
  options.names = BrandFontNames("YanQiu Test", chinese_family);
  options.storage_gap = gap;
  return BuildFont(options).bytes;
}

std::string BrandFontAlreadyRight() {
  // The storage gap keeps its default, which is what sets this font apart from the one needing
  // repair.
  FontOptions options;
  options.names = BrandFontNames("YanQiu Right");
  return BuildFont(options).bytes;
}

std::string PlainFontWithGap() {
  FontOptions options;
  options.names = PlainFontNames("Plain Sans");
  // The gap equals the default of BrandFontNeedingRepair, so a different outcome comes from the
  // names.
  options.storage_gap = 4;
  return BuildFont(options).bytes;
}

bool FileHolds(const std::string& host_path, std::string_view bytes) {
  // A missing file never matches, even when the expected bytes are empty.
  return FileExists(host_path) && ReadFileBytes(host_path) == bytes;
}

std::string ToAnsi(std::string_view utf8) {
  return refit::standin::Utf8ToAnsi(utf8);
}

std::string FromAnsi(std::string_view ansi) {
  return refit::standin::AnsiToUtf8(ansi);
}

}  // namespace refit::test

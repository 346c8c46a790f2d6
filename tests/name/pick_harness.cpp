/*
 * Turns one headless run of the name program into a PickRun that tests can query. RunPick writes
 * the script to a scratch folder, starts the program with its paths in environment variables, then
 * reads back its output files and splits the transcript into unescaped fields. The queries work on
 * that stored result, so they remain usable after the scratch folder is gone.
 */
#include "tests/name/pick_harness.h"

#include <fstream>
#include <sstream>

#include "tests/support/test_files.h"

namespace refit::test {
namespace {

std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size()) {
      // An unknown escape yields the character itself, so a doubled backslash becomes one; a lone
      // backslash at the end is kept.
      char next = field[++i];
      out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    } else {
      out += field[i];
    }
  }
  return out;
}

int CountLines(const std::string& text, std::string_view line) {
  int count = 0;
  for (const std::string& l : Lines(text)) count += l == line ? 1 : 0;
  return count;
}

}  // namespace

std::vector<PickLine> PickRun::Lines(std::string_view kind) const {
  std::vector<PickLine> lines;
  for (const PickLine& line : transcript) {
    // The empty check protects line[0].
    if (!line.empty() && line[0] == kind) lines.push_back(line);
  }
  return lines;
}

std::string PickRun::Text() const {
  std::string text;
  for (const PickLine& line : transcript) {
    for (std::size_t i = 0; i < line.size(); ++i) text += (i ? " | " : "") + line[i];
    text += '\n';
  }
  return text + "exit " + std::to_string(exit_code) + "; stderr: " + errors;
}

PickRun RunPick(const std::string& root, std::string_view script) {
  ScratchDir scratch;
  const std::string script_path = scratch.File("actions.txt");
  const std::string log_path = scratch.File("transcript.txt");
  const std::string console_path = scratch.File("console.txt");
  const std::string errors_path = scratch.File("errors.txt");
  {
    // The inner scope closes the stream, so the script is completely written before the program
    // starts.
    std::ofstream out(script_path, std::ios::binary);
    out << script;
  }
  const std::string command =
      "TTFREFIT_UI=headless TTFREFIT_SCRIPT=" + ShellQuote(script_path) +
      " TTFREFIT_LOG=" + ShellQuote(log_path) + " TTFREFIT_CONSOLE=" + ShellQuote(console_path) +
      " TTFREFIT_ROOT=" + ShellQuote(root) + " " + ShellQuote(TTFREFIT_NAME_PROGRAM) +
      " </dev/null 2>" + ShellQuote(errors_path);
  CommandResult result = RunCommand(command);
  PickRun run;
  run.exit_code = result.exit_code;
  run.errors = ReadFileBytes(errors_path);
  run.console = ReadFileBytes(console_path);
  for (const std::string& line : refit::test::Lines(ReadFileBytes(log_path))) {
    PickLine fields;
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = line.find('\t', start);
      // Splitting comes before unescaping, so an escaped tab stays inside its field. After the
      // last tab `tab` is npos, and substr stops at the end of the line.
      fields.push_back(Unescape(line.substr(start, tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    run.transcript.push_back(std::move(fields));
  }
  return run;
}

int FilesOpened(const PickRun& run) {
  return CountLines(run.console, "The file 'data2' was opened");
}

int FilesNotOpened(const PickRun& run) {
  return CountLines(run.console, "The file 'data2' was not opened");
}

}  // namespace refit::test

// fontrefit's front end, the same on every platform: the command line, --help and --version,
// --forget-record, the tally of a run's results, the run's last lines and its exit status. What
// the platform does its own way (listing, threads, signals, terminals, code pages) is behind the
// seam below, one implementation per platform chosen by the build: cli/fontrefit_main.cpp on
// POSIX, cli/win32/fontrefit_win32.cpp on Windows.
#ifndef TTFREFIT_CLI_FRONT_END_H_
#define TTFREFIT_CLI_FRONT_END_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/file_report.h"

namespace refit::cli {

// The results of a run by status, and their warnings.
struct Tally {
  std::size_t files = 0;
  std::size_t by_status[5] = {};
  std::size_t warnings = 0;

  std::size_t of(FileStatus status) const { return by_status[static_cast<int>(status)]; }
  void Add(const FileResult& result);
};

// "12 files: 9 repaired, 2 already right, 1 failed; 3 warnings"
std::string Summary(const Tally& tally);

// What a platform's run of the list tells the front end's end.
struct RunEnd {
  // Before any font: refused settings or an unreadable list, already said; the exit status.
  int refused = -1;
  // The reader of the output has gone: the run ends with this status, saying nothing more.
  int reader_gone = 0;
  // Standard output failed otherwise: the system's text for why.
  bool output_failed = false;
  std::string output_error;
  // The list of --files-from failed while it was read: why.
  std::string list_error;
  // Stopped by a signal or console event: 128 + its number, and its name for the last line
  // (none for a stop that is not told, as SIGPIPE's).
  int stop_status = 0;
  std::string stop_name;
  std::size_t empty_folders = 0;  // folders given that held no font
};

// The platform's part, chosen by the build.
namespace host {
// Writes to standard output; false when it failed.
bool WriteOut(std::string_view text);
// After a failed WriteOut: whether its reader has gone, and the system's text for why.
bool OutputReaderGone();
std::string OutputErrorText();
// The status of a run whose output's reader has gone (128 + SIGPIPE).
int ReaderGoneStatus();
// A line for standard error, each line prefixed "fontrefit: ".
void Diagnostic(const std::string& text);
// A path or an engine's text in UTF-8, as the reports take them (Windows' are in its ANSI code
// page), and a line of a report as the platform shows it (Windows shows its separators, which
// the reports escape).
std::string Utf8(const std::string& text);
std::string Shown(std::string line);
// Lists and repairs the fonts of the command line, reports each and adds it to `tally`.
RunEnd RunList(const CommandLine& line, Tally& tally);
}  // namespace host

// The program: `main` of each platform.
class FrontEnd {
 public:
  int Main(int argc, char** argv);

 private:
  int ForgetRecords();
  // The run's last lines and its exit status.
  int End(const RunEnd& end);

  CommandLine line_;
  Tally tally_;
};

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_FRONT_END_H_

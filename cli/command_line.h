// The options of fontrefit.
#ifndef TTFREFIT_CLI_COMMAND_LINE_H_
#define TTFREFIT_CLI_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/repair_outcome.h"

namespace refit::cli {

struct CommandLine {
  engine::NameOffsetMode mode = engine::NameOffsetMode::Rebase;
  bool dry_run = false;          // --dry-run, and --check
  bool sync = false;             // --sync: flush each repair to the device before reporting it
  bool check = false;            // --check: exit 1 when any file would change or fails
  bool all = false;              // --all: every font gets the repair, not only brand fonts
  bool json = false;             // --json
  bool verbose = false;          // --verbose
  bool quiet = false;            // --quiet: only failures
  bool follow_symlinks = false;  // --follow-symlinks, in folders
  bool recursive = false;        // -r: sub-folders too
  bool one_file_system = false;  // -x: no sub-folder on another file system
  bool null_separated = false;   // -0: --files-from holds NUL-separated paths
  bool forget_record = false;    // --forget-record: take each named font as it is
  bool help = false;
  bool version = false;
  unsigned jobs = 0;        // 0: one per core
  std::string files_from;   // --files-from FILE ("-": standard input); empty when not given
  std::string output;       // -o FILE: the repaired copy of the one input
  std::string output_dir;   // --output-dir DIR: the repaired copies, under the inputs' names
  bool stdin_font = false;  // the one PATH is "-": standard input, repaired to standard output
  std::vector<std::string> paths;
};

extern const std::string_view kUsage;

// "fontrefit 1.2.0" and a line feed.
std::string VersionText();

// Parses argv[1..argc) as GNU getopt_long does: bundled short options, "-j4", "--jobs=4",
// unambiguous abbreviations of long options, "--" ending the options, options and paths in any
// order. False on a usage error, with the reason in `error`.
bool ParseCommandLine(int argc, char* const* argv, CommandLine& line, std::string& error);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_COMMAND_LINE_H_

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
  bool dry_run = false;
  bool sync = false;  // flush each repair to the device before reporting it
  bool json = false;
  bool verbose = false;
  bool help = false;
  unsigned jobs = 0;  // 0: one per core
  std::vector<std::string> paths;
};

extern const std::string_view kUsage;

// Parses argv[1..argc). False on a usage error, with the reason in `error`.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_COMMAND_LINE_H_

#include "cli/command_line.h"

#include <charconv>

namespace refit::cli {

const std::string_view kUsage =
    "usage: fontrefit [--mode rebase|repack] [--dry-run] [--sync] [--json] [--jobs N] [--verbose] "
    "PATH...\n"
    "\n"
    "Repairs TrueType fonts in place so that Windows 2000 and Windows Server 2003 accept them.\n"
    "PATH is a .ttf file or a folder, whose .ttf files (not those of sub-folders) are repaired.\n"
    "\n"
    "  --mode rebase   keep every naming string in place and move the string storage start to\n"
    "                  its standard place (the default; what ttfrefit does)\n"
    "  --mode repack   point the name records at strings stored back to back from the standard\n"
    "                  place (what name does)\n"
    "  --dry-run       report what would change; write nothing\n"
    "  --sync          flush every repair to the device before reporting it, so that a power\n"
    "                  loss loses nothing either\n"
    "  --json          one JSON object per file per line\n"
    "  --jobs N        repair N files at once (default: one per core)\n"
    "  --verbose       show the engine's console lines as well\n"
    "\n"
    "Exit status: 0 when every file was repaired or already right, 1 when any file failed,\n"
    "2 for a usage error.\n";

namespace {

bool ParseMode(std::string_view text, engine::NameOffsetMode& mode) {
  if (text == "rebase") {
    mode = engine::NameOffsetMode::Rebase;
  } else if (text == "repack") {
    mode = engine::NameOffsetMode::Repack;
  } else {
    return false;
  }
  return true;
}

bool ParseJobs(std::string_view text, unsigned& jobs) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 1024) {
    return false;
  }
  jobs = value;
  return true;
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error) {
  line = CommandLine{};
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      line.paths.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // --name VALUE or --name=VALUE for the options that take a value.
    std::string_view name = arg, value;
    bool inline_value = false;
    if (auto equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      inline_value = true;
    }
    auto take_value = [&]() -> bool {
      if (inline_value) return true;
      if (i + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    if (name == "--mode") {
      if (!take_value()) return false;
      if (!ParseMode(value, line.mode)) {
        error = "--mode must be rebase or repack, not '" + std::string(value) + "'";
        return false;
      }
    } else if (name == "--jobs" || name == "-j") {
      if (!take_value()) return false;
      if (!ParseJobs(value, line.jobs)) {
        error = "--jobs needs a whole number from 1 to 1024, not '" + std::string(value) + "'";
        return false;
      }
    } else if (inline_value) {
      error = "option " + std::string(name) + " takes no value";
      return false;
    } else if (arg == "--dry-run" || arg == "-n") {
      line.dry_run = true;
    } else if (arg == "--sync") {
      line.sync = true;
    } else if (arg == "--json") {
      line.json = true;
    } else if (arg == "--verbose" || arg == "-v") {
      line.verbose = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else {
      error = "unknown option " + std::string(arg);
      return false;
    }
  }
  if (!line.help && line.paths.empty()) {
    error = "no PATH given";
    return false;
  }
  return true;
}

}  // namespace refit::cli

/*
 * Turns fontrefit's arguments into a CommandLine, or into one line of text saying why they are
 * refused, and holds the usage and version texts. ParseCommandLine walks the options with
 * getopt_long, then collects the paths, and only then tests which options go together, since
 * options may come in any order. The option table serves both the parser and the messages:
 * LongOptionFor and LongOptionError look names up in it again. getopt's own state is global, so
 * two parses must not run at the same time.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <charconv>
#include <cstring>

#include "engine/version.h"

namespace refit::cli {

// Nothing ties this text to the parser: a new option needs an entry here, a row in kLongOptions, a
// case in ParseCommandLine and, if it has a letter, a place in kShortOptions.
const std::string_view kUsage =
    "usage: fontrefit [OPTION]... PATH...\n"
    "       fontrefit [OPTION]... --files-from FILE [PATH]...\n"
    "       fontrefit [OPTION]... -o OUT PATH | --output-dir DIR PATH... | -\n"
    "\n"
    "Repairs TrueType fonts in place so that Windows 2000 SP4 and Windows Server 2003\n"
    "accept them. PATH is a .ttf file or a folder, whose .ttf files (with -r, also\n"
    "those of its sub-folders) are repaired; '-' reads one font from standard input\n"
    "and writes it, repaired, to standard output. Only fonts whose naming table\n"
    "carries the brand word are repaired unless --all is given.\n"
    "\n"
    "  -m, --mode=MODE        rebase: keep every naming string in place and move the\n"
    "                         string storage start to its standard place (the\n"
    "                         default; what ttfrefit does); repack: point the name\n"
    "                         records at strings stored back to back from there\n"
    "                         (what name does)\n"
    "  -a, --all              give every font the repair, also those without the\n"
    "                         brand word (what ttfrefit's folder pass does)\n"
    "  -n, --dry-run          report what would change; write nothing\n"
    "  -c, --check            like --dry-run; exit 1 when any file would change, 2\n"
    "                         when any file fails\n"
    "  -o, --output=OUT       write the repaired copy of the one PATH to OUT and\n"
    "                         leave PATH as it is\n"
    "      --output-dir=DIR   write repaired copies into DIR, under their own names,\n"
    "                         and leave the inputs as they are\n"
    "  -j, --jobs=N           repair N files at once (default: one per core)\n"
    "      --sync             flush every repair to the device before reporting it,\n"
    "                         so that a power loss loses nothing either\n"
    "      --forget-record    take each named font as it is: remove the record of an\n"
    "                         interrupted repair that a power loss left unusable,\n"
    "                         putting no byte back (for a font known to be whole)\n"
    "  -T, --files-from=FILE  also repair the paths listed in FILE, one per line\n"
    "                         ('-': standard input)\n"
    "  -0, --null             the paths in --files-from end with NUL bytes, not line\n"
    "                         feeds\n"
    "  -r, --recursive        search folders' sub-folders too, in name order\n"
    "  -x, --one-file-system  with -r, stay on the file system of each folder named\n"
    "  -L, --follow-symlinks  follow symbolic links in folders (links named as PATH\n"
    "                         are always followed)\n"
    "  -J, --json             one JSON object per file per line\n"
    "  -q, --quiet            show only failures; no summary\n"
    "  -v, --verbose          show what each step found\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Results go to standard output (to standard error when the font goes there);\n"
    "failures, notes about folders and a closing summary also go to standard error.\n"
    "\n"
    "Exit status: 0 when every file was repaired, already right or left alone; 1\n"
    "when any file failed or a result could not be written; with --check, 1 when\n"
    "any file would change or no font was found and 2 when any file failed; 2 for a\n"
    "usage error; 128 + the signal number when a signal ended the run.\n";

std::string VersionText() {
  return std::string("fontrefit ") + TTFREFIT_VERSION + "\n";
}

namespace {

// The leading colon makes getopt_long return ':' for a missing value, apart from '?' for a refused
// option; a colon after a letter means that the letter takes a value.
constexpr char kShortOptions[] = ":m:anco:j:T:0rxLJqvhV";
// Long forms only.
constexpr int kSyncOption = 256;
// Values from 256 up lie beyond every one-byte character, so they cannot be mistaken for an option
// letter in the switch or in LongOptionFor.
constexpr int kOutputDirOption = 257;
constexpr int kForgetRecordOption = 258;
// With a null flag in each row, getopt_long returns the row's last member, which the switch
// handles just like the short letter. The row of zeros must stay last: getopt_long and the two
// lookups below stop at its null name.
const struct option kLongOptions[] = {
    {"mode", required_argument, nullptr, 'm'},
    {"all", no_argument, nullptr, 'a'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"check", no_argument, nullptr, 'c'},
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, kOutputDirOption},
    {"jobs", required_argument, nullptr, 'j'},
    {"files-from", required_argument, nullptr, 'T'},
    {"null", no_argument, nullptr, '0'},
    {"recursive", no_argument, nullptr, 'r'},
    {"one-file-system", no_argument, nullptr, 'x'},
    {"follow-symlinks", no_argument, nullptr, 'L'},
    {"json", no_argument, nullptr, 'J'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"sync", no_argument, nullptr, kSyncOption},
    {"forget-record", no_argument, nullptr, kForgetRecordOption},
    {nullptr, 0, nullptr, 0},
};

// The match is exact, so "Rebase" or "re" is refused, although getopt_long accepts shortened
// option names. `mode` is left alone on failure.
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
  // from_chars takes no spaces or plus sign and, for an unsigned value, no minus. It stops at the
  // first character that is no digit: "8x" gives 8 with `end` at the x, so the comparison with the
  // end of the text refuses it. An empty text or an overflow sets `error`.
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 1024) {
    return false;
  }
  jobs = value;
  return true;
}

// Maps a value from getopt's optopt back to its long name, so that messages can use it even when
// the short letter was typed; null when no row has the value.
const struct option* LongOptionFor(int value) {
  for (const struct option* o = kLongOptions; o->name; ++o) {
    if (o->val == value) return o;
  }
  return nullptr;
}

// Why getopt_long refused the long option `arg` ("--name" or "--name=value").
std::string LongOptionError(std::string_view arg) {
  // Cuts off the two dashes and any "=value": in "--o=x" the '=' is at 3, so one character is
  // kept, "o".
  std::string_view name = arg.substr(
      2, arg.find('=') == std::string_view::npos ? std::string_view::npos : arg.find('=') - 2);
  std::vector<std::string> matches;
  for (const struct option* o = kLongOptions; o->name; ++o) {
    // A prefix test, as getopt_long allows any unambiguous beginning of a name. "o" finds
    // --output, --output-dir and --one-file-system, which the message joins as "--output,
    // --output-dir or --one-file-system".
    if (std::string_view(o->name).substr(0, name.size()) == name) {
      matches.push_back(std::string("--") + o->name);
    }
  }
  if (matches.size() > 1) {
    std::string text = "option --" + std::string(name) + " is ambiguous: it could be ";
    for (std::size_t k = 0; k < matches.size(); ++k) {
      text += (k == 0 ? "" : k + 1 == matches.size() ? " or " : ", ") + matches[k];
    }
    return text;
  }
  return "unknown option --" + std::string(name);
}

}  // namespace

// On false, `error` holds the message and `line` may be partly filled; on true, `error` is
// untouched. An option given twice keeps its last value.
bool ParseCommandLine(int argc, char* const* argv, CommandLine& line, std::string& error) {
  line = CommandLine{};
  optind = 0;  // a full reset, so the parser can run more than once in a process
  opterr = 0;  // the messages are ours
  for (;;) {
    const int previous = optind;
    const int value = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (value == -1) break;
    // The argument just looked at: a long option always moves optind past itself.
    const std::string_view arg =
        optind > 0 && optind - 1 < argc ? argv[optind - 1] : std::string_view();
    // Within a cluster of short options optind stays put, and `arg` is then the argument before
    // it. In "--json -zn", the refusal of z sees "--json"; only the comparison with `previous`
    // keeps that from being reported as an unknown long option.
    const bool long_form = arg.size() > 2 && arg.substr(0, 2) == "--" && optind > previous;
    switch (value) {
      case 'm':
        if (!ParseMode(optarg, line.mode)) {
          error = "--mode must be rebase or repack, not '" + std::string(optarg) + "'";
          return false;
        }
        break;
      case 'a':
        line.all = true;
        break;
      case 'n':
        line.dry_run = true;
        break;
      case kSyncOption:
        line.sync = true;
        break;
      case kForgetRecordOption:
        line.forget_record = true;
        break;
      case 'c':
        line.check = true;
        // Checking implies a dry run, so the later tests need look only at dry_run; `check` then
        // just picks the name in the message.
        line.dry_run = true;
        break;
      case 'o':
        line.output = optarg;
        break;
      case kOutputDirOption:
        line.output_dir = optarg;
        break;
      case 'j':
        if (!ParseJobs(optarg, line.jobs)) {
          error = "--jobs needs a whole number from 1 to 1024, not '" + std::string(optarg) + "'";
          return false;
        }
        break;
      case 'T':
        line.files_from = optarg;
        break;
      case '0':
        line.null_separated = true;
        break;
      case 'r':
        line.recursive = true;
        break;
      case 'x':
        line.one_file_system = true;
        break;
      case 'L':
        line.follow_symlinks = true;
        break;
      case 'J':
        line.json = true;
        break;
      case 'q':
        line.quiet = true;
        break;
      case 'v':
        line.verbose = true;
        break;
      case 'h':
        line.help = true;
        break;
      case 'V':
        line.version = true;
        break;
      case ':': {
        // A lone "-j" leaves 'j' in optopt and so reads "--jobs needs a value".
        const struct option* o = LongOptionFor(optopt);
        error = std::string("--") + (o ? o->name : "?") + " needs a value";
        return false;
      }
      default:  // '?'
        // optopt is 0 for an unknown or ambiguous long name. For "--all=1" it is 'a', which has a
        // row, so the next branch says that --all takes no value. What remains is an unknown
        // letter.
        if (optopt == 0 || (long_form && LongOptionFor(optopt) == nullptr)) {
          error = LongOptionError(arg);
        } else if (const struct option* o = LongOptionFor(optopt); o && long_form) {
          error = std::string("option --") + o->name + " takes no value";
        } else {
          error = std::string("unknown option -") + static_cast<char>(optopt);
        }
        return false;
    }
  }
  // getopt_long moves the options ahead of the other arguments, so paths typed between options are
  // found here too, in their order.
  for (int i = optind; i < argc; ++i) line.paths.emplace_back(argv[i]);
  if (line.null_separated && line.files_from.empty()) {
    error = "-0 (--null) needs --files-from";
    return false;
  }
  // Help and version need no PATH, so the remaining tests are passed over; a bad option or value
  // has already returned false.
  if (line.help || line.version) return true;
  if (line.paths.empty() && line.files_from.empty()) {
    error = "no PATH given";
    return false;
  }
  const bool copies = !line.output.empty() || !line.output_dir.empty();
  if (!line.output.empty() && !line.output_dir.empty()) {
    error = "-o (--output) and --output-dir cannot be combined";
    return false;
  }
  if (copies && line.dry_run) {
    // Only one of the two output options can be set by now, so an empty `output` means that
    // --output-dir was given.
    error = std::string(line.check ? "--check" : "--dry-run") + " writes nothing; leave out " +
            (line.output.empty() ? "--output-dir" : "-o");
    return false;
  }
  // A list from --files-from could add further paths, so it is refused even beside a single PATH.
  if (!line.output.empty() && (line.paths.size() != 1 || !line.files_from.empty())) {
    error = "-o (--output) takes exactly one PATH; use --output-dir for more";
    return false;
  }
  for (const std::string& path : line.paths) {
    if (path != "-") continue;
    // getopt_long treats a lone "-" as an ordinary argument, so it arrives among the paths. With
    // any second path this fails, hence stdin_font is set only when "-" stands alone.
    if (line.paths.size() != 1 || !line.files_from.empty() || copies) {
      error =
          "'-' (standard input) must be the only PATH, without --files-from, -o or "
          "--output-dir";
      return false;
    }
    // A dry run writes no font, which leaves standard output free: "--json -n -" is accepted,
    // "--json -" is not.
    if (line.json && !line.dry_run) {
      error = "--json needs standard output, which takes the font read from '-'";
      return false;
    }
    line.stdin_font = true;
  }
  return true;
}

}  // namespace refit::cli

/*
 * Takes a command line through to its exit status, leaving output and the run itself to the host
 * functions. Main parses, answers help and version, and passes on to ForgetRecords or to RunList;
 * RunList fills tally_ and returns a RunEnd, and End turns the two into messages and a status, so
 * it must come last.
 */
#include "cli/front_end.h"

#include "engine/font_repair.h"

namespace refit::cli {

// Takes no lock, so calls must not overlap; PosixRun makes them on its reporting thread. Warnings
// of a failed file are not counted.
void Tally::Add(const FileResult& result) {
  ++files;
  ++by_status[static_cast<int>(StatusOf(result))];
  if (result.outcome.ok) warnings += result.outcome.warnings.size();
}

std::string Summary(const Tally& tally) {
  std::string text = std::to_string(tally.files) + (tally.files == 1 ? " file" : " files");
  // A status missing from this array would still count in the total but not be shown.
  const FileStatus order[] = {FileStatus::kRepaired, FileStatus::kWouldChange,
                              FileStatus::kAlreadyRight, FileStatus::kLeftAlone,
                              FileStatus::kFailed};
  bool first = true;
  for (FileStatus status : order) {
    if (tally.of(status) == 0) continue;
    // Two files of one status and one of another give "3 files: 2 ..., 1 ...", with the status
    // words after the numbers.
    text += (first ? ": " : ", ") + std::to_string(tally.of(status)) + " " +
            std::string(StatusWord(status));
    first = false;
  }
  if (tally.warnings > 0) {
    text +=
        "; " + std::to_string(tally.warnings) + (tally.warnings == 1 ? " warning" : " warnings");
  }
  return text;
}

int FrontEnd::Main(int argc, char** argv) {
  std::string error;
  if (!ParseCommandLine(argc, argv, line_, error)) {
    // The first usage line with its line feed, so the hint after it starts a new line.
    const std::string_view usage = kUsage.substr(0, kUsage.find('\n') + 1);
    host::Diagnostic(error + "\n" + std::string(usage) + "Try 'fontrefit --help' for more.");
    return 2;
  }
  if (line_.help || line_.version) {
    if (!host::WriteOut(line_.help ? std::string(kUsage) : VersionText())) {
      if (host::OutputReaderGone()) return host::ReaderGoneStatus();
      host::Diagnostic("cannot write to standard output: " + host::OutputErrorText());
      return 1;
    }
    return 0;
  }
  if (line_.forget_record) return ForgetRecords();
  return End(host::RunList(line_, tally_));
}

// --forget-record: each named font is taken as it is; one line per font, failures on standard
// error as well. Folders are not searched: the user names each font known to be whole.
int FrontEnd::ForgetRecords() {
  if (line_.paths.empty() || !line_.files_from.empty()) {
    host::Diagnostic("--forget-record takes the fonts as paths");
    return 2;
  }
  int status = 0;
  for (const std::string& path : line_.paths) {
    engine::RebaseEngine repair;
    const engine::RepairOutcome outcome = repair.ForgetRecord(path);
    const std::string text =
        host::Shown(EscapeForText(host::Utf8(path)) + ": " +
                    EscapeForText(host::Utf8(outcome.ok ? outcome.recovery : outcome.error)));
    if (!outcome.ok) {
      // One failure sets the status, but the remaining fonts still get their turn.
      status = 1;
      host::Diagnostic(text);
    }
    if (!host::WriteOut(text + "\n") && host::OutputReaderGone()) return host::ReaderGoneStatus();
  }
  return status;
}

int FrontEnd::End(const RunEnd& end) {
  // Zero or more means the run was refused, and RunList has already said why.
  if (end.refused >= 0) return end.refused;
  if (end.reader_gone != 0) return end.reader_gone;  // nothing more to say
  int status = 0;
  if (end.output_failed) {
    host::Diagnostic("cannot write the results to standard output: " + end.output_error +
                     "; stopped after the files under way");
    status = 1;
  }
  if (!end.list_error.empty()) {
    host::Diagnostic("cannot read the list " + EscapeForText(line_.files_from) + ": " +
                     end.list_error);
    status = 1;
  }
  const bool stopped = end.stop_status != 0;
  // After a stop or failed output, a count of zero does not show that nothing was named.
  const bool nothing_found = tally_.files == 0 && !stopped && !end.output_failed;
  // Empty folders have had their own notes from the listing.
  if (nothing_found && end.empty_folders == 0 && !line_.quiet) {
    host::Diagnostic("no font files given");
  }
  if (stopped && !end.stop_name.empty()) {
    host::Diagnostic("stopped by " + end.stop_name + " after " + std::to_string(tally_.files) +
                     " files; the repairs under way were finished, no other file was touched");
  }
  // A stop without a name, as PosixRun leaves it for SIGPIPE, gets no summary.
  if (!line_.quiet && (!stopped || !end.stop_name.empty())) host::Diagnostic(Summary(tally_));
  // Goes before any failures: SIGINT, signal 2, gives 130 even when files failed.
  if (stopped) return end.stop_status;
  const bool trouble = status != 0 || tally_.of(FileStatus::kFailed) > 0;
  // --check answers as diff does: 1 for a difference, 2 for trouble.
  if (line_.check) {
    if (trouble) return 2;
    // Finding no fonts counts as a difference, so a check of an empty folder does not pass.
    return tally_.of(FileStatus::kWouldChange) > 0 || nothing_found || end.empty_folders > 0 ? 1
                                                                                             : 0;
  }
  return trouble ? 1 : 0;
}

}  // namespace refit::cli

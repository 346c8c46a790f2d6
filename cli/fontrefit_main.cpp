// fontrefit: the command line front end of the repair engine.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cli/command_line.h"
#include "cli/file_report.h"
#include "cli/font_list.h"
#include "cli/output_stream.h"
#include "cli/progress_bar.h"
#include "cli/repair_jobs.h"
#include "cli/signal_watch.h"
#include "engine/font_repair.h"

namespace {

using namespace refit::cli;

// The bar is worth drawing only when there are more than a few files.
constexpr std::size_t kProgressAbove = 4;

std::string ErrorText(int error) {
  return std::strerror(error);
}

// True when standard output and standard error are one file (a terminal, or "2>&1"): failures
// are then written once.
bool SameStream() {
  struct stat out, err;
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

// Each line of `text` (with or without its final line feed) starts with "fontrefit: ", as GNU
// tools mark what they write to standard error.
std::string Prefixed(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out += "fontrefit: ";
    out += text.substr(0, end);
    out += '\n';
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

void Diagnostic(const std::string& text) {
  WriteAll(STDERR_FILENO, Prefixed(text));
}

struct Counts {
  std::size_t files = 0;
  std::size_t by_status[5] = {};
  std::size_t warnings = 0;

  std::size_t of(FileStatus status) const { return by_status[static_cast<int>(status)]; }
};

// "12 files: 9 repaired, 2 already right, 1 failed; 3 warnings"
std::string Summary(const Counts& counts) {
  std::string text = std::to_string(counts.files) + (counts.files == 1 ? " file" : " files");
  const FileStatus order[] = {FileStatus::kRepaired, FileStatus::kWouldChange,
                              FileStatus::kAlreadyRight, FileStatus::kLeftAlone,
                              FileStatus::kFailed};
  bool first = true;
  for (FileStatus status : order) {
    if (counts.of(status) == 0) continue;
    text += (first ? ": " : ", ") + std::to_string(counts.of(status)) + " " +
            std::string(StatusWord(status));
    first = false;
  }
  if (counts.warnings > 0) {
    text +=
        "; " + std::to_string(counts.warnings) + (counts.warnings == 1 ? " warning" : " warnings");
  }
  return text;
}

// --forget-record: each named font is taken as it is; one line per font, failures on standard
// error as well. Folders are not searched: the user names each font known to be whole.
int ForgetRecords(const CommandLine& line) {
  if (line.paths.empty() || !line.files_from.empty()) {
    Diagnostic("--forget-record takes the fonts as paths");
    return 2;
  }
  int status = 0;
  for (const std::string& path : line.paths) {
    refit::engine::RebaseEngine repair;
    const refit::engine::RepairOutcome outcome = repair.ForgetRecord(path);
    const std::string text =
        EscapeForText(path) + ": " + EscapeForText(outcome.ok ? outcome.recovery : outcome.error);
    if (!outcome.ok) {
      status = 1;
      Diagnostic(text);
    }
    if (!WriteAll(STDOUT_FILENO, text + "\n") && errno == EPIPE) return 128 + SIGPIPE;
  }
  return status;
}

// How many listed folders may be held open at once: half the descriptors the process may
// have, less a few for each worker's repair (the font, its lock, its record file).
std::size_t FolderLimit(unsigned jobs) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  const rlim_t have = limit.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_cur;
  const rlim_t reserve = 16 + rlim_t{4} * jobs;
  return have / 2 > reserve + 16 ? static_cast<std::size_t>(have / 2 - reserve) : 16;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, line, error)) {
    const std::string_view usage = kUsage.substr(0, kUsage.find('\n') + 1);
    Diagnostic(error + "\n" + std::string(usage) + "Try 'fontrefit --help' for more.");
    return 2;
  }
  if (line.help || line.version) {
    const std::string text = line.help ? std::string(kUsage) : VersionText();
    if (!WriteAll(STDOUT_FILENO, text)) {
      if (errno == EPIPE) return 128 + SIGPIPE;
      Diagnostic("cannot write to standard output: " + ErrorText(errno));
      return 1;
    }
    return 0;
  }
  if (line.forget_record) return ForgetRecords(line);
  if (!line.output_dir.empty()) {
    struct stat dir;
    if (::stat(line.output_dir.c_str(), &dir) != 0) {
      Diagnostic("--output-dir " + EscapeForText(line.output_dir) + ": " + ErrorText(errno));
      return 2;
    }
    if (!S_ISDIR(dir.st_mode)) {
      Diagnostic("--output-dir " + EscapeForText(line.output_dir) + ": not a folder");
      return 2;
    }
  }
  // '-' puts the repaired font on standard output: the results go to standard error then.
  const bool font_to_stdout = line.stdin_font && !line.dry_run;
  if (font_to_stdout && ::isatty(STDOUT_FILENO)) {
    Diagnostic("standard output is a terminal; send the font read from '-' to a file or a pipe");
    return 2;
  }
  if (line.stdin_font && ::isatty(STDIN_FILENO)) {
    Diagnostic("standard input is a terminal; give '-' the font from a file or a pipe");
    return 2;
  }
  int list_fd = -1;
  if (!line.files_from.empty()) {
    list_fd = line.files_from == "-" ? STDIN_FILENO
                                     : ::open(line.files_from.c_str(), O_RDONLY | O_CLOEXEC);
    if (list_fd < 0) {
      Diagnostic("cannot read the list " + EscapeForText(line.files_from) + ": " +
                 ErrorText(errno));
      return 2;
    }
  }

  // Before any thread starts, so every thread has the signals blocked.
  SignalWatch::BlockSignals();
  unsigned jobs = line.jobs;
  if (jobs == 0) jobs = DefaultJobs(line.paths, list_fd >= 0);
  RepairSettings settings;
  settings.mode = line.mode;
  settings.dry_run = line.dry_run;
  settings.sync = line.sync;
  settings.brand_only = !line.all;
  settings.with_console = line.verbose && line.json;
  settings.output_file = line.output;
  settings.output_dir = line.output_dir;
  settings.stdin_font = line.stdin_font;
  RepairPipeline pipeline(settings, jobs);

  const bool same_stream = SameStream();
  const bool show_bar = !line.quiet && !font_to_stdout && ::isatty(STDERR_FILENO);
  const bool interactive = show_bar || (!font_to_stdout && ::isatty(STDOUT_FILENO));
  OutputStream out(STDOUT_FILENO);
  if (interactive) pipeline.SetReportBatch(1);
  // A run on the calling thread that never waits for input takes its signals between fonts.
  const bool own_thread = !pipeline.runs_inline() || list_fd >= 0 || line.stdin_font;
  SignalWatch signals([&pipeline](int) { pipeline.Stop(); }, own_thread);
  if (!own_thread) {
    pipeline.SetBetweenItems([&signals, items = 0u]() mutable {
      if (++items % 16 == 0) signals.Poll();
    });
  }
  ProgressBar bar(stderr, show_bar, 0);

  // Notes from the listing (empty folders, skipped links), written by the reporting thread.
  std::mutex notes_mutex;
  std::vector<std::string> notes;
  auto write_notes = [&] {
    std::vector<std::string> ready;
    {
      std::lock_guard lock(notes_mutex);
      ready.swap(notes);
    }
    if (ready.empty() || line.quiet) return;
    out.Flush();
    bar.Clear();
    for (const std::string& note : ready) Diagnostic(EscapeForText(note));
  };

  std::size_t empty_folders = 0;
  bool list_error = false;
  int list_errno = 0;
  // Under --output-dir, inputs of one name but different files would be written over one
  // another: only the first of them is.
  std::unordered_map<std::string, std::string> output_names;  // name -> the input's key
  auto produce = [&](const std::function<bool(FontItem &&)>& add,
                     const std::function<void()>& publish) {
    auto add_item = [&](FontItem&& item) {
      if (!line.output_dir.empty() && item.error.empty()) {
        std::string_view name = item.path;
        while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        name = name.substr(name.find_last_of('/') + 1);
        auto [known, fresh] = output_names.try_emplace(std::string(name), item.key);
        if (!fresh && known->second != item.key) {
          item.error = "another input of the name " + std::string(name) +
                       " is written to --output-dir; this one is left out";
          item.failure = refit::engine::FailureKind::kCannotOpen;
        }
      }
      return add(std::move(item));
    };
    ListSettings list_settings;
    list_settings.follow_symlinks = line.follow_symlinks;
    list_settings.recursive = line.recursive;
    list_settings.one_file_system = line.one_file_system;
    list_settings.max_open_folders = FolderLimit(jobs);
    FontLister lister(
        list_settings, add_item,
        [&](const std::string& note) {
          std::lock_guard lock(notes_mutex);
          notes.push_back(note);
        },
        publish, [&pipeline] { return pipeline.stopped(); });
    bool going = true;
    for (const std::string& path : line.paths) {
      if (line.stdin_font) {
        FontItem item;
        item.path = path;
        item.key = path;
        going = add_item(std::move(item));
      } else {
        going = lister.AddPath(path);
      }
      if (!going) break;
      publish();
    }
    if (going && list_fd >= 0) {
      if (!ReadPathList(
              list_fd, line.null_separated, pipeline.stop_fd(),
              [&lister](std::string&& path) { return lister.AddPath(path); }, publish)) {
        list_error = true;
        list_errno = errno;
      }
    }
    empty_folders = lister.empty_folders();
  };

  Counts counts;
  // On the worker: the lines for standard output and standard error.
  pipeline.SetFormat([&line, same_stream, font_to_stdout](FileResult& result) {
    const FileStatus status = StatusOf(result);
    if (line.quiet && status != FileStatus::kFailed) return;
    if (line.json) {
      result.out_text = JsonLine(result, line.mode, line.verbose) + "\n";
      return;
    }
    const std::string text = TextLine(result);
    if (font_to_stdout) {
      result.err_text = Prefixed(text + "\n" + TextDetailLines(result, line.verbose));
      return;
    }
    result.out_text = text + "\n" + TextDetailLines(result, line.verbose);
    if (status == FileStatus::kFailed && !same_stream) result.err_text = Prefixed(text);
  });
  bool font_pipe_closed = false;
  auto report = [&](std::size_t index, FileResult&& result) {
    const FileStatus status = StatusOf(result);
    ++counts.files;
    ++counts.by_status[static_cast<int>(status)];
    if (result.outcome.ok) counts.warnings += result.outcome.warnings.size();
    write_notes();
    if (result.output_error == EPIPE) font_pipe_closed = true;
    if (!result.out_text.empty()) {
      if (interactive) bar.Clear();
      out.Write(result.out_text);
      if (interactive) out.Flush();
    }
    if (!result.err_text.empty()) {
      bar.Clear();
      WriteAll(STDERR_FILENO, result.err_text);
    }
    if (out.failed()) return false;
    if (show_bar) {
      const std::size_t total = pipeline.listed();
      if (total > kProgressAbove) {
        bar.SetTotal(total);
        bar.Update(index + 1);
      }
    }
    return true;
  };
  auto idle = [&] {
    out.Flush();
    write_notes();
  };
  pipeline.Run(produce, report, idle);
  out.Flush();
  bar.Clear();
  if (list_fd > STDIN_FILENO) ::close(list_fd);
  if ((out.failed() && out.error() == EPIPE) || font_pipe_closed) {
    return 128 + SIGPIPE;  // the reader has gone: nothing more to say
  }
  write_notes();

  const int signal = signals.signal();
  int status = 0;
  if (out.failed()) {
    Diagnostic("cannot write the results to standard output: " + ErrorText(out.error()) +
               "; stopped after the files under way");
    status = 1;
  }
  if (list_error) {
    Diagnostic("cannot read the list " + EscapeForText(line.files_from) + ": " +
               ErrorText(list_errno));
    status = 1;
  }
  const bool nothing_found = counts.files == 0 && signal == 0 && !out.failed();
  if (nothing_found && empty_folders == 0 && !line.quiet) Diagnostic("no font files given");
  if (signal != 0 && signal != SIGPIPE) {
    Diagnostic(std::string("stopped by ") + SignalWatch::Name(signal) + " after " +
               std::to_string(counts.files) +
               " files; the repairs under way were finished, no other file was touched");
  }
  if (!line.quiet && signal != SIGPIPE) Diagnostic(Summary(counts));
  if (signal != 0) return 128 + signal;
  const bool trouble = status != 0 || counts.of(FileStatus::kFailed) > 0;
  // --check answers as diff does: 1 for a difference, 2 for trouble.
  if (line.check) {
    if (trouble) return 2;
    return counts.of(FileStatus::kWouldChange) > 0 || nothing_found || empty_folders > 0 ? 1 : 0;
  }
  return trouble ? 1 : 0;
}

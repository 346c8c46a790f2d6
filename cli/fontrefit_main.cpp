// fontrefit on POSIX: the platform's part of the front end (cli/front_end.h). The list is read
// while the fonts are repaired (cli/repair_jobs.h); signals stop the run after the repairs under
// way (cli/signal_watch.h); a terminal gets a progress bar and each line at once.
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
#include "cli/front_end.h"
#include "cli/output_stream.h"
#include "cli/progress_bar.h"
#include "cli/repair_jobs.h"
#include "cli/signal_watch.h"

namespace refit::cli {
namespace {

// The bar is worth drawing only when there are more than a few files.
constexpr std::size_t kProgressAbove = 4;

// The errno of the last failed WriteOut.
int g_output_error = 0;

// Copies the message into a string at once, because strerror may reuse its buffer on a later call.
std::string ErrorText(int error) {
  return std::strerror(error);
}

// True when standard output and standard error are one file (a terminal, or "2>&1"): failures
// are then written once.
bool SameStream() {
  // Device and inode together identify the file. If either fstat fails the answer is false, so a
  // failure line goes to both streams.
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

// How many listed folders may be held open at once: half the descriptors the process may
// have, less a few for each worker's repair (the font, its lock, its record file).
std::size_t FolderLimit(unsigned jobs) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  const rlim_t have = limit.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_cur;
  const rlim_t reserve = 16 + rlim_t{4} * jobs;
  return have / 2 > reserve + 16 ? static_cast<std::size_t>(have / 2 - reserve) : 16;
}

// One run of the list: the listing thread's items, the workers' formatting and the reporting
// thread's output, each a member that the pipeline calls.
class PosixRun {
 public:
  PosixRun(const CommandLine& line, Tally& tally, int list_fd, unsigned jobs, bool font_to_stdout)
      : line_(line),
        tally_(tally),
        list_fd_(list_fd),
        jobs_(jobs),
        font_to_stdout_(font_to_stdout),
        pipeline_(Settings(line), jobs),
        same_stream_(SameStream()),
        show_bar_(!line.quiet && !font_to_stdout && ::isatty(STDERR_FILENO)),
        interactive_(show_bar_ || (!font_to_stdout && ::isatty(STDOUT_FILENO))),
        out_(STDOUT_FILENO),
        bar_(stderr, show_bar_, 0) {
    if (interactive_) pipeline_.SetReportBatch(1);
  }

  RunEnd Run() {
    SignalWatch signals([this](int) { pipeline_.Stop(); });
    pipeline_.SetFormat([this](FileResult& result) { Format(result); });
    pipeline_.Run(
        [this](const std::function<bool(FontItem &&)>& add, const std::function<void()>& publish) {
          Produce(add, publish);
        },
        [this](std::size_t index, FileResult&& result) { return Report(index, std::move(result)); },
        [this] { Idle(); });
    out_.Flush();
    bar_.Clear();
    RunEnd end;
    if ((out_.failed() && out_.error() == EPIPE) || font_pipe_closed_) {
      end.reader_gone = 128 + SIGPIPE;
      return end;
    }
    WriteNotes();
    end.output_failed = out_.failed();
    if (end.output_failed) end.output_error = ErrorText(out_.error());
    if (list_error_) end.list_error = ErrorText(list_errno_);
    const int signal = signals.signal();
    if (signal != 0) {
      end.stop_status = 128 + signal;
      if (signal != SIGPIPE) end.stop_name = SignalWatch::Name(signal);
    }
    end.empty_folders = empty_folders_;
    return end;
  }

 private:
  static RepairSettings Settings(const CommandLine& line) {
    RepairSettings settings;
    settings.mode = line.mode;
    settings.dry_run = line.dry_run;
    settings.sync = line.sync;
    settings.brand_only = !line.all;
    settings.with_console = line.verbose && line.json;
    settings.output_file = line.output;
    settings.output_dir = line.output_dir;
    settings.stdin_font = line.stdin_font;
    return settings;
  }

  // Notes from the listing (empty folders, skipped links), written by the reporting thread.
  void WriteNotes() {
    std::vector<std::string> ready;
    {
      std::lock_guard lock(notes_mutex_);
      ready.swap(notes_);
    }
    if (ready.empty() || line_.quiet) return;
    out_.Flush();
    bar_.Clear();
    for (const std::string& note : ready) host::Diagnostic(EscapeForText(note));
  }

  // On the listing thread.
  void Produce(const std::function<bool(FontItem&&)>& add, const std::function<void()>& publish) {
    auto add_item = [&](FontItem&& item) { return add(NamedForOutput(std::move(item))); };
    ListSettings list_settings;
    list_settings.follow_symlinks = line_.follow_symlinks;
    list_settings.recursive = line_.recursive;
    list_settings.one_file_system = line_.one_file_system;
    list_settings.max_open_folders = FolderLimit(jobs_);
    FontLister lister(
        list_settings, add_item,
        [this](const std::string& note) {
          std::lock_guard lock(notes_mutex_);
          notes_.push_back(note);
        },
        publish, [this] { return pipeline_.stopped(); });
    bool going = true;
    for (const std::string& path : line_.paths) {
      if (line_.stdin_font) {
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
    if (going && list_fd_ >= 0) {
      if (!ReadPathList(
              list_fd_, line_.null_separated, pipeline_.stop_fd(),
              [&lister](std::string&& path) { return lister.AddPath(path); }, publish)) {
        list_error_ = true;
        list_errno_ = errno;
      }
    }
    empty_folders_ = lister.empty_folders();
  }

  // Under --output-dir, inputs of one name but different files would be written over one
  // another: only the first of them is.
  FontItem NamedForOutput(FontItem&& item) {
    if (line_.output_dir.empty() || !item.error.empty()) return std::move(item);
    std::string_view name = item.path;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    name = name.substr(name.find_last_of('/') + 1);
    auto [known, fresh] = output_names_.try_emplace(std::string(name), item.key);
    if (!fresh && known->second != item.key) {
      item.error = "another input of the name " + std::string(name) +
                   " is written to --output-dir; this one is left out";
      item.failure = engine::FailureKind::kCannotOpen;
    }
    return std::move(item);
  }

  // On the worker: the lines for standard output and standard error.
  void Format(FileResult& result) const {
    const FileStatus status = StatusOf(result);
    if (line_.quiet && status != FileStatus::kFailed) return;
    if (line_.json) {
      result.out_text = JsonLine(result, line_.mode, line_.verbose) + "\n";
      return;
    }
    const std::string text = TextLine(result);
    if (font_to_stdout_) {
      result.err_text = Prefixed(text + "\n" + TextDetailLines(result, line_.verbose));
      return;
    }
    result.out_text = text + "\n" + TextDetailLines(result, line_.verbose);
    if (status == FileStatus::kFailed && !same_stream_) result.err_text = Prefixed(text);
  }

  // On the reporting thread, in list order.
  bool Report(std::size_t index, FileResult&& result) {
    tally_.Add(result);
    WriteNotes();
    if (result.output_error == EPIPE) font_pipe_closed_ = true;
    if (!result.out_text.empty()) {
      if (interactive_) bar_.Clear();
      out_.Write(result.out_text);
      if (interactive_) out_.Flush();
    }
    if (!result.err_text.empty()) {
      bar_.Clear();
      WriteAll(STDERR_FILENO, result.err_text);
    }
    if (out_.failed()) return false;
    if (show_bar_) {
      const std::size_t total = pipeline_.listed();
      if (total > kProgressAbove) {
        bar_.SetTotal(total);
        bar_.Update(index + 1);
      }
    }
    return true;
  }

  void Idle() {
    out_.Flush();
    WriteNotes();
  }

  const CommandLine& line_;
  Tally& tally_;
  const int list_fd_;
  const unsigned jobs_;
  const bool font_to_stdout_;
  RepairPipeline pipeline_;
  const bool same_stream_;
  const bool show_bar_;
  const bool interactive_;
  OutputStream out_;
  ProgressBar bar_;
  std::mutex notes_mutex_;
  std::vector<std::string> notes_;
  std::size_t empty_folders_ = 0;
  bool list_error_ = false;
  int list_errno_ = 0;
  bool font_pipe_closed_ = false;
  std::unordered_map<std::string, std::string> output_names_;  // name -> the input's key
};

}  // namespace

namespace host {

bool WriteOut(std::string_view text) {
  if (WriteAll(STDOUT_FILENO, text)) return true;
  g_output_error = errno;
  return false;
}

bool OutputReaderGone() {
  return g_output_error == EPIPE;
}

std::string OutputErrorText() {
  return ErrorText(g_output_error);
}

int ReaderGoneStatus() {
  return 128 + SIGPIPE;
}

void Diagnostic(const std::string& text) {
  WriteAll(STDERR_FILENO, Prefixed(text));
}

std::string Utf8(const std::string& text) {
  return text;
}

std::string Shown(std::string line) {
  return line;
}

RunEnd RunList(const CommandLine& line, Tally& tally) {
  RunEnd end;
  end.refused = 2;
  if (!line.output_dir.empty()) {
    struct stat dir;
    if (::stat(line.output_dir.c_str(), &dir) != 0) {
      Diagnostic("--output-dir " + EscapeForText(line.output_dir) + ": " + ErrorText(errno));
      return end;
    }
    if (!S_ISDIR(dir.st_mode)) {
      Diagnostic("--output-dir " + EscapeForText(line.output_dir) + ": not a folder");
      return end;
    }
  }
  // '-' puts the repaired font on standard output: the results go to standard error then.
  const bool font_to_stdout = line.stdin_font && !line.dry_run;
  if (font_to_stdout && ::isatty(STDOUT_FILENO)) {
    Diagnostic("standard output is a terminal; send the font read from '-' to a file or a pipe");
    return end;
  }
  if (line.stdin_font && ::isatty(STDIN_FILENO)) {
    Diagnostic("standard input is a terminal; give '-' the font from a file or a pipe");
    return end;
  }
  int list_fd = -1;
  if (!line.files_from.empty()) {
    list_fd = line.files_from == "-" ? STDIN_FILENO
                                     : ::open(line.files_from.c_str(), O_RDONLY | O_CLOEXEC);
    if (list_fd < 0) {
      Diagnostic("cannot read the list " + EscapeForText(line.files_from) + ": " +
                 ErrorText(errno));
      return end;
    }
  }
  // Before any thread starts, so every thread has the signals blocked.
  SignalWatch::BlockSignals();
  unsigned jobs = line.jobs;
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  end = PosixRun(line, tally, list_fd, jobs, font_to_stdout).Run();
  if (list_fd > STDIN_FILENO) ::close(list_fd);
  return end;
}

}  // namespace host
}  // namespace refit::cli

int main(int argc, char** argv) {
  return refit::cli::FrontEnd().Main(argc, argv);
}

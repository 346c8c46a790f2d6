// fontrefit on Windows: the command line of the Linux program (cli/fontrefit_main.cpp) in a
// Windows console. What differs is what the system gives: paths come in the ANSI code page and
// wildcards in them are expanded here (the Windows shell passes them on as they are); a folder
// is listed with FindFirstFileA; the repairs run on Win32 threads (Windows 2000 has no condition
// variables, and the win32 thread model of the compiler no std::thread), which take the listed
// fonts in order and are reported in list order; Ctrl+C and Ctrl+Break reach the console
// handler, which stops the run after the repairs under way; text goes out in the console's code
// page and --json in UTF-8.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/file_report.h"
#include "cli/font_item.h"
#include "cli/front_end.h"
#include "cli/repair_one.h"
#include "engine/font_repair.h"
#include "engine/host_file.h"

namespace {

using namespace refit::cli;

// An item named by its path (fontrefit.exe lists folders by path, never by descriptor).
FontItem PathItem(const std::string& path, std::string key) {
  FontItem item;
  item.path = path;
  item.key = std::move(key);
  return item;
}

// What the Linux program returns when the reader of its output has gone (kReaderGone).
constexpr int kReaderGone = 128 + 13;

// ---- text in code pages ----

std::string Convert(std::string_view text, UINT from, UINT to) {
  if (from == to || text.empty()) return std::string(text);
  const int size = static_cast<int>(text.size());
  const int wide_length = MultiByteToWideChar(from, 0, text.data(), size, nullptr, 0);
  if (wide_length <= 0) return std::string(text);
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(from, 0, text.data(), size, wide.data(), wide_length);
  const int length =
      WideCharToMultiByte(to, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string(text);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(to, 0, wide.data(), wide_length, out.data(), length, nullptr, nullptr);
  return out;
}

// Paths and the engine's texts (which quote paths) are in the ANSI code page; the reports are
// made in UTF-8, as on Linux.
std::string ToUtf8(std::string_view text) {
  return Convert(text, GetACP(), CP_UTF8);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Where text for people goes: a console in its output code page, a file or pipe in the ANSI
// code page, as Windows programs write them. JSON stays UTF-8.
class Output {
 public:
  explicit Output(DWORD which) : handle_(GetStdHandle(which)) {
    code_page_ = IsConsole(handle_) ? GetConsoleOutputCP() : GetACP();
  }
  bool WriteText(const std::string& utf8) { return WriteBytes(Convert(utf8, CP_UTF8, code_page_)); }
  bool WriteBytes(const std::string& bytes) {
    if (failed_) return false;
    for (std::size_t done = 0; done < bytes.size();) {
      DWORD wrote = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
      if (!WriteFile(handle_, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) {
        error_ = GetLastError();
        failed_ = true;
        return false;
      }
      done += wrote;
    }
    return true;
  }
  bool failed() const { return failed_; }
  // The reader of a pipe has gone.
  bool reader_gone() const { return error_ == ERROR_NO_DATA || error_ == ERROR_BROKEN_PIPE; }
  DWORD error() const { return error_; }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
  UINT code_page_;
  bool failed_ = false;
  DWORD error_ = 0;
};

Output& StandardError() {
  static Output error(STD_ERROR_HANDLE);
  return error;
}

Output& StandardOutput() {
  static Output out(STD_OUTPUT_HANDLE);
  return out;
}

void Diagnostic(const std::string& utf8) {
  StandardError().WriteText("fontrefit: " + utf8 + "\n");
}

std::string SystemText(DWORD error) {
  char text[512];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, text, sizeof text, nullptr);
  std::string out(text, length);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) {
    out.pop_back();
  }
  return out.empty() ? "error " + std::to_string(error) : ToUtf8(out);
}

// True when standard output and standard error are one: failures are then written once.
bool SameStream() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(out) && IsConsole(err)) return true;
  BY_HANDLE_FILE_INFORMATION a, b;
  return GetFileType(out) == FILE_TYPE_DISK && GetFileInformationByHandle(out, &a) &&
         GetFileInformationByHandle(err, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// ---- the list ----

// The last component of a path starts after its last '\' or '/' (scanned by character: the
// second byte of a double-byte character may be 0x5C) or a drive's ':'.
std::size_t NameStart(const std::string& path) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < path.size(); ++at) {
    const char c = path[at];
    if (c == '\\' || c == '/' || (c == ':' && at == 1)) {
      start = at + 1;
    } else if (IsDBCSLeadByte(static_cast<BYTE>(c)) && at + 1 < path.size()) {
      ++at;
    }
  }
  return start;
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  const bool ends = last == ':' || (NameStart(folder) == folder.size() && last != ':');
  return ends ? folder + name : folder + "\\" + name;
}

// Which file a path names: its volume and file index, else the path.
std::string KeyOf(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  std::string key = "path:" + path;
  if (file != INVALID_HANDLE_VALUE) {
    if (GetFileInformationByHandle(file, &info)) {
      key = std::to_string(info.dwVolumeSerialNumber) + ":" +
            std::to_string(std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow);
    }
    CloseHandle(file);
  }
  return key;
}

class Lister {
 public:
  // `identify`: the fonts are keyed by the file they are, so that of two paths of one file the
  // second is repaired after the first; with one worker they are done in list order anyway, and
  // the file's identity, which costs Wine a call of another process, is not asked for.
  Lister(bool follow, bool identify, std::vector<FontItem>& items, std::vector<std::string>& notes)
      : follow_(follow), identify_(identify), items_(items), notes_(notes) {}

  void AddPath(const std::string& path) {
    const std::size_t name = NameStart(path);
    if (path.find_first_of("*?", name) != std::string::npos) return AddMatches(path, name);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return AddFolder(path);
    }
    // Missing or not a file: the engine's open says why.
    items_.push_back(PathItem(path, Key(path)));
  }
  std::size_t empty_folders() const { return empty_folders_; }

 private:
  struct Entry {
    std::string name;
    bool link;
  };

  // The regular files a pattern names, sorted; none: the pattern itself, for the engine to
  // refuse, as a shell passes a pattern that matches nothing.
  void AddMatches(const std::string& pattern, std::size_t name) {
    const std::vector<Entry> found = Find(pattern);
    const std::string folder = pattern.substr(0, name);
    std::size_t added = 0;
    for (const Entry& entry : found) {
      if (entry.link && !follow_) continue;
      const std::string path = folder + entry.name;
      items_.push_back(PathItem(path, Key(path)));
      ++added;
    }
    if (added == 0) {
      items_.push_back(PathItem(pattern, "path:" + pattern));
    }
  }

  void AddFolder(const std::string& folder) {
    std::vector<Entry> found = Find(Joined(folder, "*"));
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const Entry& entry) { return !HasTtfEnding(entry.name); }),
                found.end());
    std::size_t added = 0;
    for (const Entry& entry : found) {
      const std::string path = Joined(folder, entry.name);
      if (entry.link && !follow_) {
        notes_.push_back("skipped the symbolic link " + path +
                         " (give --follow-symlinks to follow links in folders)");
        continue;
      }
      items_.push_back(PathItem(path, Key(path)));
      ++added;
    }
    if (added == 0 &&
        std::none_of(found.begin(), found.end(), [](const Entry& entry) { return entry.link; })) {
      ++empty_folders_;
      notes_.push_back("no .ttf files in " + folder);
    }
  }

  // The files (not folders) that FindFirstFileA finds for `pattern`, sorted by name; links
  // (reparse points) marked.
  static std::vector<Entry> Find(const std::string& pattern) {
    std::vector<Entry> found;
    WIN32_FIND_DATAA data;
    const HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      found.push_back(
          {data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return found;
  }

  std::string Key(const std::string& path) const {
    return identify_ ? KeyOf(path) : "path:" + path;
  }

  bool follow_;
  bool identify_;
  std::vector<FontItem>& items_;
  std::vector<std::string>& notes_;
  std::size_t empty_folders_ = 0;
};

// The paths of --files-from: one per line (a line's carriage return, which no Windows file name
// holds, is dropped) or one per NUL byte; empty ones are skipped.
bool ReadList(const std::string& from, bool null_separated, std::vector<std::string>& paths,
              std::string& error) {
  std::FILE* list = from == "-" ? stdin : std::fopen(from.c_str(), "rb");
  if (list == nullptr) {
    error = SystemText(GetLastError());
    return false;
  }
  if (list == stdin) _setmode(_fileno(stdin), _O_BINARY);
  std::string bytes;
  char block[65536];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, list)) > 0;) {
    bytes.append(block, got);
  }
  const bool read_error = std::ferror(list) != 0;
  if (list != stdin) std::fclose(list);
  if (read_error) {
    error = "read error";
    return false;
  }
  const char end = null_separated ? '\0' : '\n';
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t stop = bytes.find(end, at);
    if (stop == std::string::npos) stop = bytes.size();
    std::string path = bytes.substr(at, stop - at);
    if (!null_separated && !path.empty() && path.back() == '\r') path.pop_back();
    if (!path.empty()) paths.push_back(std::move(path));
    at = stop + 1;
  }
  return true;
}

// ---- the run ----

volatile LONG g_stop = 0;
volatile LONG g_stopped_by = -1;  // the console event that stopped the run
HANDLE g_workers_done = nullptr;  // set once every worker has ended

BOOL WINAPI OnConsoleEvent(DWORD event) {
  InterlockedCompareExchange(&g_stopped_by, static_cast<LONG>(event), -1);
  InterlockedExchange(&g_stop, 1);
  // Closing the console, logging off or shutting down ends the process once this returns:
  // the repairs under way are let finish first.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    if (g_workers_done != nullptr) WaitForSingleObject(g_workers_done, 20000);
  }
  return TRUE;
}

struct Job {
  FontItem item;
  std::size_t after = static_cast<std::size_t>(-1);  // the earlier job of the same file
  FileResult result;
  volatile LONG done = 0;
};

struct Run {
  RepairSettings settings;
  const CommandLine* line = nullptr;
  bool same_stream = false;
  std::vector<Job> jobs;
  volatile LONG next = 0;
  volatile LONG workers = 0;
  HANDLE progress = nullptr;  // auto-reset: a job is done, or a worker ended
};

// The report's texts escape a backslash, which on Linux is part of a name; on Windows it is the
// separator of every path (no name holds one, nor a control character), so it is shown as it is.
std::string Separators(std::string text) {
  for (std::size_t at = 0; (at = text.find("\\\\", at)) != std::string::npos; ++at) {
    text.erase(at, 1);
  }
  return text;
}

void Format(const CommandLine& line, bool same_stream, FileResult& result) {
  result.path = ToUtf8(result.path);
  result.outcome.error = ToUtf8(result.outcome.error);
  result.outcome.recovery = ToUtf8(result.outcome.recovery);
  const FileStatus status = StatusOf(result);
  if (line.quiet && status != FileStatus::kFailed) return;
  if (line.json) {
    result.out_text = JsonLine(result, line.mode, line.verbose) + "\n";
    return;
  }
  const std::string text = Separators(TextLine(result));
  result.out_text = text + "\n" + Separators(TextDetailLines(result, line.verbose));
  if (status == FileStatus::kFailed && !same_stream) result.err_text = text + "\n";
}

unsigned __stdcall Work(void* argument) {
  Run& run = *static_cast<Run*>(argument);
  for (;;) {
    if (g_stop != 0) break;
    const std::size_t index = static_cast<std::size_t>(InterlockedIncrement(&run.next) - 1);
    if (index >= run.jobs.size()) break;
    Job& job = run.jobs[index];
    // A file named twice is repaired once after the other: the earlier one is under way.
    while (job.after != static_cast<std::size_t>(-1) && run.jobs[job.after].done == 0) Sleep(1);
    job.result = RepairOne(job.item, run.settings);
    Format(*run.line, run.same_stream, job.result);
    InterlockedExchange(&job.done, 1);
    SetEvent(run.progress);
  }
  if (InterlockedDecrement(&run.workers) == 0) SetEvent(g_workers_done);
  SetEvent(run.progress);
  return 0;
}

// The exit status and name of the console event that stopped the run, as the Linux program's
// 128 + signal.
int StopStatus(LONG event) {
  return 128 + (event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM);
}
const char* StopName(LONG event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "the console's closing";
    default:
      return "the session's end";
  }
}

}  // namespace

namespace refit::cli {
// fontrefit.exe makes no repaired copies (refused in main): every repair is in place.
FileResult RepairOne(const FontItem& item, const RepairSettings& settings) {
  return RepairInPlace(item, settings);
}
}  // namespace refit::cli

namespace refit::cli::host {

bool WriteOut(std::string_view text) {
  return StandardOutput().WriteText(std::string(text));
}

bool OutputReaderGone() {
  return StandardOutput().reader_gone();
}

std::string OutputErrorText() {
  return SystemText(StandardOutput().error());
}

int ReaderGoneStatus() {
  return kReaderGone;
}

void Diagnostic(const std::string& text) {
  ::Diagnostic(text);
}

std::string Utf8(const std::string& text) {
  return ToUtf8(text);
}

std::string Shown(std::string line) {
  return Separators(std::move(line));
}

RunEnd RunList(const CommandLine& line, Tally& tally) {
  RunEnd end;
  Output& out = StandardOutput();
  if (!line.output.empty() || !line.output_dir.empty() || line.stdin_font || line.recursive ||
      line.one_file_system) {
    // Repaired copies and the search of sub-folders are not built for Windows yet: refused
    // rather than taken for a repair in place of the whole list.
    Diagnostic(std::string(line.recursive || line.one_file_system
                               ? "-r and -x are"
                               : "-o, --output-dir and '-' are") +
               " not available in fontrefit.exe; see 'fontrefit --help' on Linux");
    end.refused = 2;
    return end;
  }
  std::vector<std::string> paths = line.paths;
  std::string error;
  if (!line.files_from.empty() && !ReadList(line.files_from, line.null_separated, paths, error)) {
    Diagnostic("cannot read the list " + EscapeForText(ToUtf8(line.files_from)) + ": " + error);
    end.refused = 2;
    return end;
  }
  std::vector<FontItem> items;
  std::vector<std::string> notes;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const unsigned jobs =
      line.jobs != 0 ? line.jobs : std::max<unsigned>(1, system.dwNumberOfProcessors);
  Lister lister(line.follow_symlinks, jobs > 1, items, notes);
  for (const std::string& path : paths) lister.AddPath(path);
  if (!line.quiet) {
    for (const std::string& note : notes) Diagnostic(Separators(EscapeForText(ToUtf8(note))));
  }

  Run run;
  run.line = &line;
  run.same_stream = SameStream();
  run.settings.mode = line.mode;
  run.settings.dry_run = line.dry_run;
  run.settings.sync = line.sync;
  run.settings.brand_only = !line.all;
  run.settings.with_console = line.verbose && line.json;
  run.jobs.resize(items.size());
  {
    std::vector<std::pair<std::string, std::size_t>> last;  // key, latest job
    for (std::size_t i = 0; i < items.size(); ++i) {
      for (auto& [key, index] : last) {
        if (key == items[i].key) {
          run.jobs[i].after = index;
          index = i;
          break;
        }
      }
      if (run.jobs[i].after == static_cast<std::size_t>(-1)) last.emplace_back(items[i].key, i);
      run.jobs[i].item = std::move(items[i]);
    }
  }

  const unsigned workers =
      static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(1, run.jobs.size())));
  run.progress = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  g_workers_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // The fonts of a folder share one listing of it (Wine reads a whole folder to answer for a
  // name it does not hold).
  refit::engine::ShareFolderListings(true);
  run.workers = static_cast<LONG>(workers);
  std::vector<HANDLE> threads;
  for (unsigned i = 0; i < workers; ++i) {
    const uintptr_t thread = _beginthreadex(nullptr, 0, Work, &run, 0, nullptr);
    if (thread == 0) {
      InterlockedDecrement(&run.workers);
      continue;
    }
    threads.push_back(reinterpret_cast<HANDLE>(thread));
  }
  if (threads.empty()) {
    Diagnostic("cannot start a thread: " + SystemText(GetLastError()));
    end.refused = 1;
    return end;
  }

  // The results in list order, as they are done; after a stop, those of the repairs that were
  // under way.
  bool output_gone = false;
  for (Job& job : run.jobs) {
    while (job.done == 0 && run.workers > 0) WaitForSingleObject(run.progress, 100);
    if (job.done == 0) break;
    tally.Add(job.result);
    if (output_gone || job.result.out_text.empty()) continue;
    const bool written =
        line.json ? out.WriteBytes(job.result.out_text) : out.WriteText(job.result.out_text);
    if (!job.result.err_text.empty()) StandardError().WriteText(job.result.err_text);
    if (!written) {
      output_gone = true;
      InterlockedExchange(&g_stop, 1);
    }
  }
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  if (out.failed() && out.reader_gone()) {
    end.reader_gone = kReaderGone;
    return end;
  }
  end.output_failed = out.failed();
  if (end.output_failed) end.output_error = SystemText(out.error());
  const LONG stopped_by = g_stopped_by;
  if (stopped_by >= 0) {
    end.stop_status = StopStatus(stopped_by);
    end.stop_name = StopName(stopped_by);
  }
  end.empty_folders = lister.empty_folders();
  return end;
}

}  // namespace refit::cli::host

int main(int argc, char** argv) {
  return refit::cli::FrontEnd().Main(argc, argv);
}

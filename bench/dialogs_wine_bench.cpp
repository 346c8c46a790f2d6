// The Windows dialog programs under Wine, timed by the Windows build's dialog driver
// (tests/windows/dialog_driver.cpp) in an Xvfb display and a Wine prefix of the benchmark's own:
//   dialogs_wine_bench [--benchmark_filter=...]
// Wine/Start: from the start of ttfrefit.exe to its main dialog shown, as `ratio` to the start
// of Wine's own notepad to its window, measured in the same run (the floor: what any Win32
// program with a window costs Wine to start). Wine/Name: name.exe over 1,000 small brand fonts
// (the sample that name repacks), started, the files chosen in its open-file dialog, repaired
// with its progress bar and the completion box answered, against the Linux name doing the same
// headless over the stand-in system in the same run (`ratio`: Wine's time over Linux's);
// `wine_repair_ms` is the part from 确定 to the completion box. The repairs of both are checked
// against each other. The programs come from build-windows/ (TTFREFIT_WINDOWS_DIALOGS_DIR at
// configure time, or DIALOGS_WINE_DIR); the Linux name is this build's.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSmallFonts = 1000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string WindowsDir() {
  const char* other = std::getenv("DIALOGS_WINE_DIR");
  return other != nullptr && *other != '\0' ? other : TTFREFIT_WINDOWS_DIALOGS_DIR;
}

// A path of this machine as Wine sees it: its drive Z: is the root folder.
std::string WinePath(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

// Runs a program with standard error to /dev/null and standard output to `output` (or to
// /dev/null); its exit status, or -1.
int Run(std::vector<std::string> arguments, const std::string& output = "/dev/null") {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An Xvfb display among :81-:89 and a Wine prefix booted with it, the benchmark's own; both
// ended at exit.
class WineSession {
 public:
  WineSession() {
    for (int n = 81; n <= 89 && display_.empty(); ++n) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
      const std::string display = ":" + std::to_string(n);
      std::vector<std::string> args = {"Xvfb",        display,     "-screen", "0",
                                       "1024x768x24", "-nolisten", "tcp"};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      if (posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) xvfb_ = 0;
      posix_spawn_file_actions_destroy(&actions);
      if (xvfb_ == 0) return;
      for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) ::usleep(100000);
      if (std::filesystem::exists(socket)) {
        display_ = display;
      } else {
        ::kill(xvfb_, SIGTERM);
        ::waitpid(xvfb_, nullptr, 0);
        xvfb_ = 0;
      }
    }
    if (display_.empty()) return;
    char name[] = "/tmp/dialogs-wine-bench-XXXXXX";
    path_ = ::mkdtemp(name);
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::setenv("WINEPREFIX", (path_ + "/prefix").c_str(), 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    // The programs' code page 936, as in the tests.
    ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
    ok_ = Run({"wineboot", "-i"}) == 0 && Run({"wineserver", "-w"}) == 0 &&
          Run({"wine", "reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/d", "win2k",
               "/f"}) == 0;
  }
  ~WineSession() {
    if (!path_.empty()) {
      Run({"wineserver", "-k"});
      std::error_code error;
      std::filesystem::remove_all(path_, error);
    }
    if (xvfb_ != 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // Runs the driver with these arguments; the value of its "time KIND MS [repair MS]" line, or
  // a negative number when it failed.
  double Driver(const std::vector<std::string>& arguments, double* repair_ms = nullptr) const {
    std::vector<std::string> command = {"wine", WindowsDir() + "/tests/windows/dialog_driver.exe"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string output = File("driver.log");
    Run(command, output);
    double ms = -1;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("FAIL", 0) == 0) {
        std::fprintf(stderr, "dialog_driver: %s\n", line.c_str());
        return -1;
      }
      char kind[32] = {};
      double repair = 0;
      const int read = std::sscanf(line.c_str(), "time %31s %lf repair %lf", kind, &ms, &repair);
      if (read >= 2 && repair_ms != nullptr) *repair_ms = read == 3 ? repair : 0;
      if (read >= 2) break;
    }
    return ms;
  }

 private:
  pid_t xvfb_ = 0;
  std::string display_;
  std::string path_;
  bool ok_ = false;
};

WineSession& Wine() {
  static WineSession session;
  return session;
}

void Start(benchmark::State& state) {
  if (!Wine().ok()) return state.SkipWithError("Wine or Xvfb cannot start here");
  const std::string ttfrefit = WinePath(WindowsDir() + "/windows/ttfrefit.exe");
  double refit_ms = 0, notepad_ms = 0;
  for (auto _ : state) {
    const double notepad = Wine().Driver({"start-time", "notepad.exe"});
    const double refit = Wine().Driver({"start-time", ttfrefit});
    if (notepad < 0 || refit < 0) return state.SkipWithError("a program did not show its window");
    notepad_ms += notepad;
    refit_ms += refit;
    state.SetIterationTime(refit / 1000);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["notepad_ms"] = notepad_ms / n;
  state.counters["ttfrefit_ms"] = refit_ms / n;
  state.counters["ratio"] = refit_ms / notepad_ms;
}
BENCHMARK(Start)->Name("Wine/Start")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void Name(benchmark::State& state) {
  if (!Wine().ok()) return state.SkipWithError("Wine or Xvfb cannot start here");
  const std::string font = ReadAll(TTFREFIT_SAMPLE_FONT);
  const std::string linux_fonts = Wine().File("root/c/fonts"), wine_fonts = Wine().File("wine");
  auto fill = [&] {
    for (const std::string& folder : {linux_fonts, wine_fonts}) {
      std::filesystem::create_directories(folder);
      for (int i = 0; i < kSmallFonts; ++i) {
        std::ofstream(folder + "/f" + std::to_string(10000 + i) + ".ttf", std::ios::binary) << font;
      }
    }
  };
  // The Linux name, headless over the stand-in system: drive C: is root/c.
  std::filesystem::create_directories(linux_fonts);
  std::ofstream(Wine().File("root/standin.conf"))
      << "drive C = fixed " << Wine().File("root/c") << "\n";
  std::string names;
  for (int i = 0; i < kSmallFonts; ++i) names += " \"f" + std::to_string(10000 + i) + ".ttf\"";
  std::ofstream(Wine().File("name.script")) << "click 1000\ntype 1152 C:\\fonts\nclick 1\ntype 1152"
                                            << names << "\nclick 1\nclick 1\nmessage ok\n";
  ::setenv("TTFREFIT_UI", "headless", 1);
  ::setenv("TTFREFIT_SCRIPT", Wine().File("name.script").c_str(), 1);
  ::setenv("TTFREFIT_LOG", Wine().File("name.log").c_str(), 1);
  ::setenv("TTFREFIT_ROOT", Wine().File("root").c_str(), 1);

  double linux_s = 0, wine_s = 0, wine_repair_s = 0;
  for (auto _ : state) {
    fill();
    auto start = Clock::now();
    const int linux_status = Run({TTFREFIT_NAME});
    linux_s += std::chrono::duration<double>(Clock::now() - start).count();
    double repair_ms = 0;
    const double wine_ms = Wine().Driver({"name-time", WinePath(WindowsDir() + "/windows/name.exe"),
                                          WinePath(wine_fonts), std::to_string(kSmallFonts)},
                                         &repair_ms);
    if (linux_status != 0) return state.SkipWithError("the Linux name's run failed");
    if (wine_ms < 0) return state.SkipWithError("name.exe's run failed");
    wine_s += wine_ms / 1000;
    wine_repair_s += repair_ms / 1000;
    state.SetIterationTime(wine_ms / 1000);
    for (int i = 0; i < kSmallFonts; i += 97) {
      const std::string name = "/f" + std::to_string(10000 + i) + ".ttf";
      const std::string repaired = ReadAll(linux_fonts + name);
      if (repaired == font || ReadAll(wine_fonts + name) != repaired) {
        return state.SkipWithError("a font was not repaired as the Linux name repairs it");
      }
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["linux_ms"] = 1000 * linux_s / n;
  state.counters["wine_ms"] = 1000 * wine_s / n;
  state.counters["wine_repair_ms"] = 1000 * wine_repair_s / n;
  state.counters["ratio"] = wine_s / linux_s;
}
BENCHMARK(Name)->Name("Wine/Name")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

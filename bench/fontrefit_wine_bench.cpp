// fontrefit.exe under Wine against the Linux fontrefit, in the same run, as ratios:
//   fontrefit_wine_bench [--benchmark_filter=...]
// Wine/Large: a fresh repair of a brand copy of BabelStoneHan.ttf (51 MB, fonts-babelstone-han),
// `fontrefit FILE` then `wine fontrefit.exe FILE`, the copy put back between them with the timer
// paused. Wine/Small: a folder of 1,000 small brand fonts (the sample Song font), made afresh
// before each run, `fontrefit --jobs 1 DIR` then `wine fontrefit.exe --jobs 1 DIR`. Each run is a
// process of its own, as a user starts it, with standard output to /dev/null; both programs'
// repairs are checked byte for byte against each other. `ratio` is Wine's time over Linux's,
// over all iterations; the time shown is Wine's. Wine runs in a prefix of the benchmark's own,
// made at start, whose wineserver stays up across the runs (as in a user's session) and is ended
// at the end. The Windows program is build-windows/'s (TTFREFIT_WINDOWS_FONTREFIT at configure
// time, or FONTREFIT_WINE_PROGRAM).
#include <fcntl.h>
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

#include "bench/brand_copy.h"
#include "bench/sample_digest.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLargeFont[] = "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf";
constexpr int kSmallFonts = 1000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string WineProgram() {
  const char* other = std::getenv("FONTREFIT_WINE_PROGRAM");
  return other != nullptr && *other != '\0' ? other : TTFREFIT_WINDOWS_FONTREFIT;
}

// Runs the program with standard output and error to /dev/null; its exit status, or -1.
int Run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The benchmark's own Wine prefix, made once, ended at exit.
class WinePrefix {
 public:
  WinePrefix() {
    char name[] = "/tmp/fontrefit-wine-bench-XXXXXX";
    path_ = ::mkdtemp(name);
    ::setenv("WINEPREFIX", path_.c_str(), 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    ::unsetenv("DISPLAY");
    ok_ = Run({"wineboot", "-i"}) == 0 && Run({"wine", "reg", "add", "HKCU\\Software\\Wine", "/v",
                                               "Version", "/d", "win2k", "/f"}) == 0;
  }
  ~WinePrefix() {
    Run({"wineserver", "-k"});
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

WinePrefix& Wine() {
  static WinePrefix prefix;
  return prefix;
}

class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/fontrefit-wine-bench-files-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~Scratch() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void Large(benchmark::State& state) {
  if (!Wine().ok()) return state.SkipWithError("Wine cannot start here");
  Scratch scratch;
  const std::string linux_copy = scratch.File("linux.ttf"), wine_copy = scratch.File("wine.ttf");
  std::string error;
  const refit::bench::Spoilt spoilt = refit::bench::MakeBrandCopy(kLargeFont, linux_copy, error);
  if (spoilt.ranges.empty()) return state.SkipWithError(error.c_str());
  std::filesystem::copy_file(linux_copy, wine_copy);
  double linux_s = 0, wine_s = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const int linux_status = Run({TTFREFIT_FONTREFIT, linux_copy});
    linux_s += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    const int wine_status = Run({"wine", WineProgram(), wine_copy});
    const double wine_run = std::chrono::duration<double>(Clock::now() - start).count();
    wine_s += wine_run;
    state.SetIterationTime(wine_run);
    if (linux_status != 0 || wine_status != 0) return state.SkipWithError("a repair failed");
    if (refit::bench::Digest(ReadAll(linux_copy)) != refit::bench::Digest(ReadAll(wine_copy))) {
      return state.SkipWithError("the two programs repaired the font differently");
    }
    if (!refit::bench::Restore(linux_copy, spoilt) || !refit::bench::Restore(wine_copy, spoilt)) {
      return state.SkipWithError("cannot put the brand copy back");
    }
  }
  state.counters["linux_ms"] = 1000 * linux_s / static_cast<double>(state.iterations());
  state.counters["wine_ms"] = 1000 * wine_s / static_cast<double>(state.iterations());
  state.counters["ratio"] = wine_s / linux_s;
}
BENCHMARK(Large)->Name("Wine/Large")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void Small(benchmark::State& state) {
  if (!Wine().ok()) return state.SkipWithError("Wine cannot start here");
  Scratch scratch;
  const std::string font = ReadAll(TTFREFIT_SAMPLE_FONT);
  const std::string folders[] = {scratch.File("linux"), scratch.File("wine")};
  auto fill = [&] {
    for (const std::string& folder : folders) {
      std::filesystem::create_directories(folder);
      for (int i = 0; i < kSmallFonts; ++i) {
        std::ofstream(folder + "/f" + std::to_string(10000 + i) + ".ttf", std::ios::binary) << font;
      }
    }
  };
  double linux_s = 0, wine_s = 0;
  for (auto _ : state) {
    fill();
    auto start = Clock::now();
    const int linux_status = Run({TTFREFIT_FONTREFIT, "--jobs", "1", folders[0]});
    linux_s += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    const int wine_status = Run({"wine", WineProgram(), "--jobs", "1", folders[1]});
    const double wine_run = std::chrono::duration<double>(Clock::now() - start).count();
    wine_s += wine_run;
    state.SetIterationTime(wine_run);
    if (linux_status != 0 || wine_status != 0) return state.SkipWithError("a repair failed");
    for (int i = 0; i < kSmallFonts; i += 97) {
      const std::string name = "/f" + std::to_string(10000 + i) + ".ttf";
      if (refit::bench::Digest(ReadAll(folders[1] + name)) != refit::bench::kRepairedSampleDigest ||
          refit::bench::Digest(ReadAll(folders[0] + name)) != refit::bench::kRepairedSampleDigest) {
        return state.SkipWithError("a font was not repaired as it should be");
      }
    }
  }
  state.counters["linux_ms"] = 1000 * linux_s / static_cast<double>(state.iterations());
  state.counters["wine_ms"] = 1000 * wine_s / static_cast<double>(state.iterations());
  state.counters["ratio"] = wine_s / linux_s;
}
BENCHMARK(Small)->Name("Wine/Small")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

// fontrefit.exe under Wine against the Linux fontrefit, in the same run, as ratios:
//   fontrefit_wine_bench [--benchmark_filter=...]
// Wine/Large/<font>: a fresh repair of a brand copy of gbsn00lp.ttf (5 MB,
// fonts-arphic-gbsn00lp) or BabelStoneHan.ttf (51 MB, fonts-babelstone-han), `fontrefit FILE`
// then `wine fontrefit.exe FILE`, each on a fresh copy of the brand copy;
// `linux_peak_KiB` and `wine_peak_KiB` are the largest resident sets of the two programs'
// processes (for Wine, its loader's process with the program in it), which must not grow with
// the font. Wine/Small: a folder of 1,000 small brand fonts (the sample Song font), made afresh
// before each run, `fontrefit --jobs 1 DIR` then `wine fontrefit.exe --jobs 1 DIR`. Each run is a
// process of its own, as a user starts it, with standard output to /dev/null; both programs'
// repairs are checked byte for byte against each other. `ratio` is Wine's time over Linux's,
// over all iterations; the time shown is Wine's. Each iteration also starts both programs with
// --version (`linux_start_ms`, `wine_start_ms`): `ratio_without_start` is the same ratio with
// each program's start taken off its run, and Wine/Small gives both per font
// (`wine_per_font_us`, `wine_per_font_without_start_us`, and Linux's). Wine runs in a prefix of the
// benchmark's own, made at start, whose wineserver stays up across the runs (as in a user's
// session) and is ended at the end. The Windows program is build-windows/'s
// (TTFREFIT_WINDOWS_FONTREFIT at configure time, or FONTREFIT_WINE_PROGRAM).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

const char* const kLargeFonts[] = {"/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf",
                                   "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf"};
constexpr int kSmallFonts = 1000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when the two files hold the same bytes, read a block at a time: this process stays small,
// so that the resident sets of the processes it starts, which begin as a share of its own, are
// theirs.
bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream one(a, std::ios::binary), other(b, std::ios::binary);
  std::vector<char> block_one(1 << 20), block_other(1 << 20);
  while (one && other) {
    one.read(block_one.data(), static_cast<std::streamsize>(block_one.size()));
    other.read(block_other.data(), static_cast<std::streamsize>(block_other.size()));
    if (one.gcount() != other.gcount() ||
        !std::equal(block_one.begin(), block_one.begin() + one.gcount(), block_other.begin())) {
      return false;
    }
  }
  return one.eof() && other.eof();
}

std::string WineProgram() {
  const char* other = std::getenv("FONTREFIT_WINE_PROGRAM");
  return other != nullptr && *other != '\0' ? other : TTFREFIT_WINDOWS_FONTREFIT;
}

// Runs the program with standard output and error to /dev/null; its exit status, or -1.
// `peak_kib`, when given, gets the largest resident set of the process, in KiB.
int Run(std::vector<std::string> arguments, long* peak_kib = nullptr) {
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
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  if (peak_kib != nullptr) *peak_kib = std::max(*peak_kib, usage.ru_maxrss);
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

// The two programs' runs and starts over a benchmark's iterations.
struct Times {
  double linux_s = 0, wine_s = 0, linux_start_s = 0, wine_start_s = 0, last_wine = 0;

  static double Timed(std::vector<std::string> arguments, long* peak_kib, int& status) {
    const auto start = Clock::now();
    status = Run(std::move(arguments), peak_kib);
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Each program started and ended with nothing to do (--version).
  void StartUps() {
    int status = 0;
    linux_start_s += Timed({TTFREFIT_FONTREFIT, "--version"}, nullptr, status);
    wine_start_s += Timed({"wine", WineProgram(), "--version"}, nullptr, status);
  }
  int Linux(std::vector<std::string> arguments, long* peak_kib = nullptr) {
    int status = 0;
    linux_s += Timed(std::move(arguments), peak_kib, status);
    return status;
  }
  int Wine(std::vector<std::string> arguments, long* peak_kib = nullptr) {
    int status = 0;
    last_wine = Timed(std::move(arguments), peak_kib, status);
    wine_s += last_wine;
    return status;
  }
  void Report(benchmark::State& state, int fonts) const {
    const double runs = static_cast<double>(state.iterations());
    state.counters["linux_ms"] = 1000 * linux_s / runs;
    state.counters["wine_ms"] = 1000 * wine_s / runs;
    state.counters["linux_start_ms"] = 1000 * linux_start_s / runs;
    state.counters["wine_start_ms"] = 1000 * wine_start_s / runs;
    state.counters["ratio"] = wine_s / linux_s;
    state.counters["ratio_without_start"] =
        (wine_s - wine_start_s) / std::max(1e-9, linux_s - linux_start_s);
    if (fonts > 1) {
      state.counters["linux_per_font_us"] = 1e6 * linux_s / runs / fonts;
      state.counters["wine_per_font_us"] = 1e6 * wine_s / runs / fonts;
      state.counters["linux_per_font_without_start_us"] =
          1e6 * (linux_s - linux_start_s) / runs / fonts;
      state.counters["wine_per_font_without_start_us"] =
          1e6 * (wine_s - wine_start_s) / runs / fonts;
    }
  }
};

void Large(benchmark::State& state) {
  if (!Wine().ok()) return state.SkipWithError("Wine cannot start here");
  Scratch scratch;
  const std::string pristine = scratch.File("brand.ttf"), linux_copy = scratch.File("linux.ttf"),
                    wine_copy = scratch.File("wine.ttf");
  // The brand copy is made by a process of its own, so that this one never holds the font: a
  // process it starts begins its resident set with this one's largest.
  if (Run({"/proc/self/exe", "--brand-copy", kLargeFonts[state.range(0)], pristine}) != 0) {
    return state.SkipWithError("cannot make the brand copy");
  }
  const auto copy_options = std::filesystem::copy_options::overwrite_existing;
  Times times;
  long linux_peak = 0, wine_peak = 0;
  for (auto _ : state) {
    times.StartUps();
    std::filesystem::copy_file(pristine, linux_copy, copy_options);
    std::filesystem::copy_file(pristine, wine_copy, copy_options);
    const int linux_status = times.Linux({TTFREFIT_FONTREFIT, linux_copy}, &linux_peak);
    const int wine_status = times.Wine({"wine", WineProgram(), wine_copy}, &wine_peak);
    state.SetIterationTime(times.last_wine);
    if (linux_status != 0 || wine_status != 0) return state.SkipWithError("a repair failed");
    if (!SameBytes(linux_copy, wine_copy)) {
      return state.SkipWithError("the two programs repaired the font differently");
    }
  }
  times.Report(state, 1);
  state.counters["linux_peak_KiB"] = static_cast<double>(linux_peak);
  state.counters["wine_peak_KiB"] = static_cast<double>(wine_peak);
}
BENCHMARK(Large)
    ->Name("Wine/Large")
    ->ArgName("font_5MB_51MB")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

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
  Times times;
  for (auto _ : state) {
    fill();
    times.StartUps();
    const int linux_status = times.Linux({TTFREFIT_FONTREFIT, "--jobs", "1", folders[0]});
    const int wine_status = times.Wine({"wine", WineProgram(), "--jobs", "1", folders[1]});
    state.SetIterationTime(times.last_wine);
    if (linux_status != 0 || wine_status != 0) return state.SkipWithError("a repair failed");
    for (int i = 0; i < kSmallFonts; i += 97) {
      const std::string name = "/f" + std::to_string(10000 + i) + ".ttf";
      if (refit::bench::Digest(ReadAll(folders[1] + name)) != refit::bench::kRepairedSampleDigest ||
          refit::bench::Digest(ReadAll(folders[0] + name)) != refit::bench::kRepairedSampleDigest) {
        return state.SkipWithError("a font was not repaired as it should be");
      }
    }
  }
  times.Report(state, kSmallFonts);
}
BENCHMARK(Small)->Name("Wine/Small")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // --brand-copy FONT FILE: writes the brand copy of FONT to FILE (see Large).
  if (argc == 4 && std::string(argv[1]) == "--brand-copy") {
    std::string error;
    if (refit::bench::MakeBrandCopy(argv[2], argv[3], error).ranges.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

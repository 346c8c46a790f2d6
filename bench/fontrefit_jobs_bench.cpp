// fontrefit over a folder of 5,000 small brand fonts in the page cache, by --jobs:
//   fontrefit_jobs_bench [--benchmark_filter=...]
// Jobs/Check/<N> runs `fontrefit --jobs N --dry-run DIR` (every font would change; nothing is
// written). Jobs/Repair/<N> runs `fontrefit --jobs N DIR` on fresh copies, made before each
// iteration with the timer paused. Each run is a separate process, as a user starts it, with
// standard output to /dev/null. `files_per_s` is the throughput; speed-up is read from the
// times of N and of 1; `peak_rss_KiB` is the largest resident set of its processes. After every run
// (timer paused) each font is checked byte for byte: as it was after a check, and after a repair
// the bytes the build before these changes wrote. Floor/3000: a folder of 3,000 of the fonts,
// `fontrefit --jobs 1 DIR` (the crash-safe commit included) against the floor, in this process,
// over the same files (open, read, sum of the 32-bit words, close; bench/read_floor.c); `ratio` is
// the repair's time per file over the floor's. FONTREFIT_BENCH_PROGRAM=PATH runs another build's
// fontrefit instead. What the machine itself gives N at once, for the speed-ups above (no fontrefit
// threads): Ceiling/Compute/<N>: N threads each run the same fixed loop of arithmetic;
// Ceiling/Floor/<N>: N threads each run the floor over their own N-th of the 5,000 fonts;
// Ceiling/Processes/<N>: N `fontrefit --jobs 1 --dry-run` processes at once, each over a folder of
// hard links to its own N-th of the fonts (nothing shared but the kernel and the machine).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/read_floor.h"
#include "bench/sample_digest.h"

extern char** environ;

namespace {

constexpr int kFonts = 5000;
constexpr int kFloorFonts = 3000;

using refit::bench::Digest;
using refit::bench::kRepairedSampleDigest;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class Folder {
 public:
  explicit Folder(int count) : count_(count) {
    char name[] = "/tmp/fontrefit-jobs-bench-XXXXXX";
    path_ = ::mkdtemp(name);
    font_ = ReadAll(TTFREFIT_SAMPLE_FONT);
    for (int i = 0; i < count_; ++i)
      files_.push_back(path_ + "/f" + std::to_string(10000 + i) + ".ttf");
    Fill();
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  // Writes every font afresh: each needs the repair again.
  void Fill() const {
    for (const std::string& file : files_) std::ofstream(file, std::ios::binary) << font_;
  }
  // True when every font holds the bytes with this digest, and nothing else is in the folder.
  bool AllAre(std::uint64_t digest) const {
    for (const std::string& file : files_) {
      if (Digest(ReadAll(file)) != digest) return false;
    }
    return std::distance(std::filesystem::directory_iterator(path_),
                         std::filesystem::directory_iterator()) == count_;
  }
  std::uint64_t original() const { return Digest(font_); }
  const std::string& path() const { return path_; }
  const std::vector<std::string>& files() const { return files_; }

 private:
  int count_;
  std::string path_;
  std::string font_;
  std::vector<std::string> files_;
};

Folder& Fonts() {
  static Folder folder(kFonts);
  return folder;
}

// The largest resident set of a fontrefit process run so far, in KiB (from wait4).
long peak_rss_kib = 0;

int RunFontrefit(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // FONTREFIT_BENCH_PROGRAM: another build's fontrefit, to compare.
  const char* other = std::getenv("FONTREFIT_BENCH_PROGRAM");
  std::string program = other != nullptr && *other != '\0' ? other : TTFREFIT_FONTREFIT;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) == pid) {
      peak_rss_kib = std::max(peak_rss_kib, usage.ru_maxrss);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

void JobsCheck(benchmark::State& state) {
  Folder& fonts = Fonts();
  peak_rss_kib = 0;
  const std::string jobs = std::to_string(state.range(0));
  RunFontrefit({"--jobs", jobs, "--dry-run", fonts.path()});  // warm the page cache
  for (auto _ : state) {
    if (RunFontrefit({"--jobs", jobs, "--dry-run", fonts.path()}) != 0) {
      state.SkipWithError("fontrefit failed");
      break;
    }
  }
  if (!fonts.AllAre(fonts.original())) state.SkipWithError("a check changed a font");
  state.counters["peak_rss_KiB"] = static_cast<double>(peak_rss_kib);
  state.counters["files_per_s"] =
      benchmark::Counter(static_cast<double>(kFonts) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void JobsRepair(benchmark::State& state) {
  Folder& fonts = Fonts();
  peak_rss_kib = 0;
  const std::string jobs = std::to_string(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    fonts.Fill();
    state.ResumeTiming();
    if (RunFontrefit({"--jobs", jobs, fonts.path()}) != 0) {
      state.SkipWithError("fontrefit failed");
      break;
    }
    state.PauseTiming();
    const bool right = fonts.AllAre(kRepairedSampleDigest);
    state.ResumeTiming();
    if (!right) {
      state.SkipWithError("a repaired font differs from the reference build's repair");
      break;
    }
  }
  state.counters["peak_rss_KiB"] = static_cast<double>(peak_rss_kib);
  state.counters["files_per_s"] =
      benchmark::Counter(static_cast<double>(kFonts) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void JobCounts(benchmark::internal::Benchmark* bench) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int jobs : {1, 2, 4, 8, 12, 15}) {
    if (jobs <= cores) bench->Arg(jobs);
  }
  if (cores > 15) bench->Arg(cores);
}

// fontrefit --jobs 1 over 3,000 small fonts, per file, against the floor over the same files.
void FloorRatio(benchmark::State& state) {
  static Folder fonts(kFloorFonts);
  static unsigned char block[READ_FLOOR_BLOCK];
  double floor_least = 1e9, repair_least = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    fonts.Fill();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    std::uint32_t sums = 0;
    for (const std::string& file : fonts.files()) {
      int ok = 0;
      sums += ReadFloorWordSum(file.c_str(), block, sizeof block, &ok);
      if (!ok) std::abort();  // the floor cannot read a font
    }
    benchmark::DoNotOptimize(sums);
    const auto t1 = std::chrono::steady_clock::now();
    const int status = RunFontrefit({"--jobs", "1", fonts.path()});
    const auto t2 = std::chrono::steady_clock::now();
    if (status != 0) {
      state.SkipWithError("fontrefit failed");
      break;
    }
    floor_least = std::min(floor_least, std::chrono::duration<double>(t1 - t0).count());
    repair_least = std::min(repair_least, std::chrono::duration<double>(t2 - t1).count());
    state.PauseTiming();
    const bool right = fonts.AllAre(kRepairedSampleDigest);
    state.ResumeTiming();
    if (!right) {
      state.SkipWithError("a repaired font differs from the reference build's repair");
      break;
    }
  }
  state.counters["floor_us_per_file"] = 1e6 * floor_least / kFloorFonts;
  state.counters["repair_us_per_file"] = 1e6 * repair_least / kFloorFonts;
  state.counters["ratio"] = repair_least / floor_least;
}

// Runs `work(k)` on N threads at once, k = 0 .. N-1, and waits for them.
template <typename Work>
void OnThreads(int count, const Work& work) {
  std::vector<std::thread> threads;
  for (int k = 0; k < count; ++k) threads.emplace_back(work, k);
  for (std::thread& thread : threads) thread.join();
}

void CeilingCompute(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    OnThreads(count, [](int k) {
      std::uint64_t x = static_cast<std::uint64_t>(k) + 1;
      for (int i = 0; i < 20'000'000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
      benchmark::DoNotOptimize(x);
    });
  }
}

void CeilingFloor(benchmark::State& state) {
  Folder& fonts = Fonts();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    OnThreads(count, [&](int k) {
      static thread_local unsigned char block[READ_FLOOR_BLOCK];
      std::uint32_t sums = 0;
      for (std::size_t i = static_cast<std::size_t>(k); i < fonts.files().size();
           i += static_cast<std::size_t>(count)) {
        int ok = 0;
        sums += ReadFloorWordSum(fonts.files()[i].c_str(), block, sizeof block, &ok);
        if (!ok) std::abort();  // the floor cannot read a font
      }
      benchmark::DoNotOptimize(sums);
    });
  }
}

void CeilingProcesses(benchmark::State& state) {
  Folder& fonts = Fonts();
  const int count = static_cast<int>(state.range(0));
  // Folders of hard links, one per process: the same files in the same page cache.
  const std::string top = fonts.path() + "-split" + std::to_string(count);
  std::vector<std::string> parts;
  for (int k = 0; k < count; ++k) {
    parts.push_back(top + "/" + std::to_string(k));
    std::filesystem::create_directories(parts.back());
  }
  for (std::size_t i = 0; i < fonts.files().size(); ++i) {
    const std::filesystem::path file(fonts.files()[i]);
    std::filesystem::create_hard_link(file, parts[i % parts.size()] / file.filename());
  }
  for (auto _ : state) {
    int failed = 0;
    std::vector<int> status(parts.size());
    OnThreads(count, [&](int k) {
      status[static_cast<std::size_t>(k)] = RunFontrefit({"--jobs", "1", "--dry-run", parts[k]});
    });
    for (int s : status) failed += s != 0;
    if (failed > 0) {
      state.SkipWithError("fontrefit failed");
      break;
    }
  }
  std::filesystem::remove_all(top);
}

BENCHMARK(FloorRatio)->Name("Floor/3000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JobsCheck)
    ->Name("Jobs/Check")
    ->Apply(JobCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(JobsRepair)
    ->Name("Jobs/Repair")
    ->Apply(JobCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CeilingCompute)
    ->Name("Ceiling/Compute")
    ->Apply(JobCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CeilingFloor)
    ->Name("Ceiling/Floor")
    ->Apply(JobCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CeilingProcesses)
    ->Name("Ceiling/Processes")
    ->Apply(JobCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

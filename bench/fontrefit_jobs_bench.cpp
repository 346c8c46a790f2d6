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

#include "bench/brand_copy.h"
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

// The largest resident set of a fontrefit process run so far, in KiB.
long peak_rss_kib = 0;

// Runs fontrefit with `arguments`. With `measure`, it runs under /usr/bin/time, which forks it
// from its own small process, and its peak resident set goes to peak_rss_kib: the kernel
// carries a process's peak across exec from the memory it had before, so a fontrefit started
// from this (large) process would report this process's peak.
int RunFontrefit(const std::vector<std::string>& arguments, bool measure = false) {
  std::vector<char*> argv;
  // FONTREFIT_BENCH_PROGRAM: another build's fontrefit, to compare.
  const char* other = std::getenv("FONTREFIT_BENCH_PROGRAM");
  std::string program = other != nullptr && *other != '\0' ? other : TTFREFIT_FONTREFIT;
  char time_program[] = "/usr/bin/time";
  char time_format[] = "-f%M";
  char time_output_flag[] = "-o";
  std::string time_output = std::filesystem::temp_directory_path() / "fontrefit-bench-rss";
  if (measure) {
    for (char* a : {time_program, time_format, time_output_flag}) argv.push_back(a);
    argv.push_back(time_output.data());
  }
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
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (measure) {
    long kib = 0;
    std::ifstream(time_output) >> kib;
    peak_rss_kib = std::max(peak_rss_kib, kib);
    std::filesystem::remove(time_output);
  }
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
  RunFontrefit({"--jobs", jobs, "--dry-run", fonts.path()}, /*measure=*/true);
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
  fonts.Fill();
  RunFontrefit({"--jobs", jobs, fonts.path()}, /*measure=*/true);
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

// ---- Fonts of real sizes ----

// 200 brand copies of the Debian fonts the tests install (/usr/share/fonts/truetype), taken in
// turn, each needing the repair; put back as they were before each repair.
class RealFolder {
 public:
  RealFolder() {
    char name[] = "/tmp/fontrefit-real-bench-XXXXXX";
    path_ = ::mkdtemp(name);
    std::vector<std::string> sources;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator("/usr/share/fonts/truetype")) {
      if (entry.is_regular_file() && entry.path().extension() == ".ttf") {
        sources.push_back(entry.path().string());
      }
    }
    std::sort(sources.begin(), sources.end());
    for (std::size_t i = 0; !sources.empty() && files_.size() < kRealFonts; ++i) {
      const std::string file = path_ + "/r" + std::to_string(1000 + i) + ".ttf";
      std::string error;
      refit::bench::Spoilt spoilt =
          refit::bench::MakeBrandCopy(sources[i % sources.size()], file, error);
      if (spoilt.ranges.empty()) {
        std::filesystem::remove(file);
        if (i > 4 * kRealFonts) break;
        continue;
      }
      files_.push_back(file);
      spoilt_.push_back(std::move(spoilt));
      bytes_ += std::filesystem::file_size(file);
    }
  }
  ~RealFolder() { std::filesystem::remove_all(path_); }
  bool Restore() const {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!refit::bench::Restore(files_[i], spoilt_[i])) return false;
    }
    return true;
  }
  // The digest of every file's bytes together.
  std::uint64_t Digests() const {
    std::uint64_t all = 0;
    for (const std::string& file : files_)
      all = all * 1099511628211ull ^ refit::bench::FileDigest(file);
    return all;
  }
  const std::string& path() const { return path_; }
  const std::vector<std::string>& files() const { return files_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  static constexpr std::size_t kRealFonts = 200;
  std::string path_;
  std::vector<std::string> files_;
  std::vector<refit::bench::Spoilt> spoilt_;
  std::uint64_t bytes_ = 0;
};

RealFolder& RealFonts() {
  static RealFolder folder;
  return folder;
}

// Real/Repair/<N>: `fontrefit --jobs N DIR` over the real-size folder (N = 0: no --jobs, the
// default); every run's fonts must end with the same bytes as the first run's.
void RealRepair(benchmark::State& state) {
  RealFolder& fonts = RealFonts();
  if (fonts.files().empty()) {
    state.SkipWithError("no fonts under /usr/share/fonts/truetype");
    return;
  }
  peak_rss_kib = 0;
  const long jobs = state.range(0);
  std::vector<std::string> arguments;
  if (jobs > 0) arguments = {"--jobs", std::to_string(jobs)};
  arguments.push_back(fonts.path());
  static std::uint64_t reference = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!fonts.Restore()) state.SkipWithError("cannot put the fonts back");
    state.ResumeTiming();
    if (RunFontrefit(arguments) != 0) {
      state.SkipWithError("fontrefit failed");
      break;
    }
    state.PauseTiming();
    const std::uint64_t digest = fonts.Digests();
    if (reference == 0) reference = digest;
    state.ResumeTiming();
    if (digest != reference) {
      state.SkipWithError("the repaired fonts differ from the first run's");
      break;
    }
  }
  fonts.Restore();
  RunFontrefit(arguments, /*measure=*/true);
  state.counters["peak_rss_KiB"] = static_cast<double>(peak_rss_kib);
  state.counters["MB"] = static_cast<double>(fonts.bytes()) / 1e6;
  state.counters["digest_low"] = static_cast<double>(reference & 0xFFFFFF);
}

// Real/Ceiling/<N>: N threads each reading and summing once (the floor) their share of the
// real-size fonts, the shares as even in bytes as whole files allow (largest first, each to the
// share with the fewest bytes): the speed-up the machine gives N at once on this folder.
void RealCeiling(benchmark::State& state) {
  RealFolder& fonts = RealFonts();
  const int count = static_cast<int>(state.range(0));
  std::vector<std::string> by_size = fonts.files();
  std::sort(by_size.begin(), by_size.end(), [](const std::string& a, const std::string& b) {
    return std::filesystem::file_size(a) > std::filesystem::file_size(b);
  });
  std::vector<std::vector<std::string>> shares(static_cast<std::size_t>(count));
  std::vector<std::uint64_t> share_bytes(shares.size(), 0);
  for (const std::string& file : by_size) {
    const std::size_t least = static_cast<std::size_t>(
        std::min_element(share_bytes.begin(), share_bytes.end()) - share_bytes.begin());
    shares[least].push_back(file);
    share_bytes[least] += std::filesystem::file_size(file);
  }
  for (auto _ : state) {
    OnThreads(count, [&](int k) {
      static thread_local unsigned char block[READ_FLOOR_BLOCK];
      std::uint32_t sums = 0;
      for (const std::string& file : shares[static_cast<std::size_t>(k)]) {
        int ok = 0;
        sums += ReadFloorWordSum(file.c_str(), block, sizeof block, &ok);
        if (!ok) std::abort();
      }
      benchmark::DoNotOptimize(sums);
    });
  }
}

void RealJobCounts(benchmark::internal::Benchmark* bench) {
  bench->Arg(0);
  JobCounts(bench);
}

BENCHMARK(RealRepair)
    ->Name("Real/Repair")
    ->Apply(RealJobCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RealCeiling)
    ->Name("Real/Ceiling")
    ->Apply(JobCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

// Repair time, start-up and peak memory on brand copies of two large real fonts:
//   font_repair_bench [--benchmark_filter=...]
// RepairVsRead/<font> repairs a brand copy in this process and, in the same iterations, runs the
// floor (bench/read_floor.c: one pass of read() calls summing the file's words, -O3
// -march=native); `ratio` is repair time / floor time. ProcessRepairVsRead/<font> does the same
// with whole processes: fontrefit against the floor as a program of its own (read_floor), and
// StartUp/empty_file runs both on an empty file. PeakMemory/<font> reports how much the resident
// set and the heap grow during one repair, measured in a fresh process. WordSum/<kernel> sums
// words already in the cache. Every repair is checked to give the bytes of the reference build.
//
//   font_repair_bench --peak-of FILE         measures one repair (used by PeakMemory)
//   font_repair_bench --brand-copy FONT FILE  writes a brand copy of FONT to FILE
//   font_repair_bench --digest FILE           prints the digest the reference table holds
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/brand_copy.h"
#include "bench/read_floor.h"
#include "bench/sample_digest.h"
#include "engine/font_repair.h"
#include "engine/word_sum.h"

extern char** environ;

namespace {

// Heap use: every operator new and the engine's read buffer go through these counters.
std::atomic<long long> live_bytes{0};
std::atomic<long long> peak_bytes{0};

void Count(long long delta) {
  long long now = live_bytes.fetch_add(delta) + delta;
  for (long long peak = peak_bytes.load();
       now > peak && !peak_bytes.compare_exchange_weak(peak, now);) {
  }
}

// Each block carries its size in front so the delete can count it back.
void* CountedAllocate(std::size_t size) {
  auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (block == nullptr) return nullptr;
  *block = size;
  Count(static_cast<long long>(size));
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void CountedFree(void* pointer) {
  if (pointer == nullptr) return;
  auto* block =
      reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
  Count(-static_cast<long long>(*block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = CountedAllocate(size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* pointer) noexcept {
  CountedFree(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  CountedFree(pointer);
}

namespace {

using refit::bench::FileDigest;
using refit::bench::Spoilt;

// The engine frees its buffer with std::free, so its allocation is counted on the side.
void* CountingBufferAllocator(std::size_t size) {
  Count(static_cast<long long>(size));
  return std::malloc(size);
}

struct Font {
  const char* label;
  const char* path;
};
const Font kFonts[] = {
    {"gbsn00lp_5MB", "/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf"},
    {"BabelStoneHan_51MB", "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf"},
};

// What the reference build (the engine before its reads and sums were made faster) makes of the
// brand copy of each installed font: the digests of the source font, of its brand copy and of
// the copy after one Rebase repair (fontrefit FILE). A repair that gives other bytes fails the
// benchmark; a source font of another version has no entry and is checked by a second repair
// only (it must change nothing).
struct Reference {
  std::uint64_t source, brand_copy, repaired;
};
const Reference kReferences[] = {
    // gbsn00lp.ttf of fonts-arphic-gbsn00lp 2.11-16
    {0xA927D76011E1F922, 0xDA09345512ECFC8F, 0x44FFAC1D5903E06F},
    // BabelStoneHan.ttf of fonts-babelstone-han 15.0.5-2
    {0xAC941EDA17F5EBC4, 0x91F45C1DD64B4B6B, 0x05A3F6C49370DD79},
};

const Reference* FindReference(std::uint64_t source) {
  for (const Reference& reference : kReferences) {
    if (reference.source == source && source != 0) return &reference;
  }
  return nullptr;
}

std::string ScratchPath(const Font& font, const char* what) {
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/font_repair_bench." +
         std::to_string(::getpid()) + "." + font.label + "." + what + ".ttf";
}

// A brand copy of `font` ready for the benchmark, and the check of what a repair made of it.
class BrandCopy {
 public:
  BrandCopy(benchmark::State& state, const Font& font) : path_(ScratchPath(font, "brand")) {
    if (!std::filesystem::exists(font.path)) {
      state.SkipWithError(
          (std::string(font.path) + " is missing: run scripts/install-deps.sh").c_str());
      return;
    }
    std::string error;
    spoilt_ = refit::bench::MakeBrandCopy(font.path, path_, error);
    if (spoilt_.ranges.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    reference_ = FindReference(FileDigest(font.path));
    if (reference_ != nullptr && FileDigest(path_) != reference_->brand_copy) {
      state.SkipWithError("the brand copy differs from the one the reference digests were made of");
      return;
    }
    ready_ = true;
  }
  ~BrandCopy() { std::filesystem::remove(path_); }

  bool ready() const { return ready_; }
  const std::string& path() const { return path_; }
  bool Restore() const { return refit::bench::Restore(path_, spoilt_); }

  // After a repair: the bytes equal the reference build's, and a second repair changes nothing.
  bool CheckRepaired(benchmark::State& state) const {
    if (reference_ != nullptr) {
      if (FileDigest(path_) != reference_->repaired) {
        state.SkipWithError("the repaired font differs from the reference build's repair");
        return false;
      }
    }
    const std::uint64_t once = FileDigest(path_);
    refit::engine::RebaseEngine again;
    again.SetConsole(nullptr);
    const refit::engine::RepairOutcome outcome = again.RepairFont(path_);
    if (!outcome.ok || outcome.bytes_changed || FileDigest(path_) != once) {
      state.SkipWithError("a second repair changed the repaired font");
      return false;
    }
    return true;
  }
  bool checked_against_reference() const { return reference_ != nullptr; }

 private:
  std::string path_;
  Spoilt spoilt_;
  const Reference* reference_ = nullptr;
  bool ready_ = false;
};

// The floor, in this process.
std::uint32_t Floor(const std::string& path) {
  static unsigned char block[READ_FLOOR_BLOCK];
  int ok = 0;
  return ReadFloorWordSum(path.c_str(), block, sizeof block, &ok);
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Mean and minimum of the figures of the iterations.
struct Times {
  double total = 0, least = 1e30;
  void Add(double seconds) {
    total += seconds;
    least = std::min(least, seconds);
  }
};

void ReportRatio(benchmark::State& state, const Times& floor, const Times& repair) {
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  state.counters["floor_ms"] = 1000 * floor.total / n;
  state.counters["repair_ms"] = 1000 * repair.total / n;
  state.counters["ratio"] = repair.total / floor.total;
  state.counters["floor_min_ms"] = 1000 * floor.least;
  state.counters["repair_min_ms"] = 1000 * repair.least;
  state.counters["ratio_of_min"] = repair.least / floor.least;
}

void RepairVsRead(benchmark::State& state, const Font& font) {
  BrandCopy copy(state, font);
  if (!copy.ready()) return;
  refit::engine::RebaseEngine repair;
  repair.SetConsole(nullptr);
  Floor(copy.path());  // warms the page cache for both
  Times floor, repaired;
  bool checked = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (!copy.Restore()) {
      state.SkipWithError("cannot restore the brand copy");
      break;
    }
    state.ResumeTiming();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(Floor(copy.path()));
    const auto t1 = Clock::now();
    const refit::engine::RepairOutcome outcome = repair.RepairFont(copy.path());
    const auto t2 = Clock::now();
    if (!outcome.ok || !outcome.bytes_changed || !outcome.name_rewritten) {
      state.SkipWithError(("repair failed: " + outcome.error).c_str());
      break;
    }
    floor.Add(Seconds(t1 - t0));
    repaired.Add(Seconds(t2 - t1));
    if (!checked) {
      state.PauseTiming();
      checked = true;
      if (!copy.CheckRepaired(state)) break;
      state.ResumeTiming();
    }
  }
  ReportRatio(state, floor, repaired);
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(copy.path())) / 1e6;
  state.counters["checked_against_reference"] = copy.checked_against_reference();
}

// Runs a program with its output thrown away; returns its wall time, or a negative time when it
// could not be run. (The child's peak resident set is not taken from wait4: a child spawned by
// vfork counts the parent's pages until it execs. Use /usr/bin/time -v for it.)
double RunProgram(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t child;
  const int error = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return Seconds(Clock::now() - t0);
}

#if defined(TTFREFIT_FONTREFIT) && defined(TTFREFIT_READ_FLOOR)
void ProcessRepairVsRead(benchmark::State& state, const Font& font) {
  BrandCopy copy(state, font);
  if (!copy.ready()) return;
  Floor(copy.path());
  Times floor, repaired;
  bool checked = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (!copy.Restore()) {
      state.SkipWithError("cannot restore the brand copy");
      break;
    }
    state.ResumeTiming();
    const double f = RunProgram({TTFREFIT_READ_FLOOR, copy.path()});
    const double r = RunProgram({TTFREFIT_FONTREFIT, copy.path()});
    if (f < 0 || r < 0) {
      state.SkipWithError("cannot run fontrefit or read_floor");
      break;
    }
    floor.Add(f);
    repaired.Add(r);
    if (!checked) {
      state.PauseTiming();
      checked = true;
      if (!copy.CheckRepaired(state)) break;
      state.ResumeTiming();
    }
  }
  ReportRatio(state, floor, repaired);
}

// fontrefit and the floor program on one empty file: the cost of starting, opening and
// reading, where there is nothing to read.
void StartUp(benchmark::State& state) {
  const std::string path = ScratchPath(kFonts[0], "empty");
  { std::ofstream empty(path, std::ios::binary | std::ios::trunc); }
  Times floor, started;
  for (auto _ : state) {
    const double f = RunProgram({TTFREFIT_READ_FLOOR, path});
    const double r = RunProgram({TTFREFIT_FONTREFIT, path});
    if (f < 0 || r < 0) {
      state.SkipWithError("cannot run fontrefit or read_floor");
      break;
    }
    floor.Add(f);
    started.Add(r);
  }
  ReportRatio(state, floor, started);
  std::filesystem::remove(path);
}

// fontrefit repairing one 1 KB font (samples/fonts/yanqiu-song-needs-repair.ttf, written afresh
// before each run, the timer paused) against the floor program reading it: a whole process for
// one small font. Its bytes after each repair must be the reference build's.
void SmallFont(benchmark::State& state) {
  std::ifstream in(TTFREFIT_SAMPLE_FONT, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string path = ScratchPath(kFonts[0], "small");
  auto write = [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; };
  Times floor, repaired;
  for (auto _ : state) {
    state.PauseTiming();
    write();
    state.ResumeTiming();
    const double f = RunProgram({TTFREFIT_READ_FLOOR, path});
    const double r = RunProgram({TTFREFIT_FONTREFIT, path});
    if (f < 0 || r < 0) {
      state.SkipWithError("cannot run fontrefit or read_floor");
      break;
    }
    state.PauseTiming();
    std::ifstream result(path, std::ios::binary);
    const bool right = refit::bench::Digest(std::string((std::istreambuf_iterator<char>(result)),
                                                        std::istreambuf_iterator<char>())) ==
                       refit::bench::kRepairedSampleDigest;
    state.ResumeTiming();
    if (!right) {
      state.SkipWithError("the repaired font differs from the reference build's repair");
      break;
    }
    floor.Add(f);
    repaired.Add(r);
  }
  ReportRatio(state, floor, repaired);
  std::filesystem::remove(path);
}
#endif

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Measures one repair in this (fresh) process: the growth of the peak resident set (VmHWM) and
// of the peak heap over what the process held before the repair, and the peak resident set.
int MeasurePeak(const char* path) {
  refit::engine::RebaseEngine repair;
  repair.SetConsole(nullptr);
  repair.SetBufferAllocator(CountingBufferAllocator);
  std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current resident set
  const long rss_before = StatusKib("VmRSS:");
  const long long heap_before = live_bytes.load();
  peak_bytes = heap_before;
  refit::engine::RepairOutcome outcome = repair.RepairFont(path);
  const long hwm = StatusKib("VmHWM:");
  std::printf("%ld %lld %ld %d\n", hwm - rss_before, peak_bytes.load() - heap_before, hwm,
              outcome.ok ? 1 : 0);
  return outcome.ok ? 0 : 1;
}

// PeakMemory/<font>: repairs a brand copy in a fresh process of this program, so nothing the
// benchmarks allocated before is reused, and reports what that process measured. The heap
// figure counts operator new and the pass's buffer; the larger read block is taken with malloc
// and shows in the resident set.
void PeakMemory(benchmark::State& state, const Font& font) {
  BrandCopy copy(state, font);
  if (!copy.ready()) return;
  long rss_growth_kib = 0, hwm_kib = 0;
  long long heap_growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copy.Restore();
    state.ResumeTiming();
    const std::string command =
        "/proc/" + std::to_string(::getpid()) + "/exe --peak-of '" + copy.path() + "'";
    std::FILE* child = ::popen(command.c_str(), "r");
    int ok = 0;
    if (child == nullptr ||
        std::fscanf(child, "%ld %lld %ld %d", &rss_growth_kib, &heap_growth, &hwm_kib, &ok) != 4 ||
        ::pclose(child) != 0 || !ok) {
      state.SkipWithError("the measuring process failed");
      break;
    }
  }
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(rss_growth_kib);
  state.counters["peak_heap_growth_B"] = static_cast<double>(heap_growth);
  state.counters["peak_rss_KiB"] = static_cast<double>(hwm_kib);
}

// WordSum/<kernel>/<bytes>: the sum alone, over bytes already in the cache.
void WordSum(benchmark::State& state, refit::engine::WordSumKernel kernel) {
  if (!refit::engine::WordSumKernelAvailable(kernel)) {
    state.SkipWithError("this processor lacks the kernel's instructions");
    return;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)));
  std::mt19937 random(7);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        refit::engine::SumWordBytesWith(kernel, bytes.data(), bytes.size(), 0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--peak-of") return MeasurePeak(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--digest") {
    std::printf("0x%016" PRIX64 "\n", FileDigest(argv[2]));
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--brand-copy") {
    std::string error;
    if (refit::bench::MakeBrandCopy(argv[2], argv[3], error).ranges.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  for (const Font& font : kFonts) {
    benchmark::RegisterBenchmark((std::string("RepairVsRead/") + font.label).c_str(), RepairVsRead,
                                 font)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
#if defined(TTFREFIT_FONTREFIT) && defined(TTFREFIT_READ_FLOOR)
    benchmark::RegisterBenchmark((std::string("ProcessRepairVsRead/") + font.label).c_str(),
                                 ProcessRepairVsRead, font)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
#endif
    benchmark::RegisterBenchmark((std::string("PeakMemory/") + font.label).c_str(), PeakMemory,
                                 font)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
  }
#if defined(TTFREFIT_FONTREFIT) && defined(TTFREFIT_READ_FLOOR)
  benchmark::RegisterBenchmark("StartUp/empty_file", StartUp)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(1.0);
  benchmark::RegisterBenchmark("SmallFont/1KB", SmallFont)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(1.0);
#endif
  using refit::engine::WordSumKernel;
  for (auto [label, kernel] :
       {std::pair{"scalar", WordSumKernel::kScalar}, std::pair{"sse2", WordSumKernel::kSse2},
        std::pair{"avx2", WordSumKernel::kAvx2}}) {
    benchmark::RegisterBenchmark((std::string("WordSum/") + label).c_str(), WordSum, kernel)
        ->Arg(20000)
        ->Arg(256 * 1024);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

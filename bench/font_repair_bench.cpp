// Repair time and peak memory on two large real fonts:
//   font_repair_bench [--benchmark_filter=...]
// RepairVsRead/<font> repairs a scratch copy and, in the same iterations, reads the file once
// from start to end summing its 32-bit words; `ratio` is repair time / read time. PeakMemory/<font>
// reports how much the resident set and the heap grow during one repair, measured in a fresh
// process (font_repair_bench --peak-of FONT).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "engine/font_repair.h"
#include "engine/word_sum.h"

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

std::string ScratchCopy(const Font& font) {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/font_repair_bench." +
                     std::to_string(::getpid()) + "." + font.label + ".ttf";
  std::filesystem::copy_file(font.path, path, std::filesystem::copy_options::overwrite_existing);
  return path;
}

// The plain read the repair is measured against: the file from start to end in 64 KiB blocks,
// summing its big-endian 32-bit words.
std::uint32_t SequentialWordSum(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  static unsigned char block[65536];
  std::uint32_t sum = 0;
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
    sum += refit::engine::SumWordBytes(block, got, 0);
  }
  std::fclose(file);
  return sum;
}

// Makes the repair write something each time: numGlyphs zeroed in 'maxp'.
void SpoilGlyphCount(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  refit::engine::TableDirectory directory;
  std::string error;
  if (file != nullptr && refit::engine::ReadTableDirectory(file, directory, error)) {
    if (const auto* maxp = refit::engine::FindTable(directory, "maxp")) {
      std::fseek(file, static_cast<long>(maxp->offset) + 4, SEEK_SET);
      refit::engine::WriteBE16(file, 0);
    }
  }
  if (file != nullptr) std::fclose(file);
}

void RepairVsRead(benchmark::State& state, const Font& font) {
  if (!std::filesystem::exists(font.path)) {
    state.SkipWithError(
        (std::string(font.path) + " is missing: run scripts/install-deps.sh").c_str());
    return;
  }
  const std::string path = ScratchCopy(font);
  refit::engine::RebaseEngine repair;
  repair.SetConsole(nullptr);
  SequentialWordSum(path);  // warm the page cache for both
  using Clock = std::chrono::steady_clock;
  double read_seconds = 0, repair_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SpoilGlyphCount(path);
    state.ResumeTiming();
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(SequentialWordSum(path));
    auto t1 = Clock::now();
    refit::engine::RepairOutcome outcome = repair.RepairFont(path);
    auto t2 = Clock::now();
    if (!outcome.ok || !outcome.bytes_changed) {
      state.SkipWithError(("repair failed: " + outcome.error).c_str());
      break;
    }
    read_seconds += std::chrono::duration<double>(t1 - t0).count();
    repair_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = 1000 * read_seconds / n;
  state.counters["repair_ms"] = 1000 * repair_seconds / n;
  state.counters["ratio"] = repair_seconds / read_seconds;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}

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

// PeakMemory/<font>: repairs a scratch copy in a fresh process of this program, so nothing
// the benchmarks allocated before is reused, and reports what that process measured.
void PeakMemory(benchmark::State& state, const Font& font) {
  if (!std::filesystem::exists(font.path)) {
    state.SkipWithError(
        (std::string(font.path) + " is missing: run scripts/install-deps.sh").c_str());
    return;
  }
  const std::string path = ScratchCopy(font);
  long rss_growth_kib = 0, hwm_kib = 0;
  long long heap_growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SpoilGlyphCount(path);
    state.ResumeTiming();
    const std::string command =
        "/proc/" + std::to_string(::getpid()) + "/exe --peak-of '" + path + "'";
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
  std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--peak-of") return MeasurePeak(argv[2]);
  for (const Font& font : kFonts) {
    benchmark::RegisterBenchmark((std::string("RepairVsRead/") + font.label).c_str(), RepairVsRead,
                                 font)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark((std::string("PeakMemory/") + font.label).c_str(), PeakMemory,
                                 font)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// What the lock, the record of the writes and durability cost a repair:
//   commit_bench [--benchmark_filter=...]
// Large/<durable>: a brand copy of BabelStoneHan (51 MB; fonts-babelstone-han) repaired in place,
// its changed bytes put back before each iteration (timer paused). Folder/<durable>: a folder of
// 1,000 small brand fonts (the sample yanqiu-song-needs-repair.ttf) repaired one after another,
// one engine per file as fontrefit does, every file put back before each iteration. durable:1
// flushes the record and the font to the device (fontrefit --sync).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/sample_digest.h"
#include "engine/font_repair.h"
#include "tests/support/brand_copy.h"
#include "tests/support/test_files.h"

namespace {

constexpr char kLargeFont[] = "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf";
const std::string kSmallFont = std::string(TTFREFIT_SAMPLES_DIR) + "/yanqiu-song-needs-repair.ttf";
constexpr int kFolderFonts = 1000;
using refit::bench::Digest;
using refit::bench::kRepairedSampleDigest;

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

std::string Scratch(const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/commit_bench." +
         std::to_string(::getpid()) + "." + name;
}

// The byte runs in which `after` differs from `before`, as (position, bytes of `before`).
std::vector<std::pair<std::size_t, std::string>> Differences(const std::string& before,
                                                             const std::string& after) {
  std::vector<std::pair<std::size_t, std::string>> runs;
  for (std::size_t at = 0; at < before.size() && at < after.size(); ++at) {
    if (before[at] == after[at]) continue;
    if (runs.empty() || runs.back().first + runs.back().second.size() != at) {
      runs.push_back({at, ""});
    }
    runs.back().second += before[at];
  }
  return runs;
}

refit::engine::RepairOutcome RepairOnce(const std::string& path, bool durable) {
  refit::engine::RebaseEngine repair;
  repair.SetConsole(nullptr);
  repair.SetDurable(durable);
  return repair.RepairFont(path);
}

void Large(benchmark::State& state) {
  const bool durable = state.range(0) != 0;
  if (!std::filesystem::exists(kLargeFont)) {
    state.SkipWithError("BabelStoneHan.ttf is missing: run scripts/install-deps.sh");
    return;
  }
  const std::string brand = refit::test::MakeBrandCopy(refit::test::ReadFileBytes(kLargeFont));
  const std::string path = Scratch("large.ttf");
  WriteAll(path, brand);
  if (!RepairOnce(path, false).ok) {
    state.SkipWithError("the brand copy does not repair");
    return;
  }
  const std::string repaired = refit::test::ReadFileBytes(path);
  const auto put_back = Differences(brand, repaired);
  const int fd = ::open(path.c_str(), O_WRONLY);
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& [at, bytes] : put_back) {
      if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) < 0) std::abort();
    }
    state.ResumeTiming();
    const refit::engine::RepairOutcome outcome = RepairOnce(path, durable);
    if (!outcome.ok || !outcome.bytes_changed) {
      state.SkipWithError(("repair failed: " + outcome.error).c_str());
      break;
    }
  }
  ::close(fd);
  // Every repair wrote what the first one did.
  if (refit::test::ReadFileBytes(path) != repaired)
    state.SkipWithError("a repair wrote other bytes");
  state.counters["runs_written"] = static_cast<double>(put_back.size());
  std::filesystem::remove(path);
}

void Folder(benchmark::State& state) {
  const bool durable = state.range(0) != 0;
  const std::string font = refit::test::ReadFileBytes(kSmallFont);
  if (font.empty()) {
    state.SkipWithError("the sample font is missing");
    return;
  }
  const std::string folder = Scratch("folder");
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths;
  for (int i = 0; i < kFolderFonts; ++i) {
    paths.push_back(folder + "/font" + std::to_string(i) + ".ttf");
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::string& path : paths) WriteAll(path, font);
    state.ResumeTiming();
    for (const std::string& path : paths) {
      const refit::engine::RepairOutcome outcome = RepairOnce(path, durable);
      if (!outcome.ok || !outcome.bytes_changed) {
        state.SkipWithError(("repair failed: " + outcome.error).c_str());
        break;
      }
    }
    state.PauseTiming();
    bool right = true;
    for (const std::string& path : paths)
      right = right && Digest(refit::test::ReadFileBytes(path)) == kRepairedSampleDigest;
    state.ResumeTiming();
    if (!right) {
      state.SkipWithError("a repaired font differs from the reference build's repair");
      break;
    }
  }
  state.counters["fonts"] = kFolderFonts;
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(Large)->ArgName("durable")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Folder)->ArgName("durable")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();

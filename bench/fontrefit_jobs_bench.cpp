// fontrefit over a folder of 5,000 small brand fonts in the page cache, by --jobs:
//   fontrefit_jobs_bench [--benchmark_filter=...]
// Jobs/Check/<N> runs `fontrefit --jobs N --dry-run DIR` (every font would change; nothing is
// written). Jobs/Repair/<N> runs `fontrefit --jobs N DIR` on fresh copies, made before each
// iteration with the timer paused. Each run is a separate process, as a user starts it, with
// standard output to /dev/null. `files_per_s` is the throughput; speed-up is read from the
// times of N and of 1.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

constexpr int kFonts = 5000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/fontrefit-jobs-bench-XXXXXX";
    path_ = ::mkdtemp(name);
    font_ = ReadAll(TTFREFIT_SAMPLE_FONT);
    Fill();
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  // Writes every font afresh: each needs the repair again.
  void Fill() const {
    for (int i = 0; i < kFonts; ++i) {
      std::ofstream(path_ + "/f" + std::to_string(10000 + i) + ".ttf", std::ios::binary) << font_;
    }
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string font_;
};

Folder& Fonts() {
  static Folder folder;
  return folder;
}

int RunFontrefit(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = TTFREFIT_FONTREFIT;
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
  return status;
}

void JobsCheck(benchmark::State& state) {
  Folder& fonts = Fonts();
  const std::string jobs = std::to_string(state.range(0));
  RunFontrefit({"--jobs", jobs, "--dry-run", fonts.path()});  // warm the page cache
  for (auto _ : state) {
    if (RunFontrefit({"--jobs", jobs, "--dry-run", fonts.path()}) != 0) {
      state.SkipWithError("fontrefit failed");
      break;
    }
  }
  state.counters["files_per_s"] =
      benchmark::Counter(static_cast<double>(kFonts) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void JobsRepair(benchmark::State& state) {
  Folder& fonts = Fonts();
  const std::string jobs = std::to_string(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    fonts.Fill();
    state.ResumeTiming();
    if (RunFontrefit({"--jobs", jobs, fonts.path()}) != 0) {
      state.SkipWithError("fontrefit failed");
      break;
    }
  }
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

}  // namespace

BENCHMARK_MAIN();

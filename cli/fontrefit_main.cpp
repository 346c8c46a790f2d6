// fontrefit: the command line front end of the repair engine.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "cli/command_line.h"
#include "cli/file_report.h"
#include "cli/font_list.h"
#include "cli/progress_bar.h"
#include "cli/repair_jobs.h"

namespace {

// The bar is worth drawing only when there are more than a few files.
constexpr std::size_t kProgressAbove = 4;

}  // namespace

int main(int argc, char** argv) {
  using namespace refit::cli;
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, line, error)) {
    const std::string_view usage = kUsage.substr(0, kUsage.find('\n') + 1);
    std::fprintf(stderr, "fontrefit: %s\n%.*sTry 'fontrefit --help' for more.\n", error.c_str(),
                 static_cast<int>(usage.size()), usage.data());
    return 2;
  }
  if (line.help) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }

  std::vector<std::string> notes;
  const std::vector<FontItem> items = ListFonts(line.paths, notes);
  for (const std::string& note : notes) std::fprintf(stderr, "fontrefit: %s\n", note.c_str());

  unsigned jobs = line.jobs;
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  const bool show_bar = ::isatty(STDERR_FILENO) && items.size() > kProgressAbove;
  ProgressBar bar(stderr, show_bar, items.size());
  bar.Update(0);

  bool all_ok = true;
  RepairSettings settings{line.mode, line.dry_run, line.sync};
  RepairAll(items, settings, jobs, [&](std::size_t index, const FileResult& result) {
    all_ok = all_ok && result.outcome.ok;
    bar.Clear();
    if (line.json) {
      std::printf("%s\n", JsonLine(result, line.mode, line.verbose).c_str());
    } else {
      if (line.verbose) std::fputs(result.console.c_str(), stdout);
      std::printf("%s\n", TextLine(result).c_str());
    }
    std::fflush(stdout);
    bar.Update(index + 1);
  });
  bar.Clear();
  return all_ok ? 0 : 1;
}

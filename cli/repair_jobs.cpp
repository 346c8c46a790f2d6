#include "cli/repair_jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "engine/font_repair.h"

namespace refit::cli {
namespace {

template <engine::NameOffsetMode Mode>
FileResult Repair(const FontItem& item, bool dry_run, bool sync) {
  FileResult result;
  result.path = item.path;
  engine::FontRepairEngine<Mode> repair;
  repair.SetDurable(sync);
  repair.SetConsole([&result](std::string_view text) { result.console += text; });
  result.outcome = dry_run ? repair.CheckFont(item.path) : repair.RepairFont(item.path);
  return result;
}

// Items that name one file, by device and inode where the file exists.
std::string FileKey(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) {
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }
  return "path:" + path;
}

}  // namespace

FileResult RepairOne(const FontItem& item, const RepairSettings& settings) {
  if (!item.error.empty()) {
    FileResult result;
    result.path = item.path;
    result.outcome.dry_run = settings.dry_run;
    result.outcome.error = item.error;
    return result;
  }
  return settings.mode == engine::NameOffsetMode::Rebase
             ? Repair<engine::NameOffsetMode::Rebase>(item, settings.dry_run, settings.sync)
             : Repair<engine::NameOffsetMode::Repack>(item, settings.dry_run, settings.sync);
}

void RepairAll(const std::vector<FontItem>& items, const RepairSettings& settings, unsigned jobs,
               const std::function<void(std::size_t index, const FileResult& result)>& report) {
  // Groups of items naming the same file, in the order of their first item.
  std::vector<std::vector<std::size_t>> groups;
  std::map<std::string, std::size_t> group_of;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto [it, added] = group_of.emplace(FileKey(items[i].path), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }

  std::vector<FileResult> results(items.size());
  std::vector<bool> done(items.size(), false);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next_group{0};
  auto work = [&] {
    for (std::size_t g; (g = next_group.fetch_add(1)) < groups.size();) {
      for (std::size_t i : groups[g]) {
        FileResult result = RepairOne(items[i], settings);
        std::lock_guard lock(mutex);
        results[i] = std::move(result);
        done[i] = true;
        finished.notify_all();
      }
    }
  };
  const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(jobs, groups.size()));
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);
  for (std::size_t i = 0; i < items.size(); ++i) {
    FileResult result;
    {
      std::unique_lock lock(mutex);
      finished.wait(lock, [&] { return done[i]; });
      result = std::move(results[i]);
    }
    report(i, result);
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace refit::cli

#include "cli/repair_jobs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/copy_repair.h"
#include "engine/font_repair.h"

namespace refit::cli {
namespace {

std::string NameOf(const std::string& path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  return std::string(name.substr(name.find_last_of('/') + 1));
}

// How long the reporter waits for the next result before it flushes what it has batched.
constexpr std::chrono::milliseconds kBatchWait{10};

}  // namespace

FileResult RepairOne(const FontItem& item, const RepairSettings& settings) {
  if (!item.error.empty()) return RepairInPlace(item, settings);
  // A copy is repaired through an opener that hands the engine the copy's descriptor.
  auto repair_copy = [&settings](const std::string& path) {
    return RepairPath(path, settings, OpenCopyFile);
  };
  FileResult result;
  if (settings.stdin_font && item.path == "-") {
    result = RepairStream(STDIN_FILENO, settings.dry_run ? -1 : STDOUT_FILENO, repair_copy);
  } else if (!settings.output_file.empty()) {
    result = RepairToFile(item.path, settings.output_file, settings.sync, repair_copy);
  } else if (!settings.output_dir.empty()) {
    result = RepairToFile(item.path, settings.output_dir + "/" + NameOf(item.path), settings.sync,
                          repair_copy);
  } else {
    return RepairInPlace(item, settings);
  }
  result.brand_only = settings.brand_only;
  result.outcome.dry_run = settings.dry_run;
  return result;
}

unsigned DefaultJobs(const std::vector<std::string>& paths, bool reads_list) {
  struct stat status;
  if (!reads_list && paths.size() == 1 && paths[0] != "-" &&
      ::stat(paths[0].c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    return 1;
  }
  // The cores this process may run on (taskset, a container's CPU set), not all the machine's.
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

RepairPipeline::RepairPipeline(RepairSettings settings, unsigned jobs)
    : settings_(settings), jobs_(jobs == 0 ? 1 : jobs) {
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
}

RepairPipeline::~RepairPipeline() {
  for (int fd : stop_pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

std::size_t RepairPipeline::listed() const {
  std::lock_guard lock(mutex_);
  return listed_;
}

void RepairPipeline::Stop() {
  if (!stop_.exchange(true) && stop_pipe_[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(stop_pipe_[1], &byte, 1);
  }
  { std::lock_guard lock(mutex_); }  // every waiter sees the flag once it wakes
  work_ready_.notify_all();
  result_ready_.notify_all();
  item_done_.notify_all();
  room_.notify_all();
}

bool RepairPipeline::Add(FontItem&& item) {
  if (stop_) return false;
  auto [last, fresh] = last_of_key_.try_emplace(item.key, kNone);
  pending_.push_back(Slot{std::move(item), last->second, false, {}});
  last->second = added_++;
  return pending_.size() < kPublishBatch || Publish();
}

bool RepairPipeline::Publish() {
  if (pending_.empty()) return !stop_;
  std::size_t start_workers = 0;
  {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return stop_ || listed_ - base_ < kMaxAhead; });
    if (stop_) return false;
    for (Slot& slot : pending_) slots_.push_back(std::move(slot));
    listed_ += pending_.size();
    if (idle_workers_ > 0) {
      if (pending_.size() > 1) {
        work_ready_.notify_all();
      } else {
        work_ready_.notify_one();
      }
    }
    // As many more workers as the new items can keep busy, up to the job count.
    if (idle_workers_ < pending_.size()) {
      start_workers =
          std::min<std::size_t>(jobs_ - workers_.size(), pending_.size() - idle_workers_);
    }
  }
  pending_.clear();
  // Only the listing thread starts workers, and it joins none of them.
  for (std::size_t k = 0; k < start_workers; ++k) {
    workers_.emplace_back(&RepairPipeline::Work, this);
  }
  return true;
}

void RepairPipeline::Work() {
  struct Taken {
    Slot* slot;
    std::size_t index;
    FontItem item;
    FileResult result;
  };
  std::vector<Taken> chunk;
  std::chrono::steady_clock::duration item_time{0};  // none measured yet
  // Wake-ups owed for the last chunk's results, sent once the lock is released, so the woken
  // thread does not at once sleep again on the lock this worker holds.
  bool wake_reporter = false;
  bool wake_waiters = false;
  auto wake = [&] {
    if (wake_reporter) result_ready_.notify_one();
    if (wake_waiters) item_done_.notify_all();
    wake_reporter = wake_waiters = false;
  };
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!stop_ && next_take_ == listed_ && !listing_done_) {
      if (wake_reporter || wake_waiters) {
        lock.unlock();
        wake();
        lock.lock();
        continue;
      }
      ++idle_workers_;
      work_ready_.wait(lock);
      --idle_workers_;
    }
    if (stop_ || next_take_ == listed_) {
      lock.unlock();
      wake();
      return;
    }
    // Several items at a time while many wait, so the workers meet at the lock less often: as
    // many as this worker repairs in about kChunkTime, so small fonts go in large chunks and
    // large fonts one by one, and their results are not held back. One at a time near the end,
    // so the workers finish together.
    const std::size_t waiting = listed_ - next_take_;
    const std::size_t by_time =
        item_time.count() > 0 ? static_cast<std::size_t>(kChunkTime / item_time) : kTakeAtFirst;
    const std::size_t count =
        std::clamp<std::size_t>(std::min(waiting / (2 * jobs_), by_time), 1, kTakeAtMost);
    const std::size_t first = next_take_;
    next_take_ += count;
    chunk.clear();
    for (std::size_t index = first; index < first + count; ++index) {
      Slot* slot = SlotAt(index);
      chunk.push_back({slot, index, std::move(slot->item), {}});
    }
    lock.unlock();
    wake();
    const auto started = std::chrono::steady_clock::now();
    for (Taken& taken : chunk) {
      const std::size_t after = taken.slot->after;
      if (after != kNone && after < first) {
        // The same file listed before, taken by another worker: its repair comes first. It
        // has been taken, so it ends. (One earlier in this chunk is already done.)
        lock.lock();
        ++same_file_waiters_;
        item_done_.wait(lock, [&] { return after < base_ || SlotAt(after)->done; });
        --same_file_waiters_;
        lock.unlock();
      }
      taken.result = RepairOne(taken.item, settings_);
      taken.item.folder.reset();  // the folder's descriptor closes with its last item
      if (format_) format_(taken.result);
    }
    // The mean time per item of this chunk, weighed with the earlier ones (an average that
    // follows a change of font sizes within a few chunks).
    const auto spent = (std::chrono::steady_clock::now() - started) / count;
    item_time = item_time.count() > 0 ? (3 * item_time + spent) / 4 : spent;
    lock.lock();
    for (Taken& taken : chunk) {
      taken.slot->result = std::move(taken.result);
      taken.slot->done = true;
    }
    completed_ += count;
    wake_reporter = reporter_waiting_ && WorthReporting();
    wake_waiters = same_file_waiters_ > 0;
  }
}

bool RepairPipeline::WorthReporting() {
  if (Finished()) return true;
  if (next_report_ >= listed_ || !SlotAt(next_report_)->done) return false;
  const bool all_done = stop_ ? completed_ == next_take_ : listing_done_ && completed_ == listed_;
  return all_done || completed_ - next_report_ >= report_batch_;
}

bool RepairPipeline::Finished() const {
  return stop_ ? next_report_ == next_take_ : listing_done_ && next_report_ == listed_;
}

void RepairPipeline::RunInline(const Produce& produce, const Report& report, const Idle& idle) {
  bool reporting = true;
  std::size_t index = 0;
  auto add = [&](FontItem&& item) {
    if (between_) between_();
    if (stop_) return false;
    FileResult result = RepairOne(item, settings_);
    item.folder.reset();  // the folder's descriptor closes with its last item
    if (format_) format_(result);
    {
      std::lock_guard lock(mutex_);
      listed_ = ++index;
    }
    if (!report(index - 1, std::move(result))) {
      reporting = false;
      Stop();
      return false;
    }
    return !stop_;
  };
  // The listing may wait (for input) after a publish: what is batched goes out first.
  produce(add, [&] {
    if (reporting) idle();
  });
  if (reporting) idle();
}

void RepairPipeline::Run(const Produce& produce, const Report& report, const Idle& idle) {
  // Output to a terminal (a report batch of 1) keeps the listing thread: the progress bar then
  // knows how much is listed ahead of the repairs.
  if (runs_inline()) {
    RunInline(produce, report, idle);
    return;
  }
  std::thread listing([this, &produce] {
    produce([this](FontItem&& item) { return Add(std::move(item)); }, [this] { Publish(); });
    Publish();
    {
      std::lock_guard lock(mutex_);
      listing_done_ = true;
    }
    work_ready_.notify_all();
    result_ready_.notify_all();
  });

  bool reporting = true;
  std::vector<FileResult> batch;
  std::unique_lock lock(mutex_);
  // Ready: the next result is done. Finished: no result is to come.
  auto ready = [&] { return next_report_ < listed_ && SlotAt(next_report_)->done; };
  for (;;) {
    while (ready()) {
      batch.push_back(std::move(SlotAt(next_report_)->result));
      slots_.pop_front();
      ++base_;
      ++next_report_;
    }
    if (!batch.empty()) {
      const std::size_t first = next_report_ - batch.size();
      lock.unlock();
      room_.notify_one();
      for (std::size_t k = 0; k < batch.size(); ++k) {
        if (reporting && !report(first + k, std::move(batch[k]))) {
          reporting = false;
          Stop();
        }
      }
      // The results' memory goes back to the workers' heaps outside the lock: a free may wait
      // for a worker's heap.
      batch.clear();
      lock.lock();
      continue;
    }
    if (Finished()) break;
    reporter_waiting_ = true;
    const bool woken = result_ready_.wait_for(lock, kBatchWait, [&] { return WorthReporting(); });
    reporter_waiting_ = false;
    if (!woken && !ready()) {
      // Nothing came for a while: write out what is batched.
      lock.unlock();
      idle();
      lock.lock();
    }
  }
  lock.unlock();
  listing.join();
  // Started by the listing thread only, which has ended.
  for (std::thread& worker : workers_) worker.join();
  if (reporting) idle();
}

}  // namespace refit::cli

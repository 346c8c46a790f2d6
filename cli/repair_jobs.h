// Repairs fonts on several threads while the listing produces them, and reports the results in
// list order.
#ifndef TTFREFIT_CLI_REPAIR_JOBS_H_
#define TTFREFIT_CLI_REPAIR_JOBS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cli/file_report.h"
#include "cli/font_list.h"
#include "cli/repair_one.h"
#include "engine/repair_outcome.h"

namespace refit::cli {

// The job count when none is given, from the work: one for a single regular file named on the
// command line (and no list of files to read), so that it is repaired on the calling thread;
// otherwise one per core this process may run on.
unsigned DefaultJobs(const std::vector<std::string>& paths, bool reads_list);

// The pipeline: one thread lists (the `produce` function, which calls `add` for each item and
// stops when it returns false), up to `jobs` workers repair items in list order as they come,
// and the calling thread gets each result through `report` in list order. Workers are started
// as items arrive, so a short list starts few threads. Items with the same key are repaired one
// after another, in list order.
//
// With one job and output that is not to a terminal (a report batch above 1) the calling thread
// does it all: it lists, repairs each item as it is listed and reports it, with no thread of the
// pipeline's own.
//
// Stop() may be called from any thread (a signal handler thread, or `report`): no more items
// are listed or started, the repairs in flight finish, and the results of every item started are
// still reported (in order) unless `report` has returned false.
class RepairPipeline {
 public:
  // `add` collects items and hands them to the workers a few at a time; `publish` hands over
  // what is collected at once (call it before the listing may wait, e.g. for input).
  using Produce = std::function<void(const std::function<bool(FontItem&&)>& add,
                                     const std::function<void()>& publish)>;
  // False: report nothing more (the output is gone); the run then stops.
  using Report = std::function<bool(std::size_t index, FileResult&& result)>;
  // Called on the reporting thread when no result is ready, before it waits: a chance to
  // flush output that has been batched.
  using Idle = std::function<void()>;

  RepairPipeline(RepairSettings settings, unsigned jobs);
  ~RepairPipeline();
  RepairPipeline(const RepairPipeline&) = delete;
  RepairPipeline& operator=(const RepairPipeline&) = delete;

  void Run(const Produce& produce, const Report& report, const Idle& idle);
  // Runs on the worker after each repair, so the reports are prepared in parallel.
  void SetFormat(std::function<void(FileResult&)> format) { format_ = std::move(format); }
  // How many results the reporter lets gather before it is woken (default 64; 1 for a
  // terminal, where each line should show at once). It is also woken every few milliseconds.
  void SetReportBatch(std::size_t batch) { report_batch_ = batch == 0 ? 1 : batch; }
  // Called between items when the run is on the calling thread (see above), e.g. to take a
  // signal that has come.
  void SetBetweenItems(std::function<void()> between) { between_ = std::move(between); }
  // True when Run does it all on the calling thread.
  bool runs_inline() const { return jobs_ == 1 && report_batch_ > 1; }
  void Stop();
  bool stopped() const { return stop_.load(); }
  // Readable once Stop() has been called: a producer blocked in a read can poll it.
  int stop_fd() const { return stop_pipe_[0]; }
  std::size_t listed() const;

 private:
  struct Slot {
    FontItem item;
    std::size_t after = kNone;  // the earlier item with the same key, if any
    bool done = false;
    FileResult result;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The listing stays at most this many items ahead of the report, which bounds the memory.
  static constexpr std::size_t kMaxAhead = 16384;
  static constexpr std::size_t kPublishBatch = 256;  // items the listing hands over at once
  // Items a worker takes at once: at most, before it has timed a repair, and how much work.
  static constexpr std::size_t kTakeAtMost = 32;
  static constexpr std::size_t kTakeAtFirst = 4;
  static constexpr std::chrono::microseconds kChunkTime{500};

  // Run with one job, on the calling thread.
  void RunInline(const Produce& produce, const Report& report, const Idle& idle);
  bool Add(FontItem&& item);
  bool Publish();
  void Work();
  Slot* SlotAt(std::size_t index) { return &slots_[index - base_]; }
  // With the lock held: the next result to report is done, and enough are done to be worth a
  // wake-up, or all there will be are.
  bool WorthReporting();
  bool Finished() const;

  RepairSettings settings_;
  unsigned jobs_;
  std::function<void(FileResult&)> format_;
  std::function<void()> between_;
  std::atomic<bool> stop_{false};
  int stop_pipe_[2] = {-1, -1};

  mutable std::mutex mutex_;
  std::condition_variable work_ready_;    // workers: an item was listed, or the run ends
  std::condition_variable result_ready_;  // the reporter: its next item is done, or the run ends
  std::condition_variable item_done_;     // workers waiting for an earlier item of the same file
  std::condition_variable room_;          // the listing: fewer items are waiting to be reported
  std::deque<Slot> slots_;                // items base_ .. base_ + size - 1
  std::size_t base_ = 0;
  std::size_t listed_ = 0;
  std::size_t next_take_ = 0;
  std::size_t next_report_ = 0;
  std::size_t completed_ = 0;  // items done, reported or not
  std::size_t report_batch_ = 64;
  bool reporter_waiting_ = false;
  bool listing_done_ = false;
  unsigned idle_workers_ = 0;
  unsigned same_file_waiters_ = 0;
  std::vector<std::thread> workers_;
  // For Add and Publish (the listing thread) only: the last item of each key, the items not
  // yet handed over, and how many items there are with them.
  std::unordered_map<std::string, std::size_t> last_of_key_;
  std::vector<Slot> pending_;
  std::size_t added_ = 0;
};

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_REPAIR_JOBS_H_

// The signals that end a fontrefit run: SIGINT, SIGTERM, SIGHUP and SIGPIPE are blocked in every
// thread and taken by one thread of their own, so no repair is cut short: the run stops taking
// files, lets the repairs in flight finish and ends with 128 + the signal's number.
// A signal ignored when the program started (nohup, a shell's background job) stays ignored.
#ifndef TTFREFIT_CLI_SIGNAL_WATCH_H_
#define TTFREFIT_CLI_SIGNAL_WATCH_H_

#include <atomic>
#include <functional>
#include <thread>

namespace refit::cli {

class SignalWatch {
 public:
  // Blocks the signals in the calling thread; threads it starts later inherit the mask. Call it
  // before any other thread is started.
  static void BlockSignals();

  // Starts the thread that waits for the signals; `on_signal` runs on it for the first one.
  // Without `thread` no thread is started: Poll() takes a signal that has come, on the calling
  // thread (a run that never waits for input, on one thread).
  explicit SignalWatch(std::function<void(int signal)> on_signal, bool thread = true);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // 0 while none has come (without the thread, polled first).
  int signal() const {
    if (!thread_.joinable()) Poll();
    return signal_.load();
  }

  // Without the thread: takes a watched signal that is pending, if any, as the thread would.
  void Poll() const;

  // "SIGTERM", ...
  static const char* Name(int signal);

 private:
  void Received(int signal) const;

  std::function<void(int)> on_signal_;
  mutable std::atomic<int> signal_{0};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_SIGNAL_WATCH_H_

#include "cli/signal_watch.h"

#include <pthread.h>
#include <signal.h>

namespace refit::cli {
namespace {

// Wakes the watching thread when the run is over; never a reason to stop.
constexpr int kWakeSignal = SIGUSR2;

// The signals watched: those that end a run, less those ignored when the program started
// (nohup ignores SIGHUP, a shell ignores SIGINT for background jobs), plus the wake signal.
sigset_t& WatchedSignals() {
  static sigset_t set = [] {
    sigset_t watched;
    sigemptyset(&watched);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      struct sigaction current;
      if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&watched, s);
    }
    sigaddset(&watched, kWakeSignal);
    return watched;
  }();
  return set;
}

}  // namespace

void SignalWatch::BlockSignals() {
  pthread_sigmask(SIG_BLOCK, &WatchedSignals(), nullptr);
}

void SignalWatch::Received(int received) const {
  int none = 0;
  if (signal_.compare_exchange_strong(none, received) && on_signal_) on_signal_(received);
}

void SignalWatch::Poll() const {
  const sigset_t& set = WatchedSignals();
  const struct timespec now {};
  for (;;) {
    const int received = sigtimedwait(&set, nullptr, &now);
    if (received < 0) return;
    if (received != kWakeSignal) Received(received);
  }
}

SignalWatch::SignalWatch(std::function<void(int)> on_signal, bool thread)
    : on_signal_(std::move(on_signal)) {
  if (!thread) return;
  thread_ = std::thread([this] {
    const sigset_t& set = WatchedSignals();
    for (;;) {
      int received = 0;
      if (sigwait(&set, &received) != 0) continue;
      if (ending_.load()) return;
      if (received == kWakeSignal) continue;
      Received(received);
    }
  });
}

SignalWatch::~SignalWatch() {
  if (!thread_.joinable()) return;
  // Wakes the thread with one of its own signals, sent to it alone.
  ending_.store(true);
  pthread_kill(thread_.native_handle(), kWakeSignal);
  thread_.join();
}

const char* SignalWatch::Name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE";
  }
  return "a signal";
}

}  // namespace refit::cli

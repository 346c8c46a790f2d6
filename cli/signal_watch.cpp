#include "cli/signal_watch.h"

#include <pthread.h>
#include <signal.h>

namespace refit::cli {
namespace {

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&set, s);
  return set;
}

}  // namespace

void SignalWatch::BlockSignals() {
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatch::SignalWatch(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  thread_ = std::thread([this] {
    const sigset_t set = WatchedSignals();
    for (;;) {
      int received = 0;
      if (sigwait(&set, &received) != 0) continue;
      if (ending_.load()) return;
      int none = 0;
      if (signal_.compare_exchange_strong(none, received) && on_signal_) on_signal_(received);
    }
  });
}

SignalWatch::~SignalWatch() {
  // Wakes the thread with one of its own signals, sent to it alone.
  ending_.store(true);
  pthread_kill(thread_.native_handle(), SIGHUP);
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

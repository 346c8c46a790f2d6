#include "terminal_restore.h"

#include <curses.h>
#include <signal.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace refit::platform::terminal {
namespace {

constexpr int kSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                            SIGSEGV, SIGBUS,  SIGFPE, SIGILL};

// What a handler may touch: plain storage written before `g_armed` is set.
constexpr std::size_t kResetCapacity = 512;
char g_reset[kResetCapacity];
std::size_t g_reset_length = 0;
int g_fd = -1;
termios g_modes{};
std::atomic<bool> g_armed{false};

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

extern "C" void RestoreOnSignal(int sig) {
  const int saved_errno = errno;
  if (g_armed.exchange(false)) {
    WriteAll(g_fd, g_reset, g_reset_length);
    tcsetattr(g_fd, TCSANOW, &g_modes);
  }
  errno = saved_errno;
  // The handler was installed with SA_RESETHAND: the default action ends the process once the
  // handler returns and the signal is unblocked.
  raise(sig);
}

}  // namespace

void InstallSignalRestore() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kSignals) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0) continue;
    // A signal the process was started to ignore (nohup, a shell's background job) stays
    // ignored.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RestoreOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
}

void ArmSignalRestore(int fd, const termios& modes, std::string_view reset) {
  g_armed = false;
  g_fd = fd;
  g_modes = modes;
  g_reset_length = std::min(reset.size(), kResetCapacity);
  std::memcpy(g_reset, reset.data(), g_reset_length);
  g_armed = true;
}

void DisarmSignalRestore() {
  g_armed = false;
}

std::string TerminalString(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

}  // namespace refit::platform::terminal

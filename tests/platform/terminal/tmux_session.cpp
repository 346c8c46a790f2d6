/*
 * Drives a program in a detached tmux session and turns what tmux displays into data that tests
 * can compare. A session object writes its configuration file when constructed, and Start must
 * succeed before keys, clicks, resizes or queries have a pane to act on. Those requests go through
 * one shell-command helper to a tmux server private to the object, which the destructor kills. The
 * waiting methods poll that server until a condition holds or a deadline passes. Captures taken
 * with escapes can be parsed into rows of styled cells, where a cell's index in its row is its
 * screen column.
 */
#include "tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <thread>

#include "cell_grid.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(30);

// Strips only trailing line ends, so that a query answer such as "1\n" can be compared with "1"
// exactly.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Applies one colour and attribute sequence to the pen, left to right, so later parameters
// override earlier ones. Codes without a branch leave the pen alone.
void ApplySgr(const std::vector<int>& params, StyledCell* pen) {
  // A sequence without parameters, ESC [ m, is a full reset, the same as 0.
  if (params.empty()) {
    *pen = StyledCell{};
    return;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      *pen = StyledCell{};
    } else if (p == 1) {
      pen->bold = true;
    } else if (p == 2) {
      pen->dim = true;
    } else if (p == 4) {
      pen->underline = true;
    } else if (p == 7) {
      pen->reverse = true;
    } else if (p == 22) {
      // Bold and dim have separate codes to turn on but share this one to turn off.
      pen->bold = pen->dim = false;
    } else if (p == 24) {
      pen->underline = false;
    } else if (p == 27) {
      pen->reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen->fg = p - 30;
    } else if (p == 39) {
      pen->fg = -1;
    } else if (p >= 40 && p <= 47) {
      pen->bg = p - 40;
    } else if (p == 49) {
      pen->bg = -1;
    } else if (p >= 90 && p <= 97) {
      // Bright colours continue the palette after the basic eight: 91 gives 9, the same value as
      // 38;5;9.
      pen->fg = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen->bg = p - 100 + 8;
    } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
      (p == 38 ? pen->fg : pen->bg) = params[i + 2];
      // Skips the mode and the palette index, which would otherwise be read as attributes: the 4
      // in 38;5;4 would switch on underline.
      i += 2;
    } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
      i += 4;  // direct colour: not used by the presentation
    }
  }
}

}  // namespace

StyledScreen ParseStyledScreen(const std::string& capture) {
  StyledScreen screen;
  std::vector<StyledCell> row;
  // The pen outlives the row: attributes stay in force across line breaks until a sequence changes
  // them.
  StyledCell pen;
  const std::u32string text = platform::DecodeUtf8(capture);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t ch = text[i];
    if (ch == U'\033' && i + 1 < text.size() && text[i + 1] == U'[') {
      std::vector<int> params;
      int value = 0;
      bool have_value = false;
      std::size_t j = i + 2;
      for (; j < text.size(); ++j) {
        const char32_t c = text[j];
        if (c >= U'0' && c <= U'9') {
          value = value * 10 + static_cast<int>(c - U'0');
          have_value = true;
        } else if (c == U';') {
          // An omitted parameter counts as 0, so ";1" resets the pen and then sets bold.
          params.push_back(have_value ? value : 0);
          value = 0;
          have_value = false;
        } else {
          break;
        }
      }
      if (have_value) params.push_back(value);
      if (j < text.size() && text[j] == U'm') ApplySgr(params, &pen);
      // Leaves i on the final byte, which the loop's own increment then passes. Sequences not
      // ending in "m" are dropped the same way.
      i = j;
      continue;
    }
    if (ch == U'\n') {
      screen.push_back(std::move(row));
      row.clear();
      continue;
    }
    StyledCell cell = pen;
    cell.text = std::u32string(1, ch);
    row.push_back(cell);
    // The second column of a wide character gets a cell with the same look and empty text, which
    // keeps later cells at their true columns.
    if (platform::CharWidth(ch) == 2) {
      cell.text.clear();
      row.push_back(cell);
    }
  }
  if (!row.empty()) screen.push_back(std::move(row));
  return screen;
}

bool TmuxSession::Available(std::string* why) {
  const CommandResult result = RunCommand("tmux -V 2>&1");
  if (result.exit_code != 0) {
    *why = "tmux is not installed (Debian package tmux); the terminal tests need it";
    return false;
  }
  return true;
}

TmuxSession::TmuxSession(std::string work_dir, int cols, int rows)
    : work_dir_(std::move(work_dir)), cols_(cols), rows_(rows) {
  // The process id separates test processes running at once, and the counter separates sessions
  // within one process.
  static std::atomic<int> counter{0};
  socket_ = "refit-term-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  std::ofstream config(work_dir_ + "/tmux.conf");
  // The pane stays after the program ends, so its last screen and exit status can be read.
  config << "set -g remain-on-exit on\n"
         << "set -g default-terminal tmux-256color\n"
         << "set -g status off\n";
}

TmuxSession::~TmuxSession() {
  RunCommand("env -u TMUX tmux -L " + ShellQuote(socket_) + " kill-server >/dev/null 2>&1");
}

std::string TmuxSession::Tmux(const std::string& arguments) const {
  return RunCommand("env -u TMUX tmux -u -L " + ShellQuote(socket_) + " -f " +
                    ShellQuote(work_dir_ + "/tmux.conf") + " " + arguments + " 2>&1")
      .output;
}

// Runs tmux directly instead of through Tmux() because it needs the exit code. True means the
// session was created, not that the program has drawn anything yet.
bool TmuxSession::Start(const std::string& command) {
  const CommandResult result = RunCommand(
      "env -u TMUX tmux -u -L " + ShellQuote(socket_) + " -f " +
      ShellQuote(work_dir_ + "/tmux.conf") + " new-session -d -s refit -x " +
      std::to_string(cols_) + " -y " + std::to_string(rows_) + " " + ShellQuote(command) + " 2>&1");
  return result.exit_code == 0;
}

void TmuxSession::Keys(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) Tmux("send-keys -t refit " + ShellQuote(key));
}

void TmuxSession::Click(int col, int row, bool shift) {
  // The X10 mouse report: ESC [ M, then button, column and row, each plus 32 (cells from 1);
  // 4 more on the button for Shift.
  auto hex = [](int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return std::string(text);
  };
  // Columns and rows arrive counted from 0, hence 33 and not 32: column 4, row 2 becomes "25 23".
  // Column 222 is the last that fits in one byte.
  const std::string at = hex(33 + col) + " " + hex(33 + row);
  const int mods = shift ? 4 : 0;
  Tmux("send-keys -t refit -H 1b 5b 4d " + hex(32 + mods) + " " + at);  // left button down
  Tmux("send-keys -t refit -H 1b 5b 4d " + hex(35 + mods) + " " + at);  // buttons up
}

void TmuxSession::Resize(int cols, int rows) {
  Tmux("resize-window -t refit -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

std::string TmuxSession::Screen(bool escapes) const {
  return Tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t refit");
}

// The predicate sees only settled screens, so success normally takes at least two captures. The
// final capture is handed back on timeout too, for use in failure messages.
bool TmuxSession::WaitFor(const std::function<bool(const std::string&)>& ready, std::string* screen,
                          std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last;
  std::string previous;
  for (;;) {
    // Only a screen that stayed the same over one poll counts: tmux may be half way through
    // what the program wrote.
    previous = std::move(last);
    last = Screen();
    if (last == previous && ready(last)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      if (screen != nullptr) *screen = last;
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  if (screen != nullptr) *screen = last;
  return true;
}

bool TmuxSession::WaitForText(const std::string& text, std::string* screen,
                              std::chrono::milliseconds timeout) const {
  return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, screen,
                 timeout);
}

std::string TmuxSession::Query(const std::string& format) const {
  return Trimmed(Tmux("display-message -p -t refit " + ShellQuote(format)));
}

// Relies on remain-on-exit from the configuration, since a closed pane could not be asked for its
// status. On timeout the status is left untouched.
bool TmuxSession::WaitForExit(int* status, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Query("#{pane_dead}") != "1") {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  // Death by signal is reported the way a shell does it: signal 15 gives 143. Otherwise the
  // leading "0" makes an empty answer read as 0 and leaves a number unchanged, "03" being 3.
  const std::string signal = Query("#{pane_dead_signal}");
  if (!signal.empty() && signal != "0") {
    *status = 128 + std::stoi(signal);
  } else {
    *status = std::stoi("0" + Query("#{pane_dead_status}"));
  }
  return true;
}

int TmuxSession::PanePid() const {
  return std::stoi("0" + Query("#{pane_pid}"));
}

}  // namespace refit::test

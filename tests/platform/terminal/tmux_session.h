// A program run in a detached tmux session of fixed size, driven as a person would drive it:
// keys and mouse clicks in, the visible screen out. Each session has its own tmux server
// (socket) so parallel tests never meet; the server goes with the object.
#ifndef TTFREFIT_TESTS_PLATFORM_TERMINAL_TMUX_SESSION_H_
#define TTFREFIT_TESTS_PLATFORM_TERMINAL_TMUX_SESSION_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace refit::test {

// One cell of a captured screen with its colours (-1: the terminal's default) and attributes.
struct StyledCell {
  std::u32string text;  // empty for the right half of a wide character
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool dim = false;
  bool underline = false;
  bool reverse = false;
};
using StyledScreen = std::vector<std::vector<StyledCell>>;

// Reads what `capture-pane -p -e` wrote: text and SGR codes, one row a line; a wide character
// takes two cells as on the screen.
StyledScreen ParseStyledScreen(const std::string& capture);

class TmuxSession {
 public:
  // Whether tmux can be run here; `why` says what is missing.
  static bool Available(std::string* why);

  // `work_dir` holds the session's configuration; the pane keeps its last screen after the
  // program ends, so tests can read it and the exit status.
  TmuxSession(std::string work_dir, int cols, int rows);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts `command` (run by /bin/sh) in the session. False when tmux failed.
  bool Start(const std::string& command);

  // Keys in tmux's names ("Tab", "BTab", "M-F4", "Escape", "Space", "a", ...), one at a time.
  void Keys(const std::vector<std::string>& keys);
  // A left click (press and release) at a screen cell, sent as the terminal's mouse report.
  void Click(int col, int row, bool shift = false);
  void Resize(int cols, int rows);

  // The visible screen, one line a row; with `escapes`, with the colour and attribute codes.
  std::string Screen(bool escapes = false) const;
  // Polls the screen until `ready` holds for a screen that stayed the same over one poll, or
  // `timeout` passes; returns the last screen seen.
  bool WaitFor(const std::function<bool(const std::string&)>& ready, std::string* screen,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  bool WaitForText(const std::string& text, std::string* screen = nullptr,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  // A tmux format for the pane, e.g. "#{alternate_on}".
  std::string Query(const std::string& format) const;
  // Waits until the program has ended; its exit status, or 128 + the signal that ended it.
  bool WaitForExit(int* status, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // The process id of the program the pane runs.
  int PanePid() const;

 private:
  std::string Tmux(const std::string& arguments) const;

  std::string work_dir_;
  std::string socket_;
  int cols_;
  int rows_;
};

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_PLATFORM_TERMINAL_TMUX_SESSION_H_

// Giving the terminal back when the process ends by a signal. The handlers are installed
// before ncurses starts (so it keeps its own hands off SIGINT and SIGTERM); once armed, a
// handler writes the saved reset sequence (leave the alternate screen, show the cursor, plain
// video, mouse reports off), puts the saved tty modes back - both async-signal-safe - and
// re-raises the signal with its default action, so the exit status still names it.
#ifndef TTFREFIT_PLATFORM_PRESENT_TERMINAL_RESTORE_H_
#define TTFREFIT_PLATFORM_PRESENT_TERMINAL_RESTORE_H_

#include <termios.h>

#include <string>
#include <string_view>

namespace refit::platform::terminal {

// Installs the handlers (once per process) for the signals that end a process: SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and the crash signals. Disarmed they only re-raise.
void InstallSignalRestore();
// From now on a signal writes `reset` to `fd` and restores `modes` on it.
void ArmSignalRestore(int fd, const termios& modes, std::string_view reset);
void DisarmSignalRestore();

// The terminfo string capability `name` of the current terminal without its padding marks
// ("$<5>"), empty when the terminal lacks it.
std::string TerminalString(const char* name);

}  // namespace refit::platform::terminal

#endif  // TTFREFIT_PLATFORM_PRESENT_TERMINAL_RESTORE_H_

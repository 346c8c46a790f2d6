// The entry point of a dialog program, as the class library's own entry code provides it: the
// presentations and the common controls are registered here, in one place, and the program's
// one application object is run by RunProgram (see afx_win.h).
#include <unistd.h>

#include <string>
#include <string_view>

#include "afx_win.h"
#include "presentations.h"
#include "win32_commctrl.h"
#ifdef REFIT_WINDOW_PRESENTATION
#include "window_presentations.h"
#endif

namespace {

// The programs read no command line. Only --help and --version are answered, so that a user
// who asks gets an answer instead of a dialog whose "确定" would repair fonts; every other
// argument is ignored. -1: neither was given.
int AnswerHelpOrVersion(int argc, char** argv) {
  std::string_view program = argc > 0 && argv[0] ? argv[0] : "ttfrefit";
  program = program.substr(program.find_last_of('/') + 1);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string text;
    if (arg == "--version") {
      text = std::string(program) + " (ttfrefit) " REFIT_SUITE_VERSION "\n";
    } else if (arg == "--help") {
      const std::string name(program);
      // name's manual page is installed as ttfrefit-name(1), with the program.
      const std::string page = name == "name" ? "ttfrefit-name" : name;
      text = "usage: " + name + " [--help | --version]\n\n" +
             "A dialog program of ttfrefit. It opens its dialog in a window on the X display,\n"
             "in the terminal when there is no display, or headless from an action script;\n"
             "TTFREFIT_UI (window, terminal, headless) chooses. With neither a display nor a\n"
             "terminal it exits with status 2. Other arguments are ignored.\n\n"
             "  --help      show this help and exit\n"
             "  --version   show the version and exit\n\n"
             "Settings: TTFREFIT_ROOT, TTFREFIT_UI, TTFREFIT_SCRIPT, TTFREFIT_LOG,\n"
             "TTFREFIT_CONSOLE, TTFREFIT_SCREEN, TTFREFIT_SCALE; see " +
             page + "(1).\n";
    } else {
      continue;
    }
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t n = write(STDOUT_FILENO, rest.data(), rest.size());
      if (n <= 0) return 1;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = AnswerHelpOrVersion(argc, argv); status >= 0) return status;
  refit::platform::RegisterPresentations();
#ifdef REFIT_WINDOW_PRESENTATION
  refit::platform::RegisterWindowPresentation();
#endif
  InitCommonControls();
  return refit::afx::RunProgram(argc, argv);
}

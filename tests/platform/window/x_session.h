// A private X server for the window presentation's tests: Xvfb on a display it picks itself
// (-displayfd), a fixed set of fonts (a fontconfig file naming only the suite's Song face and
// BabelStone Han), programs started on it, synthetic input through XTest, and the pixels of a
// window read back and compared with golden PNG files.
#ifndef TTFREFIT_TESTS_PLATFORM_WINDOW_X_SESSION_H_
#define TTFREFIT_TESTS_PLATFORM_WINDOW_X_SESSION_H_

#include <X11/Xlib.h>
#include <cairo.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace refit::test {

struct XRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class XSession {
 public:
  XSession() = default;
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Starts the server; false with the reason when Xvfb cannot start here.
  bool Start(std::string* why, int width = 1024, int height = 768);
  // Starts Xephyr instead, a server nested in a window on `host`'s display, made -resizeable:
  // resizing that window (HostWindow) resizes its screen, as RandR does on a desktop.
  bool StartNested(const XSession& host, int width, int height, std::string* why);
  const std::string& display() const { return display_; }
  Display* dpy() const { return dpy_; }
  // Starts openbox on the server: a reparenting window manager, as on a desktop. False with
  // the reason when it does not come up (it must be installed: scripts/install-deps.sh).
  bool StartWindowManager(std::string* why);
  // Starts an input method, IBus with its XIM bridge in a D-Bus session of its own and the
  // table engine "quick-classic" chosen, for programs started with XMODIFIERS=@im=ibus: a code
  // typed and Space commit a Chinese character ("a" gives 日). Keys typed before the engine has
  // started pass through as they are. False with the reason when it does not come up.
  bool StartInputMethod(std::string* why);
  // The fontconfig file the programs are to use (FONTCONFIG_FILE).
  const std::string& fonts_conf() const { return fonts_conf_; }

  // Starts a program with the session's DISPLAY and fonts and `env` ("NAME=value") added.
  pid_t Launch(const std::string& program, const std::vector<std::string>& env);
  // Waits for the program to end (killing it after the timeout); its exit status, -1 killed.
  // Programs still running when the session ends are killed.
  int Wait(pid_t pid, int timeout_ms);

  // The mapped top-level window whose _NET_WM_NAME is `title` (also inside a window
  // manager's frame); 0 after the timeout.
  ::Window WaitForWindow(const std::string& title, int timeout_ms);
  // Waits until the window is no longer there.
  bool WaitGone(::Window w, int timeout_ms);
  // Waits until the window has drawn a frame and then no further one for a short while.
  void WaitIdle(::Window w, int timeout_ms = 3000);
  std::string Title(::Window w);
  // Where a window of pixels shows `text` (a whole text the program drew, or the start of
  // one), the `nth` from the top left, in the window's pixels at `scale`; empty when it is not
  // there. The program must run with TTFREFIT_WINDOW_TEXTS=1, which publishes them.
  XRect FindText(::Window w, const std::string& text, int nth = 0, int scale = 1);
  XRect Geometry(::Window w);  // on the root window

  // The window's pixels now.
  cairo_surface_t* Grab(::Window w);

  // Input through XTest (root coordinates).
  void MoveTo(int x, int y);
  void Click(int x, int y, int button = 1);
  // A click with no time between the press and the release, as a touchpad tap gives it.
  void Tap(int x, int y);
  void Press(int button);
  void Release(int button);
  // A key by its keysym name ("Escape", "Tab", "a", "space"), with modifiers.
  void Key(const std::string& keysym, bool shift = false, bool ctrl = false, bool alt = false);
  // Holds a key down, or lets it go (a modifier for the clicks between).
  void Hold(const std::string& keysym, bool down);
  // Types ASCII text key by key (Shift where the character needs it).
  void Type(const std::string& ascii);
  // Types any text (UTF-8) as an input method commits it: each character on a spare key of
  // its own, given the character's Unicode keysym.
  void TypeUnicode(const std::string& utf8);
  void Sync();

 private:
  bool StartServer(const std::vector<std::string>& argv, const std::string& host, std::string* why);
  // Starts a helper program on the server and waits until the root window has `property`
  // (holding `value` when it is not empty).
  bool StartHelper(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const char* property, const std::string& value, std::string* why);
  // Runs a shell command of the input method's (`ibus ...`) in its environment; true when it
  // succeeded within ten seconds.
  bool InputMethodCommand(const std::string& command);
  pid_t server_ = -1;
  std::vector<pid_t> helpers_;
  std::vector<std::string> input_method_env_;  // empty until StartInputMethod
  std::vector<pid_t> programs_;
  std::string display_;
  std::string dir_;
  std::string fonts_conf_;
  Display* dpy_ = nullptr;
};

// The pixel at x,y as 0xRRGGBB.
std::uint32_t PixelAt(cairo_surface_t* image, int x, int y);
// The share of pixels that differ by more than `tolerance` in any channel (1 when the sizes
// differ).
double DifferentShare(cairo_surface_t* a, cairo_surface_t* b, int tolerance);
// Compares `image` with the golden PNG `path`: true when at most `share` of the pixels differ.
// With TTFREFIT_UPDATE_SNAPSHOTS set (not 0), writes the golden file instead; on a difference
// the actual image is written beside the current folder as <name>.actual.png.
// Writes the image to TTFREFIT_WINDOW_SHOTS/<name>.png when that variable names a folder (for
// looking at what a test saw).
void KeepShot(cairo_surface_t* image, const std::string& name);
bool MatchesGolden(cairo_surface_t* image, const std::string& path, double share,
                   std::string* detail);

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_PLATFORM_WINDOW_X_SESSION_H_

/*
 * Gives a test its own X server and drives programs on it like a user would, then reads back their
 * titles, text and pixels. StartServer forks the server, learns its display number through a pipe
 * and opens the connection in dpy_, which the window, input and helper calls share, so a
 * successful Start or StartNested comes first. Child processes are kept by kind, as server,
 * helpers and programs, because the destructor ends each kind differently. Input calls finish in
 * Sync, while WaitIdle follows a frame counter the program publishes. The free functions at the
 * end compare grabbed images with stored ones.
 */
#include "x_session.h"

#include "utf8.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace refit::test {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds on the steady clock, so a change of the system time cannot shorten or stretch
// a timeout.
long Elapsed(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Xlib's default handler ends the process on a protocol error. A window may vanish between two
// requests here, so errors are swallowed and callers look at the return values instead.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

// A window's _NET_WM_NAME (UTF-8); empty without one.
std::string TitleOf(Display* dpy, ::Window w) {
  const Atom name = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title. A property of
  // another type yields no items and the title stays empty.
  if (XGetWindowProperty(dpy, w, name, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

}  // namespace

// The order matters: programs and helpers end while their display still exists, then the
// connection closes, then the server ends, and the scratch folder goes last because the processes
// keep their settings and caches in it.
XSession::~XSession() {
  for (pid_t pid : programs_) {
    // Zero means the program is still running. One that has ended by itself is reaped by this call
    // and is not signalled.
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // The input method's daemon leads a process group of its own: it is asked to end.
  if (!input_method_env_.empty()) InputMethodCommand("ibus exit");
  for (pid_t pid : helpers_) {
    // Each helper leads a process group of its own, with whatever it started.
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (dpy_) XCloseDisplay(dpy_);
  // The guard keeps kill away from -1, which fork returns on failure and which would signal every
  // process the user may signal, and from 0, the test's own process group.
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
}

// The screen is 24 bits deep, which Grab relies on when it reads pixels: 800 by 600 becomes
// "800x600x24".
bool XSession::Start(std::string* why, int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
  return StartServer({"Xvfb", "-screen", "0", size, "-nolisten", "tcp", "-noreset"}, "", why);
}

// The host session has to be started already, since its display name is passed on, and has to
// outlive this one, whose server is a client of it.
bool XSession::StartNested(const XSession& host, int width, int height, std::string* why) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return StartServer({"Xephyr", "-screen", size, "-resizeable", "-nolisten", "tcp", "-noreset"},
                     host.display(), why);
}

// On failure, whatever was already made (folder, process, connection) stays in the members for the
// destructor to clear up.
bool XSession::StartServer(const std::vector<std::string>& argv, const std::string& host,
                           std::string* why) {
  char pattern[] = "/tmp/refit-xvfb-XXXXXX";
  if (!mkdtemp(pattern)) {
    *why = "no scratch folder";
    return false;
  }
  dir_ = pattern;
  fonts_conf_ = dir_ + "/fonts.conf";
  {
    // The inner block closes the stream, so the file is complete on disk before a program reads
    // it. Naming just these font folders keeps text from depending on the other fonts of the
    // machine.
    std::ofstream conf(fonts_conf_);
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            "  <dir>/usr/share/fonts/truetype/arphic-gbsn00lp</dir>\n"
            "  <dir>/usr/share/fonts/truetype/babelstone</dir>\n"
            "  <cachedir>"
         << dir_ << "/fc-cache</cachedir>\n</fontconfig>\n";
  }
  int fds[2];
  if (pipe(fds) != 0) {
    *why = "no pipe";
    return false;
  }
  server_ = fork();
  if (server_ == 0) {
    // The server and the programs never outlive the test, even one that crashed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The child keeps just the write end, which stays open across exec so that the server can
    // write to it.
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // A nested server shows its screen in a window on the host's display.
    if (!host.empty()) setenv("DISPLAY", host.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
    // With this option the server picks a free display number itself and writes it to the
    // descriptor, so sessions running side by side do not clash.
    args.push_back(strdup("-displayfd"));
    args.push_back(strdup(std::to_string(fds[1]).c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if exec failed. _exit skips the exit handlers and stream buffers copied from
    // the test process, which must not run or be flushed twice.
    _exit(127);
  }
  // The parent has to drop its copy of the write end; otherwise the read below would never see end
  // of file when the server dies early.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto start = Clock::now();
  // The number can arrive in pieces, so they are gathered up to the newline, for ten seconds at
  // most. Reading "99\n" leads to display ":99".
  while (Elapsed(start) < 10000) {
    if (poll(&p, 1, 200) > 0) {
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      // End of file means the server closed its end without finishing a line, for example because
      // exec failed.
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    *why = argv[0] + " could not start (is it installed? scripts/install-deps.sh test)";
    return false;
  }
  display_ = ":" + number;
  dpy_ = XOpenDisplay(display_.c_str());
  if (!dpy_) {
    *why = "cannot connect to " + argv[0] + " on " + display_;
    return false;
  }
  // The handler belongs to the whole process, so it covers every session's connection.
  XSetErrorHandler(IgnoreErrors);
  int event = 0, error = 0, major = 0, minor = 0;
  // All synthetic input goes through XTest, so a server without it is of no use here.
  if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor)) {
    *why = argv[0] + " has no XTest extension";
    return false;
  }
  return true;
}

// Starts a background program and returns once it has announced itself through a property on the
// root window. An empty `value` accepts any content that is not empty; otherwise the property must
// be a list of atoms with one of that name.
bool XSession::StartHelper(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const char* property,
                           const std::string& value, std::string* why) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A group of its own lets the destructor signal the helper together with its children through
    // the negative pid.
    setpgid(0, 0);
    setenv("DISPLAY", display_.c_str(), 1);
    // The scratch folder as home keeps the user's own settings from being read or changed.
    setenv("HOME", dir_.c_str(), 1);
    // putenv keeps the pointer it is given, hence the copy, which is not freed because exec
    // replaces the process. Entries of `env` come last and so override the values above.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Recorded before the wait, so a helper that never announces itself is still ended by the
  // destructor.
  helpers_.push_back(pid);
  const Atom atom = XInternAtom(dpy_, property, False);
  const auto start = Clock::now();
  while (Elapsed(start) < 20000) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), atom, 0, 64, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      if (value.empty()) {
        found = count > 0;
      } else if (format == 32 && type == XA_ATOM) {
        // A list of atoms: one of them named `value`.
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        // Xlib delivers 32-bit items as an array of longs, whatever the size of a long, so
        // indexing by Atom is right on 64-bit machines too.
        for (unsigned long i = 0; i < count && !found; ++i) {
          char* name = XGetAtomName(dpy_, atoms[i]);
          found = name && value == name;
          if (name) XFree(name);
        }
      }
      XFree(data);
    }
    if (found) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // This pid is now reaped and may be given to another process, so the destructor must not
      // signal it.
      std::erase(helpers_, pid);
      *why = argv[0] + " ended at once (is it installed? scripts/install-deps.sh test)";
      return false;
    }
    Sleep(20);
  }
  *why = argv[0] + " did not set " + property + " on the root window";
  return false;
}

// Window managers that follow the EWMH standard set this property on the root window, so its
// presence shows that one is in charge.
bool XSession::StartWindowManager(std::string* why) {
  return StartHelper({"openbox", "--sm-disable"}, {}, "_NET_SUPPORTING_WM_CHECK", "", why);
}

// Runs a shell command in the same environment as the input method's daemon, so that it reaches
// this session's daemon. True only for exit status 0 within ten seconds; a command that runs
// longer is killed and reaped.
bool XSession::InputMethodCommand(const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
    for (const std::string& e : input_method_env_) putenv(strdup(e.c_str()));
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execlp("sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  const auto start = Clock::now();
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Elapsed(start) > 10000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    Sleep(10);
  }
  // A command ended by a signal counts as failed, as does a non-zero exit.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool XSession::StartInputMethod(std::string* why) {
  // Its settings in memory, no panel and no accessibility bus: nothing outside the session.
  input_method_env_ = {"LC_ALL=C.UTF-8",
                       "NO_AT_BRIDGE=1",
                       "GTK_A11Y=none",
                       "XDG_CONFIG_HOME=" + dir_ + "/config",
                       "XDG_CACHE_HOME=" + dir_ + "/cache",
                       "XDG_DATA_HOME=" + dir_ + "/data"};
  // An XIM server lists itself in XIM_SERVERS as "@server=" and its name, so the wait ends when
  // ibus can accept clients. The environment is stored in the member beforehand because
  // InputMethodCommand and the destructor use it too.
  if (!StartHelper({"dbus-run-session", "--", "ibus-daemon", "--xim", "--panel=disable",
                    "--emoji-extension=disable", "--config=/usr/libexec/ibus-memconf"},
                   input_method_env_, "XIM_SERVERS", "@server=ibus", why)) {
    return false;
  }
  // The engine, chosen once the daemon answers, and then named as the one in use.
  const auto start = Clock::now();
  while (Elapsed(start) < 20000) {
    // Early tries may fail while the daemon is still coming up, so both steps repeat together. The
    // -x of grep demands the whole line, so an engine with a longer name does not pass. A try
    // begun just before the limit may add its own ten seconds.
    if (InputMethodCommand(
            "ibus engine table:quick-classic && ibus engine | grep -qx table:quick-classic")) {
      return true;
    }
    Sleep(200);
  }
  *why = "the input method's table engine could not be chosen (ibus-table-quick-classic)";
  return false;
}

// Returns right after the fork, without waiting for a window; WaitForWindow does that. The pid is
// meant for Wait, and a program not waited for is ended by the destructor.
pid_t XSession::Launch(const std::string& program, const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("FONTCONFIG_FILE", fonts_conf_.c_str(), 1);
    // Scale settings of the machine running the test would change sizes, so they are removed
    // first. `env` is applied afterwards and can set them again for a single case.
    unsetenv("TTFREFIT_SCALE");
    unsetenv("GDK_SCALE");
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    // Standard error is left as it is, so the program's messages appear in the test's output.
    dup2(null, 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  programs_.push_back(pid);
  return pid;
}

// Gives the exit status, or -1 both for a program ended by a signal and for one killed here at the
// timeout. Either way the pid is reaped and forgotten, so it must not be waited for a second time.
int XSession::Wait(pid_t pid, int timeout_ms) {
  const auto start = Clock::now();
  int status = 0;
  while (Elapsed(start) < timeout_ms) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::erase(programs_, pid);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Sleep(10);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  std::erase(programs_, pid);
  return -1;
}

std::string XSession::Title(::Window w) {
  return TitleOf(dpy_, w);
}

// Looks up the rectangle of a text the program lists in a window property, one per line as left,
// top, right, bottom and the text. With scale 2, "10 20 110 40 Open" gives x 20, y 40, width 200
// and height 40. `nth` counts from 0 among the matches, top to bottom and then left to right.
XRect XSession::FindText(::Window w, const std::string& text, int nth, int scale) {
  const Atom texts = XInternAtom(dpy_, "_TTFREFIT_TEXTS", False);
  const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string all;
  // The limit of 1 << 20 units of four bytes allows 4 MiB of text.
  if (XGetWindowProperty(dpy_, w, texts, 0, 1 << 20, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    all.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  struct Found {
    XRect rect;
    std::string text;
  };
  std::vector<Found> found;
  std::istringstream lines(all);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int left = 0, top = 0, right = 0, bottom = 0;
    // A line that does not begin with four numbers is passed over.
    if (!(fields >> left >> top >> right >> bottom)) continue;
    std::string shown;
    std::getline(fields, shown);
    // Only the one separating space is removed, so a text's own leading spaces survive.
    if (!shown.empty() && shown[0] == ' ') shown.erase(0, 1);
    // Searching from position 0 only makes this a prefix test: "Open" also finds "Open file", and
    // an empty text matches every entry.
    if (shown.rfind(text, 0) != 0) continue;
    found.push_back(Found{
        XRect{left * scale, top * scale, (right - left) * scale, (bottom - top) * scale}, shown});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.rect.y != b.rect.y ? a.rect.y < b.rect.y : a.rect.x < b.rect.x;
  });
  // A default XRect stands for "not found", so the caller has to check before clicking on it.
  if (nth < 0 || nth >= static_cast<int>(found.size())) return XRect{};
  return found[static_cast<std::size_t>(nth)].rect;
}

namespace {

// The viewable window titled `title` at `w` or, for a window manager's frame, inside it (down
// to `depth` levels).
::Window Titled(Display* dpy, ::Window w, const std::string& title, int depth) {
  XWindowAttributes a{};
  // A window that is gone or not viewable ends the search of its whole branch, since nothing below
  // it can be visible either.
  if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return 0;
  if (TitleOf(dpy, w) == title) return w;
  // At depth 0 the window itself has still been checked, only its children are not.
  if (depth <= 0) return 0;
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int n = 0;
  ::Window found = 0;
  if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i)
      found = Titled(dpy, children[i], title, depth - 1);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

::Window XSession::WaitForWindow(const std::string& title, int timeout_ms) {
  const auto start = Clock::now();
  while (Elapsed(start) < timeout_ms) {
    ::Window root_return = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_return, &parent, &children, &n)) {
      ::Window found = 0;
      // The server lists children from bottom to top, and the loop runs on after a match, so the
      // topmost window with this title wins.
      for (unsigned int i = 0; i < n; ++i) {
        if (const ::Window w = Titled(dpy_, children[i], title, 3)) found = w;
      }
      if (children) XFree(children);
      if (found) {
        // A window can be mapped before it has drawn anything, so it is handed over only after its
        // frames settle or that wait runs out.
        WaitIdle(found);
        return found;
      }
    }
    Sleep(10);
  }
  return 0;
}

// An unmapped window counts as gone just like a destroyed one. For the latter the request fails
// with an error that IgnoreErrors swallows, and the zero result ends the wait.
bool XSession::WaitGone(::Window w, int timeout_ms) {
  const auto start = Clock::now();
  while (Elapsed(start) < timeout_ms) {
    XWindowAttributes a{};
    XSync(dpy_, False);
    if (!XGetWindowAttributes(dpy_, w, &a) || a.map_state != IsViewable) return true;
    Sleep(10);
  }
  return false;
}

// Waits until the frame counter in the window's property stops changing. It returns silently at
// the timeout as well, so it gives no proof that the window has settled.
void XSession::WaitIdle(::Window w, int timeout_ms) {
  const Atom frames = XInternAtom(dpy_, "_TTFREFIT_FRAMES", False);
  const auto read = [&]() -> long {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // -1 stands for a missing counter. It never counts as settled, so a window without the
    // property uses up the whole timeout.
    long value = -1;
    if (XGetWindowProperty(dpy_, w, frames, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      if (count == 1) value = *reinterpret_cast<long*>(data);
      XFree(data);
    }
    return value;
  };
  // Input just sent may take a while to reach the program on a loaded machine: without a new
  // frame the wait is longer before the window counts as settled.
  const auto start = Clock::now();
  long last = read();
  bool changed = false;
  auto since = Clock::now();
  while (Elapsed(start) < timeout_ms) {
    Sleep(10);
    XSync(dpy_, False);
    const long now = read();
    // Each new frame restarts the quiet period. If the counter changes once after 100 ms, the wait
    // ends at about 250 ms (100 + 150); if it never changes, at about 400 ms.
    if (now != last) {
      last = now;
      changed = true;
      since = Clock::now();
    } else if (now >= 0 && Elapsed(since) >= (changed ? 150 : 400)) {
      return;
    }
  }
}

XRect XSession::Geometry(::Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(dpy_, w, &a);
  int x = 0, y = 0;
  ::Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the origin is translated to root coordinates, the ones MoveTo and Grab use.
  XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
  return XRect{x, y, a.width, a.height};
}

// The caller owns the returned surface and must destroy it. Windows lying over this one appear in
// the picture.
cairo_surface_t* XSession::Grab(::Window w) {
  XSync(dpy_, False);
  const XRect g = Geometry(w);
  // From the root window, so what shows is what a user would see there.
  XImage* image = XGetImage(dpy_, DefaultRootWindow(dpy_), g.x, g.y, static_cast<unsigned>(g.width),
                            static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.width, g.height);
  // The server refuses an area that reaches beyond the screen. The surface then comes back in the
  // right size but all zero, that is black.
  if (!image) return out;
  // cairo requires a flush before its pixels are written directly and mark_dirty afterwards, or it
  // may work with stale contents.
  cairo_surface_flush(out);
  unsigned char* data = cairo_image_surface_get_data(out);
  const int stride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < g.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < g.width; ++x) {
      // The server's pixel is taken as 0xRRGGBB, the layout of cairo's RGB24; the mask clears the
      // unused top byte.
      row[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
  }
  cairo_surface_mark_dirty(out);
  XDestroyImage(image);
  return out;
}

// Takes root coordinates; -1 means the screen the pointer is on.
void XSession::MoveTo(int x, int y) {
  XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
  Sync();
}

// The button stays down until Release, so MoveTo calls in between make a drag.
void XSession::Press(int button) {
  XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), True, CurrentTime);
  Sync();
}

void XSession::Release(int button) {
  XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), False, CurrentTime);
  Sync();
}

// Each of the three steps ends in its own Sync, so the program has time to handle motion, press
// and release one by one.
void XSession::Click(int x, int y, int button) {
  MoveTo(x, y);
  Press(button);
  Release(button);
}

// Unlike Click, press and release go out without a pause between them, so the release may already
// be queued while the program handles the press.
void XSession::Tap(int x, int y) {
  MoveTo(x, y);
  XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
  Sync();
}

// `keysym` is an X key name such as "Return". Modifiers go down before the key and come up after
// it in reverse order, so none stays held for the next call.
void XSession::Key(const std::string& keysym, bool shift, bool ctrl, bool alt) {
  const KeySym sym = XStringToKeysym(keysym.c_str());
  const KeyCode code = XKeysymToKeycode(dpy_, sym);
  const auto mod = [&](const char* name, bool down) {
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, XStringToKeysym(name)), down, CurrentTime);
  };
  if (shift) mod("Shift_L", true);
  if (ctrl) mod("Control_L", true);
  if (alt) mod("Alt_L", true);
  XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
  if (alt) mod("Alt_L", false);
  if (ctrl) mod("Control_L", false);
  if (shift) mod("Shift_L", false);
  Sync();
}

// Leaves the key down until a second call with `down` false, for input that needs a held key.
void XSession::Hold(const std::string& keysym, bool down) {
  const KeyCode code = XKeysymToKeycode(dpy_, XStringToKeysym(keysym.c_str()));
  XTestFakeKeyEvent(dpy_, code, down ? True : False, CurrentTime);
  Sync();
}

// Printable ASCII characters have keysyms equal to their codes, so no table is needed. A character
// without a key on the current layout is skipped.
void XSession::Type(const std::string& ascii) {
  for (char ch : ascii) {
    const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(ch));
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code == 0) continue;
    // The key's unshifted symbol decides: for 'A' (0x41) the key gives 'a' (0x61), so Shift is
    // needed; for 'a' both agree and it is not.
    const bool shift = XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym;
    const KeyCode shift_code = XKeysymToKeycode(dpy_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(dpy_, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy_, shift_code, False, CurrentTime);
  }
  Sync();
}

// Types characters the keyboard lacks by assigning them to keycodes that have no symbol. Text
// beyond the number of spare keycodes is dropped, and the assignments remain afterwards, so those
// keycodes are not spare for a later call.
void XSession::TypeUnicode(const std::string& utf8) {
  const std::u32string text = platform::DecodeUtf8(utf8);
  int min = 0;
  int max = 0;
  XDisplayKeycodes(dpy_, &min, &max);
  int per = 0;
  KeySym* map = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(min), max - min + 1, &per);
  std::vector<KeyCode> spare;
  for (int code = max; code >= min && spare.size() < text.size(); --code) {
    bool empty = true;
    // The map holds `per` symbols for each keycode, starting at `min`; a keycode is spare only if
    // all of its entries are empty.
    for (int i = 0; i < per; ++i) empty = empty && map[(code - min) * per + i] == NoSymbol;
    if (empty) spare.push_back(static_cast<KeyCode>(code));
  }
  XFree(map);
  for (std::size_t i = 0; i < text.size() && i < spare.size(); ++i) {
    // X represents a Unicode character as 0x01000000 plus its code point: U+4E2D becomes
    // 0x01004E2D.
    KeySym sym = 0x01000000 | static_cast<KeySym>(text[i]);
    XChangeKeyboardMapping(dpy_, spare[i], 1, &sym, 1);
  }
  // The new mapping has to reach the program before the keys do, or it would look them up in the
  // old one.
  Sync();
  for (std::size_t i = 0; i < text.size() && i < spare.size(); ++i) {
    XTestFakeKeyEvent(dpy_, spare[i], True, CurrentTime);
    XTestFakeKeyEvent(dpy_, spare[i], False, CurrentTime);
  }
  Sync();
}

// XSync only ensures that the server has processed the requests. The short sleep gives the program
// time to react, but a repaint may take longer, which is what WaitIdle is for.
void XSession::Sync() {
  XSync(dpy_, False);
  Sleep(30);
}

// Expects a surface with 32 bits per pixel. Outside the image the result is 0xFFFFFFFF, which no
// real pixel can equal because the top byte of those is cleared.
std::uint32_t PixelAt(cairo_surface_t* image, int x, int y) {
  cairo_surface_flush(image);
  const int w = cairo_image_surface_get_width(image);
  const int h = cairo_image_surface_get_height(image);
  if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
}

// The share of differing pixels, from 0 to 1. Images of unequal size count as wholly different,
// and so do empty ones, which also avoids a division by zero.
double DifferentShare(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
  const int w = cairo_image_surface_get_width(a);
  const int h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b) || w == 0 ||
      h == 0) {
    return 1;
  }
  long different = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = PixelAt(a, x, y);
      const std::uint32_t q = PixelAt(b, x, y);
      for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF);
        // The tolerance applies to each colour channel and is inclusive: at 48, values 100 and 148
        // agree while 100 and 149 differ. The break counts a pixel once however many channels are
        // off.
        if (d > tolerance || -d > tolerance) {
          ++different;
          break;
        }
      }
    }
  }
  return static_cast<double>(different) / (static_cast<double>(w) * h);
}

// Does nothing unless the variable names a folder, which has to exist already.
void KeepShot(cairo_surface_t* image, const std::string& name) {
  const char* dir = std::getenv("TTFREFIT_WINDOW_SHOTS");
  if (dir && *dir)
    cairo_surface_write_to_png(image, (std::string(dir) + "/" + name + ".png").c_str());
}

// `share` is a fraction, so 0.01 accepts up to 1 % differing pixels. `detail` is written only on
// failure, and the image stays the caller's.
bool MatchesGolden(cairo_surface_t* image, const std::string& path, double share,
                   std::string* detail) {
  const char* update = std::getenv("TTFREFIT_UPDATE_SNAPSHOTS");
  // In update mode the image replaces the stored one and the check passes without comparing; an
  // empty value or "0" leaves the mode off.
  if (update && *update && std::string(update) != "0") {
    cairo_surface_write_to_png(image, path.c_str());
    return true;
  }
  cairo_surface_t* golden = cairo_image_surface_create_from_png(path.c_str());
  bool ok = false;
  // cairo reports an unreadable file through the surface's status, not a null pointer, so the
  // surface is destroyed below in either case.
  if (cairo_surface_status(golden) != CAIRO_STATUS_SUCCESS) {
    *detail = "cannot read " + path;
  } else {
    // Both as RGB24, so the comparison sees colours only.
    cairo_surface_t* flat =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(golden),
                                   cairo_image_surface_get_height(golden));
    cairo_t* cr = cairo_create(flat);
    cairo_set_source_surface(cr, golden, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    const double got = DifferentShare(image, flat, 48);
    cairo_surface_destroy(flat);
    ok = got <= share;
    if (!ok) *detail = path + ": " + std::to_string(got * 100) + "% of the pixels differ";
  }
  cairo_surface_destroy(golden);
  if (!ok) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // The failing image goes to the current folder for a look by eye: "golden/main.png" leaves
    // "main.png.actual.png". Without a slash in the path, npos + 1 wraps to 0 and the whole path
    // is the name.
    cairo_surface_write_to_png(image, (name + ".actual.png").c_str());
  }
  return ok;
}

}  // namespace refit::test

// The window presentation under Xvfb, with the layer's demo program: its dialogs as X11
// windows drawn on surfaces of pixels in the classic look, driven by synthetic input (XTest)
// at the places where the windows drew their texts (TTFREFIT_WINDOW_TEXTS), checked by the
// transcript and by pixels (golden PNGs within a tolerance, and probes of the look that do not
// depend on the fonts).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "x_session.h"

namespace refit::test {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool Dark(std::uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60;
}

// Pixels of a rectangle that are dark (text in black) and that are mid grey (greyed text).
struct Ink {
  int dark = 0;
  int grey = 0;
};
Ink InkIn(cairo_surface_t* image, int x0, int y0, int x1, int y1) {
  Ink ink;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t p = PixelAt(image, x, y);
      if (Dark(p)) ++ink.dark;
      const int r = static_cast<int>((p >> 16) & 0xFF);
      const int g = static_cast<int>((p >> 8) & 0xFF);
      const int b = static_cast<int>(p & 0xFF);
      if (r >= 0x60 && r <= 0xA0 && std::abs(r - g) < 8 && std::abs(g - b) < 8) ++ink.grey;
    }
  }
  return ink;
}

// The default push button of a window's image: the black line round its raised edge (a
// horizontal black run at least 30 pixels long (times the scale), black down from both its ends,
// the raised edge inside it). Empty when there is none.
XRect DefaultButton(cairo_surface_t* image, int scale = 1) {
  const int min_width = 30 * scale;
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  for (int y = 0; y + 1 < height; ++y) {
    for (int x = 0; x < width;) {
      if (PixelAt(image, x, y) != 0) {
        ++x;
        continue;
      }
      int end = x;
      while (end < width && PixelAt(image, end, y) == 0) ++end;
      const int right = end - 1;
      int bottom = y;
      while (bottom + 1 < height && PixelAt(image, x, bottom + 1) == 0 &&
             PixelAt(image, right, bottom + 1) == 0) {
        ++bottom;
      }
      // Inside the black line: the raised edge (highlight and face at the top left, dark
      // shadow at the bottom), not a field's white as inside a list box's border.
      const int k = scale;
      if (end - x >= min_width && bottom - y >= 10 * k &&
          PixelAt(image, x + k, y + k) == 0xFFFFFF &&
          PixelAt(image, x + 2 * k, y + 2 * k) == 0xD4D0C8 &&
          PixelAt(image, x + 2 * k, bottom - k) == 0x404040) {
        return XRect{x, y, end - x, bottom - y + 1};
      }
      x = end;
    }
  }
  return XRect{};
}

class WindowDemo : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Large enough for the main dialog at a scale of 2.
    if (!x_.Start(&why, 1280, 1024)) GTEST_SKIP() << "the window tests need Xvfb: " << why;
    char pattern[] = "/tmp/refit-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work_ = pattern;
    log_ = work_ + "/transcript.log";
  }
  void TearDown() override {
    if (pid_ > 0) x_.Wait(pid_, 100);
    if (!work_.empty()) std::system(("rm -rf '" + work_ + "'").c_str());
  }

  // Starts the demo in a window, its texts published, and waits for its main dialog.
  ::Window StartDemo(std::vector<std::string> env = {}) {
    env.push_back("TTFREFIT_UI=window");
    env.push_back("TTFREFIT_WINDOW_TEXTS=1");
    env.push_back("TTFREFIT_LOG=" + log_);
    env.push_back("TTFREFIT_ROOT=" + work_ + "/root");
    env.push_back("LANG=C.UTF-8");
    pid_ = x_.Launch(REFIT_DEMO_PROGRAM, env);
    const ::Window w = x_.WaitForWindow("平台层演示", 10000);
    if (w) x_.WaitIdle(w);
    return w;
  }
  int Finish() {
    const int status = x_.Wait(pid_, 10000);
    pid_ = -1;
    return status;
  }
  std::string Transcript() { return ReadFile(log_); }
  std::string Golden(const std::string& name) {
    return std::string(REFIT_WINDOW_GOLDEN) + "/" + name;
  }
  // A click in the middle of where window `w` shows `text`; false when it shows none.
  bool ClickText(::Window w, const std::string& text, int nth = 0) {
    const XRect t = x_.FindText(w, text, nth);
    if (t.width <= 0) return false;
    const XRect g = x_.Geometry(w);
    x_.Click(g.x + t.x + t.width / 2, g.y + t.y + t.height / 2);
    return true;
  }
  // Waits until window `w` shows `text`.
  bool WaitText(::Window w, const std::string& text, int timeout_ms = 5000) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
      if (x_.FindText(w, text).width > 0) return true;
      usleep(20 * 1000);
    }
    return false;
  }
  // Waits for an open menu: the top-most viewable window the window manager does not manage.
  ::Window WaitPopup() {
    for (int i = 0; i < 250; ++i) {
      if (const ::Window p = Popup()) return p;
      usleep(20 * 1000);
    }
    return 0;
  }
  ::Window Popup() {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    ::Window found = 0;
    if (XQueryTree(x_.dpy(), DefaultRootWindow(x_.dpy()), &root, &parent, &children, &n)) {
      for (unsigned int i = n; i-- > 0 && !found;) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(x_.dpy(), children[i], &a) && a.map_state == IsViewable &&
            a.override_redirect) {
          found = children[i];
        }
      }
      if (children) XFree(children);
    }
    return found;
  }

  // Drags the window by its caption (there is no window manager on the server, so the program
  // moves it itself), covers it with another client's window and uncovers it: it shows the
  // same pixels as before.
  void MoveCoverAndUncover(::Window w) {
    const XRect d = x_.Geometry(w);
    cairo_surface_t* before = x_.Grab(w);
    x_.MoveTo(d.x + 200, d.y + 10);
    x_.Press(1);
    for (int i = 1; i <= 10; ++i) x_.MoveTo(d.x + 200 - 5 * i, d.y + 10 + 4 * i);
    x_.Release(1);
    const XRect moved = x_.Geometry(w);
    EXPECT_EQ(moved.x, d.x - 50);
    EXPECT_EQ(moved.y, d.y + 40);
    Display* dpy = x_.dpy();
    const ::Window cover = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), moved.x + 20,
                                               moved.y + 20, 300, 200, 0, 0, 0xFF00FF);
    XMapRaised(dpy, cover);
    x_.Sync();
    cairo_surface_t* covered = x_.Grab(w);
    EXPECT_EQ(PixelAt(covered, 100, 100), 0xFF00FFu);
    cairo_surface_destroy(covered);
    XDestroyWindow(dpy, cover);
    x_.Sync();
    x_.WaitIdle(w);
    cairo_surface_t* after = x_.Grab(w);
    EXPECT_EQ(DifferentShare(before, after, 0), 0.0);
    cairo_surface_destroy(before);
    cairo_surface_destroy(after);
  }

  XSession x_;
  std::string work_;
  std::string log_;
  pid_t pid_ = -1;
};

bool Inside(const XRect& r, int x, int y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Pixels of pure black in the middle of a radio button's round box (its dot), the box left of
// its label `label` (check_gap 4 and check_size 13 pixels, times the scale).
int RadioDot(cairo_surface_t* image, const XRect& label, int scale = 1) {
  const int box_x = label.x - 17 * scale;
  const int mid_y = label.y + label.height / 2;
  int black = 0;
  for (int y = mid_y - 2 * scale; y <= mid_y + 2 * scale; ++y) {
    for (int x = box_x + 4 * scale; x < box_x + 9 * scale; ++x) {
      black += PixelAt(image, x, y) == 0;
    }
  }
  return black;
}

TEST_F(WindowDemo, MainDialogLooksClassicAndEndsWithEscape) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u) << "the demo's window did not appear";
  cairo_surface_t* image = x_.Grab(w);
  KeepShot(image, "main");
  std::string detail;
  EXPECT_TRUE(MatchesGolden(image, Golden("demo_main.png"), 0.01, &detail)) << detail;
  cairo_surface_destroy(image);
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
  EXPECT_NE(Transcript().find("closed\t200\t2\n"), std::string::npos) << Transcript();
}

// The look, probed where it does not depend on the fonts: the caption's gradient, the window's
// raised frame, the default push button's dark border, the checked radio button's dot, a
// disabled button's grey text. The controls are found by their labels.
TEST_F(WindowDemo, ProbesOfTheClassicLook) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  cairo_surface_t* image = x_.Grab(w);
  KeepShot(image, "probes");
  const int width = cairo_image_surface_get_width(image);
  // The caption runs from the active caption's dark blue to the light blue of its gradient.
  EXPECT_EQ(PixelAt(image, 3, 20), 0x0A246Au);
  const std::uint32_t right = PixelAt(image, width - 24, 12);
  EXPECT_GT(right & 0xFF, 0xD0u) << std::hex << right;
  EXPECT_GT((right >> 16) & 0xFF, 0x90u) << std::hex << right;
  // The window's raised frame: highlight inside a face-coloured outer line, dark at the bottom.
  EXPECT_EQ(PixelAt(image, 1, 40), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(image, 2, cairo_image_surface_get_height(image) - 1), 0x404040u);
  // 确定 is the default button, a black line round its raised edge; 取消 is not.
  const XRect ok = DefaultButton(image);
  const XRect ok_label = x_.FindText(w, "确定");
  const XRect cancel_label = x_.FindText(w, "取消");
  ASSERT_GT(ok.width, 0) << "no default push button";
  ASSERT_GT(ok_label.width, 0);
  ASSERT_GT(cancel_label.width, 0);
  EXPECT_TRUE(Inside(ok, ok_label.x + ok_label.width / 2, ok_label.y + ok_label.height / 2));
  EXPECT_FALSE(Inside(ok, cancel_label.x + cancel_label.width / 2,
                      cancel_label.y + cancel_label.height / 2));
  // The checked radio button (模式一) has its black dot; the other one (模式二) is white inside.
  const XRect on = x_.FindText(w, "模式一");
  const XRect off = x_.FindText(w, "模式二");
  ASSERT_GT(on.width, 0);
  ASSERT_GT(off.width, 0);
  EXPECT_GT(RadioDot(image, on), 4);
  EXPECT_EQ(RadioDot(image, off), 0);
  // 运行 is disabled: grey text and no black; 添加 is black.
  const XRect run = x_.FindText(w, "运行");
  const XRect add = x_.FindText(w, "添加");
  ASSERT_GT(run.width, 0);
  ASSERT_GT(add.width, 0);
  const Ink greyed = InkIn(image, run.x, run.y, run.x + run.width, run.y + run.height);
  EXPECT_EQ(greyed.dark, 0);
  EXPECT_GT(greyed.grey, 10);
  EXPECT_GT(InkIn(image, add.x, add.y, add.x + add.width, add.y + add.height).dark, 10);
  cairo_surface_destroy(image);
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
}

// The main dialog's default button takes a click, which the core hit-tests in the surface's
// pixels.
TEST_F(WindowDemo, MainDialogTakesAClickOnItsDefaultButton) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  cairo_surface_t* image = x_.Grab(w);
  const XRect ok = DefaultButton(image);
  cairo_surface_destroy(image);
  ASSERT_GT(ok.width, 0) << "no default push button in the window";
  const XRect d = x_.Geometry(w);
  x_.Click(d.x + ok.x + ok.width / 2, d.y + ok.y + ok.height / 2);
  EXPECT_EQ(Finish(), 0);
  EXPECT_NE(Transcript().find("closed\t200\t1\n"), std::string::npos) << Transcript();
}

// A message box owned by the dialog: its own window, transient for the dialog and centred on
// it; Alt+mnemonic opens it, the owner takes no clicks while it is up, Enter answers with its
// default button.
TEST_F(WindowDemo, MessageBoxIsATransientWindowCentredOnItsOwner) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  x_.Key("q", false, false, true);
  const ::Window box = x_.WaitForWindow("demo", 5000);
  ASSERT_NE(box, 0u) << Transcript();
  x_.WaitIdle(box);
  ::Window owner = 0;
  ASSERT_TRUE(XGetTransientForHint(x_.dpy(), box, &owner));
  EXPECT_EQ(owner, w);
  const XRect d = x_.Geometry(w);
  const XRect b = x_.Geometry(box);
  EXPECT_LE(std::abs((b.x + b.width / 2) - (d.x + d.width / 2)), 1);
  EXPECT_LE(std::abs((b.y + b.height / 2) - (d.y + d.height / 2)), 1);
  cairo_surface_t* image = x_.Grab(box);
  KeepShot(image, "question");
  std::string detail;
  EXPECT_TRUE(MatchesGolden(image, Golden("demo_question.png"), 0.01, &detail)) << detail;
  cairo_surface_destroy(image);
  // The owner is disabled: a click on its 添加 does nothing while the box is up.
  ASSERT_TRUE(ClickText(w, "添加"));
  x_.Key("Return");
  EXPECT_TRUE(x_.WaitGone(box, 5000));
  x_.WaitIdle(w);
  EXPECT_EQ(x_.FindText(w, "共 5 项").width, 0) << "the disabled owner took the click";
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
  const std::string t = Transcript();
  EXPECT_NE(t.find("message\t0x24\tdemo\t要继续吗？\nmessage-closed\t6\n"), std::string::npos) << t;
}

// The message box's question icon drawn in pixels, its buttons pressed by the mouse where their
// labels are.
TEST_F(WindowDemo, MessageBoxIconAndButtonsInPixels) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  x_.Key("q", false, false, true);
  const ::Window box = x_.WaitForWindow("demo", 5000);
  ASSERT_NE(box, 0u) << Transcript();
  x_.WaitIdle(box);
  const XRect b = x_.Geometry(box);
  cairo_surface_t* image = x_.Grab(box);
  // The question icon: a white bubble with a blue mark, left of the text.
  int blue = 0;
  for (int y = 21; y < std::min(b.height, 21 + 60); ++y) {
    for (int x = 0; x < std::min(b.width, 60); ++x) blue += PixelAt(image, x, y) == 0x0000FF;
  }
  EXPECT_GT(blue, 20);
  cairo_surface_destroy(image);
  ASSERT_TRUE(ClickText(box, "否")) << "no 否 button";
  EXPECT_TRUE(x_.WaitGone(box, 5000));
  EXPECT_TRUE(WaitText(w, "回答：否"));
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
  EXPECT_NE(Transcript().find("message-closed\t7\n"), std::string::npos) << Transcript();
}

// The system menu by mouse: a click on the caption's icon opens it just under the caption, a
// click on the program's item opens the About box, whose own close box ends it; the main
// dialog's close box ends the program.
TEST_F(WindowDemo, SystemMenuByMouseOpensTheAboutBox) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  const XRect d = x_.Geometry(w);
  x_.Click(d.x + 12, d.y + 12);
  const ::Window menu = WaitPopup();
  ASSERT_NE(menu, 0u) << Transcript();
  x_.WaitIdle(menu);
  const XRect m = x_.Geometry(menu);
  EXPECT_NEAR(m.x, d.x, 4);
  EXPECT_NEAR(m.y, d.y + 21, 4);  // under the frame and the caption bar
  cairo_surface_t* image = x_.Grab(menu);
  KeepShot(image, "sysmenu");
  cairo_surface_destroy(image);
  ASSERT_TRUE(WaitText(menu, "关于 demo")) << "the menu shows no About item";
  ASSERT_TRUE(ClickText(menu, "关于 demo"));
  const ::Window about = x_.WaitForWindow("关于 demo", 5000);
  ASSERT_NE(about, 0u) << Transcript();
  x_.WaitIdle(about);
  image = x_.Grab(about);
  KeepShot(image, "about");
  std::string detail;
  EXPECT_TRUE(MatchesGolden(image, Golden("demo_about.png"), 0.01, &detail)) << detail;
  cairo_surface_destroy(image);
  const XRect a = x_.Geometry(about);
  // The close box at the right of the caption.
  x_.Click(a.x + a.width - 3 - 2 - 8, a.y + 3 + 2 + 7);
  EXPECT_TRUE(x_.WaitGone(about, 5000));
  x_.WaitIdle(w);
  x_.Click(d.x + d.width - 3 - 2 - 8, d.y + 3 + 2 + 7);
  EXPECT_EQ(Finish(), 0);
  const std::string t = Transcript();
  EXPECT_NE(t.find("dialog\t100\t关于 demo\nclosed\t100\t2\n"), std::string::npos) << t;
  EXPECT_NE(t.find("closed\t200\t2\n"), std::string::npos) << t;
}

// Dragged by its caption, covered and uncovered, the window shows what it showed.
TEST_F(WindowDemo, MovedAndUncoveredItRepaints) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  MoveCoverAndUncover(w);
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
}

// What a window manager reads of the window (openbox running): _NET_WM_ICON holds the icon at
// 16, 32 and 48 pixels, WM_HINTS asks for the keyboard and gives an icon pixmap, and
// WM_CLIENT_MACHINE names this machine. While another program's window has the focus the
// caption is drawn inactive, and active again once the dialog has the focus back.
TEST_F(WindowDemo, WindowManagerHintsAndTheCaptionFollowingTheFocus) {
  std::string why;
  ASSERT_TRUE(x_.StartWindowManager(&why)) << why;
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  Display* dpy = x_.dpy();
  {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1 << 16, False,
                                 XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    const long* values = reinterpret_cast<const long*>(data);
    std::vector<long> sizes;
    for (unsigned long i = 0; i + 1 < count;) {
      sizes.push_back(values[i]);
      EXPECT_EQ(values[i], values[i + 1]) << "not square";
      i += 2 + static_cast<unsigned long>(values[i] * values[i + 1]);
    }
    XFree(data);
    EXPECT_EQ(sizes, (std::vector<long>{16, 32, 48}));
  }
  XWMHints* hints = XGetWMHints(dpy, w);
  ASSERT_NE(hints, nullptr) << "no WM_HINTS";
  EXPECT_TRUE((hints->flags & InputHint) && hints->input);
  EXPECT_TRUE((hints->flags & IconPixmapHint) && hints->icon_pixmap != 0);
  XFree(hints);
  XTextProperty machine{};
  ASSERT_TRUE(XGetWMClientMachine(dpy, w, &machine)) << "no WM_CLIENT_MACHINE";
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
  XFree(machine.value);

  cairo_surface_t* image = x_.Grab(w);
  EXPECT_EQ(PixelAt(image, 3, 20), 0x0A246Au) << "the caption is not active at the start";
  cairo_surface_destroy(image);
  // Another program's window takes the focus.
  const XRect d = x_.Geometry(w);
  const ::Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), d.x + d.width + 20, d.y,
                                             200, 100, 0, 0, 0xFF00FF);
  XMapRaised(dpy, other);
  x_.Sync();
  bool inactive = false;
  for (int i = 0; i < 100 && !inactive; ++i) {
    XSetInputFocus(dpy, other, RevertToParent, CurrentTime);
    x_.Sync();
    x_.WaitIdle(w, 500);
    image = x_.Grab(w);
    inactive = PixelAt(image, 3, 20) == 0x808080u;
    cairo_surface_destroy(image);
  }
  EXPECT_TRUE(inactive) << "the caption stays active while another window has the focus";
  // A click into the dialog brings the focus back, and the caption is active again.
  ASSERT_TRUE(ClickText(w, "模式二"));
  bool active = false;
  for (int i = 0; i < 100 && !active; ++i) {
    x_.WaitIdle(w, 500);
    image = x_.Grab(w);
    active = PixelAt(image, 3, 20) == 0x0A246Au;
    cairo_surface_destroy(image);
  }
  EXPECT_TRUE(active) << "the caption does not become active again";
  XDestroyWindow(dpy, other);
  // Openbox keeps Alt+Space for its own menu; Shift+F10 and the menu key open the system menu.
  for (const char* key : {"F10", "Menu"}) {
    SCOPED_TRACE(key);
    x_.Key(key, std::string(key) == "F10");
    const ::Window menu = WaitPopup();
    ASSERT_NE(menu, 0u) << "no system menu";
    x_.WaitIdle(menu);
    EXPECT_GT(x_.FindText(menu, "关闭").width, 0) << "not the system menu";
    x_.Key("Escape");
    ASSERT_TRUE(x_.WaitGone(menu, 5000)) << "the menu stays open";
    x_.WaitIdle(w);
  }
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
}

// When the screen shrinks (RandR: a nested server whose window is made smaller), the main
// dialog, which lay whole on the larger screen, is moved so that it lies whole on the smaller
// one, its buttons reachable.
TEST_F(WindowDemo, AfterTheScreenShrinksTheDialogIsOnItAgain) {
  XSession nested;
  std::string why;
  ASSERT_TRUE(nested.StartNested(x_, 800, 600, &why)) << why;
  pid_ = nested.Launch(REFIT_DEMO_PROGRAM,
                       {"TTFREFIT_UI=window", "TTFREFIT_WINDOW_TEXTS=1", "TTFREFIT_LOG=" + log_,
                        "TTFREFIT_ROOT=" + work_ + "/root", "LANG=C.UTF-8"});
  const ::Window w = nested.WaitForWindow("平台层演示", 10000);
  ASSERT_NE(w, 0u) << Transcript();
  const XRect before = nested.Geometry(w);
  ASSERT_GT(before.x + before.width, 440) << "the dialog would fit the smaller screen anyway";
  // The nested server's window on the host: the one viewable window of its size.
  Display* host = x_.dpy();
  ::Window root = 0, parent = 0, screen_window = 0;
  ::Window* children = nullptr;
  unsigned int n = 0;
  ASSERT_TRUE(XQueryTree(host, DefaultRootWindow(host), &root, &parent, &children, &n));
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(host, children[i], &a) && a.map_state == IsViewable &&
        a.width == 800 && a.height == 600) {
      screen_window = children[i];
    }
  }
  if (children) XFree(children);
  ASSERT_NE(screen_window, 0u) << "no window of the nested server";
  XResizeWindow(host, screen_window, 440, 300);
  XSync(host, False);
  bool on_screen = false;
  XRect now;
  for (int i = 0; i < 250 && !on_screen; ++i) {
    usleep(20 * 1000);
    nested.Sync();
    now = nested.Geometry(w);
    on_screen = now.x >= 0 && now.y >= 0 && now.x + now.width <= 440 && now.y + now.height <= 300;
  }
  EXPECT_TRUE(on_screen) << "the dialog lies at " << now.x << "," << now.y << " (" << now.width
                         << " x " << now.height << ") on a screen of 440 x 300";
  nested.Key("Escape");
  EXPECT_EQ(nested.Wait(pid_, 10000), 0) << Transcript();
  pid_ = -1;
}

// Moving the pointer from x0,y0 to x1,y1 in ten steps, with or without a button held.
void Glide(XSession& x, int x0, int y0, int x1, int y1) {
  for (int i = 1; i <= 10; ++i) x.MoveTo(x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10);
}

// A drag on the caption moves the window until the button is let go and no further: the
// program's own move (no window manager) and the window manager's (openbox). A click on the
// caption as fast as a touchpad tap (press and release at once) does not move it at all, also
// when the pointer goes on moving afterwards.
TEST_F(WindowDemo, CaptionDragsEndWithTheButtonAndAQuickClickMovesNothing) {
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "under openbox" : "without a window manager");
    std::string why;
    if (manager) {
      ASSERT_TRUE(x_.StartWindowManager(&why)) << why;
    }
    const ::Window w = StartDemo();
    ASSERT_NE(w, 0u);
    const XRect d = x_.Geometry(w);
    x_.MoveTo(d.x + 200, d.y + 10);
    x_.Press(1);
    Glide(x_, d.x + 200, d.y + 10, d.x + 150, d.y + 50);
    x_.Release(1);
    x_.WaitIdle(w);
    const XRect moved = x_.Geometry(w);
    EXPECT_EQ(moved.x, d.x - 50);
    EXPECT_EQ(moved.y, d.y + 40);
    Glide(x_, d.x + 150, d.y + 50, d.x + 250, d.y + 150);
    x_.WaitIdle(w);
    XRect now = x_.Geometry(w);
    EXPECT_EQ(now.x, moved.x) << "the window follows the pointer after the release";
    EXPECT_EQ(now.y, moved.y) << "the window follows the pointer after the release";
    // The quick click, then the pointer moves on with no button held.
    for (int i = 0; i < 3; ++i) {
      x_.Tap(moved.x + 200, moved.y + 10);
      Glide(x_, moved.x + 200, moved.y + 10, moved.x + 320, moved.y + 130);
      x_.WaitIdle(w);
      now = x_.Geometry(w);
      EXPECT_EQ(now.x, moved.x) << "click " << i << ": the window follows the pointer";
      EXPECT_EQ(now.y, moved.y) << "click " << i << ": the window follows the pointer";
    }
    // The window still takes a click of its own.
    ASSERT_TRUE(ClickText(w, "取消"));
    EXPECT_EQ(Finish(), 0);
    EXPECT_NE(Transcript().find("closed\t200\t2\n"), std::string::npos) << Transcript();
  }
}

// At a scale of 2 the window keeps its layout: twice the size, the default button where it
// was, twice as large, the caption's blue and the radio's dot as at a scale of 1.
TEST_F(WindowDemo, ScaleTwoKeepsTheLayout) {
  ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  cairo_surface_t* one = x_.Grab(w);
  const XRect ok1 = DefaultButton(one);
  x_.Key("Escape");
  ASSERT_EQ(Finish(), 0);
  w = StartDemo({"TTFREFIT_SCALE=2"});
  ASSERT_NE(w, 0u);
  cairo_surface_t* two = x_.Grab(w);
  KeepShot(two, "scale2");
  const XRect ok2 = DefaultButton(two, 2);
  EXPECT_NEAR(cairo_image_surface_get_width(two), 2 * cairo_image_surface_get_width(one), 1);
  EXPECT_NEAR(cairo_image_surface_get_height(two), 2 * cairo_image_surface_get_height(one), 1);
  ASSERT_GT(ok1.width, 0);
  ASSERT_GT(ok2.width, 0);
  EXPECT_NEAR(ok2.x, 2 * ok1.x, 1);
  EXPECT_NEAR(ok2.y, 2 * ok1.y, 1);
  EXPECT_NEAR(ok2.width, 2 * ok1.width, 2);
  EXPECT_EQ(PixelAt(two, 7, 41), 0x0A246Au);
  const XRect on = x_.FindText(w, "模式一", 0, 2);
  ASSERT_GT(on.width, 0);
  EXPECT_GT(RadioDot(two, on, 2), 16);
  cairo_surface_destroy(one);
  cairo_surface_destroy(two);
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
}

// Without TTFREFIT_UI, where the display opens, the program opens its window.
TEST_F(WindowDemo, WithoutTheVariableAWindowWhereTheDisplayOpens) {
  pid_ = x_.Launch(REFIT_DEMO_PROGRAM,
                   {"TTFREFIT_LOG=" + log_, "TTFREFIT_ROOT=" + work_ + "/root", "LANG=C.UTF-8"});
  const ::Window w = x_.WaitForWindow("平台层演示", 10000);
  ASSERT_NE(w, 0u) << Transcript();
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
  EXPECT_NE(Transcript().find("closed\t200\t2\n"), std::string::npos) << Transcript();
}

// Typed text reaches an edit field through the key lookup an input method feeds: Chinese
// characters typed into the nested dialog's field replace its selected text, and OK hands them
// to the main dialog's status line.
TEST_F(WindowDemo, ChineseTypedIntoTheNestedDialogsField) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  x_.Key("d", false, false, true);
  const ::Window nested = x_.WaitForWindow("详细", 5000);
  ASSERT_NE(nested, 0u) << Transcript();
  x_.WaitIdle(nested);
  cairo_surface_t* before = x_.Grab(nested);
  x_.TypeUnicode("黑体");
  EXPECT_TRUE(WaitText(nested, "黑体")) << "the field does not show the typed text";
  x_.WaitIdle(nested);
  cairo_surface_t* image = x_.Grab(nested);
  KeepShot(image, "typed");
  EXPECT_GT(DifferentShare(before, image, 0), 0.0);
  cairo_surface_destroy(before);
  std::string detail;
  EXPECT_TRUE(MatchesGolden(image, Golden("demo_typed.png"), 0.01, &detail)) << detail;
  cairo_surface_destroy(image);
  x_.Key("Return");
  EXPECT_TRUE(x_.WaitGone(nested, 5000));
  EXPECT_TRUE(WaitText(w, "名称：黑体"));
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
}

// Text from a real input method (IBus through XIM, its table engine) reaches the field in every
// locale: under LANG=C, whose character set has no Chinese, as under a UTF-8 locale.
TEST_F(WindowDemo, InputMethodCommitsChineseInEveryLocale) {
  std::string why;
  ASSERT_TRUE(x_.StartInputMethod(&why)) << why;
  for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
    SCOPED_TRACE(std::string("LC_ALL=") + locale);
    const ::Window w = StartDemo({"XMODIFIERS=@im=ibus", std::string("LC_ALL=") + locale});
    ASSERT_NE(w, 0u);
    x_.Key("d", false, false, true);
    const ::Window nested = x_.WaitForWindow("详细", 5000);
    ASSERT_NE(nested, 0u) << Transcript();
    x_.WaitIdle(nested);
    // "a" and Space: the table's first candidate, committed. The engine starts with the first
    // input context that uses it, which may take a while; keys typed before pass through as
    // they are, and are taken back.
    bool committed = false;
    for (int attempt = 0; attempt < 12 && !committed; ++attempt) {
      x_.Type("a");
      x_.WaitIdle(nested);
      x_.Key("space");
      committed = WaitText(nested, "日", 2000);
      if (!committed) {
        for (int i = 0; i < 4; ++i) x_.Key("BackSpace");
        x_.WaitIdle(nested);
      }
    }
    EXPECT_TRUE(committed) << "the committed text did not reach the field";
    x_.Key("Return");
    EXPECT_TRUE(x_.WaitGone(nested, 5000));
    if (committed) {
      EXPECT_TRUE(WaitText(w, "名称：日"));
    }
    x_.Key("Escape");
    EXPECT_EQ(Finish(), 0);
  }
}

// The input method's spot as the program's input context took it, published on
// the window ("x y", TTFREFIT_WINDOW_TEXTS); false when there is none yet.
bool SpotOf(Display* dpy, ::Window w, int* x, int* y) {
  const Atom spot = XInternAtom(dpy, "_TTFREFIT_SPOT", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, spot, 0, 64, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success ||
      !data) {
    return false;
  }
  std::istringstream in(std::string(reinterpret_cast<char*>(data), count));
  XFree(data);
  return static_cast<bool>(in >> *x >> *y);
}

// The input method's spot (over-the-spot, where its candidates show) follows the caret of the
// focused field: at the field's start after Home, after the committed character once it is in,
// on the text's line.
TEST_F(WindowDemo, InputMethodSpotFollowsTheCaret) {
  std::string why;
  ASSERT_TRUE(x_.StartInputMethod(&why)) << why;
  const ::Window w = StartDemo({"XMODIFIERS=@im=ibus"});
  ASSERT_NE(w, 0u);
  x_.Key("d", false, false, true);
  const ::Window nested = x_.WaitForWindow("详细", 5000);
  ASSERT_NE(nested, 0u) << Transcript();
  x_.WaitIdle(nested);
  int x0 = -1;
  int y0 = -1;
  for (int waited = 0; waited < 10000 && !SpotOf(x_.dpy(), nested, &x0, &y0); waited += 20) {
    usleep(20 * 1000);
  }
  ASSERT_GE(x0, 0) << "no spot was set";
  // The field starts with its text selected and the caret at its end; Home takes the caret,
  // and the spot, to the start.
  const int at_end = x0;
  x_.Key("Home");
  for (int waited = 0; waited < 5000; waited += 20) {
    if (SpotOf(x_.dpy(), nested, &x0, &y0) && x0 < at_end) break;
    usleep(20 * 1000);
  }
  ASSERT_LT(x0, at_end) << "the spot did not follow the caret home";
  bool committed = false;
  for (int attempt = 0; attempt < 12 && !committed; ++attempt) {
    x_.Type("a");
    x_.WaitIdle(nested);
    x_.Key("space");
    committed = WaitText(nested, "日", 2000);
    if (!committed) {
      for (int i = 0; i < 4; ++i) x_.Key("BackSpace");
      x_.WaitIdle(nested);
    }
  }
  ASSERT_TRUE(committed) << "the committed text did not reach the field";
  x_.WaitIdle(nested);
  const XRect text = x_.FindText(nested, "日");
  ASSERT_GT(text.width, 0);
  int x1 = -1;
  int y1 = -1;
  for (int waited = 0; waited < 5000; waited += 20) {
    if (SpotOf(x_.dpy(), nested, &x1, &y1) && x1 > x0) break;
    usleep(20 * 1000);
  }
  // Before: at the field's start, where the character now is; after: past it, a wide
  // character further on, before the text that was there.
  EXPECT_NEAR(x0, text.x, 3);
  EXPECT_GT(x1, x0 + text.height / 2);
  EXPECT_LT(x1, text.x + text.width - text.height / 2);
  EXPECT_EQ(y1, y0);
  EXPECT_GE(y1, text.y + text.height / 2);
  EXPECT_LE(y1, text.y + text.height + 4);
  // End: at the end of the text.
  x_.Key("End");
  int x2 = -1;
  int y2 = -1;
  for (int waited = 0; waited < 5000; waited += 20) {
    if (SpotOf(x_.dpy(), nested, &x2, &y2) && x2 > x1) break;
    usleep(20 * 1000);
  }
  EXPECT_NEAR(x2, text.x + text.width, 3);
  EXPECT_EQ(y2, y0);
  x_.Key("Escape");
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
}

// Pixels of the highlight colour (COLOR_HIGHLIGHT) in a rectangle of a window's image.
int HighlightIn(cairo_surface_t* image, const XRect& r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) n += PixelAt(image, x, y) == 0x0A246Au;
  }
  return n;
}

// The mouse selects in an edit field: a click puts the caret, Shift+click selects from it to
// the pointer, a drag with the button held selects what it passes over (past the field's end
// too); the selection shows in the highlight colours and what is typed replaces it.
TEST_F(WindowDemo, ShiftClickAndDragSelectInAnEditField) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  x_.Key("d", false, false, true);
  const ::Window nested = x_.WaitForWindow("详细", 5000);
  ASSERT_NE(nested, 0u) << Transcript();
  x_.WaitIdle(nested);
  x_.Type("01234567");
  ASSERT_TRUE(WaitText(nested, "01234567"));
  x_.WaitIdle(nested);
  // Digits are all as wide: boundary k lies k eighths along the text.
  const XRect t = x_.FindText(nested, "01234567");
  ASSERT_GT(t.width, 0);
  const XRect g = x_.Geometry(nested);
  const auto at = [&](int k) { return g.x + t.x + t.width * k / 8; };
  const int y = g.y + t.y + t.height / 2;
  const XRect line{t.x - 4, t.y, t.width + 8, t.height};

  x_.Click(at(2), y);
  x_.WaitIdle(nested);
  cairo_surface_t* image = x_.Grab(nested);
  EXPECT_EQ(HighlightIn(image, line), 0) << "a plain click selects nothing";
  cairo_surface_destroy(image);
  x_.Hold("Shift_L", true);
  x_.Click(at(5), y);
  x_.Hold("Shift_L", false);
  x_.WaitIdle(nested);
  image = x_.Grab(nested);
  KeepShot(image, "shift_click");
  // "234" in the highlight: about three eighths of the text's width, a line high.
  const int selected = HighlightIn(image, line);
  EXPECT_GT(selected, t.width * 3 / 8 * t.height / 2);
  EXPECT_LT(selected, (t.width * 3 / 8 + 4) * t.height);
  EXPECT_EQ(HighlightIn(image, XRect{line.x, line.y, at(2) - g.x - line.x - 1, line.height}), 0)
      << "the highlight starts at the click";
  cairo_surface_destroy(image);
  x_.Type("X");
  ASSERT_TRUE(WaitText(nested, "01X567"));

  // A drag from before "0" over "01" and a step back: "01" selected.
  x_.MoveTo(at(0), y);
  x_.Press(1);
  for (int k = 1; k <= 3; ++k) x_.MoveTo(at(0) + (at(2) - at(0)) * k / 2, y);
  x_.MoveTo(at(2), y);
  x_.Release(1);
  x_.Type("Y");
  ASSERT_TRUE(WaitText(nested, "YX567"));
  // One from the end back past the field's left edge: all of it.
  x_.Key("End");
  const XRect all = x_.FindText(nested, "YX567");
  ASSERT_GT(all.width, 0);
  x_.MoveTo(g.x + all.x + all.width + 2, y);
  x_.Press(1);
  x_.MoveTo(g.x + all.x + all.width / 2, y);
  x_.MoveTo(g.x + all.x - 30, y);
  x_.Release(1);
  x_.Type("Z");
  ASSERT_TRUE(WaitText(nested, "Z"));
  x_.WaitIdle(nested);
  EXPECT_EQ(x_.FindText(nested, "ZYX").width, 0) << "the drag left text unselected";
  EXPECT_EQ(x_.FindText(nested, "YX567").width, 0);
  x_.Key("Return");
  EXPECT_TRUE(x_.WaitGone(nested, 5000));
  EXPECT_TRUE(WaitText(w, "名称：Z"));
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
}

// A list box: entries clicked where they are drawn, the wheel scrolls the list that has the
// focus.
TEST_F(WindowDemo, ListTakesClicksAndTheWheel) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  // Twice five entries: more than the list shows.
  ASSERT_TRUE(ClickText(w, "添加"));
  ASSERT_TRUE(WaitText(w, "共 5 项"));
  ASSERT_TRUE(ClickText(w, "添加"));
  ASSERT_TRUE(WaitText(w, "共 10 项"));
  x_.WaitIdle(w);
  const XRect first = x_.FindText(w, "_x.ttf");
  ASSERT_GT(first.width, 0);
  EXPECT_EQ(x_.FindText(w, "乙.ttf").width, 0) << "the last entries are out of sight";
  // A click on an entry selects it and gives the list the focus, which the wheel goes to.
  ASSERT_TRUE(ClickText(w, "_x.ttf"));
  ASSERT_TRUE(WaitText(w, "选中：_x.ttf"));
  x_.WaitIdle(w);
  cairo_surface_t* before = x_.Grab(w);
  const XRect g = x_.Geometry(w);
  // Two notches towards the user scroll six lines down.
  x_.Click(g.x + first.x + 5, g.y + first.y + 5, 5);
  x_.Click(g.x + first.x + 5, g.y + first.y + 5, 5);
  ASSERT_TRUE(WaitText(w, "乙.ttf")) << "the wheel did not scroll the list";
  x_.WaitIdle(w);
  cairo_surface_t* after = x_.Grab(w);
  KeepShot(after, "list");
  EXPECT_GT(DifferentShare(before, after, 0), 0.0);
  cairo_surface_destroy(before);
  cairo_surface_destroy(after);
  ASSERT_TRUE(ClickText(w, "乙.ttf"));
  EXPECT_TRUE(WaitText(w, "选中：乙.ttf"));
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
}

// Minimised from its system menu, the window becomes a tile at the bottom left of the screen;
// Enter restores it where it was.
TEST_F(WindowDemo, MinimisedToATileAndRestored) {
  const ::Window w = StartDemo();
  ASSERT_NE(w, 0u);
  const XRect before = x_.Geometry(w);
  x_.Key("space", false, false, true);
  ASSERT_NE(WaitPopup(), 0u);
  x_.Key("n");
  XRect tile;
  for (int i = 0; i < 250; ++i) {
    tile = x_.Geometry(w);
    if (tile.width != before.width) break;
    usleep(20 * 1000);
  }
  XWindowAttributes root{};
  XGetWindowAttributes(x_.dpy(), DefaultRootWindow(x_.dpy()), &root);
  EXPECT_LT(tile.width, before.width);
  EXPECT_EQ(tile.x, 0);
  EXPECT_EQ(tile.y + tile.height, root.height);
  x_.WaitIdle(w);
  x_.Key("Return");
  XRect after;
  for (int i = 0; i < 250; ++i) {
    after = x_.Geometry(w);
    if (after.width == before.width) break;
    usleep(20 * 1000);
  }
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  x_.WaitIdle(w);
  x_.Key("Escape");
  EXPECT_EQ(Finish(), 0);
}

}  // namespace
}  // namespace refit::test

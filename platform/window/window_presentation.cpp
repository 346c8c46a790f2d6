// The window presentation: each shown top-level window of the program as an X11 window of its
// own. A window is drawn on a surface of pixels the presentation made for it (the core draws
// it there, the presentation copies what was drawn). The windows are undecorated (Motif
// hints); owned windows are transient for their owner and centred on it. Input comes back as
// the core's events: presses at a pixel of a window's surface, keys through the X input
// method. One file: the X connection, its windows and its events are one state
// machine, and splitting it would only pass that state around.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "pixel_surface.h"
#include "presentation.h"
#include "ui_core.h"
#include "window_presentations.h"
#include "window_scale.h"

namespace refit::platform {

namespace {

// The core's screen grid counts in cells of 8 x 16 pixels.
constexpr int kCellW = 8;
constexpr int kCellH = 16;

int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

bool Utf8Codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// The input method hands its text over in the character set of the locale the input context
// was opened in: one without Chinese (LANG=C, no locale variables at all) would drop every
// committed character. The character type then comes from a UTF-8 locale the system has.
void ChooseLocale() {
  std::setlocale(LC_CTYPE, "");
  if (Utf8Codeset()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "zh_CN.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && Utf8Codeset()) return;
  }
  std::setlocale(LC_CTYPE, "");
}

struct XWin {
  ::Window xid = 0;
  ShownWindow shown;  // as last given, `surface` null
  int width = 0;      // its size in surface pixels
  int height = 0;
  cairo_surface_t* target = nullptr;  // the X window
  cairo_surface_t* image = nullptr;   // what it shows, copied from its surface
  XIC ic = nullptr;
  bool ic_spot = false;  // the input context takes a spot (over-the-spot preedit)
  int spot_x = -1;       // the spot last set, in the window's pixels
  int spot_y = -1;
  int x = 0;  // on the root window
  int y = 0;
  bool dirty = true;
  int damage_top = 0;  // the band of the image (unscaled pixels) not yet shown
  int damage_bottom = 0;
  bool mapped = false;
  bool viewable = false;
  Pixmap icon_pixmap = 0;  // its icon for WM_HINTS, and the icon's mask
  Pixmap icon_mask = 0;
  int restore_x = 0;  // where it was before it was minimised
  int restore_y = 0;
  std::string title;
};

class WindowPresentation final : public Presentation {
 public:
  ~WindowPresentation() override { Shutdown(); }

  bool Start(std::string* error);

  std::string_view Name() const override { return "window"; }
  GridSize ScreenSize() override;
  void DrawRun(int, int, const Cell*, int) override {}
  void Flush() override;
  InputEvent NextEvent() override;
  void SetBusy(bool busy) override;
  void Shutdown() override;
  bool WantsWindows() const override { return true; }
  void ShowWindows(const std::vector<ShownWindow>& windows) override;
  DrawingSurface* NewSurface() override;
  void DropSurface(DrawingSurface* surface) override;
  SurfaceMetrics Metrics() override;

 private:
  XWin* FindX(::Window xid);
  XWin* Find(std::uintptr_t id);
  void Create(XWin& w);
  // Frees what Create made: the input context, both surfaces and the X window.
  void Destroy(XWin& w);
  void Place(XWin& w);
  // Reads where the window is on the root window now (its parent may be a frame).
  void Locate(XWin& w);
  // Moves every window that lies partly off a screen of this size back onto it.
  void KeepOnScreen(int screen_width, int screen_height);
  // Takes a window drawn on a surface of pixels: copies what was drawn on it since.
  void ShowPixels(XWin& w, const ShownWindow& s, window::PixelSurface& surface);
  // Makes the X window for a new window, or gives it its new size.
  void Fit(XWin& w, int old_width, int old_height, bool was_iconic);
  // Shows the window's image: all of it, or its damaged band.
  void Blit(XWin& w, bool damage_only = false);
  void SetTitle(XWin& w);
  void SetIcon(XWin& w);
  bool Handle(XEvent& ev, InputEvent* out);
  bool Button(const XButtonEvent& ev, InputEvent* out);
  bool Key(XKeyEvent& ev, InputEvent* out);
  // A press (or a wheel notch) on a window, at x,y of its surface.
  void PixelPress(const XWin& w, int x, int y, bool right, bool double_click, int wheel,
                  InputEvent* out);
  // The motion or the release of the left button held since a press in window `xid` of
  // pixels, at x,y of the X window (outside it too).
  bool HeldMouse(::Window xid, int x, int y, unsigned int state, MousePhase phase, InputEvent* out);
  void StartMove(XWin& w, const XButtonEvent& ev);
  // Ends the window manager's move asked for at the last press on a caption.
  void CancelWmMove();
  // The focus came to one of the program's windows from elsewhere, or left them: tells the
  // core, which draws the active caption accordingly.
  bool Foreground(const XFocusChangeEvent& ev, InputEvent* out);
  bool WmSupports(Atom atom);
  // Counts a complete frame and shows the count on the window, for tools that wait for the
  // screen.
  void CountFrame(XWin& w) {
    ++frames_;
    XChangeProperty(dpy_, w.xid, atoms_.frames, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&frames_), 1);
  }
  // A length in the layout's unscaled pixels as device pixels.
  int Px(double v) const { return static_cast<int>(std::lround(v * scale_)); }

  Display* dpy_ = nullptr;
  int screen_ = 0;
  ::Window root_ = 0;
  Visual* visual_ = nullptr;
  double scale_ = 1;
  SurfaceMetrics pixel_metrics_;
  // Where each window's texts lie, published on the window for tools that look for a label
  // (TTFREFIT_WINDOW_TEXTS=1, the tests).
  bool publish_texts_ = false;
  XIM im_ = nullptr;
  // The input method offers over-the-spot preedit (XIMPreeditPosition): its candidates are
  // shown at the spot, which follows the caret. Such a context is given a font set.
  bool im_spot_ = false;
  XFontSet im_fonts_ = nullptr;
  void UpdateSpot(XWin& w, const ShownWindow& s);
  Cursor busy_cursor_ = 0;
  bool busy_ = false;
  // The surfaces made for the core's windows, until it gives them back.
  std::map<const DrawingSurface*, std::unique_ptr<window::PixelSurface>> surfaces_;
  std::map<std::uintptr_t, std::unique_ptr<XWin>> windows_;
  std::vector<std::uintptr_t> order_;  // bottom to top
  std::uintptr_t active_ = 0;
  std::deque<InputEvent> queued_;
  long frames_ = 0;
  std::string program_;
  // The last click, for double clicks.
  ::Window last_click_window_ = 0;
  int last_click_x_ = -1;  // the pixel of its surface
  int last_click_y_ = -1;
  Time last_click_time_ = 0;
  unsigned int double_click_ms_ = 500;
  // The window the left button went down in, while it is held: its motion and its
  // release go to the core as a drag.
  ::Window held_ = 0;
  // Whether one of the program's windows has the keyboard focus of the display.
  bool foreground_ = true;
  // The window whose move the window manager was asked for, until the button's release.
  ::Window wm_moving_ = 0;
  // Moving a window ourselves, where no window manager does it.
  ::Window moving_ = 0;
  int move_dx_ = 0;
  int move_dy_ = 0;
  GridSize last_screen_{};
  struct {
    Atom protocols, delete_window, motif_hints, net_wm_name, utf8, net_wm_icon, moveresize,
        supported, window_type, type_dialog, pid, frames, texts, spot;
  } atoms_{};
};

bool WindowPresentation::Start(std::string* error) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    *error = "TTFREFIT_UI=window: DISPLAY is not set";
    return false;
  }
  ChooseLocale();
  dpy_ = XOpenDisplay(nullptr);
  if (!dpy_) {
    *error = std::string("TTFREFIT_UI=window: cannot open the X display \"") + display + "\"";
    return false;
  }
  XSetErrorHandler(IgnoreXError);
  screen_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screen_);
  visual_ = DefaultVisual(dpy_, screen_);
  const char* xft_dpi = XGetDefault(dpy_, "Xft", "dpi");
  const auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string_view(v ? v : "");
  };
  scale_ = window::ScaleFactor(env("TTFREFIT_SCALE"), env("GDK_SCALE"), xft_dpi ? xft_dpi : "");
  publish_texts_ = !env("TTFREFIT_WINDOW_TEXTS").empty() && env("TTFREFIT_WINDOW_TEXTS") != "0";
  {
    window::TextPainter dialog_font(window::kDialogFontPixels);
    pixel_metrics_ = window::PixelMetrics(dialog_font, scale_);
  }
  if (const char* ms = XGetDefault(dpy_, "*", "multiClickTime")) {
    const int v = std::atoi(ms);
    if (v > 0) double_click_ms_ = static_cast<unsigned>(v);
  }
  const auto atom = [&](const char* name) { return XInternAtom(dpy_, name, False); };
  atoms_.protocols = atom("WM_PROTOCOLS");
  atoms_.delete_window = atom("WM_DELETE_WINDOW");
  atoms_.motif_hints = atom("_MOTIF_WM_HINTS");
  atoms_.net_wm_name = atom("_NET_WM_NAME");
  atoms_.utf8 = atom("UTF8_STRING");
  atoms_.net_wm_icon = atom("_NET_WM_ICON");
  atoms_.moveresize = atom("_NET_WM_MOVERESIZE");
  atoms_.supported = atom("_NET_SUPPORTED");
  atoms_.window_type = atom("_NET_WM_WINDOW_TYPE");
  atoms_.type_dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
  atoms_.pid = atom("_NET_WM_PID");
  atoms_.frames = atom("_TTFREFIT_FRAMES");
  atoms_.texts = atom("_TTFREFIT_TEXTS");
  atoms_.spot = atom("_TTFREFIT_SPOT");
  if (XSupportsLocale()) {
    XSetLocaleModifiers("");
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    if (!im_) {
      XSetLocaleModifiers("@im=none");
      im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    }
    XIMStyles* styles = nullptr;
    if (im_ && !XGetIMValues(im_, XNQueryInputStyle, &styles, nullptr) && styles) {
      for (unsigned short i = 0; i < styles->count_styles; ++i) {
        if (styles->supported_styles[i] == (XIMPreeditPosition | XIMStatusNothing)) im_spot_ = true;
      }
      XFree(styles);
    }
  }
  busy_cursor_ = XCreateFontCursor(dpy_, XC_watch);
  XSelectInput(dpy_, root_, StructureNotifyMask);
  char name[256] = {};
  const ssize_t n = readlink("/proc/self/exe", name, sizeof name - 1);
  program_ = n > 0 ? std::string(name, static_cast<std::size_t>(n)) : "ttfrefit";
  program_ = program_.substr(program_.find_last_of('/') + 1);
  last_screen_ = ScreenSize();
  return true;
}

GridSize WindowPresentation::ScreenSize() {
  if (!dpy_) return {100, 32};
  XWindowAttributes a{};
  XGetWindowAttributes(dpy_, root_, &a);
  const int cols = static_cast<int>(a.width / (kCellW * scale_));
  const int rows = static_cast<int>(a.height / (kCellH * scale_));
  return {std::max(40, cols), std::max(12, rows)};
}

XWin* WindowPresentation::FindX(::Window xid) {
  for (auto& [id, w] : windows_) {
    if (w->xid == xid) return w.get();
  }
  return nullptr;
}

XWin* WindowPresentation::Find(std::uintptr_t id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

DrawingSurface* WindowPresentation::NewSurface() {
  auto surface = std::make_unique<window::PixelSurface>(scale_);
  surface->KeepTexts(publish_texts_);
  window::PixelSurface* made = surface.get();
  surfaces_[made] = std::move(surface);
  return made;
}

void WindowPresentation::DropSurface(DrawingSurface* surface) {
  surfaces_.erase(surface);
}

SurfaceMetrics WindowPresentation::Metrics() {
  return pixel_metrics_;
}

void WindowPresentation::ShowWindows(const std::vector<ShownWindow>& windows) {
  std::vector<std::uintptr_t> order;
  for (const ShownWindow& s : windows) {
    order.push_back(s.id);
    auto& slot = windows_[s.id];
    if (!slot) slot = std::make_unique<XWin>();
    XWin& w = *slot;
    // The surface is one this presentation made, and drew nothing else on.
    if (auto made = surfaces_.find(s.surface); made != surfaces_.end()) {
      ShowPixels(w, s, *made->second);
      UpdateSpot(w, s);
    }
  }
  // Windows that are gone.
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (std::find(order.begin(), order.end(), it->first) == order.end()) {
      if (moving_ == it->second->xid) moving_ = 0;
      if (held_ == it->second->xid) held_ = 0;
      Destroy(*it->second);
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
  order_ = order;
  std::uintptr_t active = 0;
  for (const ShownWindow& s : windows) {
    if (s.active) active = s.id;
  }
  if (active != active_) {
    active_ = active;
    if (XWin* w = Find(active)) {
      XRaiseWindow(dpy_, w->xid);
      if (w->viewable) XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);
    }
  }
}

void WindowPresentation::Fit(XWin& w, int old_width, int old_height, bool was_iconic) {
  if (w.xid == 0) {
    Create(w);
    if (w.shown.caption != w.title) SetTitle(w);
    return;
  }
  if (w.shown.iconic != was_iconic) {
    // Minimised: a tile at the bottom of the screen; restored: back where it was.
    if (w.shown.iconic) {
      w.restore_x = w.x;
      w.restore_y = w.y;
      Place(w);
    } else {
      w.x = w.restore_x;
      w.y = w.restore_y;
      XMoveWindow(dpy_, w.xid, w.x, w.y);
    }
  }
  if (w.width != old_width || w.height != old_height) {
    XResizeWindow(dpy_, w.xid, static_cast<unsigned>(Px(w.width)),
                  static_cast<unsigned>(Px(w.height)));
    cairo_xlib_surface_set_size(w.target, Px(w.width), Px(w.height));
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = Px(w.width);
    hints->min_height = hints->max_height = Px(w.height);
    XSetWMNormalHints(dpy_, w.xid, hints);
    XFree(hints);
  }
  if (w.shown.caption != w.title) SetTitle(w);
}

// The input method's spot follows the caret of the focused field: the start of its baseline,
// in the window's pixels. With TTFREFIT_WINDOW_TEXTS the spot the input context took is
// published ("x y"), for the tests; it is not read back from the context, as that asks the
// input method, and IBus does not answer for the spot.
void WindowPresentation::UpdateSpot(XWin& w, const ShownWindow& s) {
  if (!w.ic || !w.ic_spot || s.caret_height <= 0) return;
  const int x = Px(s.caret_x);
  const int y = Px(s.caret_y + s.caret_height);
  if (x == w.spot_x && y == w.spot_y) return;
  XPoint spot{static_cast<short>(x), static_cast<short>(y)};
  XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  const char* failed = XSetICValues(w.ic, XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
  if (failed) return;
  w.spot_x = x;
  w.spot_y = y;
  if (!publish_texts_) return;
  const std::string text = std::to_string(x) + " " + std::to_string(y);
  XChangeProperty(dpy_, w.xid, atoms_.spot, atoms_.utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

void WindowPresentation::ShowPixels(XWin& w, const ShownWindow& s, window::PixelSurface& surface) {
  const int old_width = w.width;
  const int old_height = w.height;
  const bool was_iconic = w.shown.iconic;
  w.shown = s;
  w.shown.surface = nullptr;  // only what it shows now is copied
  w.width = surface.width();
  w.height = surface.height();
  Fit(w, old_width, old_height, was_iconic);
  cairo_surface_t* from = surface.image();
  const PixelRect damage = surface.TakeDamage();
  const int width = cairo_image_surface_get_width(from);
  const int height = cairo_image_surface_get_height(from);
  const bool whole = !w.image || cairo_image_surface_get_width(w.image) != width ||
                     cairo_image_surface_get_height(w.image) != height;
  if (!whole && damage.empty()) return;
  if (!w.image || cairo_image_surface_get_width(w.image) != width ||
      cairo_image_surface_get_height(w.image) != height) {
    if (w.image) cairo_surface_destroy(w.image);
    w.image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  }
  // The window keeps its own copy, so that exposure shows it whatever the core does with
  // its surface meanwhile.
  const int top = whole ? 0 : damage.top;
  const int bottom = whole ? w.height : damage.bottom;
  cairo_t* cr = cairo_create(w.image);
  const double y0 = std::floor(top * scale_);
  cairo_rectangle(cr, 0, y0, width, std::ceil(bottom * scale_) - y0);
  cairo_clip(cr);
  cairo_set_source_surface(cr, from, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(w.image);
  if (publish_texts_) {
    // One line a text: left top right bottom (surface pixels) and the text (UTF-8).
    std::string lines;
    for (const window::PixelSurface::ShownText& t : surface.texts()) {
      lines += std::to_string(t.rect.left) + " " + std::to_string(t.rect.top) + " " +
               std::to_string(t.rect.right) + " " + std::to_string(t.rect.bottom) + " " +
               EncodeUtf8(t.text) + "\n";
    }
    XChangeProperty(dpy_, w.xid, atoms_.texts, atoms_.utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(lines.data()),
                    static_cast<int>(lines.size()));
  }
  if (!w.dirty) {
    w.damage_top = top;
    w.damage_bottom = bottom;
  } else {
    w.damage_top = std::min(w.damage_top, top);
    w.damage_bottom = std::max(w.damage_bottom, bottom);
  }
  w.dirty = true;
}

void WindowPresentation::Create(XWin& w) {
  const unsigned width = static_cast<unsigned>(Px(w.width));
  const unsigned height = static_cast<unsigned>(Px(w.height));
  XSetWindowAttributes attrs{};
  // Popups (menus, drop-down lists) are not the window manager's to place or decorate.
  attrs.override_redirect = w.shown.owner && !w.shown.framed;
  attrs.background_pixmap = None;
  attrs.bit_gravity = NorthWestGravity;
  attrs.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask | Button1MotionMask | StructureNotifyMask | FocusChangeMask;
  w.xid = XCreateWindow(dpy_, root_, 0, 0, width, height, 0, CopyFromParent, InputOutput,
                        CopyFromParent,
                        CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect, &attrs);
  Place(w);
  // Undecorated: the caption is ours (the Motif hints' decorations field, flag 2, set to 0).
  long motif[5] = {2, 0, 0, 0, 0};
  XChangeProperty(dpy_, w.xid, atoms_.motif_hints, atoms_.motif_hints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
  XSetWMProtocols(dpy_, w.xid, &atoms_.delete_window, 1);
  XClassHint* cls = XAllocClassHint();
  std::string res_class = program_;
  if (!res_class.empty()) res_class[0] = static_cast<char>(std::toupper(res_class[0]));
  cls->res_name = program_.data();
  cls->res_class = res_class.data();
  XSetClassHint(dpy_, w.xid, cls);
  XFree(cls);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    XTextProperty machine{};
    char* hosts[] = {host};
    if (XStringListToTextProperty(hosts, 1, &machine)) {
      XSetWMClientMachine(dpy_, w.xid, &machine);
      XFree(machine.value);
    }
  }
  long pid = static_cast<long>(getpid());
  XChangeProperty(dpy_, w.xid, atoms_.pid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  if (w.shown.owner) {
    if (XWin* owner = Find(w.shown.owner)) {
      XSetTransientForHint(dpy_, w.xid, owner->xid);
      XChangeProperty(dpy_, w.xid, atoms_.window_type, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&atoms_.type_dialog), 1);
    }
  }
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PPosition | PMinSize | PMaxSize;
  hints->x = w.x;
  hints->y = w.y;
  hints->min_width = hints->max_width = static_cast<int>(width);
  hints->min_height = hints->max_height = static_cast<int>(height);
  XSetWMNormalHints(dpy_, w.xid, hints);
  XFree(hints);
  SetIcon(w);
  if (im_ && im_spot_ && !im_fonts_) {
    char** missing = nullptr;
    int missing_count = 0;
    char* fallback = nullptr;
    im_fonts_ =
        XCreateFontSet(dpy_, "-*-*-*-r-*--*-*-*-*-*-*-*-*,*", &missing, &missing_count, &fallback);
    if (missing) XFreeStringList(missing);
    if (!im_fonts_) im_spot_ = false;
  }
  if (im_ && im_spot_) {
    XPoint spot{0, 0};
    XVaNestedList preedit =
        XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, im_fonts_, nullptr);
    w.ic = XCreateIC(im_, XNInputStyle, XIMPreeditPosition | XIMStatusNothing, XNClientWindow,
                     w.xid, XNFocusWindow, w.xid, XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
    w.ic_spot = w.ic != nullptr;
  }
  if (im_ && !w.ic) {
    w.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.xid,
                     XNFocusWindow, w.xid, nullptr);
    if (w.ic) {
      long filter = 0;
      XGetICValues(w.ic, XNFilterEvents, &filter, nullptr);
      XSelectInput(dpy_, w.xid, attrs.event_mask | filter);
    }
  }
  w.target = cairo_xlib_surface_create(dpy_, w.xid, visual_, static_cast<int>(width),
                                       static_cast<int>(height));
  if (busy_) XDefineCursor(dpy_, w.xid, busy_cursor_);
}

void WindowPresentation::Destroy(XWin& w) {
  if (w.ic) XDestroyIC(w.ic);
  if (w.image) cairo_surface_destroy(w.image);
  if (w.target) cairo_surface_destroy(w.target);
  if (w.icon_pixmap) XFreePixmap(dpy_, w.icon_pixmap);
  if (w.icon_mask) XFreePixmap(dpy_, w.icon_mask);
  XDestroyWindow(dpy_, w.xid);
}

void WindowPresentation::Locate(XWin& w) {
  ::Window child = 0;
  int x = 0;
  int y = 0;
  if (XTranslateCoordinates(dpy_, w.xid, root_, 0, 0, &x, &y, &child)) {
    w.x = x;
    w.y = y;
  }
}

void WindowPresentation::KeepOnScreen(int screen_width, int screen_height) {
  // After the screen shrank (RandR), every window is moved back onto it, as a new one is
  // placed: a dialog whose buttons lay off the screen could not be used.
  for (auto& [id, w] : windows_) {
    if (!w->xid) continue;
    Locate(*w);
    const int width = Px(w->width);
    const int height = Px(w->height);
    const int x = std::clamp(w->x, 0, std::max(0, screen_width - width));
    const int y = std::clamp(w->y, 0, std::max(0, screen_height - height));
    if (x == w->x && y == w->y) continue;
    w->x = x;
    w->y = y;
    XMoveWindow(dpy_, w->xid, x, y);
  }
}

void WindowPresentation::Place(XWin& w) {
  XWindowAttributes root{};
  XGetWindowAttributes(dpy_, root_, &root);
  const int width = Px(w.width);
  const int height = Px(w.height);
  int x = (root.width - width) / 2;
  int y = (root.height - height) / 2;
  if (XWin* owner = w.shown.owner ? Find(w.shown.owner) : nullptr) {
    // Where the owner is now: a window manager may have moved its frame since the last
    // configure event the program read.
    Locate(*owner);
    if (w.shown.framed) {
      // Centred on the owner, as dialogs and message boxes are placed, kept on the screen.
      const int ow = Px(owner->width);
      const int oh = Px(owner->height);
      x = owner->x + (ow - width) / 2;
      y = owner->y + (oh - height) / 2;
    } else {
      // A popup (a menu, a drop-down list) lies where the core put it relative to its owner,
      // in its pixels.
      x = owner->x + Px(w.shown.x - owner->shown.x);
      y = owner->y + Px(w.shown.y - owner->shown.y);
    }
  }
  if (w.shown.iconic) {
    y = root.height - height;
    x = 0;
  }
  w.x = std::clamp(x, 0, std::max(0, root.width - width));
  w.y = std::clamp(y, 0, std::max(0, root.height - height));
  XMoveWindow(dpy_, w.xid, w.x, w.y);
}

void WindowPresentation::SetTitle(XWin& w) {
  w.title = w.shown.caption;
  XChangeProperty(dpy_, w.xid, atoms_.net_wm_name, atoms_.utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(w.title.data()),
                  static_cast<int>(w.title.size()));
  XTextProperty prop{};
  char* list[] = {w.title.data()};
  if (Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &prop) >= Success) {
    XSetWMName(dpy_, w.xid, &prop);
    XFree(prop.value);
  }
}

void WindowPresentation::SetIcon(XWin& w) {
  // Every size the window has, small to large: the window manager picks the one it needs.
  std::vector<long> data;
  const auto add = [&](int size, const std::vector<std::uint32_t>& argb) {
    if (size <= 0 || argb.size() != static_cast<std::size_t>(size * size)) return;
    data.push_back(size);
    data.push_back(size);
    for (std::uint32_t p : argb) data.push_back(static_cast<long>(p));
  };
  add(w.shown.icon_size, w.shown.icon_argb);
  add(32, w.shown.icon32_argb);
  add(48, w.shown.icon48_argb);
  if (!data.empty()) {
    XChangeProperty(dpy_, w.xid, atoms_.net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
  }
  // WM_HINTS: the window takes the keyboard focus, and its icon for window managers that read
  // no _NET_WM_ICON (a 32 x 32 pixmap with its mask).
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint;
  hints->input = True;
  const std::vector<std::uint32_t>& big = w.shown.icon32_argb;
  if (big.size() == 32u * 32u && DefaultDepth(dpy_, screen_) == 24) {
    if (!w.icon_pixmap) w.icon_pixmap = XCreatePixmap(dpy_, root_, 32, 32, 24);
    if (!w.icon_mask) w.icon_mask = XCreatePixmap(dpy_, root_, 32, 32, 1);
    XImage* image = XCreateImage(dpy_, visual_, 24, ZPixmap, 0, nullptr, 32, 32, 32, 0);
    image->data =
        static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), 32));
    GC gc = XCreateGC(dpy_, w.icon_pixmap, 0, nullptr);
    GC mask_gc = XCreateGC(dpy_, w.icon_mask, 0, nullptr);
    XSetForeground(dpy_, mask_gc, 0);
    XFillRectangle(dpy_, w.icon_mask, mask_gc, 0, 0, 32, 32);
    XSetForeground(dpy_, mask_gc, 1);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const std::uint32_t p = big[static_cast<std::size_t>(y * 32 + x)];
        XPutPixel(image, x, y, p & 0xFFFFFF);
        if (p >> 24) XDrawPoint(dpy_, w.icon_mask, mask_gc, x, y);
      }
    }
    XPutImage(dpy_, w.icon_pixmap, gc, image, 0, 0, 0, 0, 32, 32);
    XDestroyImage(image);
    XFreeGC(dpy_, gc);
    XFreeGC(dpy_, mask_gc);
    hints->flags |= IconPixmapHint | IconMaskHint;
    hints->icon_pixmap = w.icon_pixmap;
    hints->icon_mask = w.icon_mask;
  }
  XSetWMHints(dpy_, w.xid, hints);
  XFree(hints);
}

void WindowPresentation::Blit(XWin& w, bool damage_only) {
  if (!w.image || !w.target) return;
  cairo_t* cr = cairo_create(w.target);
  if (damage_only && w.damage_bottom > w.damage_top) {
    const double top = std::floor(w.damage_top * scale_);
    cairo_rectangle(cr, 0, top, cairo_image_surface_get_width(w.image),
                    std::ceil(w.damage_bottom * scale_) - top);
    cairo_clip(cr);
  }
  cairo_set_source_surface(cr, w.image, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(w.target);
}

void WindowPresentation::Flush() {
  if (!dpy_) return;
  bool drawn = false;
  for (std::uintptr_t id : order_) {
    XWin* w = Find(id);
    if (!w) continue;
    if (!w->mapped) {
      XMapWindow(dpy_, w->xid);
      w->mapped = true;
      continue;  // painted when it is exposed
    }
    if (w->dirty && w->viewable) {
      Blit(*w, true);
      w->dirty = false;
      drawn = true;
    }
  }
  if (drawn) {
    if (XWin* top = order_.empty() ? nullptr : Find(order_.back())) {
      CountFrame(*top);
    } else {
      ++frames_;
    }
  }
  XFlush(dpy_);
}

bool WindowPresentation::WmSupports(Atom atom) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy_, root_, atoms_.supported, 0, 4096, False, XA_ATOM, &type, &format,
                         &count, &after, &data) != Success ||
      !data) {
    return false;
  }
  bool found = false;
  const Atom* atoms = reinterpret_cast<const Atom*>(data);
  for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == atom;
  XFree(data);
  return found;
}

void WindowPresentation::StartMove(XWin& w, const XButtonEvent& ev) {
  if (WmSupports(atoms_.moveresize)) {
    XUngrabPointer(dpy_, CurrentTime);
    XEvent msg{};
    msg.xclient.type = ClientMessage;
    msg.xclient.window = w.xid;
    msg.xclient.message_type = atoms_.moveresize;
    msg.xclient.format = 32;
    msg.xclient.data.l[0] = ev.x_root;
    msg.xclient.data.l[1] = ev.y_root;
    msg.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
    msg.xclient.data.l[3] = Button1;
    msg.xclient.data.l[4] = 1;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &msg);
    // A quick click (a touchpad tap) may be over before the window manager takes the pointer;
    // its move would then follow the pointer with no button held. The release then comes to
    // us, and the move is cancelled (also when the button is up already now).
    wm_moving_ = w.xid;
    ::Window root = 0;
    ::Window child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (XQueryPointer(dpy_, w.xid, &root, &child, &rx, &ry, &wx, &wy, &mask) &&
        !(mask & Button1Mask)) {
      CancelWmMove();
    }
    return;
  }
  moving_ = w.xid;
  move_dx_ = ev.x_root - w.x;
  move_dy_ = ev.y_root - w.y;
}

bool WindowPresentation::Foreground(const XFocusChangeEvent& ev, InputEvent* out) {
  // Focus moving between the program's own windows, or within one, changes nothing; the focus
  // going to another client (or coming back from one) does.
  if (ev.detail == NotifyInferior || ev.detail == NotifyPointer || ev.mode == NotifyGrab ||
      ev.mode == NotifyUngrab) {
    return false;
  }
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &focus, &revert);
  bool ours = false;
  for (auto& [id, w] : windows_) ours = ours || w->xid == focus;
  if (ours == foreground_) return false;
  foreground_ = ours;
  out->kind = InputEvent::Kind::kForeground;
  out->foreground = ours;
  return true;
}

void WindowPresentation::CancelWmMove() {
  XWin* w = FindX(wm_moving_);
  wm_moving_ = 0;
  if (!w) return;
  XEvent msg{};
  msg.xclient.type = ClientMessage;
  msg.xclient.window = w->xid;
  msg.xclient.message_type = atoms_.moveresize;
  msg.xclient.format = 32;
  msg.xclient.data.l[2] = 11;  // _NET_WM_MOVERESIZE_CANCEL
  msg.xclient.data.l[3] = Button1;
  msg.xclient.data.l[4] = 1;
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &msg);
  XFlush(dpy_);
}

void WindowPresentation::PixelPress(const XWin& w, int x, int y, bool right, bool double_click,
                                    int wheel, InputEvent* out) {
  out->kind = InputEvent::Kind::kMouse;
  out->mouse = MouseInput{};
  out->mouse.window = w.shown.id;
  out->mouse.x = x;
  out->mouse.y = y;
  // The cell under it on the core's screen, for what counts in cells.
  out->mouse.col = w.shown.col + x / kCellW;
  out->mouse.row = w.shown.row + y / kCellH;
  out->mouse.right = right;
  out->mouse.double_click = double_click;
  out->mouse.wheel = wheel;
}

bool WindowPresentation::Button(const XButtonEvent& ev, InputEvent* out) {
  XWin* found = FindX(ev.window);
  if (!found) return false;
  XWin& w = *found;
  const int x = static_cast<int>(ev.x / scale_);
  const int y = static_cast<int>(ev.y / scale_);
  if (ev.button == Button4 || ev.button == Button5) {
    // The wheel goes to the window under the pointer, a notch at a time.
    PixelPress(w, x, y, false, false, ev.button == Button4 ? 1 : -1, out);
    return true;
  }
  if (ev.button != Button1 && ev.button != Button3) return false;
  const SurfaceMetrics& m = pixel_metrics_;
  // The caption bar drags the window; its system-menu and close boxes are the core's.
  const bool caption = w.shown.captioned && !w.shown.iconic && y >= m.frame_y &&
                       y < m.caption - 1 && x >= m.frame_x && x < w.width - m.frame_x;
  const bool boxes = w.shown.system_menu && ((w.shown.menu_picture && x < m.frame_x + 2 + 16) ||
                                             x >= w.width - m.frame_x - 2 - 16 - 2);
  if (ev.button == Button1 && caption && !boxes) {
    StartMove(w, ev);
    if (w.shown.id == active_) return false;
    PixelPress(w, x, y, false, false, 0, out);  // activates it, as a click on a caption does
    return true;
  }
  const bool dbl = ev.button == Button1 && last_click_window_ == ev.window &&
                   std::abs(last_click_x_ - x) <= 2 && std::abs(last_click_y_ - y) <= 2 &&
                   ev.time - last_click_time_ <= double_click_ms_;
  last_click_window_ = dbl ? 0 : ev.window;
  last_click_x_ = x;
  last_click_y_ = y;
  last_click_time_ = ev.time;
  PixelPress(w, x, y, ev.button == Button3, dbl, 0, out);
  out->mouse.shift = (ev.state & ShiftMask) != 0;
  out->mouse.control = (ev.state & ControlMask) != 0;
  if (ev.button == Button1) {
    // The press alone: the motion with the button held and the release follow.
    out->mouse.phase = MousePhase::kPress;
    held_ = ev.window;
  }
  return true;
}

bool WindowPresentation::HeldMouse(::Window xid, int x, int y, unsigned int state, MousePhase phase,
                                   InputEvent* out) {
  XWin* w = held_ == xid ? FindX(xid) : nullptr;
  if (!w) return false;
  PixelPress(*w, static_cast<int>(std::floor(x / scale_)), static_cast<int>(std::floor(y / scale_)),
             false, false, 0, out);
  out->mouse.phase = phase;
  out->mouse.shift = (state & ShiftMask) != 0;
  out->mouse.control = (state & ControlMask) != 0;
  return true;
}

bool WindowPresentation::Key(XKeyEvent& ev, InputEvent* out) {
  XWin* w = FindX(ev.window);
  char buffer[64] = {};
  KeySym sym = NoSymbol;
  int length = 0;
  if (w && w->ic) {
    Status status = 0;
    length = Xutf8LookupString(w->ic, &ev, buffer, sizeof buffer - 1, &sym, &status);
    if (status == XBufferOverflow) length = 0;
    if (status == XLookupChars) sym = NoSymbol;
  } else {
    length = XLookupString(&ev, buffer, sizeof buffer - 1, &sym, nullptr);
  }
  KeyInput key;
  key.shift = ev.state & ShiftMask;
  key.ctrl = ev.state & ControlMask;
  key.alt = ev.state & Mod1Mask;
  switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
      key.code = KeyCode::kEnter;
      break;
    case XK_Escape:
      key.code = KeyCode::kEscape;
      break;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      key.code = KeyCode::kTab;
      if (sym == XK_ISO_Left_Tab) key.shift = true;
      break;
    case XK_space:
      key.code = KeyCode::kSpace;
      break;
    case XK_BackSpace:
      key.code = KeyCode::kBackspace;
      break;
    case XK_Delete:
    case XK_KP_Delete:
      key.code = KeyCode::kDelete;
      break;
    case XK_Insert:
      key.code = KeyCode::kInsert;
      break;
    case XK_Up:
    case XK_KP_Up:
      key.code = KeyCode::kUp;
      break;
    case XK_Down:
    case XK_KP_Down:
      key.code = KeyCode::kDown;
      break;
    case XK_Left:
    case XK_KP_Left:
      key.code = KeyCode::kLeft;
      break;
    case XK_Right:
    case XK_KP_Right:
      key.code = KeyCode::kRight;
      break;
    case XK_Home:
      key.code = KeyCode::kHome;
      break;
    case XK_End:
      key.code = KeyCode::kEnd;
      break;
    case XK_Prior:
      key.code = KeyCode::kPageUp;
      break;
    case XK_Next:
      key.code = KeyCode::kPageDown;
      break;
    case XK_Menu:
      // The menu key: as Shift+F10.
      key.code = KeyCode::kF10;
      key.shift = true;
      break;
    default:
      if (sym >= XK_F1 && sym <= XK_F12) {
        key.code = static_cast<KeyCode>(static_cast<int>(KeyCode::kF1) + (sym - XK_F1));
      }
      break;
  }
  if (key.code != KeyCode::kNone) {
    out->kind = InputEvent::Kind::kKey;
    out->key = key;
    return true;
  }
  if (length <= 0) return false;
  // Typed text, possibly several characters committed by the input method at once.
  const std::u32string text =
      DecodeUtf8(std::string_view(buffer, static_cast<std::size_t>(length)));
  bool any = false;
  for (char32_t ch : text) {
    if (ch < 0x20 || ch == 0x7F) continue;
    InputEvent e;
    e.kind = InputEvent::Kind::kKey;
    e.key = key;
    e.key.code = KeyCode::kChar;
    e.key.ch = ch;
    // Control and Alt with a letter give the letter itself.
    if (key.ctrl || key.alt) e.key.shift = false;
    if (!any) {
      *out = e;
      any = true;
    } else {
      queued_.push_back(e);
    }
  }
  return any;
}

bool WindowPresentation::Handle(XEvent& ev, InputEvent* out) {
  if (XFilterEvent(&ev, None)) return false;
  switch (ev.type) {
    case Expose:
      if (ev.xexpose.count == 0) {
        if (XWin* w = FindX(ev.xexpose.window)) {
          w->viewable = true;
          Blit(*w);
          w->dirty = false;
          CountFrame(*w);
          XFlush(dpy_);
        }
      }
      return false;
    case MapNotify:
      if (XWin* w = FindX(ev.xmap.window)) {
        w->viewable = true;
        if (w->shown.id == active_) XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);
      }
      return false;
    case ConfigureNotify:
      if (ev.xconfigure.window == root_) {
        KeepOnScreen(ev.xconfigure.width, ev.xconfigure.height);
        const GridSize size = ScreenSize();
        if (size.cols != last_screen_.cols || size.rows != last_screen_.rows) {
          last_screen_ = size;
          out->kind = InputEvent::Kind::kResize;
          return true;
        }
      } else if (XWin* w = FindX(ev.xconfigure.window)) {
        if (ev.xconfigure.send_event) {
          // A window manager's synthetic event gives the place on the root window.
          w->x = ev.xconfigure.x;
          w->y = ev.xconfigure.y;
        } else {
          // A real one is relative to the parent, which may be a window manager's frame.
          Locate(*w);
        }
      }
      return false;
    case ReparentNotify:
      if (XWin* w = FindX(ev.xreparent.window)) Locate(*w);
      return false;
    case FocusIn:
      if (XWin* w = FindX(ev.xfocus.window); w && w->ic) XSetICFocus(w->ic);
      return Foreground(ev.xfocus, out);
    case FocusOut:
      if (XWin* w = FindX(ev.xfocus.window); w && w->ic) XUnsetICFocus(w->ic);
      return Foreground(ev.xfocus, out);
    case ButtonPress:
      wm_moving_ = 0;
      return Button(ev.xbutton, out);
    case ButtonRelease:
      if (ev.xbutton.button != Button1) return false;
      moving_ = 0;
      if (wm_moving_) CancelWmMove();
      if (held_ == ev.xbutton.window) {
        const bool sent = HeldMouse(held_, ev.xbutton.x, ev.xbutton.y, ev.xbutton.state,
                                    MousePhase::kRelease, out);
        held_ = 0;
        return sent;
      }
      return false;
    case MotionNotify:
      if (held_ && ev.xmotion.window == held_ && (ev.xmotion.state & Button1Mask)) {
        // Only the last of the motions waiting in a row counts, so a drag does not flood.
        XEvent next;
        while (XEventsQueued(dpy_, QueuedAlready) > 0) {
          XPeekEvent(dpy_, &next);
          if (next.type != MotionNotify || next.xmotion.window != held_) break;
          XNextEvent(dpy_, &ev);
        }
        return HeldMouse(held_, ev.xmotion.x, ev.xmotion.y, ev.xmotion.state, MousePhase::kDrag,
                         out);
      }
      if (moving_ && !(ev.xmotion.state & Button1Mask)) {
        // The release went elsewhere: the move ends with the button all the same.
        moving_ = 0;
      } else if (moving_ && ev.xmotion.window == moving_) {
        while (XCheckTypedWindowEvent(dpy_, moving_, MotionNotify, &ev)) {
        }
        if (XWin* w = FindX(moving_)) {
          w->x = ev.xmotion.x_root - move_dx_;
          w->y = ev.xmotion.y_root - move_dy_;
          XMoveWindow(dpy_, w->xid, w->x, w->y);
        }
      }
      return false;
    case KeyPress:
      return Key(ev.xkey, out);
    case MappingNotify:
      // A new keyboard layout (or keys given new symbols): look keys up in the new one.
      XRefreshKeyboardMapping(&ev.xmapping);
      return false;
    case ClientMessage:
      if (ev.xclient.message_type == atoms_.protocols &&
          static_cast<Atom>(ev.xclient.data.l[0]) == atoms_.delete_window) {
        // The window manager's close: the close box.
        if (XWin* w = FindX(ev.xclient.window);
            w && w->shown.system_menu && !w->shown.close_greyed) {
          // The middle of the close box at the caption's right end.
          const SurfaceMetrics& m = pixel_metrics_;
          PixelPress(*w, w->width - m.frame_x - 2 - 8, m.frame_y + 2 + 7, false, false, 0, out);
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

InputEvent WindowPresentation::NextEvent() {
  InputEvent event;
  for (;;) {
    if (!queued_.empty()) {
      event = std::move(queued_.front());
      queued_.pop_front();
      return event;
    }
    while (XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      InputEvent out;
      if (Handle(ev, &out)) return out;
      if (!queued_.empty()) break;
    }
    if (!queued_.empty()) continue;
    XFlush(dpy_);
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    const int n = poll(&fd, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fd.revents & (POLLHUP | POLLERR))) {
      event.kind = InputEvent::Kind::kEnd;
      event.end_reason = "the X display closed";
      return event;
    }
    if (XEventsQueued(dpy_, QueuedAfterReading) == 0 && (fd.revents & POLLIN)) {
      // Readable but nothing came: the connection is gone.
      char probe;
      if (recv(ConnectionNumber(dpy_), &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
        event.kind = InputEvent::Kind::kEnd;
        event.end_reason = "the X display closed";
        return event;
      }
    }
  }
}

void WindowPresentation::SetBusy(bool busy) {
  busy_ = busy;
  if (!dpy_) return;
  for (auto& [id, w] : windows_) {
    if (busy) {
      XDefineCursor(dpy_, w->xid, busy_cursor_);
    } else {
      XUndefineCursor(dpy_, w->xid);
    }
  }
  XFlush(dpy_);
}

void WindowPresentation::Shutdown() {
  if (!dpy_) return;
  for (auto& [id, w] : windows_) Destroy(*w);
  windows_.clear();
  if (im_fonts_) XFreeFontSet(dpy_, im_fonts_);
  im_fonts_ = nullptr;
  if (im_) XCloseIM(im_);
  XFreeCursor(dpy_, busy_cursor_);
  XCloseDisplay(dpy_);
  dpy_ = nullptr;
}

std::unique_ptr<Presentation> MakeWindow(const PresentationOptions&, std::string* error) {
  auto presentation = std::make_unique<WindowPresentation>();
  if (!presentation->Start(error)) return nullptr;
  return presentation;
}

}  // namespace

void RegisterWindowPresentation() {
  RegisterPresentation("window", &MakeWindow);
}

}  // namespace refit::platform

// The window presentation (Google Benchmark; needs Xvfb, as the window tests do):
//  - StartToFirstFrame: from starting the demo program in a window to its main dialog's first
//    complete frame on the screen (the window mapped and its first frame drawn);
//  - PixelProgressStep: what one step of a run costs the presentation: name's main dialog with
//    the status label and the progress bar changed, drawn through a PixelSurface and its damage
//    copied into the window's image; PixelWholeWindow: the whole dialog so drawn;
//  - Idle: an idle program's wake-ups (context switches) and CPU time over half a second.
#include <X11/Xatom.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/font_repair.h"
#include "pixel_surface.h"
#include "presentation.h"
#include "tests/platform/window/x_session.h"
#include "tests/support/font_builder.h"

namespace {

using refit::test::XSession;

XSession* Session() {
  static XSession* session = [] {
    auto* s = new XSession();
    std::string why;
    if (!s->Start(&why)) {
      std::fprintf(stderr, "window_bench: %s\n", why.c_str());
      delete s;
      return static_cast<XSession*>(nullptr);
    }
    return s;
  }();
  return session;
}

// The frame counter the presentation keeps on a window; -1 when there is none yet.
long Frames(Display* dpy, ::Window w) {
  const Atom frames = XInternAtom(dpy, "_TTFREFIT_FRAMES", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(dpy, w, frames, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (count == 1) value = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return value;
}

// A viewable top-level window of the server that has drawn a frame.
::Window DrawnWindow(Display* dpy) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int n = 0;
  ::Window found = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
          Frames(dpy, children[i]) >= 1) {
        found = children[i];
      }
    }
    if (children) XFree(children);
  }
  return found;
}

void StartToFirstFrame(benchmark::State& state) {
  XSession* x = Session();
  if (!x) {
    state.SkipWithError("Xvfb could not start");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid =
        x->Launch(REFIT_DEMO_PROGRAM, {"TTFREFIT_UI=window", "TTFREFIT_ROOT=/nonexistent"});
    while (!DrawnWindow(x->dpy())) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    state.PauseTiming();
    kill(pid, SIGTERM);
    x->Wait(pid, 5000);
    XSync(x->dpy(), False);
    while (DrawnWindow(x->dpy())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.ResumeTiming();
  }
}
BENCHMARK(StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A dialog like name's main one drawn through a surface of pixels, in the ops the controls use: the
// frame and caption, a list with its entries, three push buttons, the status label and the progress
// bar (name's main dialog at 9-point Song: about 438 x 330 pixels).
void PaintPixelDialog(refit::platform::window::PixelSurface& s, int step, int steps, bool all) {
  using namespace refit::platform;
  const SurfaceMetrics& m = s.Metrics();
  const auto rect = [](int x, int y, int w, int h) { return PixelRect{x, y, x + w, y + h}; };
  const CellAttr face{CellRole::kFace, 0};
  const int cx = m.frame_x;
  const int cy = m.caption;
  if (all) {
    s.SetViewport(0, 0, rect(0, 0, s.width(), s.height()));
    s.FillRect(rect(0, 0, s.width(), s.height()), face);
    s.DrawEdge(rect(0, 0, s.width(), s.height()), EdgeKind::kRaised, face);
    s.FillRect(rect(3, 3, s.width() - 6, 18), CellAttr{CellRole::kCaption, 0});
    s.DrawText(22, 5, TextRun{U"雁丘2003 PC Truetype升级", CellAttr{CellRole::kCaption, 0}});
    s.DrawFrameControl(rect(s.width() - 23, 5, 16, 14), FrameKind::kCaptionClose, 0, face);
    s.SetViewport(cx, cy, rect(cx, cy, s.width() - 2 * cx, s.height() - cy - m.frame_y));
    const CellAttr field{CellRole::kField, 0};
    s.FillRect(rect(10, 20, 280, 160), field);
    s.DrawEdge(rect(10, 20, 280, 160), EdgeKind::kSunken, field);
    for (int i = 0; i < 12; ++i) {
      s.DrawText(13, 22 + i * m.line_height,
                 TextRun{U"C:\\fonts\\" + std::u32string(1, U'a' + i) + U".ttf", field});
    }
    for (int b = 0; b < 3; ++b) {
      const PixelRect r = rect(320, 20 + 32 * b, 75, 23);
      s.DrawFrameControl(r, FrameKind::kPushButton, b == 0 ? kFrameDefault : 0, face);
      const std::u32string label = b == 0 ? U"确定" : b == 1 ? U"浏览" : U"取消";
      s.DrawText(r.left + (75 - s.TextWidth(label)) / 2, r.top + 5, TextRun{label, face});
    }
  }
  s.SetViewport(cx, cy, rect(cx, cy, s.width() - 2 * cx, s.height() - cy - m.frame_y));
  // The status label: its background, then its text.
  s.FillRect(rect(10, 200, 380, m.line_height), face);
  s.DrawText(
      10, 200,
      TextRun{U"正在升级 C:\\fonts\\" + std::u32string(1, U'a' + step % 26) + U".ttf", face});
  // The progress bar.
  const PixelRect bar = rect(10, 230, 380, 16);
  s.DrawEdge(bar, EdgeKind::kThinSunken, face);
  const int inner = bar.width() - 2;
  const int filled = steps ? inner * step / steps : 0;
  s.FillRect(rect(11, 231, filled, 14), CellAttr{CellRole::kProgressFill, 0});
  s.FillRect(rect(11 + filled, 231, inner - filled, 14), CellAttr{CellRole::kProgressEmpty, 0});
}

// Copies what the surface drew since into the window's image, as the presentation does.
void CopyDamage(refit::platform::window::PixelSurface& s, cairo_surface_t* image) {
  const refit::platform::PixelRect d = s.TakeDamage();
  if (d.empty()) return;
  cairo_t* cr = cairo_create(image);
  cairo_rectangle(cr, 0, d.top, cairo_image_surface_get_width(image), d.height());
  cairo_clip(cr);
  cairo_set_source_surface(cr, s.image(), 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
}

void PixelProgressStep(benchmark::State& state) {
  refit::platform::window::PixelSurface s(1);
  s.Resize(438, 330);
  PaintPixelDialog(s, 0, 1000, true);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 438, 330);
  CopyDamage(s, image);
  int step = 0;
  for (auto _ : state) {
    PaintPixelDialog(s, ++step % 1000, 1000, false);
    CopyDamage(s, image);
  }
  cairo_surface_destroy(image);
}
BENCHMARK(PixelProgressStep)->Unit(benchmark::kMicrosecond);

void PixelWholeWindow(benchmark::State& state) {
  refit::platform::window::PixelSurface s(1);
  s.Resize(438, 330);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 438, 330);
  for (auto _ : state) {
    PaintPixelDialog(s, 500, 1000, true);
    CopyDamage(s, image);
  }
  cairo_surface_destroy(image);
}
BENCHMARK(PixelWholeWindow)->Unit(benchmark::kMicrosecond);

// For comparison: repairing one small font (name's Repack mode, a font with wrong checksums
// built by the tests' font builder), as each step of name's run does.
void SmallFontRepair(benchmark::State& state) {
  refit::test::FontOptions options;
  options.names = refit::test::BrandFontNames("YanQiu Bench");
  options.checksums = refit::test::Checksums::kWrong;
  const std::string bytes = refit::test::BuildFont(options).bytes;
  const std::string path = "/tmp/refit-window-bench-" + std::to_string(getpid()) + ".ttf";
  refit::engine::RepackEngine repair;
  repair.SetConsole(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    state.ResumeTiming();
    const refit::engine::RepairOutcome outcome = repair.RepairFont(path);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.c_str());
      break;
    }
  }
  state.counters["font_bytes"] = static_cast<double>(bytes.size());
  std::remove(path.c_str());
}
BENCHMARK(SmallFontRepair)->Unit(benchmark::kMicrosecond);

// Voluntary and involuntary context switches and CPU ticks of a process.
struct Usage {
  long switches = 0;
  long ticks = 0;
};
Usage UsageOf(pid_t pid) {
  Usage u;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      u.switches += std::stol(line.substr(line.find(':') + 1));
    }
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  u.ticks = utime + stime;
  return u;
}

void Idle(benchmark::State& state) {
  XSession* x = Session();
  if (!x) {
    state.SkipWithError("Xvfb could not start");
    return;
  }
  const pid_t pid =
      x->Launch(REFIT_DEMO_PROGRAM, {"TTFREFIT_UI=window", "TTFREFIT_ROOT=/nonexistent"});
  while (!DrawnWindow(x->dpy())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  long switches = 0;
  long ticks = 0;
  for (auto _ : state) {
    const Usage before = UsageOf(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Usage after = UsageOf(pid);
    switches += after.switches - before.switches;
    ticks += after.ticks - before.ticks;
  }
  state.counters["wakeups_per_s"] = benchmark::Counter(static_cast<double>(switches) * 2 /
                                                       static_cast<double>(state.iterations()));
  state.counters["cpu_ticks"] = benchmark::Counter(static_cast<double>(ticks));
  kill(pid, SIGTERM);
  x->Wait(pid, 5000);
}
BENCHMARK(Idle)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

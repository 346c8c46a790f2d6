// The window presentation (Google Benchmark; needs Xvfb, as the window tests do):
//  - StartToFirstFrame: from starting the demo program in a window to its main dialog's first
//    complete frame on the screen (the window mapped and its first frame drawn);
//  - ProgressStep: what one step of a run costs the presentation: the main dialog's cells with
//    the status label and the progress bar changed, painted into the window's image;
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

#include "classic_painter.h"
#include "engine/font_repair.h"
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

// A dialog like name's main one: frame, caption, a list, buttons, a status label and a
// progress bar, 72 x 26 cells.
refit::platform::CellGrid DialogCells(int step, int steps) {
  using refit::platform::Cell;
  using refit::platform::CellAttr;
  using refit::platform::CellGrid;
  using refit::platform::CellRole;
  CellGrid g(72, 26, Cell{U' ', CellAttr{CellRole::kFace, 0}, 1});
  const CellAttr frame{CellRole::kFrame, 0};
  for (int r = 1; r < 25; ++r) {
    g.Put(0, r, U'│', frame);
    g.Put(71, r, U'│', frame);
  }
  for (int c = 0; c < 72; ++c) g.Put(c, 0, U' ', CellAttr{CellRole::kCaption, 0});
  g.PutText(1, 0, U"[-] 雁丘2003 PC Truetype升级", CellAttr{CellRole::kCaption, 0});
  const CellAttr field{CellRole::kField, 0};
  g.Put(2, 3, U'┌', frame);
  g.Put(50, 3, U'┐', frame);
  g.Put(2, 16, U'└', frame);
  g.Put(50, 16, U'┘', frame);
  for (int c = 3; c < 50; ++c) {
    g.Put(c, 3, U'─', frame);
    g.Put(c, 16, U'─', frame);
  }
  for (int r = 4; r < 16; ++r) {
    g.Put(2, r, U'│', frame);
    g.Put(50, r, U'│', frame);
    for (int c = 3; c < 50; ++c) g.Put(c, r, U' ', field);
    g.PutText(3, r, U"C:\\fonts\\" + std::u32string(1, U'a' + (r - 4)) + U".ttf", field);
  }
  for (int b = 0; b < 3; ++b) {
    g.PutText(54, 4 + 3 * b,
              b == 0   ? U"<   确定   >"
              : b == 1 ? U"[   浏览   ]"
                       : U"[   取消   ]",
              CellAttr{CellRole::kButton, static_cast<std::uint8_t>(b == 0 ? 4 : 0)});
  }
  const std::u32string status =
      U"正在升级 C:\\fonts\\" + std::u32string(1, U'a' + step % 26) + U".ttf";
  g.PutText(2, 19, status, CellAttr{CellRole::kFace, 0});
  g.Put(2, 21, U'[', frame);
  g.Put(50, 21, U']', frame);
  const int filled = steps ? 47 * step / steps : 0;
  for (int c = 0; c < 47; ++c) {
    g.Put(3 + c, 21, c < filled ? U'█' : U'░',
          CellAttr{c < filled ? CellRole::kProgressFill : CellRole::kProgressEmpty, 0});
  }
  for (int c = 1; c < 71; ++c) g.Put(c, 25, U'─', frame);
  return g;
}

void ProgressStep(benchmark::State& state) {
  using namespace refit::platform;
  window::TextPainter text;
  ShownWindow w;
  w.framed = w.captioned = w.system_menu = w.active = true;
  w.caption = "雁丘2003 PC Truetype升级";
  CellGrid cells = DialogCells(0, 1000);
  w.cells = &cells;
  const window::WindowLayout layout = window::LayoutOf(w);
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height);
  {
    cairo_t* cr = cairo_create(image);
    window::PaintWindow(cr, w, layout, text);
    cairo_destroy(cr);
  }
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const CellGrid before = cells;
    cells = DialogCells(++step % 1000, 1000);
    state.ResumeTiming();
    // As the presentation does: the rows that changed, painted again.
    cairo_t* cr = cairo_create(image);
    for (int r = 0; r < cells.rows(); ++r) {
      for (int c = 0; c < cells.cols(); ++c) {
        if (!(cells.at(c, r) == before.at(c, r))) {
          window::PaintRows(cr, w, layout, text, r, r);
          break;
        }
      }
    }
    cairo_destroy(cr);
    cairo_surface_flush(image);
  }
  cairo_surface_destroy(image);
}
BENCHMARK(ProgressStep)->Unit(benchmark::kMicrosecond);

// The whole window painted, for comparison (a new window, a change of size or caption).
void WholeWindow(benchmark::State& state) {
  using namespace refit::platform;
  window::TextPainter text;
  ShownWindow w;
  w.framed = w.captioned = w.system_menu = w.active = true;
  w.caption = "雁丘2003 PC Truetype升级";
  CellGrid cells = DialogCells(500, 1000);
  w.cells = &cells;
  const window::WindowLayout layout = window::LayoutOf(w);
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(image);
    window::PaintWindow(cr, w, layout, text);
    cairo_destroy(cr);
    cairo_surface_flush(image);
  }
  cairo_surface_destroy(image);
}
BENCHMARK(WholeWindow)->Unit(benchmark::kMicrosecond);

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

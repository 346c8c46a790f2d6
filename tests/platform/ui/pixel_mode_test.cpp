// The core over a presentation of pixels: dialog units from the surface's metrics, top-level
// windows sized in real pixels with their frame from the metrics, text measured by the surface
// (extents, wrapping, ellipses), the caption painted through the surface, and mouse input at
// pixels (clicks hit-tested in pixels, the close box, the wheel); and who owns the surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing_surface.h"
#include "ui_control.h"
#include "ui_test_util.h"

namespace refit::platform::test {
namespace {

// Metrics unlike any cell: nothing a layout computes from them lands on multiples of 8 or 16.
SurfaceMetrics PixelMetrics() {
  SurfaceMetrics m;
  m.cells = false;
  m.char_width = 7;
  m.line_height = 13;
  m.ascent = 10;
  m.scroll_size = 16;
  m.hscroll_size = 16;
  m.edge_x = 2;
  m.edge_y = 2;
  m.frame_x = 3;
  m.frame_y = 3;
  m.caption = 22;
  m.check_size = 13;
  m.check_gap = 4;
  m.icon_size = 32;
  return m;
}

// A surface that measures narrow characters 7 pixels wide and wide ones 12, and records what
// is drawn on it in surface pixels.
class RecordingSurface : public DrawingSurface {
 public:
  const SurfaceMetrics& Metrics() const override { return metrics_; }
  void Resize(int width, int height) override {
    width_ = width;
    height_ = height;
  }
  int width() const override { return width_; }
  int height() const override { return height_; }
  void SetViewport(int origin_x, int origin_y, const PixelRect& clip) override {
    ox_ = origin_x;
    oy_ = origin_y;
    (void)clip;
  }
  int TextWidth(std::u32string_view text) const override {
    int w = 0;
    for (char32_t ch : text) w += CharWidth(ch) == 2 ? 12 : 7;
    return w;
  }
  int FitText(std::u32string_view text, int width) const override {
    int w = 0;
    int n = 0;
    for (char32_t ch : text) {
      w += CharWidth(ch) == 2 ? 12 : 7;
      if (w > width) break;
      ++n;
    }
    return n;
  }
  void FillRect(const PixelRect& r, CellAttr attr) override {
    Note("fill", r, static_cast<int>(attr.role));
  }
  void DrawEdge(const PixelRect& r, EdgeKind edge, CellAttr) override {
    Note("edge", r, static_cast<int>(edge));
  }
  void DrawFrameControl(const PixelRect& r, FrameKind kind, std::uint8_t, CellAttr) override {
    Note("frame", r, static_cast<int>(kind));
  }
  void DrawFocusRect(const PixelRect& r) override { Note("focus", r, 0); }
  int DrawText(int x, int y, const TextRun& run, int max_width) override {
    ops.push_back("text " + std::to_string(ox_ + x) + "," + std::to_string(oy_ + y) + " " +
                  EncodeUtf8(std::u32string(run.text)) + " " + std::to_string(max_width));
    return x + TextWidth(run.text);
  }
  void DrawTreeLines(const PixelRect& r, std::uint8_t lines, CellAttr) override {
    Note("lines", r, lines);
  }
  void DrawPicture(const PixelRect& r, const Picture&) override { Note("picture", r, 0); }

  std::vector<std::string> ops;

 private:
  void Note(const char* what, const PixelRect& r, int kind) {
    ops.push_back(std::string(what) + " " + std::to_string(ox_ + r.left) + "," +
                  std::to_string(oy_ + r.top) + "," + std::to_string(ox_ + r.right) + "," +
                  std::to_string(oy_ + r.bottom) + " " + std::to_string(kind));
  }

  SurfaceMetrics metrics_ = PixelMetrics();
  int width_ = 0;
  int height_ = 0;
  int ox_ = 0;
  int oy_ = 0;
};

std::vector<RecordingSurface*>& Surfaces() {
  static std::vector<RecordingSurface*> surfaces;
  return surfaces;
}

// What the test does while the dialog waits for input: the "probe" action runs it.
std::function<void()>& Probe() {
  static std::function<void()> probe;
  return probe;
}

ui::ActionOutcome RunProbe(const ScriptAction&) {
  if (Probe()) Probe()();
  return ui::ActionOutcome::Done();
}

// A presentation of pixels on a screen of 100 x 40 cells (800 x 640 pixels) that hands the
// core the events it was given.
class PixelPresentation : public Presentation {
 public:
  explicit PixelPresentation(std::deque<InputEvent> events) : events_(std::move(events)) {}
  std::string_view Name() const override { return "pixel-test"; }
  GridSize ScreenSize() override { return GridSize{100, 40}; }
  void DrawRun(int, int, const Cell*, int) override {}
  void Flush() override {}
  InputEvent NextEvent() override {
    if (events_.empty()) {
      InputEvent end;
      end.end_reason = "the test's events ended";
      return end;
    }
    InputEvent ev = std::move(events_.front());
    events_.pop_front();
    return ev;
  }
  DrawingSurface* NewSurface() override {
    made_.push_back(std::make_unique<RecordingSurface>());
    Surfaces().push_back(made_.back().get());
    return made_.back().get();
  }
  void DropSurface(DrawingSurface* surface) override {
    std::erase_if(made_, [&](const auto& s) { return s.get() == surface; });
  }
  SurfaceMetrics Metrics() override { return PixelMetrics(); }

 private:
  std::deque<InputEvent> events_;
  std::vector<std::unique_ptr<RecordingSurface>> made_;
};

InputEvent ProbeEvent() {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kAction;
  ev.action.verb = "probe";
  ev.action.source = "probe";
  return ev;
}

InputEvent MouseAt(HWND top, int x, int y, int wheel = 0) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kMouse;
  ev.mouse.window = reinterpret_cast<std::uintptr_t>(top);
  ev.mouse.x = x;
  ev.mouse.y = y;
  ev.mouse.wheel = wheel;
  return ev;
}

InputEvent Escape() {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kKey;
  ev.key.code = KeyCode::kEscape;
  return ev;
}

class UiPixelMode : public ::testing::Test {
 protected:
  void SetUp() override {
    Surfaces().clear();
    ui::RegisterScriptVerb("probe", RunProbe);
  }
  void TearDown() override {
    Probe() = nullptr;
    UseScript("");
  }
  // Runs dialog 700 (a 100 x 50 unit dialog with an OK button at 10,20 of 40 x 14 units and a
  // static text at 60,4 that notifies clicks) until it ends; `events` come after the dialog is
  // shown, `proc` handles its messages.
  INT_PTR Run(std::deque<InputEvent> events, DLGPROC proc) {
    const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    module_ = std::make_unique<TemplateModule>(std::vector<res::DialogTemplate>{
        Template(700, "Pixels", 100, 50,
                 {Item(IDOK, "Button", "OK", 10, 20, 40, 14, push),
                  Item(701, "Static", "text", 60, 4, 30, 8, WS_VISIBLE | SS_NOTIFY)},
                 style_)});
    InstallPresentation(std::make_unique<PixelPresentation>(std::move(events)));
    return DialogBoxParamA(nullptr, MAKEINTRESOURCE(700), nullptr, proc, 0);
  }
  // Ends the dialog with the command's id for OK and Cancel.
  static INT_PTR CALLBACK Plain(HWND hdlg, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
      EndDialog(hdlg, LOWORD(wparam));
      return TRUE;
    }
    return message == WM_INITDIALOG;
  }

  std::unique_ptr<TemplateModule> module_;
  DWORD style_ = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
};

TEST_F(UiPixelMode, DialogUnitsAndTheFrameComeFromTheMetrics) {
  static HWND dialog;
  static RECT client;
  static RECT window;
  static POINT button;
  static RECT mapped;
  static LONG base;
  Probe() = [] {
    dialog = GetActiveWindow();
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    button = POINT{0, 0};
    ClientToScreen(GetDlgItem(dialog, IDOK), &button);
    mapped = RECT{1, 2, 4, 8};
    MapDialogRect(dialog, &mapped);
    base = GetDialogBaseUnits();
  };
  EXPECT_EQ(Run({ProbeEvent(), Escape()}, Plain), IDCANCEL);
  // x = dlu * 7 / 4 and y = dlu * 13 / 8, rounded half away from zero.
  EXPECT_EQ(base, MAKELONG(7, 13));
  EXPECT_EQ(mapped.left, 2);  // 1.75
  EXPECT_EQ(mapped.top, 3);   // 3.25
  EXPECT_EQ(mapped.right, 7);
  EXPECT_EQ(mapped.bottom, 13);
  EXPECT_EQ(client.right, 175);  // 100 units
  EXPECT_EQ(client.bottom, 81);  // 50 units: 81.25
  // The frame from the metrics: 3 pixels a side, the caption 22 at the top; centred on the
  // 800 x 640 screen, in pixels that are no multiples of a cell.
  EXPECT_EQ(window.right - window.left, 175 + 6);
  EXPECT_EQ(window.bottom - window.top, 81 + 22 + 3);
  EXPECT_EQ(window.left, (800 - 181) / 2);
  EXPECT_EQ(window.top, (640 - 106) / 2);
  // The button at 10,20 units: 17.5 -> 18 and 32.5 -> 33 pixels into the client area.
  EXPECT_EQ(button.x, window.left + 3 + 18);
  EXPECT_EQ(button.y, window.top + 22 + 33);
  ASSERT_FALSE(Surfaces().empty());
  EXPECT_EQ(Surfaces()[0]->width(), 181);
  EXPECT_EQ(Surfaces()[0]->height(), 106);
}

TEST_F(UiPixelMode, TextIsMeasuredByTheSurface) {
  static SIZE extent;
  static SIZE screen_extent;
  static TEXTMETRICA metrics;
  static RECT calc;
  static std::string end_cut;
  static std::string path_cut;
  Probe() = [] {
    HWND dialog = GetActiveWindow();
    HDC dc = GetDC(dialog);
    GetTextExtentPoint32A(dc, Ansi("ab中").c_str(), -1, &extent);
    GetTextMetricsA(dc, &metrics);
    // Wrapped where the measured width ends: "aaa bbb" is 49 pixels.
    calc = RECT{0, 0, 50, 0};
    char words[] = "aaa bbb ccc";
    DrawTextExA(dc, words, -1, &calc, DT_WORDBREAK | DT_CALCRECT, nullptr);
    // "..." is 21 pixels: in 40 two letters stay before it.
    char end[16] = "abcdefghij";
    RECT r{0, 0, 40, 13};
    DrawTextExA(dc, end, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, nullptr);
    end_cut = end;
    // 100 pixels: "\a.ttf" (42) and the dots (21) leave 37 for the start, five letters.
    char path[32] = "C:\\fonts\\deep\\a.ttf";
    RECT p{0, 0, 100, 13};
    DrawTextExA(dc, path, -1, &p, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING, nullptr);
    path_cut = path;
    ReleaseDC(dialog, dc);
    // The screen's context measures as the windows' surfaces do.
    HDC screen = GetDC(nullptr);
    GetTextExtentPoint32A(screen, "abc", 3, &screen_extent);
    ReleaseDC(nullptr, screen);
  };
  EXPECT_EQ(Run({ProbeEvent(), Escape()}, Plain), IDCANCEL);
  EXPECT_EQ(extent.cx, 7 + 7 + 12);
  EXPECT_EQ(extent.cy, 13);
  EXPECT_EQ(screen_extent.cx, 21);
  EXPECT_EQ(screen_extent.cy, 13);
  EXPECT_EQ(metrics.tmHeight, 13);
  EXPECT_EQ(metrics.tmAscent, 10);
  EXPECT_EQ(metrics.tmDescent, 3);
  EXPECT_EQ(metrics.tmAveCharWidth, 7);
  EXPECT_EQ(calc.right, 49);
  EXPECT_EQ(calc.bottom, 26);
  EXPECT_EQ(end_cut, "ab...");
  EXPECT_EQ(path_cut, "C:\\fo...\\a.ttf");
}

// With an icon set by WM_SETICON from WM_INITDIALOG.
INT_PTR CALLBACK WithIcon(HWND hdlg, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SendMessageA(hdlg, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(LoadIconA(nullptr, IDI_APPLICATION)));
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
    EndDialog(hdlg, IDCANCEL);
    return TRUE;
  }
  (void)lparam;
  return message == WM_INITDIALOG;
}

TEST_F(UiPixelMode, TheCaptionIsPaintedThroughTheSurface) {
  const std::string menu_box =
      "frame 5,4,21,20 " + std::to_string(static_cast<int>(FrameKind::kSystemMenu));
  const struct {
    const char* name;
    DWORD style;
    DLGPROC proc;
    const char* menu_op;  // what stands at the caption's left, "" for nothing
    const char* text;
  } cases[] = {
      // A modal frame without an icon of its own: no picture, the text from the left.
      {"modal frame", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, Plain, "",
       "text 5,6 Pixels 152"},
      // With an icon, the icon; without a modal frame, the window picture.
      {"modal frame and icon", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
       WithIcon, "picture 5,4,21,20 0", "text 24,6 Pixels 133"},
      {"no modal frame", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, Plain, menu_box.c_str(),
       "text 24,6 Pixels 133"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Surfaces().clear();
    style_ = c.style;
    EXPECT_EQ(Run({Escape()}, c.proc), IDCANCEL);
    ASSERT_FALSE(Surfaces().empty());
    const std::vector<std::string>& ops = Surfaces()[0]->ops;
    auto has = [&](const std::string& op) {
      return std::find(ops.begin(), ops.end(), op) != ops.end();
    };
    // The raised frame round the whole window, the caption bar inside the frame, the close
    // box at its right end, the caption text after what stands at the left.
    EXPECT_TRUE(has("edge 0,0,181,106 " + std::to_string(static_cast<int>(EdgeKind::kRaised))));
    EXPECT_TRUE(has("fill 3,3,178,22 " + std::to_string(static_cast<int>(CellRole::kCaption))));
    EXPECT_TRUE(
        has("frame 159,5,176,20 " + std::to_string(static_cast<int>(FrameKind::kCaptionClose))));
    EXPECT_EQ(has(menu_box), c.menu_op == menu_box);
    EXPECT_EQ(has("picture 5,4,21,20 0"), std::string(c.menu_op) == "picture 5,4,21,20 0");
    EXPECT_TRUE(has(c.text));
  }
}

// A click where a modal frame's missing picture would be is a click on the caption: no menu
// opens; Alt+Space still opens it (Escape closes it, a second Escape the dialog).
TEST_F(UiPixelMode, AModalFramesCaptionOpensTheSystemMenuOnlyFromTheKeyboard) {
  static std::vector<std::string> opened;
  opened.clear();
  auto proc = [](HWND hdlg, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
    if (message == WM_INITMENU) opened.push_back("menu");
    return Plain(hdlg, message, wparam, lparam);
  };
  Probe() = [] {
    ui::DispatchInput(MouseAt(GetActiveWindow(), 10, 10));
    opened.push_back("clicked");
  };
  InputEvent alt_space;
  alt_space.kind = InputEvent::Kind::kKey;
  alt_space.key.code = KeyCode::kSpace;
  alt_space.key.alt = true;
  EXPECT_EQ(Run({ProbeEvent(), alt_space, Escape(), Escape()}, proc), IDCANCEL);
  EXPECT_EQ(opened, (std::vector<std::string>{"clicked", "menu"}));
}

TEST_F(UiPixelMode, ClicksAndTheWheelAreHitTestedInPixels) {
  static std::vector<int> wheel;
  static std::vector<WPARAM> commands;
  wheel.clear();
  commands.clear();
  auto proc = [](HWND hdlg, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
    if (message == WM_MOUSEWHEEL) wheel.push_back(GET_WHEEL_DELTA_WPARAM(wparam));
    if (message == WM_COMMAND) commands.push_back(wparam);
    return Plain(hdlg, message, wparam, lparam);
  };
  Probe() = [] {
    HWND dialog = GetActiveWindow();
    // The wheel goes to the focus (the OK button) wherever the pointer is, over the static
    // text (60,4 units: 105,7 in the client) or the frame, and is handed on to the dialog;
    // then a click on the static text and one 5 pixels into the OK button.
    ui::DispatchInput(MouseAt(dialog, 3 + 110, 22 + 10, 2));
    ui::DispatchInput(MouseAt(dialog, 1, 50, -1));
    ui::DispatchInput(MouseAt(dialog, 3 + 105 + 2, 22 + 7 + 2));
    ui::DispatchInput(MouseAt(dialog, 3 + 18 + 5, 22 + 33 + 5));
  };
  EXPECT_EQ(Run({ProbeEvent()}, proc), IDOK);
  EXPECT_EQ(wheel, (std::vector<int>{2 * WHEEL_DELTA, -WHEEL_DELTA}));
  EXPECT_EQ(commands,
            (std::vector<WPARAM>{MAKEWPARAM(701, STN_CLICKED), MAKEWPARAM(IDOK, BN_CLICKED)}));
}

TEST_F(UiPixelMode, TheCloseBoxIsWhereItIsPainted) {
  Probe() = [] {
    HWND dialog = GetActiveWindow();
    // Left of the close box: the caption text, nothing happens; then inside the box.
    ui::DispatchInput(MouseAt(dialog, 150, 10));
    ui::DispatchInput(MouseAt(dialog, 165, 10));
  };
  EXPECT_EQ(Run({ProbeEvent(), ProbeEvent()}, Plain), IDCANCEL);
}

// The presentation owns the surfaces it makes: the core hands each back when its window is
// freed (also a window freed while the presentation is replaced), and when the presentation is
// replaced every top-level window is drawn on one of the new presentation's (the old ones given
// back before it goes).
struct SurfaceCounts {
  int made = 0;
  int dropped = 0;
};

class CountingPresentation final : public Presentation {
 public:
  explicit CountingPresentation(SurfaceCounts* counts) : counts_(counts) {}
  std::string_view Name() const override { return "counting"; }
  GridSize ScreenSize() override { return GridSize{100, 40}; }
  void DrawRun(int, int, const Cell*, int) override {}
  void Flush() override {}
  InputEvent NextEvent() override { return InputEvent{}; }
  DrawingSurface* NewSurface() override {
    ++counts_->made;
    return Presentation::NewSurface();
  }
  void DropSurface(DrawingSurface* surface) override {
    ++counts_->dropped;
    Presentation::DropSurface(surface);
  }

 private:
  SurfaceCounts* counts_;
};

TEST(UiSurfaces, ThePresentationOwnsTheSurfacesItMakes) {
  SurfaceCounts first;
  SurfaceCounts second;
  InstallPresentation(std::make_unique<CountingPresentation>(&first));
  HWND a = CreateWindowExA(0, "Static", "a", WS_POPUP | WS_VISIBLE, 0, 0, 80, 32, nullptr, nullptr,
                           nullptr, nullptr);
  HWND b = CreateWindowExA(0, "Static", "b", WS_POPUP | WS_VISIBLE, 0, 40, 80, 32, nullptr, nullptr,
                           nullptr, nullptr);
  HWND child = CreateWindowExA(0, "Static", "c", WS_CHILD | WS_VISIBLE, 0, 0, 16, 16, a, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(first.made, 2) << "one surface for each top-level window, none for a child";
  // A destroyed window is freed when the input loop next runs, or at the latest when the
  // presentation is replaced.
  DestroyWindow(b);
  InstallPresentation(std::make_unique<CountingPresentation>(&second));
  EXPECT_EQ(first.dropped, 2) << "the old presentation's surfaces given back before it goes";
  EXPECT_EQ(first.made, 2);
  EXPECT_EQ(second.made, 1);
  // The window draws on its new surface.
  InvalidateRect(a, nullptr, TRUE);
  UpdateWindow(a);
  DestroyWindow(a);
  InstallPresentation(nullptr);
  EXPECT_EQ(second.made, 1);
  EXPECT_EQ(second.dropped, 1);
}

}  // namespace
}  // namespace refit::platform::test

// The built-in controls on a surface of pixels: they lay themselves out by the surface's metrics
// (borders, line height, scroll bar, check box), measure their text on it (wrapping, centring,
// ellipses), hit-test clicks in its pixels, and the list box scrolls with the wheel. The surface
// here records what is drawn on it and measures text with widths of its own, unlike cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "afx_win.h"
#include "cell_grid.h"
#include "drawing_surface.h"
#include "headless_presentation.h"
#include "ui_control.h"
#include "ui_test_util.h"
#include "win32_commctrl.h"

namespace refit::platform::test {
namespace {

SurfaceMetrics PixelMetrics() {
  SurfaceMetrics m;
  m.cells = false;
  m.char_width = 6;
  m.line_height = 12;
  m.ascent = 10;
  m.scroll_size = 16;
  m.hscroll_size = 16;
  m.edge_x = 2;
  m.edge_y = 2;
  m.frame_x = 3;
  m.frame_y = 3;
  m.caption = 18;
  m.check_size = 13;
  m.check_gap = 4;
  m.icon_size = 32;
  m.button = 22;
  m.item_margin = 2;
  return m;
}

// One drawing call, in the viewport's pixels.
struct Op {
  std::string what;  // "fill", "edge", "frame", "focus", "text", "solid", "sides", ...
  PixelRect rect;
  int detail = 0;  // the edge or frame kind, the frame state
  std::u32string text;
  int mnemonic = -1;
  int max_width = -1;
  CellAttr attr;
};

// Records what is drawn. Text is 6 pixels a character, 12 a wide one, but "i" 3 and "W" 9, so
// that measured widths are not columns.
class RecordingSurface final : public DrawingSurface {
 public:
  static RecordingSurface*& Last() {
    static RecordingSurface* last = nullptr;
    return last;
  }
  RecordingSurface() { Last() = this; }
  ~RecordingSurface() override {
    if (Last() == this) Last() = nullptr;
  }

  std::vector<Op> ops;

  static int CharPixels(char32_t ch) {
    if (ch == U'i') return 3;
    if (ch == U'W') return 9;
    const int w = CharWidth(ch);
    return w == 2 ? 12 : w == 0 && ch >= 0x20 ? 0 : 6;
  }

  const SurfaceMetrics& Metrics() const override {
    static const SurfaceMetrics m = PixelMetrics();
    return m;
  }
  void Resize(int width, int height) override {
    width_ = width;
    height_ = height;
  }
  int width() const override { return width_; }
  int height() const override { return height_; }
  void SetViewport(int, int, const PixelRect&) override {}
  int TextWidth(std::u32string_view text) const override {
    int w = 0;
    for (char32_t ch : text) w += CharPixels(ch);
    return w;
  }
  int FitText(std::u32string_view text, int width) const override {
    int w = 0;
    int n = 0;
    for (char32_t ch : text) {
      if (w + CharPixels(ch) > width) break;
      w += CharPixels(ch);
      ++n;
    }
    return n;
  }
  void FillRect(const PixelRect& rect, CellAttr attr) override {
    ops.push_back({"fill", rect, 0, {}, -1, -1, attr});
  }
  void DrawEdge(const PixelRect& rect, EdgeKind edge, CellAttr attr) override {
    ops.push_back({"edge", rect, static_cast<int>(edge), {}, -1, -1, attr});
  }
  void DrawFrameControl(const PixelRect& rect, FrameKind kind, std::uint8_t state,
                        CellAttr attr) override {
    ops.push_back({"frame", rect, static_cast<int>(kind) * 256 + state, {}, -1, -1, attr});
  }
  void DrawFocusRect(const PixelRect& rect) override {
    ops.push_back({"focus", rect, 0, {}, -1, -1, {}});
  }
  int DrawText(int x, int y, const TextRun& run, int max_width) override {
    const int w = TextWidth(run.text);
    ops.push_back({"text", PixelRect{x, y, x + w, y + 12}, 0, std::u32string(run.text),
                   run.mnemonic, max_width, run.attr});
    return x + (max_width >= 0 ? std::min(w, max_width) : w);
  }
  void DrawTreeLines(const PixelRect& rect, std::uint8_t, CellAttr attr) override {
    ops.push_back({"lines", rect, 0, {}, -1, -1, attr});
  }
  void DrawPicture(const PixelRect& rect, const Picture&) override {
    ops.push_back({"picture", rect, 0, {}, -1, -1, {}});
  }
  void DrawEdgeSides(const PixelRect& rect, EdgeKind edge, std::uint8_t sides,
                     CellAttr attr) override {
    ops.push_back({"sides", rect, static_cast<int>(edge) * 256 + sides, {}, -1, -1, attr});
  }
  void FillBlock(const PixelRect& rect, CellAttr attr) override {
    ops.push_back({"solid", rect, 0, {}, -1, -1, attr});
  }

 private:
  int width_ = 0;
  int height_ = 0;
};

// The headless presentation, but its windows are drawn on recording surfaces of pixels.
class PixelPresentation final : public Presentation {
 public:
  explicit PixelPresentation(std::unique_ptr<Presentation> inner) : inner_(std::move(inner)) {}
  std::string_view Name() const override { return inner_->Name(); }
  GridSize ScreenSize() override { return inner_->ScreenSize(); }
  GridSize VisibleSize() override { return inner_->VisibleSize(); }
  void SetLayout(const ScreenLayout& layout) override { inner_->SetLayout(layout); }
  void DrawRun(int col, int row, const Cell* cells, int count) override {
    inner_->DrawRun(col, row, cells, count);
  }
  void Flush() override { inner_->Flush(); }
  InputEvent NextEvent() override { return inner_->NextEvent(); }
  std::string UnusedInput() override { return inner_->UnusedInput(); }
  DrawingSurface* NewSurface() override {
    made_.push_back(std::make_unique<RecordingSurface>());
    return made_.back().get();
  }
  void DropSurface(DrawingSurface* surface) override {
    std::erase_if(made_, [&](const auto& s) { return s.get() == surface; });
  }
  SurfaceMetrics Metrics() override { return PixelMetrics(); }

 private:
  std::unique_ptr<Presentation> inner_;
  std::vector<std::unique_ptr<RecordingSurface>> made_;
};

// A test verb: runs the check the test set, when every window has been painted.
std::function<void()>& Check() {
  static std::function<void()> check;
  return check;
}

ui::ActionOutcome RunCheck(const ScriptAction&) {
  if (Check()) Check()();
  return ui::ActionOutcome::Done();
}

class CPixelDlg : public CDialog {
 public:
  CPixelDlg(UINT id, std::function<void(CPixelDlg&)> init) : CDialog(id), init_(std::move(init)) {}

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (init_) init_(*this);
    return TRUE;
  }

 private:
  std::function<void(CPixelDlg&)> init_;
};

// Runs dialog `t` on pixels: `init` when it opens, `check` once it is drawn, then Escape.
void RunOnPixels(const res::DialogTemplate& t, std::function<void(CPixelDlg&)> init,
                 std::function<void()> check, const std::string& script = "check\n") {
  TemplateModule module({t});
  ui::RegisterScriptVerb("check", &RunCheck);
  bool ran = false;
  Check() = [&] {
    ran = true;
    check();
  };
  InstallPresentation(std::make_unique<PixelPresentation>(
      MakeHeadlessPresentation(script + "key escape\n", "pixels", ".")));
  CPixelDlg dlg(static_cast<UINT>(t.id), std::move(init));
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  Check() = nullptr;
  InstallPresentation(nullptr);
  EXPECT_TRUE(ran);
}

// What painting control `id` of the dialog draws, from a fresh WM_PAINT.
std::vector<Op> Repaint(HWND dlg, int id) {
  RecordingSurface* s = RecordingSurface::Last();
  if (!s) return {};
  s->ops.clear();
  HWND control = GetDlgItem(dlg, id);
  InvalidateRect(control, nullptr, TRUE);
  UpdateWindow(control);
  return s->ops;
}

std::vector<Op> OfKind(const std::vector<Op>& ops, const std::string& what) {
  std::vector<Op> out;
  for (const Op& op : ops) {
    if (op.what == what) out.push_back(op);
  }
  return out;
}

std::string Rect(const PixelRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

std::string Utf8(std::u32string_view text) {
  return EncodeUtf8(text);
}

HWND ActiveDialog() {
  return GetActiveWindow();
}

constexpr DWORD kShown = WS_VISIBLE | WS_TABSTOP;

// 60 x 40 dialog units of 6 x 12 pixels: 90 x 60 pixels.
TEST(UiControlPixels, ListBoxLaysOutScrollsAndHitTestsInPixels) {
  const res::DialogTemplate t = Template(
      1700, "List", 120, 60,
      {Item(1701, "ListBox", "", 4, 4, 60, 40, kShown | WS_BORDER | WS_VSCROLL | LBS_NOTIFY),
       Item(IDCANCEL, "Button", "Cancel", 70, 4, 40, 14, kShown | BS_PUSHBUTTON)});
  std::vector<std::string> seen;
  RunOnPixels(
      t,
      [](CPixelDlg& dlg) {
        for (int i = 0; i < 20; ++i) {
          const std::string entry = "entry " + std::string(i < 10 ? "0" : "") + std::to_string(i);
          dlg.SendDlgItemMessage(1701, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        }
        dlg.SendDlgItemMessage(1701, LB_SETTOPINDEX, 5);
        dlg.SendDlgItemMessage(1701, LB_SETCURSEL, 6);
        dlg.GotoDlgCtrl(dlg.GetDlgItem(1701));
      },
      [&] {
        HWND dlg = ActiveDialog();
        const std::vector<Op> ops = Repaint(dlg, 1701);
        // A sunken edge round the client area, then the entries a line apart inside it, beside
        // a scroll bar of the metrics' width: 56 pixels hold four entries and part of a fifth.
        const std::vector<Op> edges = OfKind(ops, "edge");
        ASSERT_EQ(edges.size(), 1u);
        EXPECT_EQ(Rect(edges[0].rect), "0,0,90,60");
        EXPECT_EQ(edges[0].detail, static_cast<int>(EdgeKind::kSunken));
        for (const Op& op : OfKind(ops, "text")) {
          seen.push_back(Utf8(op.text) + "@" + std::to_string(op.rect.left) + "," +
                         std::to_string(op.rect.top) + "/" + std::to_string(op.max_width));
        }
        const std::vector<Op> focus = OfKind(ops, "focus");
        ASSERT_EQ(focus.size(), 1u);
        EXPECT_EQ(Rect(focus[0].rect), "2,14,72,26");  // the caret's entry, 06
        std::vector<std::string> lines;
        for (const Op& op : OfKind(ops, "fill")) {
          if (op.attr.role == CellRole::kSelection) lines.push_back(Rect(op.rect));
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"2,14,72,26"}));
        std::vector<std::string> bar;
        for (const Op& op : OfKind(ops, "frame")) {
          bar.push_back(std::to_string(op.detail / 256) + ":" + Rect(op.rect));
        }
        // Track, arrows 16 high, a thumb of 24 * 4 / 20 pixels (at least half an arrow) for the
        // first entry shown, 5 of at most 16: (24 - 8) * 5 / 16 below the up arrow.
        const auto kind = [](FrameKind k) { return std::to_string(static_cast<int>(k)); };
        EXPECT_EQ(bar, (std::vector<std::string>{kind(FrameKind::kScrollTrack) + ":72,2,88,58",
                                                 kind(FrameKind::kScrollUp) + ":72,2,88,18",
                                                 kind(FrameKind::kScrollDown) + ":72,42,88,58",
                                                 kind(FrameKind::kScrollThumb) + ":72,23,88,31"}));

        HWND list = GetDlgItem(dlg, 1701);
        auto click = [&](int x, int y) {
          SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
          SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        };
        click(10, 2 + 12 * 2 + 11);  // the last pixel row of the third entry shown
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 7);
        click(80, 57);  // the down arrow
        EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 6);
        click(80, 19);  // the track's upper half: a page of four entries up
        EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 2);
        click(80, 2 + 12 * 3);  // the lower half: a page down
        EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 6);
        click(87, 2);  // the up arrow
        EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 5);
      });
  // The text the metrics' margin inside its line; the selection and the focus rectangle take
  // the whole line.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"entry 05@4,2/68", "entry 06@4,14/68", "entry 07@4,26/68",
                                      "entry 08@4,38/68", "entry 09@4,50/68"}));
}

// An empty list with the focus shows it, as Windows does: a focus rectangle where its first
// entry would be; without the focus none.
TEST(UiControlPixels, AnEmptyListShowsTheFocus) {
  const res::DialogTemplate t = Template(
      1710, "Empty", 120, 60,
      {Item(1711, "ListBox", "", 4, 4, 60, 40, kShown | WS_BORDER | WS_VSCROLL | WS_TABSTOP),
       Item(IDCANCEL, "Button", "Cancel", 70, 4, 40, 14, kShown | BS_PUSHBUTTON | WS_TABSTOP)});
  RunOnPixels(
      t, [](CPixelDlg& dlg) { dlg.GotoDlgCtrl(dlg.GetDlgItem(1711)); },
      [&] {
        HWND dlg = ActiveDialog();
        std::vector<Op> focus = OfKind(Repaint(dlg, 1711), "focus");
        ASSERT_EQ(focus.size(), 1u);
        EXPECT_EQ(Rect(focus[0].rect), "2,2,88,14");
        SetFocus(GetDlgItem(dlg, IDCANCEL));
        EXPECT_TRUE(OfKind(Repaint(dlg, 1711), "focus").empty());
      });
}

// The wheel over the list scrolls it, by the core's hit test of a wheel event (cells here) and
// by WM_MOUSEWHEEL as a presentation of pixels sends it.
TEST(UiControlPixels, TheWheelScrollsAListThreeEntriesANotch) {
  const res::DialogTemplate t = Template(
      1750, "Wheel", 120, 60,
      {Item(1751, "ListBox", "", 4, 4, 60, 40, kShown | WS_BORDER | WS_VSCROLL | LBS_NOSEL),
       Item(1752, "ListBox", "", 70, 4, 40, 16, kShown | LBS_NOSEL),
       Item(IDCANCEL, "Button", "Cancel", 70, 30, 40, 14, kShown | BS_PUSHBUTTON)});
  TemplateModule module({t});
  ui::RegisterScriptVerb("check", &RunCheck);
  std::vector<int> tops;
  Check() = [&] {
    HWND dlg = ActiveDialog();
    HWND list = GetDlgItem(dlg, 1751);
    const ui::CellRect cells = ui::ScreenCells(list);
    auto turn = [&](int notches) {
      InputEvent ev;
      ev.kind = InputEvent::Kind::kMouse;
      ev.mouse.col = cells.col + 2;
      ev.mouse.row = cells.row + 2;
      ev.mouse.wheel = notches;
      ui::DispatchInput(ev);
      tops.push_back(static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0)));
    };
    turn(-1);  // towards the user: down three entries
    turn(-2);
    turn(1);
    turn(-10);  // no further than the last page (20 entries, 3 rows of cells)
    turn(10);
    // Half notches add up; a list of two rows scrolls two a notch.
    auto wheel = [&](HWND h, int delta) {
      SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
      tops.push_back(static_cast<int>(SendMessageA(h, LB_GETTOPINDEX, 0, 0)));
    };
    wheel(list, -60);
    wheel(list, -60);
    HWND small = GetDlgItem(dlg, 1752);
    wheel(small, -WHEEL_DELTA);
  };
  UseScript("check\nkey escape\n", GridSize{60, 20});
  CPixelDlg dlg(1750, [](CPixelDlg& d) {
    for (int id : {1751, 1752}) {
      for (int i = 0; i < 20; ++i) {
        const std::string entry = "entry " + std::to_string(i);
        d.SendDlgItemMessage(id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
      }
    }
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  Check() = nullptr;
  EXPECT_EQ(tops, (std::vector<int>{3, 9, 6, 17, 0, 0, 3, 2}));
}

TEST(UiControlPixels, StaticTextsWrapAndShortenByMeasuredWidth) {
  const res::DialogTemplate t =
      Template(1800, "Static", 160, 80,
               {Item(1801, "Static", "iiii iiii iiii iiii WWWW WWWW", 4, 4, 40, 40, WS_VISIBLE),
                Item(1802, "Static", "iiii iiii iiii", 50, 4, 40, 8, WS_VISIBLE | SS_CENTER),
                Item(1803, "Static", "WWWWWWWWWW", 50, 20, 40, 8, WS_VISIBLE | SS_ENDELLIPSIS),
                Item(1804, "Static", "右边(&R)", 100, 4, 40, 8, WS_VISIBLE | SS_RIGHT),
                Item(1805, "Static", "", 100, 20, 40, 8, WS_VISIBLE | SS_ETCHEDHORZ),
                Item(1806, "Static", "", 100, 30, 40, 8, WS_VISIBLE | SS_BLACKRECT),
                Item(IDCANCEL, "Button", "Cancel", 4, 60, 40, 14, kShown | BS_PUSHBUTTON)});
  std::vector<std::string> lines;
  RunOnPixels(t, nullptr, [&] {
    HWND dlg = ActiveDialog();
    for (int id : {1801, 1802, 1803, 1804}) {
      for (const Op& op : OfKind(Repaint(dlg, id), "text")) {
        lines.push_back(std::to_string(id) + " " + Utf8(op.text) + "@" +
                        std::to_string(op.rect.left) + "," + std::to_string(op.rect.top) + "~" +
                        std::to_string(op.mnemonic));
      }
    }
    const std::vector<Op> line = OfKind(Repaint(dlg, 1805), "sides");
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].detail, static_cast<int>(EdgeKind::kEtched) * 256 + kEdgeTop);
    EXPECT_EQ(Rect(line[0].rect), "0,0,60,12");
    const std::vector<Op> solid = OfKind(Repaint(dlg, 1806), "solid");
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_EQ(solid[0].attr.role, CellRole::kFrame);
  });
  // 60 pixels a line: three words of four "i" (48 pixels) but only one "iiii" before "WWWW"
  // (54); in columns of 6 pixels two words would fill a line. The centred line has 6 pixels
  // each side; ten "W" (90 pixels) keep four (36) before the ellipsis (18); the right-aligned
  // label (42 pixels) ends at the right edge with its mnemonic under "R".
  EXPECT_EQ(lines, (std::vector<std::string>{"1801 iiii iiii iiii@0,0~-1", "1801 iiii WWWW@0,12~-1",
                                             "1801 WWWW@0,24~-1", "1802 iiii iiii iiii@6,0~-1",
                                             "1803 WWWW...@0,0~-1", "1804 右边(R)@18,0~3"}));
}

TEST(UiControlPixels, ButtonsLayTheirPartsOutByTheMetrics) {
  const res::DialogTemplate t = Template(
      1900, "Buttons", 160, 80,
      {Item(1901, "Button", "O&K", 4, 4, 40, 14, kShown | BS_DEFPUSHBUTTON),
       Item(1902, "Button", "Check", 4, 24, 60, 10, kShown | BS_AUTOCHECKBOX),
       Item(1903, "Button", "Left", 70, 24, 60, 10, kShown | BS_AUTORADIOBUTTON | BS_LEFTTEXT),
       Item(1904, "Button", "Group", 4, 40, 80, 30, WS_VISIBLE | BS_GROUPBOX),
       Item(IDCANCEL, "Button", "Cancel", 100, 4, 40, 14, kShown | BS_PUSHBUTTON)});
  RunOnPixels(
      t, [](CPixelDlg& dlg) { dlg.SendDlgItemMessage(1902, BM_SETCHECK, BST_CHECKED); },
      [&] {
        HWND dlg = ActiveDialog();
        // 40 x 14 units: 60 x 21 pixels. The face, "OK" (12 pixels) centred inside the
        // border, its mnemonic, and the focus rectangle inside the border.
        std::vector<Op> ops = Repaint(dlg, 1901);
        std::vector<Op> frames = OfKind(ops, "frame");
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(Rect(frames[0].rect), "0,0,60,21");
        EXPECT_EQ(frames[0].detail,
                  static_cast<int>(FrameKind::kPushButton) * 256 + (kFrameDefault | kFrameFocused));
        std::vector<Op> texts = OfKind(ops, "text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(Rect(texts[0].rect), "24,4,36,16");
        EXPECT_EQ(texts[0].mnemonic, 1);
        EXPECT_EQ(texts[0].max_width, 34);
        ASSERT_EQ(OfKind(ops, "focus").size(), 1u);
        EXPECT_EQ(Rect(OfKind(ops, "focus")[0].rect), "3,3,57,18");

        // 60 x 10 units: 90 x 15. The box of 13 centred, the label 4 pixels after it.
        SetFocus(GetDlgItem(dlg, 1902));
        ops = Repaint(dlg, 1902);
        frames = OfKind(ops, "frame");
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(Rect(frames[0].rect), "0,1,13,14");
        EXPECT_EQ(frames[0].detail, static_cast<int>(FrameKind::kCheckBox) * 256 + kFrameChecked);
        texts = OfKind(ops, "text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(Rect(texts[0].rect), "17,1,47,13");
        EXPECT_EQ(texts[0].attr.flags & kCellFocused, 0);
        ASSERT_EQ(OfKind(ops, "focus").size(), 1u);
        EXPECT_EQ(Rect(OfKind(ops, "focus")[0].rect), "17,1,47,13");

        // The label first, the round box at the right edge.
        ops = Repaint(dlg, 1903);
        frames = OfKind(ops, "frame");
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(Rect(frames[0].rect), "77,1,90,14");
        EXPECT_EQ(frames[0].detail / 256, static_cast<int>(FrameKind::kRadioButton));
        EXPECT_EQ(Rect(OfKind(ops, "text")[0].rect), "0,1,24,13");

        // 80 x 30 units: 120 x 45. The etched frame from the middle of the caption's line, the
        // caption with a blank each side over it.
        ops = Repaint(dlg, 1904);
        const std::vector<Op> edges = OfKind(ops, "edge");
        ASSERT_EQ(edges.size(), 1u);
        EXPECT_EQ(Rect(edges[0].rect), "0,6,120,45");
        EXPECT_EQ(edges[0].detail, static_cast<int>(EdgeKind::kEtched));
        texts = OfKind(ops, "text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(Utf8(texts[0].text), " Group ");
        EXPECT_EQ(texts[0].rect.left, 8);
      });
}

// A radio button too narrow for its text (the box and a separate static beside it, as in
// ttfrefit's main dialog) keeps its focus rectangle where its text goes, clipped to the button:
// the strip beside the round box, never around the box; none when the box fills the button.
TEST(UiControlPixels, ARadioButtonWithoutRoomForItsTextShowsTheFocusBesideItsBox) {
  struct Case {
    int cx;            // dialog units
    std::string rect;  // the focus rectangle, empty for none
  };
  // 11 units: 17 pixels; 10: 15; 8: 12, narrower than the box of 13.
  const std::vector<Case> cases = {{11, "14,0,17,12"}, {10, "14,0,15,12"}, {8, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cx);
    const res::DialogTemplate t = Template(
        1950, "Radios", 120, 40,
        {Item(1951, "Button", "Radio1", 4, 4, c.cx, 8, kShown | BS_AUTORADIOBUTTON | WS_TABSTOP),
         Item(1952, "Static", "选择", 20, 4, 60, 8, WS_VISIBLE | SS_LEFT),
         Item(IDCANCEL, "Button", "Cancel", 70, 20, 40, 14, kShown | BS_PUSHBUTTON)});
    RunOnPixels(
        t, [](CPixelDlg& dlg) { dlg.GotoDlgCtrl(dlg.GetDlgItem(1951)); },
        [&] {
          HWND dlg = ActiveDialog();
          const std::vector<Op> ops = Repaint(dlg, 1951);
          const std::vector<Op> frames = OfKind(ops, "frame");
          ASSERT_EQ(frames.size(), 1u);
          EXPECT_EQ(frames[0].detail / 256, static_cast<int>(FrameKind::kRadioButton));
          const std::vector<Op> focus = OfKind(ops, "focus");
          if (c.rect.empty()) {
            EXPECT_TRUE(focus.empty());
          } else {
            ASSERT_EQ(focus.size(), 1u);
            EXPECT_EQ(Rect(focus[0].rect), c.rect);
            EXPECT_GE(focus[0].rect.left, frames[0].rect.right) << "not over the box";
          }
          // The static beside it draws no focus of its own.
          EXPECT_TRUE(OfKind(Repaint(dlg, 1952), "focus").empty());
          SetFocus(GetDlgItem(dlg, IDCANCEL));
          EXPECT_TRUE(OfKind(Repaint(dlg, 1951), "focus").empty());
        });
  }
}

// A button's focus cue moves with the focus at once, before any message is dispatched: a click
// whose handler runs long without messages (name's run) shows the cue on the clicked button,
// none on the one it came from.
TEST(UiControlPixels, AButtonsFocusCueFollowsTheFocusAtOnce) {
  const res::DialogTemplate t =
      Template(1960, "Run", 120, 40,
               {Item(1961, "Button", "Browse", 4, 4, 40, 14, kShown | BS_PUSHBUTTON | WS_TABSTOP),
                Item(IDOK, "Button", "OK", 50, 4, 40, 14, kShown | BS_DEFPUSHBUTTON | WS_TABSTOP)});
  RunOnPixels(
      t, [](CPixelDlg& dlg) { dlg.GotoDlgCtrl(dlg.GetDlgItem(1961)); },
      [&] {
        HWND dlg = ActiveDialog();
        ASSERT_EQ(OfKind(Repaint(dlg, 1961), "focus").size(), 1u);
        RecordingSurface* s = RecordingSurface::Last();
        ASSERT_NE(s, nullptr);
        s->ops.clear();
        // As a click gives it, and nothing dispatched after it.
        SetFocus(GetDlgItem(dlg, IDOK));
        const std::vector<Op> focus = OfKind(s->ops, "focus");
        ASSERT_EQ(focus.size(), 1u) << "only the clicked button shows the focus";
        const std::vector<Op> frames = OfKind(s->ops, "frame");
        ASSERT_EQ(frames.size(), 2u) << "both buttons drawn again";
        int focused_frames = 0;
        for (const Op& f : frames) focused_frames += (f.detail & kFrameFocused) ? 1 : 0;
        EXPECT_EQ(focused_frames, 1);
      });
}

TEST(UiControlPixels, EditAndProgressBarInsideTheirEdges) {
  InitCommonControls();  // the progress bar is a common control
  const res::DialogTemplate t =
      Template(2000, "Fields", 160, 80,
               {Item(2001, "Edit", "text", 4, 4, 60, 12, kShown | WS_BORDER | ES_AUTOHSCROLL),
                Item(2002, "msctls_progress32", "", 4, 24, 100, 10, WS_VISIBLE | WS_BORDER),
                Item(IDCANCEL, "Button", "Cancel", 100, 4, 40, 14, kShown | BS_PUSHBUTTON)});
  RunOnPixels(
      t, [](CPixelDlg& dlg) { dlg.SendDlgItemMessage(2002, PBM_SETPOS, 25); },
      [&] {
        HWND dlg = ActiveDialog();
        SendDlgItemMessageA(dlg, 2001, EM_SETSEL, 2, 2);
        // 60 x 12 units: 90 x 18. A sunken edge, the text a pixel below it, and the caret
        // after "te".
        std::vector<Op> ops = Repaint(dlg, 2001);
        std::vector<Op> edges = OfKind(ops, "edge");
        ASSERT_EQ(edges.size(), 1u);
        EXPECT_EQ(Rect(edges[0].rect), "0,0,90,18");
        std::vector<Op> texts = OfKind(ops, "text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(Utf8(texts[0].text), "text");
        EXPECT_EQ(texts[0].rect.left, 2);
        EXPECT_EQ(texts[0].rect.top, 3);
        EXPECT_EQ(texts[0].max_width, 86);
        const std::vector<Op> caret = OfKind(ops, "solid");
        ASSERT_EQ(caret.size(), 1u);
        EXPECT_EQ(Rect(caret[0].rect), "14,3,15,15");

        // 100 x 10 units: 150 x 15. A thin sunken edge, a quarter of the inside reached.
        ops = Repaint(dlg, 2002);
        edges = OfKind(ops, "edge");
        ASSERT_EQ(edges.size(), 1u);
        EXPECT_EQ(Rect(edges[0].rect), "0,0,150,15");
        EXPECT_EQ(edges[0].detail, static_cast<int>(EdgeKind::kThinSunken));
        std::vector<std::string> parts;
        for (const Op& op : OfKind(ops, "fill")) {
          if (op.attr.role == CellRole::kProgressFill || op.attr.role == CellRole::kProgressEmpty) {
            parts.push_back(Rect(op.rect));
          }
        }
        EXPECT_EQ(parts, (std::vector<std::string>{"2,2,38,13", "38,2,148,13"}));
      });
}

// A click puts the caret at the character boundary nearest to it, by the surface's widths:
// "i" 3 pixels, "W" 9, "中" 12, the others 6, from the text's left at the border (2). Shift
// moves only the selection's end; a drag with the button held selects; the caret is painted
// where the click put it. A scrolled field counts from its first character shown, and a
// password field's stars stand for whole characters.
TEST(UiControlPixels, AClickInAnEditFieldPutsTheCaretAtTheNearestCharacter) {
  const res::DialogTemplate t =
      Template(2050, "Fields", 160, 80,
               {Item(2051, "Edit", "", 4, 4, 60, 12, kShown | WS_BORDER | ES_AUTOHSCROLL),
                Item(2052, "Edit", "", 4, 24, 60, 12, kShown | WS_BORDER | ES_PASSWORD),
                Item(IDCANCEL, "Button", "Cancel", 100, 4, 40, 14, kShown | BS_PUSHBUTTON)});
  RunOnPixels(t, nullptr, [&] {
    HWND dlg = ActiveDialog();
    HWND edit = GetDlgItem(dlg, 2051);
    SetWindowTextA(edit, Ansi("iW中ab").c_str());
    auto sel = [](HWND h) {
      DWORD a = 0;
      DWORD b = 0;
      SendMessageA(h, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
      return std::to_string(a) + "-" + std::to_string(b);
    };
    auto press = [](HWND h, int x, WPARAM keys = MK_LBUTTON) {
      SendMessageA(h, WM_LBUTTONDOWN, keys, MAKELPARAM(x, 8));
    };
    auto release = [](HWND h, int x) { SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(x, 8)); };
    // Boundaries at x 2, 5, 14, 26 ("中" is two bytes), 32, 38; a click goes to the nearer one.
    const std::pair<int, const char*> clicks[] = {
        {0, "0-0"},  {3, "0-0"},  {4, "1-1"},  {9, "1-1"},  {10, "2-2"}, {19, "2-2"},
        {20, "4-4"}, {28, "4-4"}, {29, "5-5"}, {35, "6-6"}, {80, "6-6"}};
    for (const auto& [x, want] : clicks) {
      press(edit, x);
      release(edit, x);
      EXPECT_EQ(sel(edit), want) << "click at " << x;
    }
    EXPECT_EQ(GetFocus(), edit);
    press(edit, 10);
    release(edit, 10);
    std::vector<Op> caret = OfKind(Repaint(dlg, 2051), "solid");
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_EQ(Rect(caret[0].rect), "14,3,15,15");
    // Shift+click keeps the anchor (2) and moves the end.
    press(edit, 30, MK_LBUTTON | MK_SHIFT);
    release(edit, 30);
    EXPECT_EQ(sel(edit), "2-5");
    // A drag: down before "i", moved past "中" with the button held, released; moving
    // without the button changes nothing.
    press(edit, 2);
    SendMessageA(edit, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 8));
    EXPECT_EQ(sel(edit), "0-4");
    release(edit, 20);
    SendMessageA(edit, WM_MOUSEMOVE, 0, MAKELPARAM(80, 8));
    EXPECT_EQ(sel(edit), "0-4");
    // Typing replaces what the click and the drag selected.
    SendMessageA(edit, WM_CHAR, 'x', 0);
    char text[32] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_EQ(std::string(text), "xab");

    // Fifteen "W" (135 pixels) in 86: with the caret at the end the first six scroll away.
    SetWindowTextA(edit, std::string(15, 'W').c_str());
    SendMessageA(edit, EM_SETSEL, 15, 15);
    Repaint(dlg, 2051);
    press(edit, 2);
    release(edit, 2);
    EXPECT_EQ(sel(edit), "6-6");
    press(edit, 2 + 22);  // 22 of the 9 + 9 + 9: nearer the second boundary
    release(edit, 2 + 22);
    EXPECT_EQ(sel(edit), "8-8");

    // A star a character, 6 pixels each: "中" is two bytes behind its one star.
    HWND password = GetDlgItem(dlg, 2052);
    SetWindowTextA(password, Ansi("中a中").c_str());
    for (const auto& [x, want] :
         {std::pair<int, const char*>{4, "0-0"}, {5, "2-2"}, {12, "3-3"}, {60, "5-5"}}) {
      press(password, x);
      release(password, x);
      EXPECT_EQ(sel(password), want) << "password click at " << x;
    }
  });
}

// The same click on cells, through the core's hit test of a screen cell: a character's cell
// puts the caret before it, the right cell of a wide character after it.
TEST(UiControlPixels, AClickOnAnEditFieldsCellPutsTheCaretThere) {
  const res::DialogTemplate t =
      Template(2060, "Cells", 120, 40,
               {Item(2061, "Edit", "", 4, 4, 60, 12, kShown | ES_AUTOHSCROLL),
                Item(IDCANCEL, "Button", "Cancel", 70, 4, 40, 14, kShown | BS_PUSHBUTTON)});
  TemplateModule module({t});
  ui::RegisterScriptVerb("check", &RunCheck);
  std::vector<std::string> got;
  Check() = [&] {
    HWND edit = GetDlgItem(ActiveDialog(), 2061);
    SetWindowTextA(edit, Ansi("iW中ab").c_str());
    const ui::CellRect cells = ui::ScreenCells(edit);
    for (int col : {0, 1, 2, 3, 4, 5, 12}) {
      InputEvent ev;
      ev.kind = InputEvent::Kind::kMouse;
      ev.mouse.col = cells.col + col;
      ev.mouse.row = cells.row;
      ui::DispatchInput(ev);
      DWORD a = 0;
      DWORD b = 0;
      SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
      got.push_back(std::to_string(col) + ":" + std::to_string(a) + "-" + std::to_string(b));
    }
  };
  UseScript("check\nkey escape\n", GridSize{60, 20});
  CPixelDlg dlg(2060, nullptr);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  Check() = nullptr;
  EXPECT_EQ(got, (std::vector<std::string>{"0:0-0", "1:1-1", "2:2-2", "3:4-4", "4:4-4", "5:5-5",
                                           "12:6-6"}));
}

// A presentation that reports the press, the drag and the release apart: the field takes the
// capture at the press, the drag moves the selection's end wherever the pointer goes (past the
// field too), the release ends the capture and later motion does nothing; Shift and Ctrl come
// with the press. A list box takes no capture: its press is a whole click, and the drag and
// release after it are dropped; a press also ends a capture whose release was lost.
TEST(UiControlPixels, ThePressTheDragAndTheReleaseGoToTheWindowWithTheCapture) {
  const res::DialogTemplate t =
      Template(2090, "Cells", 160, 60,
               {Item(2091, "Edit", "", 4, 4, 60, 8, kShown | ES_AUTOHSCROLL),
                Item(2092, "ListBox", "", 4, 16, 60, 24, kShown | LBS_NOTIFY),
                Item(IDCANCEL, "Button", "Cancel", 100, 4, 40, 14, kShown | BS_PUSHBUTTON)});
  TemplateModule module({t});
  ui::RegisterScriptVerb("check", &RunCheck);
  std::vector<std::string> got;
  Check() = [&] {
    HWND dlg = ActiveDialog();
    HWND edit = GetDlgItem(dlg, 2091);
    HWND list = GetDlgItem(dlg, 2092);
    SetWindowTextA(edit, "abcdefgh");
    for (const char* e : {"one", "two", "three"}) {
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
    }
    const ui::CellRect field = ui::ScreenCells(edit);
    const auto send = [](MousePhase phase, int col, int row, bool shift = false) {
      InputEvent ev;
      ev.kind = InputEvent::Kind::kMouse;
      ev.mouse.phase = phase;
      ev.mouse.col = col;
      ev.mouse.row = row;
      ev.mouse.shift = shift;
      ui::DispatchInput(ev);
    };
    const auto note = [&](const char* what) {
      DWORD a = 0;
      DWORD b = 0;
      SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
      got.push_back(std::string(what) + " " + std::to_string(a) + "-" + std::to_string(b) +
                    (GetCapture() == edit ? " captured"
                     : GetCapture()       ? " other"
                                          : ""));
    };
    send(MousePhase::kPress, field.col + 1, field.row);
    note("press");
    send(MousePhase::kDrag, field.col + 4, field.row);
    note("drag");
    send(MousePhase::kDrag, field.col + 30, field.row + 5);  // far past the field's end
    note("outside");
    send(MousePhase::kDrag, field.col + 2, field.row + 5);  // back, below the field
    note("back");
    send(MousePhase::kRelease, field.col + 2, field.row + 5);
    note("release");
    send(MousePhase::kDrag, field.col + 6, field.row);
    note("moved");
    send(MousePhase::kPress, field.col + 5, field.row, true);
    send(MousePhase::kRelease, field.col + 5, field.row, true);
    note("shift");
    send(MousePhase::kClick, field.col + 7, field.row, true);
    note("shift click");
    // A press whose release never comes; the next press ends its capture.
    send(MousePhase::kPress, field.col + 3, field.row);
    note("lost release");
    const ui::CellRect entries = ui::ScreenCells(list);
    send(MousePhase::kPress, entries.col + 1, entries.row + 1);
    got.push_back("list " + std::to_string(SendMessageA(list, LB_GETCURSEL, 0, 0)) +
                  (GetCapture() ? " captured" : ""));
    send(MousePhase::kDrag, entries.col + 1, entries.row + 2);
    send(MousePhase::kRelease, entries.col + 1, entries.row + 2);
    got.push_back("list " + std::to_string(SendMessageA(list, LB_GETCURSEL, 0, 0)));
  };
  UseScript("check\nkey escape\n", GridSize{60, 20});
  CPixelDlg dlg(2090, nullptr);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  Check() = nullptr;
  EXPECT_EQ(got, (std::vector<std::string>{
                     "press 1-1 captured", "drag 1-4 captured", "outside 1-8 captured",
                     "back 1-2 captured", "release 1-2", "moved 1-2", "shift 1-5",
                     "shift click 1-7", "lost release 3-3 captured", "list 1", "list 1"}));
}

// The selected text of the focused field on the highlight: a fill a line high from the first
// selected character to the last (cut at the field's end) and the selected text over it in the
// selection's role, with the caret at the selection's end; without the focus no highlight and
// no caret, unless ES_NOHIDESEL keeps the selection shown. Widths as above: the border 2, "i" 3,
// "W" 9, "中" 12, the others and a password's stars 6.
TEST(UiControlPixels, AFocusedEditFieldShowsItsSelectionInTheHighlight) {
  const res::DialogTemplate t =
      Template(2070, "Fields", 160, 80,
               {Item(2071, "Edit", "", 4, 4, 60, 12, kShown | WS_BORDER | ES_AUTOHSCROLL),
                Item(2072, "Edit", "", 4, 24, 60, 12, kShown | WS_BORDER | ES_NOHIDESEL),
                Item(2073, "Edit", "", 4, 44, 60, 12, kShown | WS_BORDER | ES_PASSWORD),
                Item(IDCANCEL, "Button", "Cancel", 100, 4, 40, 14, kShown | BS_PUSHBUTTON)});
  // What a repaint of `id` draws in the selection's role, and its caret.
  struct Seen {
    std::vector<std::string> fills;
    std::vector<std::string> texts;  // text@x/max_width
    std::vector<std::string> caret;
  };
  const auto seen = [](HWND dlg, int id) {
    Seen s;
    for (const Op& op : Repaint(dlg, id)) {
      if (op.what == "solid") s.caret.push_back(Rect(op.rect));
      if (op.attr.role != CellRole::kSelection) continue;
      if (op.what == "fill") s.fills.push_back(Rect(op.rect));
      if (op.what == "text") {
        s.texts.push_back(Utf8(op.text) + "@" + std::to_string(op.rect.left) + "/" +
                          std::to_string(op.max_width));
      }
    }
    return s;
  };
  using Strings = std::vector<std::string>;
  RunOnPixels(t, nullptr, [&] {
    HWND dlg = ActiveDialog();
    HWND edit = GetDlgItem(dlg, 2071);
    SetWindowTextA(edit, Ansi("iW中ab").c_str());
    SetFocus(edit);
    struct Case {
      int from, to;
      Strings fills, texts, caret;
    };
    const Case cases[] = {
        {1, 4, {"5,3,26,15"}, {"W中@5/21"}, {"26,3,27,15"}},      // "W中", forwards
        {4, 1, {"5,3,26,15"}, {"W中@5/21"}, {"5,3,6,15"}},        // and backwards
        {0, -1, {"2,3,38,15"}, {"iW中ab@2/36"}, {"38,3,39,15"}},  // all of it
        {2, 2, {}, {}, {"14,3,15,15"}},                           // none
    };
    for (const Case& c : cases) {
      SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(c.from), c.to);
      const Seen s = seen(dlg, 2071);
      const std::string what = std::to_string(c.from) + "," + std::to_string(c.to);
      EXPECT_EQ(s.fills, c.fills) << what;
      EXPECT_EQ(s.texts, c.texts) << what;
      EXPECT_EQ(s.caret, c.caret) << what;
    }
    // Fifteen "W" (135 pixels) in 86: with the caret at the end the first six scroll away and
    // the highlight starts at the text's left; with the caret at the start it is cut at the
    // field's end.
    SetWindowTextA(edit, std::string(15, 'W').c_str());
    SendMessageA(edit, EM_SETSEL, 0, 15);
    Seen s = seen(dlg, 2071);
    EXPECT_EQ(s.fills, Strings{"2,3,83,15"});
    EXPECT_EQ(s.texts, Strings{std::string(9, 'W') + "@2/81"});
    SetWindowTextA(edit, std::string(15, 'W').c_str());
    SendMessageA(edit, EM_SETSEL, 15, 0);
    s = seen(dlg, 2071);
    EXPECT_EQ(s.fills, Strings{"2,3,88,15"});
    EXPECT_EQ(s.texts, Strings{std::string(15, 'W') + "@2/86"});

    // Without the focus: nothing selected shows, nor the caret; ES_NOHIDESEL shows it still.
    HWND nohide = GetDlgItem(dlg, 2072);
    SetWindowTextA(nohide, "abc");
    SendMessageA(nohide, EM_SETSEL, 1, 3);
    SetFocus(GetDlgItem(dlg, IDCANCEL));
    s = seen(dlg, 2071);
    EXPECT_TRUE(s.fills.empty() && s.texts.empty() && s.caret.empty());
    s = seen(dlg, 2072);
    EXPECT_EQ(s.fills, Strings{"8,3,20,15"});
    EXPECT_EQ(s.texts, Strings{"bc@8/12"});
    EXPECT_TRUE(s.caret.empty());

    // A password's stars: the "a" of "中a中" (bytes 2 to 3) is the second star.
    HWND password = GetDlgItem(dlg, 2073);
    SetWindowTextA(password, Ansi("中a中").c_str());
    SetFocus(password);
    SendMessageA(password, EM_SETSEL, 2, 3);
    s = seen(dlg, 2073);
    EXPECT_EQ(s.fills, Strings{"8,3,14,15"});
    EXPECT_EQ(s.texts, Strings{"*@8/6"});
  });
}

// What is typed replaces the selection, Backspace and Delete remove it (either way round);
// without one they remove the whole character before or after the caret. A read-only field
// keeps its text.
TEST(UiControlPixels, TypingBackspaceAndDeleteReplaceTheSelection) {
  const res::DialogTemplate t =
      Template(2075, "Fields", 160, 60,
               {Item(2076, "Edit", "", 4, 4, 60, 12, kShown | WS_BORDER | ES_AUTOHSCROLL),
                Item(2077, "Edit", "", 4, 24, 60, 12, kShown | WS_BORDER | ES_READONLY),
                Item(IDCANCEL, "Button", "Cancel", 100, 4, 40, 14, kShown | BS_PUSHBUTTON)});
  RunOnPixels(t, nullptr, [&] {
    HWND dlg = ActiveDialog();
    struct Case {
      int id;
      int from, to;
      const char* key;  // "x" typed, "bs" Backspace, "del" Delete
      const char* want;
      const char* sel;
    };
    const Case cases[] = {
        {2076, 1, 3, "x", "ax中b", "2-2"},    {2076, 3, 1, "x", "ax中b", "2-2"},
        {2076, 1, 3, "bs", "a中b", "1-1"},    {2076, 3, 1, "bs", "a中b", "1-1"},
        {2076, 1, 3, "del", "a中b", "1-1"},   {2076, 3, 1, "del", "a中b", "1-1"},
        {2076, 6, 6, "bs", "abc中", "5-5"},   {2076, 5, 5, "bs", "abcb", "3-3"},
        {2076, 3, 3, "del", "abcb", "3-3"},   {2076, 0, -1, "del", "", "0-0"},
        {2077, 1, 3, "x", "abc中b", "1-3"},   {2077, 1, 3, "bs", "abc中b", "1-3"},
        {2077, 1, 3, "del", "abc中b", "1-3"},
    };
    for (const Case& c : cases) {
      HWND edit = GetDlgItem(dlg, c.id);
      SetWindowTextA(edit, Ansi("abc中b").c_str());
      SetFocus(edit);
      SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(c.from), c.to);
      const std::string key = c.key;
      if (key == "x") SendMessageA(edit, WM_CHAR, 'x', 0);
      if (key == "bs") SendMessageA(edit, WM_CHAR, '\b', 0);
      if (key == "del") SendMessageA(edit, WM_KEYDOWN, VK_DELETE, 0);
      char text[32] = {};
      GetWindowTextA(edit, text, sizeof text);
      DWORD a = 0;
      DWORD b = 0;
      SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
      const std::string what = std::to_string(c.id) + " " + std::to_string(c.from) + "," +
                               std::to_string(c.to) + " " + key;
      EXPECT_EQ(std::string(text), Ansi(c.want)) << what;
      EXPECT_EQ(std::to_string(a) + "-" + std::to_string(b), c.sel) << what;
    }
  });
}

// The same on cells: Tab into a field selects its text, whose cells take the selection's role
// while the field has the focus; Tab on to the button leaves them plain.
TEST(UiControlPixels, ATabbedIntoFieldsCellsShowTheSelection) {
  const res::DialogTemplate t =
      Template(2080, "Cells", 120, 40,
               {Item(2081, "Edit", "", 4, 4, 60, 8, kShown | ES_AUTOHSCROLL),
                Item(IDCANCEL, "Button", "Cancel", 70, 4, 40, 14, kShown | BS_PUSHBUTTON)});
  TemplateModule module({t});
  ui::RegisterScriptVerb("check", &RunCheck);
  auto presentation = MakeHeadlessPresentation(
      "check\nkey tab\ncheck\nkey tab\ncheck\nkey escape\n", "cells", ".", GridSize{60, 20});
  Presentation* shown = presentation.get();
  std::vector<std::string> rows;  // the field's roles, "f" plain, "S" selected, per check
  Check() = [&] {
    HWND edit = GetDlgItem(ActiveDialog(), 2081);
    if (rows.empty()) {
      SetWindowTextA(edit, "abcd");
      SetFocus(GetDlgItem(ActiveDialog(), IDCANCEL));
    }
    const CellGrid* grid = HeadlessShown(shown);
    const ui::CellRect r = ui::ScreenCells(edit);
    std::string row;
    for (int col = r.col; col < r.col + 6 && grid; ++col) {
      const CellRole role = grid->at(col, r.row).attr.role;
      row += role == CellRole::kSelection ? 'S' : role == CellRole::kField ? 'f' : '?';
    }
    rows.push_back(row + (GetFocus() == edit ? " focused" : ""));
  };
  InstallPresentation(std::move(presentation));
  CPixelDlg dlg(2080, nullptr);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  Check() = nullptr;
  InstallPresentation(nullptr);
  EXPECT_EQ(rows, (std::vector<std::string>{"ffffff", "SSSSff focused", "ffffff"}));
}

// A message box on pixels: its text wraps at the measured width, its buttons are as high as the
// metrics' button and centred.
TEST(UiControlPixels, MessageBoxLaysItselfOutByTheMetrics) {
  std::vector<std::string> lines;
  int text_right = 0;
  RECT ok{};
  RECT client{};
  ui::RegisterScriptVerb("check", &RunCheck);
  Check() = [&] {
    HWND box = GetActiveWindow();
    GetClientRect(box, &client);
    HWND button = GetDlgItem(box, IDOK);
    GetWindowRect(button, &ok);
    ScreenToClient(box, reinterpret_cast<POINT*>(&ok.left));
    ScreenToClient(box, reinterpret_cast<POINT*>(&ok.right));
    RecordingSurface* s = RecordingSurface::Last();
    s->ops.clear();
    HWND text = GetDlgItem(box, 0xFFFF);
    InvalidateRect(text, nullptr, TRUE);
    UpdateWindow(text);
    for (const Op& op : OfKind(s->ops, "text")) {
      lines.push_back(Utf8(op.text));
      text_right = std::max(text_right, op.rect.right);
    }
  };
  InstallPresentation(std::make_unique<PixelPresentation>(
      MakeHeadlessPresentation("check\nkey enter\n", "pixels", ".", GridSize{100, 32})));
  std::string text;
  for (int i = 0; i < 40; ++i) text += "WWWW ";
  EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "caption", MB_OK), IDOK);
  Check() = nullptr;
  InstallPresentation(nullptr);
  // 64 average characters of 6 pixels: 384 pixels a line hold nine words of 36 and 6 between
  // (where 64 columns would hold twelve).
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW");
  EXPECT_LE(text_right, 384);
  // The button: the metrics' 22 pixels high (15 units of 12 / 8 pixels, rounded up), as wide
  // as Windows makes them (50 units of 6 / 4 pixels), centred within a pixel.
  EXPECT_GE(ok.bottom - ok.top, 22);
  EXPECT_LE(ok.bottom - ok.top, 23);
  EXPECT_EQ(ok.right - ok.left, 75);
  EXPECT_LE(std::abs(ok.left - (client.right - ok.right)), 1);
}

// A last line that would stand alone ("了!", 18 pixels of a 384-pixel line) is taken onto the
// line before it: the box grows, up to 7/8 of the screen's 800 pixels less its frame, margins
// and icon (632 for the text), just as far as that needs.
TEST(UiControlPixels, AMessageBoxKeepsItsLastLineFromStandingAlone) {
  std::string words;
  for (int i = 0; i < 18; ++i) words += "WWWW ";
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      // 396 pixels: one line.
      {Ansi("共升级了3款字库，现在您可以在WIN2003或win2000+sp4上安装雁丘字库了!"),
       {"共升级了3款字库，现在您可以在WIN2003或win2000+sp4上安装雁丘字库了!"}},
      // Nine words a line and the orphan on a third: two lines of 372 and 396 pixels.
      {words + Ansi("了!"),
       {"WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW",
        "WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW 了!"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    RECT box{};
    ui::RegisterScriptVerb("check", &RunCheck);
    Check() = [&] {
      HWND h = GetActiveWindow();
      GetWindowRect(h, &box);
      RecordingSurface* s = RecordingSurface::Last();
      s->ops.clear();
      HWND text = GetDlgItem(h, 0xFFFF);
      InvalidateRect(text, nullptr, TRUE);
      UpdateWindow(text);
      for (const Op& op : OfKind(s->ops, "text")) lines.push_back(Utf8(op.text));
    };
    InstallPresentation(std::make_unique<PixelPresentation>(
        MakeHeadlessPresentation("check\nkey enter\n", "pixels", ".", GridSize{100, 32})));
    EXPECT_EQ(MessageBoxA(nullptr, c.text.c_str(), "caption", MB_OK | MB_ICONINFORMATION), IDOK);
    Check() = nullptr;
    InstallPresentation(nullptr);
    EXPECT_EQ(lines, c.lines);
    EXPECT_LE(box.right - box.left, 700);
  }
}

// A one-line text beside a message box's icon is centred on the icon.
TEST(UiControlPixels, AShortMessageIsCentredOnItsIcon) {
  RECT icon{};
  RECT text{};
  ui::RegisterScriptVerb("check", &RunCheck);
  Check() = [&] {
    HWND box = GetActiveWindow();
    auto place = [&](int id, RECT* r) {
      GetWindowRect(GetDlgItem(box, id), r);
      ScreenToClient(box, reinterpret_cast<POINT*>(&r->left));
      ScreenToClient(box, reinterpret_cast<POINT*>(&r->right));
    };
    place(20, &icon);
    place(0xFFFF, &text);
  };
  InstallPresentation(std::make_unique<PixelPresentation>(
      MakeHeadlessPresentation("check\nkey enter\n", "pixels", ".", GridSize{100, 32})));
  EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "caption", MB_YESNO | MB_ICONQUESTION), IDYES);
  Check() = nullptr;
  InstallPresentation(nullptr);
  EXPECT_EQ(icon.bottom - icon.top, 33);  // 32 pixels, rounded up to whole units
  EXPECT_LE(std::abs((text.top + text.bottom) - (icon.top + icon.bottom)), 2);
  EXPECT_GE(text.left, icon.right);
}

}  // namespace
}  // namespace refit::platform::test

// The picker's controls on a surface of pixels: the tree view's rows, parts and hit tests laid
// out from the surface's metrics, what it draws (the shell's pictures with their pixels, dotted
// lines, buttons, the selection with its focus rectangle), ImageList_Draw, the wheel on both
// kinds of surface, and the extended combo box's field and drop-down list in pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "afx_controls_ex.h"
#include "cell_grid.h"
#include "drawing_surface.h"
#include "tests/ttfrefit/picker/picker_host.h"
#include "ui_control.h"
#include "win32_shell.h"

namespace refit::test {
namespace {

using platform::CellAttr;
using platform::CellRole;
using platform::FrameKind;
using platform::PixelRect;

// What the controls asked a surface to draw, in the pixels of the surface.
struct Op {
  enum class Kind { kFill, kEdge, kFrame, kFocus, kText, kLines, kPicture };
  Kind kind = Kind::kFill;
  PixelRect rect;
  std::u32string text;
  FrameKind frame = FrameKind::kPushButton;
  std::uint8_t state = 0;
  std::uint8_t lines = 0;
  CellAttr attr;
  std::vector<std::uint32_t> argb;
  int width = 0;  // a picture's own size
  int height = 0;
};

std::vector<Op>& Ops() {
  static std::vector<Op> ops;
  return ops;
}

// Metrics like those of a 9-point font at 96 dots an inch: 7 x 14 pixels, 16-pixel scroll bars,
// 2-pixel edges.
platform::SurfaceMetrics PixelMetrics() {
  platform::SurfaceMetrics m;
  m.cells = false;
  m.char_width = 7;
  m.line_height = 14;
  m.ascent = 11;
  m.scroll_size = 16;
  m.edge_x = 2;
  m.edge_y = 2;
  m.frame_x = 3;
  m.frame_y = 3;
  m.caption = 18;
  m.check_size = 13;
  m.check_gap = 4;
  m.icon_size = 32;
  return m;
}

// A surface of pixels that records what is drawn on it; text is 7 pixels a column.
class RecordingSurface final : public platform::DrawingSurface {
 public:
  const platform::SurfaceMetrics& Metrics() const override { return metrics_; }
  void Resize(int width, int height) override {
    width_ = width;
    height_ = height;
  }
  int width() const override { return width_; }
  int height() const override { return height_; }
  void SetViewport(int origin_x, int origin_y, const PixelRect& clip) override {
    x_ = origin_x;
    y_ = origin_y;
    (void)clip;
  }
  int TextWidth(std::u32string_view text) const override {
    int width = 0;
    for (char32_t ch : text) width += std::max(1, platform::CharWidth(ch)) * 7;
    return width;
  }
  int FitText(std::u32string_view text, int width) const override {
    int n = 0;
    for (int used = 0; n < static_cast<int>(text.size()); ++n) {
      used += TextWidth(text.substr(static_cast<std::size_t>(n), 1));
      if (used > width) break;
    }
    return n;
  }
  void FillRect(const PixelRect& rect, CellAttr attr) override {
    Op op = At(Op::Kind::kFill, rect);
    op.attr = attr;
    Ops().push_back(op);
  }
  void DrawEdge(const PixelRect& rect, platform::EdgeKind, CellAttr attr) override {
    Op op = At(Op::Kind::kEdge, rect);
    op.attr = attr;
    Ops().push_back(op);
  }
  void DrawFrameControl(const PixelRect& rect, FrameKind kind, std::uint8_t state,
                        CellAttr attr) override {
    Op op = At(Op::Kind::kFrame, rect);
    op.frame = kind;
    op.state = state;
    op.attr = attr;
    Ops().push_back(op);
  }
  void DrawFocusRect(const PixelRect& rect) override {
    Ops().push_back(At(Op::Kind::kFocus, rect));
  }
  int DrawText(int x, int y, const platform::TextRun& run, int max_width) override {
    const int width = TextWidth(run.text);
    const int shown = max_width >= 0 ? std::min(width, max_width) : width;
    Op op = At(Op::Kind::kText, PixelRect{x, y, x + shown, y + metrics_.line_height});
    op.text = std::u32string(run.text);
    op.attr = run.attr;
    Ops().push_back(op);
    return x + shown;
  }
  void DrawTreeLines(const PixelRect& rect, std::uint8_t lines, CellAttr attr) override {
    Op op = At(Op::Kind::kLines, rect);
    op.lines = lines;
    op.attr = attr;
    Ops().push_back(op);
  }
  void DrawPicture(const PixelRect& rect, const platform::Picture& picture) override {
    Op op = At(Op::Kind::kPicture, rect);
    op.width = picture.width;
    op.height = picture.height;
    if (picture.argb) {
      op.argb.assign(picture.argb, picture.argb + picture.width * picture.height);
    }
    Ops().push_back(op);
  }

 private:
  Op At(Op::Kind kind, const PixelRect& rect) const {
    Op op;
    op.kind = kind;
    op.rect = PixelRect{rect.left + x_, rect.top + y_, rect.right + x_, rect.bottom + y_};
    return op;
  }

  platform::SurfaceMetrics metrics_ = PixelMetrics();
  int width_ = 0;
  int height_ = 0;
  int x_ = 0;
  int y_ = 0;
};

// The headless presentation, its windows drawn on recording surfaces of pixels (or on its own
// surfaces of cells), with events of the test's own handed out first.
class PixelPresentation final : public platform::Presentation {
 public:
  explicit PixelPresentation(std::unique_ptr<platform::Presentation> inner, bool pixels = true)
      : inner_(std::move(inner)), pixels_(pixels) {}
  std::string_view Name() const override { return inner_->Name(); }
  platform::GridSize ScreenSize() override { return inner_->ScreenSize(); }
  void DrawRun(int col, int row, const platform::Cell* cells, int count) override {
    inner_->DrawRun(col, row, cells, count);
  }
  void Flush() override { inner_->Flush(); }
  platform::InputEvent NextEvent() override {
    if (!Injected().empty()) {
      const std::function<platform::InputEvent()> next = Injected().front();
      Injected().erase(Injected().begin());
      return next();
    }
    return inner_->NextEvent();
  }
  // Events handed out before the script's next line, each made when it is asked for.
  static std::vector<std::function<platform::InputEvent()>>& Injected() {
    static std::vector<std::function<platform::InputEvent()>> events;
    return events;
  }
  std::string UnusedInput() override { return inner_->UnusedInput(); }
  platform::DrawingSurface* NewSurface() override {
    if (!pixels_) return inner_->NewSurface();
    made_.push_back(std::make_unique<RecordingSurface>());
    return made_.back().get();
  }
  void DropSurface(platform::DrawingSurface* surface) override {
    if (!std::erase_if(made_, [&](const auto& s) { return s.get() == surface; })) {
      inner_->DropSurface(surface);
    }
  }
  platform::SurfaceMetrics Metrics() override {
    return pixels_ ? PixelMetrics() : inner_->Metrics();
  }

 private:
  std::unique_ptr<platform::Presentation> inner_;
  bool pixels_;
  std::vector<std::unique_ptr<RecordingSurface>> made_;
};

std::unique_ptr<platform::Presentation> OnPixels(std::unique_ptr<platform::Presentation> inner) {
  return std::make_unique<PixelPresentation>(std::move(inner));
}
std::unique_ptr<platform::Presentation> OnCells(std::unique_ptr<platform::Presentation> inner) {
  return std::make_unique<PixelPresentation>(std::move(inner), false);
}

// Where a window's client area lies in its surface: a control's painting starts by filling it.
PixelRect ClientOf(const std::vector<Op>& ops) {
  return ops.empty() ? PixelRect{} : ops.front().rect;
}

// The ops drawn while `paint` ran.
std::vector<Op> Drawn(const std::function<void()>& paint) {
  Ops().clear();
  paint();
  return Ops();
}

const Op* FindText(const std::vector<Op>& ops, std::u32string_view text) {
  for (const Op& op : ops) {
    if (op.kind == Op::Kind::kText && op.text == text) return &op;
  }
  return nullptr;
}

RECT ItemRect(CTreeCtrl& tree, HTREEITEM item, bool text_only) {
  RECT rect{};
  std::memcpy(&rect, &item, sizeof item);
  EXPECT_TRUE(
      tree.SendMessage(TVM_GETITEMRECT, text_only ? TRUE : FALSE, reinterpret_cast<LPARAM>(&rect)));
  return rect;
}

TVHITTESTINFO HitAt(CTreeCtrl& tree, int x, int y) {
  TVHITTESTINFO info{};
  info.pt = POINT{x, y};
  tree.SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

HIMAGELIST SmallSystemList(int* folder) {
  SHFILEINFO sfi{};
  auto list = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA("x", FILE_ATTRIBUTE_DIRECTORY, &sfi, sizeof sfi,
                     SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
  if (folder) *folder = sfi.iIcon;
  return list;
}

// Rows are as high as the images (16) over the 14-pixel line; a level indents by the image's
// width and 3; the label is the text's measured width with 2 pixels either side; hit tests are
// in the same pixels.
// Fills a combo box with "entry 0" .. "entry 11", text only, and selects the first.
void AddTwelveEntries(CComboBoxEx& combo) {
  for (int i = 0; i < 12; ++i) {
    COMBOBOXEXITEM item{};
    item.mask = CBEIF_TEXT;
    item.iItem = -1;
    const std::string text = "entry " + std::to_string(i);
    item.pszText = const_cast<char*>(text.c_str());
    combo.InsertItem(&item);
  }
  combo.SetCurSel(0);
}

TEST(PixelTreeView, RowsPartsAndHitTestsComeFromTheMetrics) {
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    int folder = 0;
    tree.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL,
                     reinterpret_cast<LPARAM>(SmallSystemList(&folder)));
    const HTREEITEM r = tree.InsertItem("r", folder, folder);
    const HTREEITEM c1 = tree.InsertItem("c1", folder, folder, r);
    tree.InsertItem("g", folder, folder, c1);
    const HTREEITEM c2 = tree.InsertItem("c2", folder, folder, r);
    tree.Expand(r, TVE_EXPAND);

    // Inside the border (WS_BORDER: 2 pixels), one row of 16 pixels an item.
    const RECT row_r = ItemRect(tree, r, false);
    const RECT row_c1 = ItemRect(tree, c1, false);
    EXPECT_EQ(row_r.left, 2);
    EXPECT_EQ(row_r.top, 2);
    EXPECT_EQ(row_r.bottom - row_r.top, 16);
    EXPECT_EQ(row_c1.top, row_r.bottom);
    // c1 is on level 2 (lines at the root): 2 + 2 * 19 for the indentation, the 16-pixel image
    // and a pixel, then "c1" (14 pixels) with its margins.
    const RECT text_c1 = ItemRect(tree, c1, true);
    EXPECT_EQ(text_c1.left, 2 + 2 * 19 + 16 + 1);
    EXPECT_EQ(text_c1.right, text_c1.left + 2 + 14 + 2);

    struct Probe {
      const char* label;
      int x;
      int y;
      HTREEITEM item;
      UINT flags;
    };
    const int mid_r = row_r.top + 8;
    const int mid_c1 = row_c1.top + 8;
    const Probe probes[] = {
        {"r's button", 2 + 9, mid_r, r, TVHT_ONITEMBUTTON},
        {"r's image", 2 + 19 + 8, mid_r, r, TVHT_ONITEMICON},
        {"c1's indentation", 2 + 3, mid_c1, c1, TVHT_ONITEMINDENT},
        {"c1's button", 2 + 19 + 9, mid_c1, c1, TVHT_ONITEMBUTTON},
        {"c1's text", text_c1.left + 5, mid_c1, c1, TVHT_ONITEMLABEL},
        {"right of c1's text", text_c1.right + 3, mid_c1, c1, TVHT_ONITEMRIGHT},
        {"the border", 1, mid_r, nullptr, TVHT_TOLEFT},
    };
    for (const Probe& p : probes) {
      SCOPED_TRACE(p.label);
      const TVHITTESTINFO hit = HitAt(tree, p.x, p.y);
      EXPECT_EQ(hit.hItem, p.item);
      EXPECT_EQ(hit.flags, p.flags);
    }
    (void)c2;
  };
  RunHost(host, "", {100, 32}, OnPixels);
}

// The shell's folder pictures with their pixels, the lines and buttons in each row's
// indentation, and the focused selection: its colours behind the label and a focus rectangle.
TEST(PixelTreeView, DrawsPicturesLinesButtonsAndTheSelection) {
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    int folder = 0;
    tree.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL,
                     reinterpret_cast<LPARAM>(SmallSystemList(&folder)));
    const HTREEITEM r = tree.InsertItem("r", folder, folder);
    tree.InsertItem("c1", folder, folder, r);
    const HTREEITEM c2 = tree.InsertItem("c2", folder, folder, r);
    tree.Expand(r, TVE_EXPAND);
    tree.SelectItem(c2);
    tree.SetFocus();
    const std::vector<Op> ops = Drawn([&] {
      tree.Invalidate();
      tree.UpdateWindow();
    });
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front().kind, Op::Kind::kFill);
    const PixelRect client = ClientOf(ops);

    std::vector<const Op*> pictures;
    for (const Op& op : ops) {
      if (op.kind == Op::Kind::kPicture) pictures.push_back(&op);
    }
    ASSERT_EQ(pictures.size(), 3u);
    for (const Op* p : pictures) {
      EXPECT_EQ(p->width, 16);
      EXPECT_EQ(p->rect.width(), 16);
      EXPECT_EQ(p->rect.height(), 16);
      ASSERT_EQ(p->argb.size(), 256u);
      // A folder: transparent in its top corner, yellow inside.
      EXPECT_EQ(p->argb[0] >> 24, 0u);
      const std::uint32_t inside = p->argb[8 * 16 + 8];
      EXPECT_EQ(inside >> 24, 0xFFu);
      EXPECT_GT((inside >> 16) & 0xFF, 0xE0u);
      EXPECT_GT((inside >> 8) & 0xFF, 0xC0u);
      EXPECT_LT(inside & 0xFF, 0xA0u);
    }
    // The first row's picture one level in, the next rows' two.
    EXPECT_EQ(pictures[0]->rect.left, client.left + 2 + 19);
    EXPECT_EQ(pictures[1]->rect.left, client.left + 2 + 2 * 19);
    EXPECT_EQ(pictures[1]->rect.top, client.top + 2 + 16);

    // r's button, expanded, in its indentation; connectors for c1 (going on down) and c2.
    int buttons = 0;
    std::vector<std::uint8_t> connectors;
    for (const Op& op : ops) {
      if (op.kind == Op::Kind::kFrame && op.frame == FrameKind::kTreeExpander) {
        ++buttons;
        EXPECT_EQ(op.state & platform::kFrameChecked, platform::kFrameChecked);
        EXPECT_EQ(op.rect.left, client.left + 2);
        EXPECT_EQ(op.rect.width(), 19);
      }
      if (op.kind == Op::Kind::kLines && op.rect.left == client.left + 2 + 19) {
        connectors.push_back(op.lines);
      }
    }
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(connectors,
              (std::vector<std::uint8_t>{
                  platform::kTreeLineUp | platform::kTreeLineDown | platform::kTreeLineRight,
                  platform::kTreeLineUp | platform::kTreeLineRight}));

    // The selected text: selection colours behind it and a focus rectangle around its label.
    const Op* text = FindText(ops, U"c2");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->attr.role, CellRole::kSelection);
    const RECT label = ItemRect(tree, c2, true);
    const PixelRect expected{client.left + label.left, client.top + label.top,
                             client.left + label.right, client.top + label.bottom};
    EXPECT_EQ(text->rect.left, expected.left + 2);
    bool filled = false;
    bool focus = false;
    for (const Op& op : ops) {
      const bool same = op.rect.left == expected.left && op.rect.top == expected.top &&
                        op.rect.right == expected.right && op.rect.bottom == expected.bottom;
      if (same && op.kind == Op::Kind::kFill && op.attr.role == CellRole::kSelection) {
        filled = true;
      }
      if (same && op.kind == Op::Kind::kFocus) focus = true;
    }
    EXPECT_TRUE(filled);
    EXPECT_TRUE(focus);
    EXPECT_EQ(FindText(ops, U"c1")->attr.role, CellRole::kField);

    // With the focus on a button the selection stays shown (TVS_SHOWSELALWAYS), in grey as
    // Windows 2000 shows it, not in the focused selection's navy, and without a focus
    // rectangle.
    ::SetFocus(GetDlgItem(host.m_hWnd, 1006));
    const std::vector<Op> unfocused = Drawn([&] {
      tree.Invalidate();
      tree.UpdateWindow();
    });
    const Op* kept = FindText(unfocused, U"c2");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->attr.role, CellRole::kFace);
    for (const Op& op : unfocused) {
      EXPECT_FALSE(op.kind == Op::Kind::kFill && op.attr.role == CellRole::kSelection);
      EXPECT_NE(op.kind, Op::Kind::kFocus);
    }
  };
  RunHost(host, "", {100, 32}, OnPixels);
}

// ImageList_Draw puts the picture with its top-left corner at the point, at its own size: the
// large list's pictures are the small ones with every pixel doubled.
TEST(PixelImageList, DrawPutsThePictureAtThePointAtItsSize) {
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    int folder = 0;
    const HIMAGELIST small = SmallSystemList(&folder);
    SHFILEINFO sfi{};
    const auto large = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("x", FILE_ATTRIBUTE_DIRECTORY, &sfi, sizeof sfi,
                       SHGFI_SYSICONINDEX | SHGFI_LARGEICON | SHGFI_USEFILEATTRIBUTES));
    ASSERT_NE(large, nullptr);
    ASSERT_NE(large, small);
    const PixelRect client = ClientOf(Drawn([&] {
      tree.Invalidate();
      tree.UpdateWindow();
    }));
    HDC dc = ::GetDC(tree.m_hWnd);
    const std::vector<Op> ops = Drawn([&] {
      EXPECT_TRUE(ImageList_Draw(small, folder, dc, 5, 7, ILD_NORMAL));
      EXPECT_TRUE(ImageList_Draw(large, folder, dc, 40, 3, ILD_NORMAL));
    });
    ::ReleaseDC(tree.m_hWnd, dc);
    ASSERT_EQ(ops.size(), 2u);
    const Op& s = ops[0];
    const Op& l = ops[1];
    EXPECT_EQ(s.kind, Op::Kind::kPicture);
    EXPECT_EQ(s.rect.left, client.left + 5);
    EXPECT_EQ(s.rect.top, client.top + 7);
    EXPECT_EQ(s.rect.width(), 16);
    EXPECT_EQ(l.rect.left, client.left + 40);
    EXPECT_EQ(l.rect.width(), 32);
    EXPECT_EQ(l.rect.height(), 32);
    ASSERT_EQ(s.argb.size(), 16u * 16u);
    ASSERT_EQ(l.argb.size(), 32u * 32u);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        ASSERT_EQ(l.argb[static_cast<std::size_t>(y * 32 + x)],
                  s.argb[static_cast<std::size_t>(y / 2 * 16 + x / 2)])
            << x << "," << y;
      }
    }
  };
  RunHost(host, "", {100, 32}, OnPixels);
}

// WM_MOUSEWHEEL scrolls three rows a notch, away from the user up; parts of a notch add up. On
// a surface of cells and on one of pixels alike.
TEST(PixelTreeView, TheWheelScrollsThreeRowsANotch) {
  for (const bool pixels : {false, true}) {
    SCOPED_TRACE(pixels ? "pixels" : "cells");
    CTreeCtrl tree;
    CPickerHost host;
    host.tree = &tree;
    host.body = [&] {
      std::vector<HTREEITEM> items;
      for (int i = 0; i < 40; ++i) items.push_back(tree.InsertItem(std::to_string(i).c_str()));
      auto first = [&] { return tree.GetFirstVisibleItem(); };
      auto wheel = [&](int delta) {
        tree.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
      };
      ASSERT_EQ(first(), items[0]);
      wheel(-120);
      EXPECT_EQ(first(), items[3]);
      wheel(-240);
      EXPECT_EQ(first(), items[9]);
      wheel(-60);
      EXPECT_EQ(first(), items[9]);
      wheel(-60);
      EXPECT_EQ(first(), items[12]);
      wheel(120);
      EXPECT_EQ(first(), items[9]);
      // Not above the first item, not below the last page.
      wheel(120 * 10);
      EXPECT_EQ(first(), items[0]);
      wheel(-120 * 100);
      const int shown = static_cast<int>(tree.GetVisibleCount());
      EXPECT_EQ(first(), items[static_cast<std::size_t>(40 - shown)]);
    };
    if (pixels) {
      RunHost(host, "", {100, 32}, OnPixels);
    } else {
      RunHost(host);
    }
  }
}

// The extended combo box on a surface of pixels: a field one entry high in a sunken border,
// growing to the images' height, its drop-down button a scroll bar wide; the open list under
// it shows the drives' grey pictures and a scroll bar.
TEST(PixelComboBox, FieldAndListInPixels) {
  CComboBoxEx combo;
  CPickerHost host;
  host.combo = &combo;
  host.script_follows = true;
  host.body = [&] {
    RECT before{};
    combo.GetWindowRect(&before);
    EXPECT_EQ(before.bottom - before.top, 14 + 2 * 2 + 2);
    SHFILEINFO sfi{};
    auto list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &sfi, sizeof sfi,
                       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
    ASSERT_NE(list, nullptr);
    combo.SetImageList(CImageList::FromHandle(list));
    RECT after{};
    combo.GetWindowRect(&after);
    EXPECT_EQ(after.bottom - after.top, 16 + 2 * 2 + 2);
    for (int i = 0; i < 12; ++i) {
      COMBOBOXEXITEM item{};
      item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
      item.iItem = -1;
      const std::string text = "drive " + std::to_string(i);
      item.pszText = const_cast<char*>(text.c_str());
      item.iImage = item.iSelectedImage = sfi.iIcon;
      combo.InsertItem(&item);
    }
    combo.SetCurSel(0);
    const std::vector<Op> ops = Drawn([&] {
      combo.Invalidate();
      combo.UpdateWindow();
    });
    // The drop-down button inside the sunken border at the field's right.
    const Op* button = nullptr;
    for (const Op& op : ops) {
      if (op.kind == Op::Kind::kFrame && op.frame == FrameKind::kComboButton) button = &op;
    }
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->rect.width(), 16);
    const Op* edge = nullptr;
    for (const Op& op : ops) {
      if (op.kind == Op::Kind::kEdge && op.rect.right == button->rect.right + 2) edge = &op;
    }
    ASSERT_NE(edge, nullptr);
    const PixelRect field = edge->rect;
    EXPECT_EQ(field.height(), 16 + 2 * 2 + 2);
    EXPECT_EQ(button->rect.top, field.top + 2);
    EXPECT_EQ(button->rect.bottom, field.bottom - 2);
    const Op* text = FindText(ops, U"drive 0");
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->rect.left, field.left + 2 + 16);
  };
  // The list opens, draws, and closes again at the next action.
  host.probes = {[&] { combo.ShowDropDown(TRUE); },
                 [&] {
                   EXPECT_FALSE(combo.GetDroppedState());
                   std::vector<const Op*> drives;
                   int arrows = 0;
                   for (const Op& op : Ops()) {
                     if (op.kind == Op::Kind::kPicture && !op.argb.empty()) drives.push_back(&op);
                     if (op.kind == Op::Kind::kFrame &&
                         (op.frame == FrameKind::kScrollUp || op.frame == FrameKind::kScrollDown)) {
                       ++arrows;
                     }
                   }
                   ASSERT_FALSE(drives.empty());
                   // A grey drive: grey at its middle.
                   const std::uint32_t px = drives.back()->argb[10 * 16 + 6];
                   EXPECT_EQ(px >> 24, 0xFFu);
                   EXPECT_EQ((px >> 16) & 0xFF, (px >> 8) & 0xFF);
                   EXPECT_EQ((px >> 8) & 0xFF, px & 0xFF);
                   EXPECT_GE(arrows, 2);
                   EXPECT_NE(FindText(Ops(), U"drive 3"), nullptr);
                 }};
  RunHost(host, "probe 0\nprobe 1\nkey escape\n", {100, 32}, OnPixels);
}

// The open list: the wheel scrolls it three entries a notch, its scroll bar's down arrow one,
// and a press takes the entry under it; on a surface of pixels the presses come in the list's
// own pixels, on one of cells at screen cells.
TEST(PixelComboBox, TheWheelTheArrowAndAPressInTheOpenList) {
  for (const bool pixels : {false, true}) {
    SCOPED_TRACE(pixels ? "pixels" : "cells");
    CComboBoxEx combo;
    CPickerHost host;
    host.combo = &combo;
    host.script_follows = true;
    HWND list = nullptr;
    // The list's border and its rows of 16 pixels.
    const int ex = pixels ? 2 : 8;
    const int ey = pixels ? 2 : 16;
    auto popup = [&] {
      list = GetTopWindow(nullptr);
      char name[32] = {};
      GetClassNameA(list, name, sizeof name);
      EXPECT_STREQ(name, "ComboLBox");
    };
    // A press at pixel x,y of the list.
    auto press = [&](int x, int y) {
      platform::InputEvent ev;
      ev.kind = platform::InputEvent::Kind::kMouse;
      if (pixels) {
        ev.mouse.window = reinterpret_cast<std::uintptr_t>(list);
        ev.mouse.x = x;
        ev.mouse.y = y;
      } else {
        const platform::ui::CellRect r = platform::ui::ScreenCells(list);
        ev.mouse.col = r.col + x / 8;
        ev.mouse.row = r.row + y / 16;
      }
      return ev;
    };
    host.body = [&] {
      SHFILEINFO sfi{};
      auto images = reinterpret_cast<HIMAGELIST>(
          SHGetFileInfoA("C:\\", 0, &sfi, sizeof sfi,
                         SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
      combo.SetImageList(CImageList::FromHandle(images));
      AddTwelveEntries(combo);
    };
    host.probes = {[&] {
                     auto& events = PixelPresentation::Injected();
                     events.push_back([&] {
                       popup();
                       platform::InputEvent ev = press(ex + 4, ey + 8);
                       ev.mouse.wheel = -1;
                       return ev;
                     });
                     // The bar's down arrow is its last 16 pixels.
                     events.push_back([&] {
                       RECT r{};
                       GetWindowRect(list, &r);
                       const int rows = (r.bottom - r.top - 2 * ey) / 16;
                       EXPECT_EQ(r.bottom - r.top, rows * 16 + 2 * ey);
                       EXPECT_GE(rows, 3);
                       return press(r.right - r.left - ex - 4, ey + rows * 16 - 8);
                     });
                     events.push_back([&] { return press(ex + 4, ey + 16 + 8); });
                     combo.ShowDropDown(TRUE);
                   },
                   [&] {
                     EXPECT_TRUE(PixelPresentation::Injected().empty());
                     EXPECT_FALSE(combo.GetDroppedState());
                     // Scrolled by 3 and by 1: the second row shows entry 5.
                     EXPECT_EQ(combo.GetCurSel(), 5);
                   }};
    RunHost(host, "probe 0\nprobe 1\nkey escape\n", {100, 32}, pixels ? OnPixels : OnCells);
    PixelPresentation::Injected().clear();
  }
}

// Scripted on cells: `wheelat` and `clickat` are mouse input the open list takes, not actions
// that close it.
TEST(PixelComboBox, ScriptedWheelAndClickReachTheOpenList) {
  // Where the field is on the screen (the same in every run).
  platform::ui::CellRect field;
  {
    CComboBoxEx combo;
    CPickerHost host;
    host.combo = &combo;
    host.body = [&] { field = platform::ui::ScreenCells(combo.m_hWnd); };
    RunHost(host);
  }
  ASSERT_GT(field.cols, 0);
  CComboBoxEx combo;
  CPickerHost host;
  host.combo = &combo;
  host.script_follows = true;
  host.body = [&] { AddTwelveEntries(combo); };
  host.probes = {[&] { combo.ShowDropDown(TRUE); },
                 [&] {
                   EXPECT_FALSE(combo.GetDroppedState());
                   // Three entries down: the list's second row shows entry 4.
                   EXPECT_EQ(combo.GetCurSel(), 4);
                 }};
  // The list opens under the field, its first entry on the second row below the field.
  const std::string col = std::to_string(field.col + 2);
  const std::string script = "probe 0\nwheelat " + col + " " + std::to_string(field.row + 2) +
                             " -1\nclickat " + col + " " + std::to_string(field.row + 3) +
                             "\nprobe 1\nkey escape\n";
  RunHost(host, script);
}

}  // namespace
}  // namespace refit::test

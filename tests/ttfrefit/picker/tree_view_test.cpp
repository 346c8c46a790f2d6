// The tree view control as the folder tree relies on it: the first-expansion rule of
// TVM_EXPAND and TVE_COLLAPSERESET, the user's expansions, where the selection goes when items
// are deleted or collapsed, the double click, navigation, and what it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx_controls_ex.h"
#include "tests/ttfrefit/picker/picker_host.h"
#include "ui_control.h"
#include "win32_shell.h"

namespace refit::test {
namespace {

constexpr UINT kExpanding = TVN_ITEMEXPANDING;
constexpr UINT kExpanded = TVN_ITEMEXPANDED;
constexpr UINT kSelChanging = TVN_SELCHANGING;
constexpr UINT kSelChanged = TVN_SELCHANGED;
constexpr UINT kDeleted = TVN_DELETEITEM;

const std::vector<UINT> kTreeCodes = {kExpanding, kExpanded, kSelChanging, kSelChanged, kDeleted};

// The codes noted since the last call.
std::vector<UINT> TakeCodes(CPickerHost& host, std::vector<UINT> codes = kTreeCodes) {
  std::vector<UINT> out = host.Codes(codes);
  host.notes.clear();
  return out;
}

TEST(FolderTreeView, TvmExpandNotifiesOnlyTheFirstExpansionUntilAReset) {
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    const HTREEITEM a = tree.InsertItem("a");
    const HTREEITEM leaf = tree.InsertItem("leaf");
    tree.InsertItem("a1", a);
    struct Step {
      const char* label;
      HTREEITEM item;
      UINT code;
      BOOL result;
      std::vector<UINT> codes;
      UINT state;  // TVIS_EXPANDED | TVIS_EXPANDEDONCE afterwards
    };
    const Step steps[] = {
        {"an item without children", leaf, TVE_EXPAND, FALSE, {}, 0},
        {"first expansion",
         a,
         TVE_EXPAND,
         TRUE,
         {kExpanding, kExpanded},
         TVIS_EXPANDED | TVIS_EXPANDEDONCE},
        {"collapse", a, TVE_COLLAPSE, TRUE, {}, TVIS_EXPANDEDONCE},
        {"second expansion", a, TVE_EXPAND, TRUE, {}, TVIS_EXPANDED | TVIS_EXPANDEDONCE},
        {"collapse with reset", a, TVE_COLLAPSE | TVE_COLLAPSERESET, TRUE, {kDeleted}, 0},
        {"after the reset, without children", a, TVE_EXPAND, FALSE, {}, 0},
    };
    host.notes.clear();
    for (const Step& s : steps) {
      SCOPED_TRACE(s.label);
      EXPECT_EQ(tree.Expand(s.item, s.code), s.result);
      EXPECT_EQ(TakeCodes(host), s.codes);
      EXPECT_EQ(tree.GetItemState(s.item, TVIS_EXPANDED | TVIS_EXPANDEDONCE), s.state);
    }
    EXPECT_EQ(tree.GetChildItem(a), nullptr);
    // With a child again, the next expansion is a first one.
    tree.InsertItem("", a);
    EXPECT_TRUE(tree.Expand(a, TVE_EXPAND));
    EXPECT_EQ(TakeCodes(host), (std::vector<UINT>{kExpanding, kExpanded}));
  };
  RunHost(host);
}

// The expansion notifications carry the item and its new state; the user's expansions notify
// every time, also after the first.
TEST(FolderTreeView, UserExpansionsAlwaysNotifyWithTheNewState) {
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  HTREEITEM a = nullptr;
  host.body = [&] {
    a = tree.InsertItem("a");
    tree.InsertItem("a1", a);
    host.notes.clear();
  };
  host.script_follows = true;
  host.probes = {[&] {
    std::vector<TreeNote> expanded;
    for (const TreeNote& n : host.notes) {
      if (n.code == kExpanded) expanded.push_back(n);
    }
    ASSERT_EQ(expanded.size(), 3u);
    const UINT states[] = {TVIS_EXPANDED, 0, TVIS_EXPANDED};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(expanded[i].new_item, a);
      EXPECT_EQ(expanded[i].action, states[i] ? TVE_EXPAND : TVE_COLLAPSE);
      EXPECT_EQ(expanded[i].new_state & TVIS_EXPANDED, states[i]);
      EXPECT_TRUE(expanded[i].new_state & TVIS_EXPANDEDONCE);
    }
  }};
  EXPECT_EQ(RunHost(host, "expand 1003 a\ncollapse 1003 a\nexpand 1003 a\nprobe 0\nkey escape\n"),
            IDCANCEL);
}

// Deleting the selected item moves the selection to the next sibling, else the previous one,
// else the parent, and tells the parent; deleting everything leaves no selection.
TEST(FolderTreeView, DeletingTheSelectedItemMovesTheSelection) {
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    const HTREEITEM r = tree.InsertItem("r");
    const HTREEITEM c1 = tree.InsertItem("c1", r);
    const HTREEITEM c2 = tree.InsertItem("c2", r);
    const HTREEITEM c3 = tree.InsertItem("c3", r);
    tree.Expand(r, TVE_EXPAND);
    ASSERT_TRUE(tree.SelectItem(c2));
    ASSERT_TRUE(tree.SelectItem(c2));  // the same item again: nothing happens
    std::vector<TreeNote> selected;
    for (const TreeNote& n : host.notes) {
      if (n.code == kSelChanged) selected.push_back(n);
    }
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].new_item, c2);
    EXPECT_EQ(selected[0].action, TVC_UNKNOWN);

    struct Step {
      const char* label;
      HTREEITEM deleted;
      HTREEITEM selection;  // afterwards
    };
    const Step steps[] = {
        {"the middle child", c2, c3},
        {"the last child", c3, c1},
        {"the only child", c1, r},
        {"everything", TVI_ROOT, nullptr},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.label);
      host.notes.clear();
      EXPECT_TRUE(tree.DeleteItem(s.deleted));
      EXPECT_EQ(tree.GetSelectedItem(), s.selection);
      ASSERT_GE(host.notes.size(), 3u);
      // The selection moves first (the parent sees the tree as it was), then the item goes.
      EXPECT_EQ(host.notes[0].code, kSelChanging);
      EXPECT_EQ(host.notes[1].code, kSelChanged);
      EXPECT_EQ(host.notes[1].new_item, s.selection);
      EXPECT_EQ(host.notes.back().code, kDeleted);
    }
    // Handles of deleted items stay invalid.
    TVITEM item{};
    item.mask = TVIF_STATE;
    item.hItem = c2;
    EXPECT_FALSE(tree.GetItem(&item));
    EXPECT_EQ(tree.GetNextItem(c2, TVGN_NEXT), nullptr);
    EXPECT_EQ(tree.GetCount(), 0u);
  };
  RunHost(host);
}

// The selected item is always shown: selecting inside a collapsed item expands it, and
// collapsing an item whose descendant is selected selects the item.
TEST(FolderTreeView, SelectionAndCollapsedItems) {
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    const HTREEITEM r = tree.InsertItem("r");
    const HTREEITEM c = tree.InsertItem("c", r);
    const HTREEITEM g = tree.InsertItem("g", c);
    host.notes.clear();
    ASSERT_TRUE(tree.SelectItem(g));
    EXPECT_EQ(TakeCodes(host), (std::vector<UINT>{kExpanding, kExpanded, kExpanding, kExpanded,
                                                  kSelChanging, kSelChanged}));
    EXPECT_TRUE(tree.GetItemState(r, TVIS_EXPANDED));
    EXPECT_TRUE(tree.GetItemState(c, TVIS_EXPANDED));
    EXPECT_EQ(tree.GetNextVisibleItem(c), g);

    ASSERT_TRUE(tree.Expand(r, TVE_COLLAPSE));
    EXPECT_EQ(tree.GetSelectedItem(), r);
    // The collapse was not the first expansion's: only the selection notified.
    EXPECT_EQ(TakeCodes(host), (std::vector<UINT>{kSelChanging, kSelChanged}));
    EXPECT_EQ(tree.GetNextVisibleItem(r), nullptr);
    EXPECT_EQ(tree.GetItemState(g, TVIS_SELECTED), 0u);
    EXPECT_EQ(tree.GetItemState(r, TVIS_SELECTED), TVIS_SELECTED);
  };
  RunHost(host);
}

TEST(FolderTreeView, NavigationAndItemData) {
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    const HTREEITEM a = tree.InsertItem("a");
    const HTREEITEM b = tree.InsertItem("b");
    const HTREEITEM b1 = tree.InsertItem("b1", b);
    const HTREEITEM first = tree.InsertItem("first", TVI_ROOT, TVI_FIRST);
    const HTREEITEM after_a = tree.InsertItem("after a", TVI_ROOT, a);

    EXPECT_EQ(tree.GetChildItem(TVI_ROOT), first);
    EXPECT_EQ(tree.GetRootItem(), first);
    EXPECT_EQ(tree.GetNextSiblingItem(first), a);
    EXPECT_EQ(tree.GetNextSiblingItem(a), after_a);
    EXPECT_EQ(tree.GetNextSiblingItem(after_a), b);
    EXPECT_EQ(tree.GetPrevSiblingItem(a), first);
    EXPECT_EQ(tree.GetPrevSiblingItem(first), nullptr);
    EXPECT_EQ(tree.GetParentItem(b1), b);
    EXPECT_EQ(tree.GetParentItem(b), nullptr);
    // b is collapsed: its child is not among the shown items.
    EXPECT_EQ(tree.GetNextVisibleItem(b), nullptr);
    EXPECT_EQ(tree.GetCount(), 5u);

    EXPECT_TRUE(tree.SetItemData(b1, 42));
    EXPECT_EQ(tree.GetItemData(b1), 42u);
    EXPECT_TRUE(tree.SetItemImage(b1, 3, 4));
    int image = 0;
    int selected = 0;
    EXPECT_TRUE(tree.GetItemImage(b1, image, selected));
    EXPECT_EQ(image, 3);
    EXPECT_EQ(selected, 4);
    // Text longer than the caller's buffer is cut to fit.
    char small[3];
    TVITEM item{};
    item.mask = TVIF_TEXT;
    item.hItem = after_a;
    item.pszText = small;
    item.cchTextMax = sizeof small;
    EXPECT_TRUE(tree.GetItem(&item));
    EXPECT_STREQ(small, "af");
    // Setting the selected state does not select.
    EXPECT_TRUE(tree.SetItemState(a, TVIS_SELECTED, TVIS_SELECTED));
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  };
  RunHost(host);
}

struct DblClkCase {
  const char* label;
  LRESULT parent_result;
  bool toggles;
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const DblClkCase& c, std::ostream* out) {
  *out << c.label;
}

class FolderTreeViewDblClk : public ::testing::TestWithParam<DblClkCase> {};

// The double click selects the item, notifies NM_DBLCLK and, when the notification is left
// unhandled (result 0), toggles the item.
TEST_P(FolderTreeViewDblClk, TogglesUnlessTheParentHandlesIt) {
  const DblClkCase& c = GetParam();
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  host.dblclk_result = c.parent_result;
  HTREEITEM r = nullptr;
  host.body = [&] {
    r = tree.InsertItem("r");
    tree.InsertItem("r1", r);
    host.notes.clear();
  };
  host.script_follows = true;
  host.probes = {[&] {
    std::vector<UINT> expected = {kSelChanging, kSelChanged, NM_CLICK, NM_DBLCLK};
    if (c.toggles) {
      expected.push_back(kExpanding);
      expected.push_back(kExpanded);
    }
    EXPECT_EQ(host.Codes({kSelChanging, kSelChanged, NM_CLICK, NM_DBLCLK, kExpanding, kExpanded}),
              expected);
    EXPECT_EQ(tree.GetSelectedItem(), r);
    EXPECT_EQ(tree.GetItemState(r, TVIS_EXPANDED) != 0, c.toggles);
  }};
  RunHost(host, "dblclick 1003 r\nprobe 0\nkey escape\n");
}

INSTANTIATE_TEST_SUITE_P(Results, FolderTreeViewDblClk,
                         ::testing::Values(DblClkCase{"unhandled", 0, true},
                                           DblClkCase{"handled", 1, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The keys move the selection through the shown items; Right expands a collapsed item, then
// goes to its first child; Left goes to the parent, then collapses it.
TEST(FolderTreeView, KeysMoveTheSelectionAndExpand) {
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    const HTREEITEM r = tree.InsertItem("r");
    tree.InsertItem("c1", r);
    tree.InsertItem("c2", r);
    tree.InsertItem("s");
    tree.SetFocus();
  };
  host.script_follows = true;
  RunHost(host,
          "key down\nexpect-selected 1003 r\n"
          "key right\nexpect-selected 1003 r\n"
          "key right\nexpect-selected 1003 r\\c1\n"
          "key down\nkey down\nexpect-selected 1003 s\n"
          "key up\nexpect-selected 1003 r\\c2\n"
          "key left\nexpect-selected 1003 r\n"
          "key left\nkey down\nexpect-selected 1003 s\n"
          "key home\nexpect-selected 1003 r\n"
          "key s\nexpect-selected 1003 s\n"
          "key escape\n");
  EXPECT_EQ(host.Codes({kExpanded}), (std::vector<UINT>{kExpanded, kExpanded}));
}

// What the tree draws inside its border: lines, buttons, the image list's narrow symbols
// before the texts, and the selected text in the selection's colours.
TEST(FolderTreeView, DrawsLinesButtonsSymbolsAndTheSelection) {
  CTreeCtrl tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    SHFILEINFO sfi{};
    HIMAGELIST system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("x", FILE_ATTRIBUTE_DIRECTORY, &sfi, sizeof sfi,
                       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
    ASSERT_NE(system, nullptr);
    const int folder = sfi.iIcon;
    tree.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(system));
    const HTREEITEM r = tree.InsertItem("r", folder, folder);
    const HTREEITEM c1 = tree.InsertItem("c1", folder, folder, r);
    tree.InsertItem("g", folder, folder, c1);
    const HTREEITEM c2 = tree.InsertItem("c2", folder, folder, r);
    tree.Expand(r, TVE_EXPAND);
    tree.SelectItem(c2);
    tree.SetFocus();

    const platform::ui::CellRect cells = platform::ui::ScreenCells(tree.m_hWnd);
    const platform::CellGrid& grid = platform::ScreenGrid();
    ScreenLines();
    auto row_text = [&](int row) {
      std::u32string text;
      for (int col = cells.col; col < cells.col + cells.cols; ++col) {
        const platform::Cell& cell = grid.at(col, row);
        if (cell.width != 0) text += cell.ch;
      }
      return platform::EncodeUtf8(text);
    };
    const std::string blank(cells.cols - 2, ' ');
    auto inside = [&](const std::string& s) {
      return "│" + s + blank.substr(platform::DecodeUtf8(s).size()) + "│";
    };
    EXPECT_EQ(row_text(cells.row + 1), inside("⊟─▪ r"));
    EXPECT_EQ(row_text(cells.row + 2), inside("  ⊞─▪ c1"));
    EXPECT_EQ(row_text(cells.row + 3), inside("  └─▪ c2"));
    EXPECT_EQ(row_text(cells.row + 4), inside(""));
    // The selected, focused text against the field.
    const platform::Cell& selected = grid.at(cells.col + 1 + 6, cells.row + 3);
    EXPECT_EQ(selected.ch, U'c');
    EXPECT_EQ(selected.attr.role, platform::CellRole::kSelection);
    EXPECT_TRUE(selected.attr.flags & platform::kCellFocused);
    EXPECT_EQ(grid.at(cells.col + 1 + 6, cells.row + 2).attr.role, platform::CellRole::kField);
  };
  RunHost(host);
}

// Without TVS_NOHSCROLL (the picker's template asks for none of it), an item wider than the
// window scrolls sideways: a scroll bar along the bottom, the selected item's text brought
// into view, the arrows of the bar scrolling, hit tests following the scroll. With
// TVS_NOHSCROLL the text is cut at the border and no bar is drawn.
TEST(FolderTreeView, LongNamesScrollSidewaysUnlessNoHScroll) {
  for (const bool no_hscroll : {false, true}) {
    SCOPED_TRACE(no_hscroll ? "TVS_NOHSCROLL" : "horizontal scrolling");
    CTreeCtrl tree;
    CPickerHost host;
    host.tree = &tree;
    host.body = [&] {
      if (no_hscroll) {
        SetWindowLongA(tree.m_hWnd, GWL_STYLE,
                       GetWindowLongA(tree.m_hWnd, GWL_STYLE) | TVS_NOHSCROLL);
      }
      const std::string long_name = "a-folder-name-far-longer-than-the-tree-view-is-wide-END";
      const HTREEITEM r = tree.InsertItem("r");
      const HTREEITEM lng = tree.InsertItem(long_name.c_str(), r);
      tree.InsertItem("short", r);
      tree.Expand(r, TVE_EXPAND);
      tree.SetFocus();

      const platform::ui::CellRect cells = platform::ui::ScreenCells(tree.m_hWnd);
      auto row_text = [&](int row) {
        platform::UpdateScreen();
        const platform::CellGrid& grid = platform::ScreenGrid();
        std::u32string text;
        for (int col = cells.col; col < cells.col + cells.cols; ++col) {
          const platform::Cell& cell = grid.at(col, row);
          if (cell.width != 0) text += cell.ch;
        }
        return platform::EncodeUtf8(text);
      };
      const int bottom = cells.row + cells.rows - 2;  // the row above the lower border
      if (no_hscroll) {
        tree.SelectItem(lng);
        EXPECT_EQ(row_text(bottom).find("◄"), std::string::npos) << row_text(bottom);
        EXPECT_EQ(row_text(cells.row + 2).find("END"), std::string::npos);
        EXPECT_NE(row_text(cells.row + 2).find("a-folder"), std::string::npos);
        return;
      }
      // The bar along the bottom, the view at its left edge.
      EXPECT_NE(row_text(bottom).find("◄"), std::string::npos) << row_text(bottom);
      EXPECT_NE(row_text(bottom).find("►"), std::string::npos) << row_text(bottom);
      EXPECT_NE(row_text(cells.row + 1).find("r"), std::string::npos);
      // The long item selected shows its start; Right, with nothing to expand, scrolls the
      // view to its end.
      tree.SelectItem(lng);
      EXPECT_NE(row_text(cells.row + 2).find("a-folder"), std::string::npos);
      for (int i = 0; i < 4; ++i) tree.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
      EXPECT_NE(row_text(cells.row + 2).find("wide-END"), std::string::npos)
          << row_text(cells.row + 2);
      EXPECT_EQ(row_text(cells.row + 2).find("a-folder"), std::string::npos);
      EXPECT_EQ(row_text(cells.row + 1).find("r"), std::string::npos) << "the top item too";
      // A click on the text still hits the item it shows.
      TVHITTESTINFO info{};
      info.pt =
          POINT{(cells.cols - 4) * platform::ui::kCellWidth + 2, 2 * platform::ui::kCellHeight + 2};
      EXPECT_EQ(tree.HitTest(&info), lng);
      // The left arrow of the bar scrolls back, two columns a click, to the start.
      const int left_arrow_x = 1 * platform::ui::kCellWidth + 2;
      const int bar_y = (cells.rows - 2) * platform::ui::kCellHeight + 2;
      for (int i = 0; i < 40; ++i) {
        tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(left_arrow_x, bar_y));
      }
      EXPECT_NE(row_text(cells.row + 2).find("a-folder"), std::string::npos)
          << row_text(cells.row + 2);
      EXPECT_EQ(tree.GetSelectedItem(), lng) << "the bar's clicks do not change the selection";
    };
    RunHost(host);
  }
}

}  // namespace
}  // namespace refit::test

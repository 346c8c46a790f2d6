// The list box: the order of a sorted list, entries by index, LBS_NOSEL, searching, and the
// notifications of the user's selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx_win.h"
#include "ui_test_util.h"

namespace refit::platform::test {
namespace {

// A list box on its own (a popup, 20 x 3 cells), for the messages that need no dialog.
class ListFixture {
 public:
  explicit ListFixture(DWORD style)
      : hwnd_(CreateWindowExA(0, "ListBox", "", WS_POPUP | style, 0, 0, 160, 48, nullptr, nullptr,
                              nullptr, nullptr)) {}
  ~ListFixture() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  void Add(const std::string& utf8) {
    SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Ansi(utf8.c_str()).c_str()));
  }
  std::vector<std::string> Entries() const {
    CListBox list;
    list.m_hWnd = hwnd_;
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
      CString text;
      list.GetText(i, text);
      out.push_back(text.str());
    }
    list.m_hWnd = nullptr;
    return out;
  }

 private:
  HWND hwnd_;
};

struct SortCase {
  const char* name;
  std::vector<std::string> added;
  std::vector<std::string> shown;
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const SortCase& c, std::ostream* out) {
  *out << c.name;
}

class UiListBoxSort : public testing::TestWithParam<SortCase> {};

TEST_P(UiListBoxSort, KeepsTheEntriesInOrder) {
  const SortCase& c = GetParam();
  ListFixture list(LBS_SORT);
  for (const std::string& s : c.added) list.Add(s);
  std::vector<std::string> want;
  for (const std::string& s : c.shown) want.push_back(Ansi(s.c_str()));
  EXPECT_EQ(list.Entries(), want);
}

const SortCase kSortCases[] = {
    {"CaseIgnored", {"b", "A", "c", "B"}, {"A", "b", "B", "c"}},
    // Equal entries stay in the order they were added.
    {"EqualKeepOrder", {"x", "X", "x"}, {"x", "X", "x"}},
    {"PunctuationDigitsLetters", {"a.ttf", "1.ttf", "_.ttf"}, {"_.ttf", "1.ttf", "a.ttf"}},
    // A folder's files come before those of a folder with a longer name.
    {"FolderBeforeLongerName",
     {"C:\\fonts2\\b.ttf", "C:\\fonts\\z.ttf", "C:\\Fonts\\a.ttf"},
     {"C:\\Fonts\\a.ttf", "C:\\fonts\\z.ttf", "C:\\fonts2\\b.ttf"}},
    // Chinese after the single-byte characters, in code-page (for GBK: pinyin) order.
    {"ChineseAfterLatin", {"乙.ttf", "Z.ttf", "啊.ttf"}, {"Z.ttf", "啊.ttf", "乙.ttf"}},
    {"PrefixFirst", {"abc", "ab", "a"}, {"a", "ab", "abc"}},
};

INSTANTIATE_TEST_SUITE_P(Orders, UiListBoxSort, testing::ValuesIn(kSortCases),
                         [](const testing::TestParamInfo<SortCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(UiListBox, UnsortedListKeepsTheOrderAndInsertsAtAnIndex) {
  ListFixture list(0);
  list.Add("b");
  list.Add("a");
  SendMessageA(list.hwnd(), LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("c"));
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(SendMessageA(list.hwnd(), LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"c", "a"}));
}

TEST(UiListBox, EntriesByIndex) {
  ListFixture list(LBS_SORT);
  list.Add("雁丘.ttf");
  HWND h = list.hwnd();
  const std::string ansi = Ansi("雁丘.ttf");
  EXPECT_EQ(SendMessageA(h, LB_GETTEXTLEN, 0, 0), static_cast<LRESULT>(ansi.size()));
  char buffer[32] = {};
  EXPECT_EQ(SendMessageA(h, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)),
            static_cast<LRESULT>(ansi.size()));
  EXPECT_EQ(std::string(buffer), ansi);
  EXPECT_EQ(SendMessageA(h, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)), LB_ERR);
  EXPECT_EQ(SendMessageA(h, LB_GETTEXTLEN, static_cast<WPARAM>(-1), 0), LB_ERR);
  SendMessageA(h, LB_SETITEMDATA, 0, 42);
  EXPECT_EQ(SendMessageA(h, LB_GETITEMDATA, 0, 0), 42);
}

TEST(UiListBox, FindsEntriesWithoutRegardToCase) {
  ListFixture list(LBS_SORT);
  for (const char* s : {"alpha", "Beta", "bet", "gamma"}) list.Add(s);
  HWND h = list.hwnd();
  auto find = [h](UINT message, int start, const char* text) {
    return SendMessageA(h, message, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text));
  };
  // Sorted: alpha, bet, Beta, gamma.
  EXPECT_EQ(find(LB_FINDSTRINGEXACT, -1, "BETA"), 2);
  EXPECT_EQ(find(LB_FINDSTRINGEXACT, -1, "be"), LB_ERR);
  EXPECT_EQ(find(LB_FINDSTRING, -1, "BE"), 1);
  EXPECT_EQ(find(LB_FINDSTRING, 1, "be"), 2);  // searching after the start, wrapping
  EXPECT_EQ(find(LB_FINDSTRING, 3, "al"), 0);
}

TEST(UiListBox, NoSelectionListLetsNothingBeSelectedAndTheKeysScroll) {
  ListFixture list(LBS_SORT | LBS_NOSEL);
  for (const char* s : {"a", "b", "c", "d", "e", "f"}) list.Add(s);
  HWND h = list.hwnd();
  EXPECT_EQ(SendMessageA(h, LB_SETCURSEL, 1, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), LB_ERR);
  // Three rows show: Down scrolls by one, End to the last full page.
  SendMessageA(h, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageA(h, LB_GETTOPINDEX, 0, 0), 1);
  SendMessageA(h, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(SendMessageA(h, LB_GETTOPINDEX, 0, 0), 3);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), LB_ERR);
}

// A multiple-selection list takes clicks as a Windows one: a click or Ctrl+click toggles one
// entry and makes it the anchor, Shift+click takes in the entries from the anchor to the one
// clicked.
TEST(UiListBox, MultipleSelectionTakesRangesWithShiftClick) {
  ListFixture list(LBS_MULTIPLESEL);
  for (const char* s : {"a", "b", "c", "d", "e", "f"}) list.Add(s);
  HWND h = list.hwnd();
  // Three rows of 16 pixels show the first three entries.
  const auto click = [&](int row, WPARAM keys) {
    SendMessageA(h, WM_LBUTTONDOWN, keys, MAKELPARAM(8, 16 * row + 8));
  };
  const auto selected = [&] {
    std::string out;
    for (int i = 0; i < 6; ++i) out += SendMessageA(h, LB_GETSEL, i, 0) > 0 ? '1' : '0';
    return out;
  };
  click(0, 0);
  EXPECT_EQ(selected(), "100000");
  click(2, MK_SHIFT);
  EXPECT_EQ(selected(), "111000");
  EXPECT_EQ(SendMessageA(h, LB_GETCARETINDEX, 0, 0), 2);
  click(1, MK_CONTROL);
  EXPECT_EQ(selected(), "101000");
  // The anchor is now the entry toggled last.
  SendMessageA(h, WM_LBUTTONDOWN, MK_SHIFT, MAKELPARAM(8, 8));
  EXPECT_EQ(selected(), "111000");
  EXPECT_EQ(SendMessageA(h, LB_GETSELCOUNT, 0, 0), 3);
}

// LBN_SELCHANGE comes from the user's selection in a list with LBS_NOTIFY only, and never from
// the program's own LB_SETCURSEL.
class CListDlg : public CDialog {
 public:
  CListDlg() : CDialog(800) {}
  int changes[2] = {0, 0};

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    for (int id : {801, 802}) {
      for (const char* s : {"one", "two", "three"}) {
        SendDlgItemMessage(id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      }
      SendDlgItemMessage(id, LB_SETCURSEL, 0, 0);
    }
    return TRUE;
  }
  afx_msg void OnChange801() { ++changes[0]; }
  afx_msg void OnChange802() { ++changes[1]; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CListDlg, CDialog)
ON_LBN_SELCHANGE(801, OnChange801)
ON_LBN_SELCHANGE(802, OnChange802)
END_MESSAGE_MAP()

TEST(UiListBox, NotifiesTheUsersSelectionOnly) {
  const DWORD list = WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_SORT;
  TemplateModule module({Template(800, "Lists", 160, 80,
                                  {Item(801, "ListBox", "", 4, 4, 60, 40, list | LBS_NOTIFY),
                                   Item(802, "ListBox", "", 80, 4, 60, 40, list)})});
  UseScript(
      "select 801 two\nexpect-selected 801 two\nkey down\nexpect-selected 801 two\n"
      "select 802 three\nexpect-selected 802 three\nkey escape\n");
  CListDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // 801: "two" selected, then Down on the last entry: one change. 802 never notifies.
  EXPECT_EQ(dlg.changes[0], 1);
  EXPECT_EQ(dlg.changes[1], 0);
}

}  // namespace
}  // namespace refit::platform::test

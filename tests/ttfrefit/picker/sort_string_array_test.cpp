// CSortStringArray: case-insensitive, multibyte-aware and stable, in the order that passes of
// CompareAndSwap over the whole array give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sort_string_array.h"
#include "tests/ttfrefit/picker/picker_host.h"

namespace refit::test {
namespace {

std::vector<std::string> Sorted(const std::vector<std::string>& in) {
  CSortStringArray a;
  for (const auto& s : in) a.Add(Ansi(s).c_str());
  a.Sort();
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) out.push_back(Utf8(a[i]));
  return out;
}

struct SortCase {
  const char* label;
  std::vector<std::string> in;
  std::vector<std::string> out;
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const SortCase& c, std::ostream* out) {
  *out << c.label;
}

class FolderSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(FolderSort, OrdersWithoutRegardToCaseAndKeepsEqualNamesInOrder) {
  EXPECT_EQ(Sorted(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderSort,
    ::testing::Values(
        SortCase{"empty", {}, {}}, SortCase{"one", {"x"}, {"x"}},
        SortCase{"letter_case",
                 {"c:\\f\\ABD", "c:\\f\\abc", "c:\\f\\Abb"},
                 {"c:\\f\\Abb", "c:\\f\\abc", "c:\\f\\ABD"}},
        // Names that differ only in case compare equal and keep their order.
        SortCase{"stable", {"b", "A", "B", "a", "b"}, {"A", "a", "b", "B", "b"}},
        SortCase{"prefix_first", {"abc", "ab", "a"}, {"a", "ab", "abc"}},
        // Single bytes before double-byte characters; full-width letters fold as letters do.
        SortCase{"double_byte", {"字体", "z", "ｂ", "Ａ", "ａ"}, {"z", "Ａ", "ａ", "ｂ", "字体"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The fast sort gives the bubble sort's order: passes of CompareAndSwap until none exchanges.
TEST(FolderSortOrder, MatchesRepeatedPassesOfCompareAndSwap) {
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"a", "A", "b", "B", "字", "体", "ａ", "Ａ", "1", "_"};
  for (int round = 0; round < 20; ++round) {
    CSortStringArray fast;
    CSortStringArray bubble;
    const int n = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < n; ++i) {
      std::string s;
      const int len = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < len; ++k) s += pieces[random() % pieces.size()];
      fast.Add(Ansi(s).c_str());
      bubble.Add(Ansi(s).c_str());
    }
    fast.Sort();
    for (bool exchanged = true; exchanged;) {
      exchanged = false;
      for (int i = 0; i + 1 < bubble.GetSize(); ++i) exchanged |= bubble.CompareAndSwap(i) != FALSE;
    }
    ASSERT_EQ(fast.GetSize(), bubble.GetSize());
    for (INT_PTR i = 0; i < fast.GetSize(); ++i) {
      ASSERT_EQ(fast[i], bubble[i]) << "round " << round << ", element " << i;
    }
  }
}

}  // namespace
}  // namespace refit::test

// Column widths of code points from an embedded Unicode table (char_width_table.h, made by
// scripts/make_char_width_table.py), so the layout never depends on the host's locale.
#include <algorithm>
#include <cstddef>

#include "cell_grid.h"
#include "char_width_table.h"

namespace refit::platform {

namespace {

using char_width::CodeRange;

template <std::size_t N>
bool InRanges(const CodeRange (&ranges)[N], char32_t ch) {
  const CodeRange* end = ranges + N;
  const CodeRange* it =
      std::upper_bound(ranges, end, ch, [](char32_t c, const CodeRange& r) { return c < r.first; });
  if (it == ranges) return false;
  --it;
  return ch >= it->first && ch <= it->last;
}

}  // namespace

int CharWidth(char32_t ch) {
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return 0;
  if (ch < 0x300) return 1;
  if (InRanges(char_width::kZeroWidthRanges, ch)) return 0;
  if (InRanges(char_width::kWideRanges, ch)) return 2;
  return 1;
}

}  // namespace refit::platform

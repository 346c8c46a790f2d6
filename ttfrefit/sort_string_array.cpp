#include "sort_string_array.h"

#include <algorithm>
#include <utility>

namespace {

bool Less(const CString& a, const CString& b) {
  return a.CompareNoCase(b) < 0;
}

}  // namespace

// A stable merge sort gives the order that repeated passes of CompareAndSwap over the whole array
// would give (adjacent exchanges of strictly greater elements), in O(n log n) instead of O(n^2):
// a folder may hold tens of thousands of subfolders.
void CSortStringArray::Sort() {
  if (GetSize() < 2) return;
  std::stable_sort(GetData(), GetData() + GetSize(), Less);
}

BOOL CSortStringArray::CompareAndSwap(int pos) {
  CString& first = ElementAt(pos);
  CString& second = ElementAt(pos + 1);
  if (first.CompareNoCase(second) <= 0) return FALSE;
  std::swap(first, second);
  return TRUE;
}

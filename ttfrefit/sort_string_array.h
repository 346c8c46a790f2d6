// CSortStringArray: a CStringArray that sorts its strings case-insensitively in the system's
// multibyte code page. The folder tree sorts folder and file paths with it before inserting them.
#ifndef TTFREFIT_TTFREFIT_SORT_STRING_ARRAY_H_
#define TTFREFIT_TTFREFIT_SORT_STRING_ARRAY_H_

#include "afx_string.h"

class CSortStringArray : public CStringArray {
 public:
  // Orders the strings so that no string is greater than the one after it, comparing letters
  // without regard to case and double-byte characters as units. The sort is stable: strings that
  // compare equal keep their order.
  void Sort();

  // The exchange step of the sort: exchanges elements `pos` and `pos` + 1 when the first is
  // greater (case-insensitively, as Sort compares); TRUE when it exchanged. Passes of it over the
  // whole array, repeated until one exchanges nothing, give Sort's order.
  BOOL CompareAndSwap(int pos);
};

#endif  // TTFREFIT_TTFREFIT_SORT_STRING_ARRAY_H_

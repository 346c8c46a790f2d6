// CString and CStringArray: multibyte-aware searching, formatting, buffers, the array's growth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "afx_string.h"

namespace {

// Fixes the behaviour of CString and CStringArray with literal GBK bytes, mostly as tables of
// input and expected result. Searches have to step by whole characters, so a trail byte that
// equals an ASCII character is no match; the other tests cover formatting, clamping, direct buffer
// access, operators and the array's size changes. Each test builds its own objects and shares no
// state. EXPECT_STREQ goes through the conversion to a C string and stops at the first NUL, so
// lengths are checked separately where they matter.
TEST(SystemCString, FindMatchesOnlyAtCharacterBoundaries) {
  const std::string brand = "\xD1\xE3\xC7\xF0";
  // Start and result are byte offsets, not character counts. In the row with start 4 the search
  // begins on the brand's second byte, pairs E3C7, F0D1, E3C7 and so steps over the copy at offset
  // 7. Start 8 lies past the 7 bytes of its text, while start 2 in "xy" equals the length and
  // still finds the empty needle.
  const struct {
    std::string text;
    std::string needle;
    int start;
    int expected;
  } cases[] = {
      // The brand word's bytes across a boundary: B0D1 E3C7 F0A1 holds D1 E3 C7 F0.
      {"\xB0\xD1\xE3\xC7\xF0\xA1", brand, 0, -1},
      {"\xB0\xA1" + brand, brand, 0, 2},
      {"Song " + brand + " Bold", brand, 0, 5},
      {"abc" + brand, brand, 3, 3},
      {"abc" + brand + brand, brand, 4, -1},  // starting inside a character
      {"abc" + brand, brand, 8, -1},
      {"\x81\x5C\\", "\\", 0, 2},  // 815C's trail byte is not a backslash
      {"\x81\x41"
       "A",
       "A", 0, 2},
      {"\x81\x30\x81\x30"
       "0",
       "0", 0, 4},  // a four-byte character's digits
      {"x", "", 0, 0},
      {"xy", "", 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " / " + testing::PrintToString(c.needle));
    const CString s(c.text.c_str());
    EXPECT_EQ(s.Find(c.needle.c_str(), c.start), c.expected);
    // One-byte needles go through the single-character overload as well, which must give the same
    // answer as the string one.
    if (c.needle.size() == 1) {
      EXPECT_EQ(s.Find(c.needle[0], c.start), c.expected);
    }
  }
  // A plain byte search would find it: the difference is the stepping.
  EXPECT_NE(std::strstr("\xB0\xD1\xE3\xC7\xF0\xA1", brand.c_str()), nullptr);
}

TEST(SystemCString, ReverseFindAndFindOneOfStepByCharacters) {
  const CString path("C:\\fonts\\\x81\x5C");
  // The final byte, at offset 10, is also 5C but is the trail byte of 815C; the last real
  // backslash is at 8.
  EXPECT_EQ(path.ReverseFind('\\'), 8);
  EXPECT_EQ(CString("\x81\x5C\x81\x5C").ReverseFind('\\'), -1);
  EXPECT_EQ(CString("\x81\x5C"
                    "a:")
                .FindOneOf(":\\"),
            3);
  EXPECT_EQ(CString("abc").ReverseFind('z'), -1);
}

TEST(SystemCString, FormatBuildsStringsOfAnyLength) {
  CString s;
  s.Format("%s%d%s", "\xB9\xB2", 3, "!");
  EXPECT_STREQ(s,
               "\xB9\xB2"
               "3!");
  const std::string long_text(5000, 'x');
  s.Format("[%s]", long_text.c_str());
  // 5000 characters plus the two brackets, so the result must not be cut to a fixed buffer size.
  EXPECT_EQ(s.GetLength(), 5002);
  EXPECT_EQ(std::string(s), "[" + long_text + "]");
  s.Format("%05d|%-3s|%x", 42, "a", 255);
  EXPECT_STREQ(s, "00042|a  |ff");
  s.Format("%s", "");
  EXPECT_TRUE(s.IsEmpty());
}

TEST(SystemCString, PiecesClampToTheString) {
  const CString s("abcdef");
  // Negative counts give an empty string and counts that are too large stop at the end. A negative
  // start is moved to 0 with the count kept, so Mid(-3, 2) is "ab".
  const struct {
    CString got;
    const char* expected;
  } cases[] = {
      {s.Left(2), "ab"},       {s.Left(-1), ""},     {s.Left(99), "abcdef"}, {s.Right(2), "ef"},
      {s.Right(99), "abcdef"}, {s.Mid(2), "cdef"},   {s.Mid(2, 2), "cd"},    {s.Mid(5, 9), "f"},
      {s.Mid(9), ""},          {s.Mid(-3, 2), "ab"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.got, c.expected);
}

TEST(SystemCString, BuffersAndEditing) {
  CString s("ab");
  char* buf = s.GetBuffer(10);
  std::strcpy(buf, "hello");
  // Without an argument the length is taken from the NUL that strcpy wrote; until this call the
  // string does not know its new length.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 5);
  EXPECT_STREQ(s, "hello");
  // Asking for 0 characters must keep the existing text.
  buf = s.GetBuffer(0);
  EXPECT_STREQ(buf, "hello");
  // An explicit length cuts the text there, without looking for a NUL.
  s.ReleaseBuffer(2);
  EXPECT_STREQ(s, "he");
  // Sets the length at once, so no ReleaseBuffer follows, and memcpy may leave out the NUL.
  buf = s.GetBufferSetLength(4);
  std::memcpy(buf, "wxyz", 4);
  EXPECT_STREQ(s, "wxyz");

  CString t("  \xD1\xE3 \t\r\n");
  t.TrimRight();
  EXPECT_STREQ(t, "  \xD1\xE3");
  t.TrimLeft();
  EXPECT_STREQ(t, "\xD1\xE3");

  CString u("Fonts\\\xA3\xE1");
  u.MakeUpper();
  // Full-width letters change case in their trail byte, E1 to C1, while the lead byte A3 stays.
  EXPECT_STREQ(u, "FONTS\\\xA3\xC1");
  u.MakeLower();
  EXPECT_STREQ(u, "fonts\\\xA3\xE1");
  EXPECT_EQ(u.CompareNoCase("FONTS\\\xA3\xC1"), 0);
  EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
  EXPECT_GT(CString("b").Compare("a"), 0);

  CString v("x");
  v.SetAt(0, 'y');
  EXPECT_EQ(v.GetAt(0), 'y');
  EXPECT_EQ(v[0], 'y');
  v.Empty();
  EXPECT_TRUE(v.IsEmpty());
}

TEST(SystemCString, OperatorsJoinAndCompare) {
  const CString folder("c:\\fonts\\");
  CString pattern = folder + "*.ttf";
  EXPECT_STREQ(pattern, "c:\\fonts\\*.ttf");
  EXPECT_STREQ("x" + folder, "xc:\\fonts\\");
  EXPECT_STREQ(folder + 'a', "c:\\fonts\\a");
  EXPECT_STREQ('a' + CString("b"), "ab");
  CString s;
  s += "a";
  s += 'b';
  s += CString("c");
  EXPECT_STREQ(s, "abc");
  EXPECT_TRUE(s == "abc");
  EXPECT_TRUE("abc" == s);
  EXPECT_TRUE(s != CString("abd"));
  EXPECT_TRUE(s < "abd");
  EXPECT_TRUE(CString("b") > s);
  // The argument order picks the constructor: a character and a count repeat it, a pointer and a
  // count take that many bytes.
  EXPECT_STREQ(CString('-', 3), "---");
  EXPECT_STREQ(CString("abcdef", 3), "abc");
  EXPECT_STREQ(CString(static_cast<const char*>(nullptr)), "");
}

TEST(SystemCString, ArrayGrowsShrinksAndInserts) {
  CStringArray a;
  EXPECT_EQ(a.Add("one"), 0);
  EXPECT_EQ(a.Add(CString("two")), 1);
  EXPECT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a.GetUpperBound(), 1);
  a.InsertAt(0, "zero");
  a.InsertAt(5, "five");  // past the end: the array grows with empty strings first
  ASSERT_EQ(a.GetCount(), 6);
  const char* expected[] = {"zero", "one", "two", "", "", "five"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(a[i], expected[i]);
  // Removes the two empty fillers, so "five" moves from index 5 to 3.
  a.RemoveAt(3, 2);
  ASSERT_EQ(a.GetSize(), 4);
  EXPECT_STREQ(a.GetAt(3), "five");
  a.ElementAt(0) = "nil";
  a.SetAt(1, "uno");
  EXPECT_STREQ(a[0], "nil");
  EXPECT_STREQ(a[1], "uno");
  // Inserts two copies, taking the size from 4 to 6.
  a.InsertAt(1, "x", 2);
  EXPECT_EQ(a.GetSize(), 6);
  EXPECT_STREQ(a[2], "x");
  a.SetSize(2);
  EXPECT_EQ(a.GetSize(), 2);
  // Index 2 held "x" before the array was cut to 2; growing again must give an empty string, not
  // the old element.
  a.SetSize(3);
  EXPECT_STREQ(a[2], "");
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
  // The upper bound is the size minus one, hence -1 when empty.
  EXPECT_EQ(a.GetUpperBound(), -1);
}

}  // namespace

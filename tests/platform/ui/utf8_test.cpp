// The one UTF-8 decoder (utf8.h): what counts as a character and what is replaced.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace refit::platform {
namespace {

TEST(UiUtf8, DecodesOneCharacterOrRejectsTheBytes) {
  struct Case {
    std::string_view bytes;
    char32_t cp;
    std::size_t length;  // 0: not a character
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xC2\xA9", U'\u00A9', 2},
      {"\xE9\x9B\x81", U'\u96C1', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\xC0\xAF", 0, 0},          // overlong two-byte form
      {"\xE0\x80\xAF", 0, 0},      // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong four-byte form
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xE4\xB8", 0, 0},          // cut short by the end
      {"\xE4"
       "A",
       0, 0},  // cut short by a byte that does not continue it
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    const Utf8Char got = DecodeUtf8At(c.bytes, 0);
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.bytes);
    if (c.length != 0) {
      EXPECT_EQ(got.cp, c.cp) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(IsValidUtf8(c.bytes), c.length == c.bytes.size());
  }
}

TEST(UiUtf8, ScreenTextKeepsWhatFollowsABadByte) {
  EXPECT_EQ(DecodeUtf8("\xE4"
                       "A"),
            U"\uFFFDA");
  EXPECT_EQ(DecodeUtf8("\x80\x80"
                       "b"),
            U"\uFFFD\uFFFDb");
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98"), U"\uFFFD");
  EXPECT_EQ(EncodeUtf8(DecodeUtf8("\xF4\x8F\xBF\xBF")), "\xF4\x8F\xBF\xBF");
  std::string surrogate;
  AppendUtf8(surrogate, 0xD800);
  EXPECT_EQ(surrogate, "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace refit::platform

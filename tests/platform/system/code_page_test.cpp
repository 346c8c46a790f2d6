// The code page: GB18030 conversions without loss, escapes for host names that are not UTF-8,
// character stepping, case mapping and the Win32 conversion calls.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "standin_system.h"
#include "win32_system.h"

namespace {

using refit::standin::AnsiToUtf8;
using refit::standin::AnsiToUtf8Exact;
using refit::standin::Utf8ToAnsi;

void AppendUtf8(std::string& s, unsigned c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Whether glibc's GBK converter (the code page of the target systems) can spell `utf8`.
bool GbkCanSpell(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size(), out_left = out.size();
  char* op = out.data();
  const std::size_t r = iconv(cd, &in, &in_left, &op, &out_left);
  iconv_close(cd);
  return r != static_cast<std::size_t>(-1);
}

TEST(SystemCodePage, BrandWordHasItsGbkBytes) {
  EXPECT_EQ(Utf8ToAnsi("雁丘"), "\xD1\xE3\xC7\xF0");
  EXPECT_EQ(AnsiToUtf8("\xD1\xE3\xC7\xF0"), "雁丘");
  EXPECT_EQ(GetACP(), 936u);
}

// Every Unicode scalar value survives UTF-8 -> ANSI -> UTF-8, and stepping through the ANSI
// text with CharNextA lands on character boundaries only: each step decodes on its own.
TEST(SystemCodePage, EveryScalarValueRoundTripsAndStepsWhole) {
  for (unsigned start = 1; start < 0x110000; start += 0x1000) {
    std::string utf8;
    for (unsigned c = start; c < start + 0x1000 && c < 0x110000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      AppendUtf8(utf8, c);
    }
    const std::string ansi = Utf8ToAnsi(utf8);
    std::optional<std::string> back = AnsiToUtf8Exact(ansi);
    ASSERT_TRUE(back.has_value()) << "block U+" << std::hex << start;
    ASSERT_EQ(*back, utf8) << "block U+" << std::hex << start;
    std::string rebuilt;
    for (const char* p = ansi.c_str(); *p;) {
      const char* next = CharNextA(p);
      ASSERT_GT(next, p);
      std::optional<std::string> piece = AnsiToUtf8Exact(std::string(p, next));
      ASSERT_TRUE(piece.has_value()) << "a step split a character at offset " << (p - ansi.c_str());
      rebuilt += *piece;
      p = next;
    }
    ASSERT_EQ(rebuilt, utf8);
  }
}

TEST(SystemCodePage, NamesGbkCannotSpellStillHaveSpellings) {
  const struct {
    const char* name;
    bool four_byte;  // needs GB18030's four-byte characters
  } cases[] = {{"한글.ttf", true}, {"\U0001F600.ttf", true}, {"Ǿ字体", true}, {"ǹ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(GbkCanSpell(c.name));
    const std::string ansi = Utf8ToAnsi(c.name);
    EXPECT_EQ(AnsiToUtf8Exact(ansi), std::string(c.name));
    // Four-byte characters are lead, digit, lead, digit, and one step of CharNextA.
    bool saw_four = false;
    for (const char* p = ansi.c_str(); *p; p = CharNextA(p)) {
      if (CharNextA(p) - p == 4) {
        saw_four = true;
        EXPECT_TRUE(IsDBCSLeadByte(static_cast<BYTE>(p[0])));
        EXPECT_TRUE(p[1] >= '0' && p[1] <= '9');
        EXPECT_TRUE(IsDBCSLeadByte(static_cast<BYTE>(p[2])));
        EXPECT_TRUE(p[3] >= '0' && p[3] <= '9');
      }
    }
    EXPECT_EQ(saw_four, c.four_byte);
  }
}

TEST(SystemCodePage, HostNamesThatAreNotUtf8TravelEscaped) {
  const char* const names[] = {"\xFF.ttf", "a\xC0\xAF", "\xED\xA0\x80", "\xE4\xB8", "\x80\x81\xFE"};
  for (const char* name : names) {
    SCOPED_TRACE(testing::PrintToString(std::string(name)));
    const std::string ansi = Utf8ToAnsi(name);
    EXPECT_EQ(AnsiToUtf8Exact(ansi), std::string(name));
    // For people the escapes read as U+FFFD, and the text is valid UTF-8.
    const std::string shown = AnsiToUtf8(ansi);
    EXPECT_NE(shown.find("\xEF\xBF\xBD"), std::string::npos);
    WCHAR wide[64];
    EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, shown.c_str(), -1, wide, 64), 0);
  }
}

TEST(SystemCodePage, BytesThatAreNoCharacterOfTheCodePageNameNothing) {
  const char* const bad[] = {"\x80", "a\xFF", "\x81", "\x81\x30", "\x81\x30\x81", "\x81\x20"};
  for (const char* s : bad) {
    SCOPED_TRACE(testing::PrintToString(std::string(s)));
    EXPECT_FALSE(AnsiToUtf8Exact(s).has_value());
    EXPECT_NE(AnsiToUtf8(s).find("\xEF\xBF\xBD"), std::string::npos);
  }
}

TEST(SystemCodePage, StepsOneCharacterAtATime) {
  // a, the double-byte character D1E3, a four-byte character, 815C (trail byte is '\'), z.
  const std::string s = "a\xD1\xE3\x81\x30\x81\x30\x81\x5Cz";
  const char* p = s.c_str();
  const int expected_offsets[] = {0, 1, 3, 7, 9, 10};
  const char* q = p;
  for (int offset : expected_offsets) {
    EXPECT_EQ(q - p, offset);
    q = CharNextA(q);
  }
  EXPECT_EQ(CharNextA(p + s.size()), p + s.size()) << "CharNextA stays at the NUL";
  // CharPrevA walks back over the same boundaries.
  const int back_offsets[] = {9, 7, 3, 1, 0, 0};
  q = p + s.size();
  for (int offset : back_offsets) {
    q = CharPrevA(p, q);
    EXPECT_EQ(q - p, offset);
  }
  EXPECT_EQ(CharPrevA(p, p), p);
  const struct {
    BYTE b;
    BOOL lead;
  } leads[] = {{0x80, FALSE}, {0x81, TRUE},  {0xD1, TRUE},
               {0xFE, TRUE},  {0xFF, FALSE}, {'a', FALSE}};
  for (const auto& c : leads) EXPECT_EQ(IsDBCSLeadByte(c.b), c.lead) << int(c.b);
}

TEST(SystemCodePage, UpperAndLowerCaseKeepMultibyteCharactersWhole) {
  const struct {
    const char* utf8_in;
    const char* utf8_upper;
  } cases[] = {
      {"abc xyz", "ABC XYZ"},
      {"ａｂ", "ＡＢ"},  // full-width letters: double-byte with a case partner
      {"αβя", "ΑΒЯ"},    // Greek and Cyrillic of GBK
      {"雁丘 ttf", "雁丘 TTF"},
      {"ā", "ā"},  // its capital is a four-byte character: no change in place
      {"ⅰ", "Ⅰ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8_in);
    std::string s = Utf8ToAnsi(c.utf8_in);
    _mbsupr(reinterpret_cast<unsigned char*>(s.data()));
    EXPECT_EQ(AnsiToUtf8(s), c.utf8_upper);
    std::string t = Utf8ToAnsi(c.utf8_upper);
    CharLowerA(t.data());
    if (std::string(c.utf8_in) != "ā") {
      EXPECT_EQ(AnsiToUtf8(t), c.utf8_in);
    }
  }
  // A double-byte character whose trail byte lies in a-z keeps that byte.
  std::string trail = "\x81\x61\x81\x7A";
  CharUpperA(trail.data());
  EXPECT_EQ(trail, "\x81\x61\x81\x7A");
  // A character passed in the pointer's low word.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>('q'))),
            static_cast<std::uintptr_t>('Q'));
}

TEST(SystemCodePage, CaseInsensitiveComparisonByCharacters) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Fonts", "FONTS", 0},
      {"abc", "ABD", -1},
      {"Abb", "abc", -1},
      {"\xA3\xE1", "\xA3\xC1", 0},  // ａ and Ａ
      {"\x81\x61", "\x81\x41", 1},  // different characters, not case partners
      {"z", "\xB0\xA1", -1},        // single bytes sort before double-byte characters
      {"", "a", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.a)) + " vs " + c.b);
    const int r = _mbsicmp(reinterpret_cast<const unsigned char*>(c.a),
                           reinterpret_cast<const unsigned char*>(c.b));
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    EXPECT_EQ(lstrcmpiA(c.a, c.b), c.sign);
    EXPECT_EQ(lstrcmpiA(c.b, c.a), -c.sign);
  }
}

TEST(SystemCodePage, WideConversionsFollowTheBufferRules) {
  const char* brand = "\xD1\xE3\xC7\xF0";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, brand, -1, nullptr, 0), 3);  // two and the NUL
  WCHAR wide[8] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, brand, 4, wide, 8), 2);
  EXPECT_EQ(wide[0], u'雁');
  EXPECT_EQ(wide[1], u'丘');
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, brand, 4, wide, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\x80", 1, wide, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);

  char ansi[16] = {};
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 2, ansi, 16, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(ansi, 4), brand);
  const WCHAR pua[] = {0xE78D, u'x', 0};  // the code page's converter has no spelling for it
  BOOL used_default = FALSE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, pua, -1, ansi, 16, "?", &used_default), 3);
  EXPECT_STREQ(ansi, "?x");
  EXPECT_TRUE(used_default);
}

}  // namespace

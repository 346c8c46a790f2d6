// The system's wildcard rule for file names.
#include <gtest/gtest.h>

#include "standin_system.h"

namespace {

using refit::standin::MatchesWildcard;

TEST(SystemWildcard, FollowsTheSystemRules) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.ttf", "x.ttf", true},
      {"*.ttf", "x.TTF", true},
      {"*.TTF", "Song.ttf", true},
      {"*.ttf", "a.b.ttf", true},
      {"*.ttf", "x.ttf.bak", false},
      {"*.ttf", "ttf", false},
      {"*.ttf", ".ttf", true},
      {"*.ttf", "x.ttfx", false},  // no short names here
      {"*.*", "abc", true},
      {"*.*", "a.b", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", "anything.at.all", true},
      {"*.", "abc", true},  // a name without an extension
      {"*.", "a.b", false},
      {"abc.*", "abc", true},  // ".*" may stand for no extension
      {"abc.*", "abc.def", true},
      {"abc.*", "abcd", false},
      {"?.ttf", "x.ttf", true},
      {"?.ttf", "xy.ttf", false},
      {"??.ttf", "x.ttf", true},  // '?' may match nothing before a dot
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"x?", "x", true},  // ... or at the end
      {"FONT*", "fonts", true},
      {"*s", "Fonts", true},
      {"nul", "NUL", true},
      {"x.ttf", "y.ttf", false},
      // Multibyte characters: one '?' each, compared whole, case-mapped as characters.
      {"?.ttf", "\xD1\xE3.ttf", true},
      {"\xD1?.ttf", "\xD1\xE3.ttf", false},  // lead byte and "?" are one character
      {"*\xC7\xF0*", "\xD1\xE3\xC7\xF0.ttf", true},
      {"*\xE3\xC7*", "\xD1\xE3\xC7\xF0.ttf", false},  // across a boundary
      {"\xA3\xC1.ttf", "\xA3\xE1.ttf", true},         // full-width A and a
      {"?.ttf", "\x81\x30\x81\x30.ttf", true},        // a four-byte character is one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches)
        << testing::PrintToString(std::string(c.pattern)) << " vs "
        << testing::PrintToString(std::string(c.name));
  }
}

}  // namespace

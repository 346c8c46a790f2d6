// UTF-8, the one decoder and encoder of the suite: the layer's code page, its screen text, the
// resource compiler and the command line's JSON all read and write UTF-8 through these.
#ifndef TTFREFIT_PLATFORM_INCLUDE_BASE_UTF8_H_
#define TTFREFIT_PLATFORM_INCLUDE_BASE_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace refit::platform {

// Appends `cp` as UTF-8; a surrogate or a value past U+10FFFF becomes U+FFFD.
inline void AppendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One character of UTF-8 text: its code point and the bytes it takes; length 0 when the bytes
// are not a well-formed sequence.
struct Utf8Char {
  char32_t cp = 0;
  std::size_t length = 0;
};

// The character at text[i] (i < text.size()). Length 0 for a byte that cannot lead a sequence,
// a sequence cut short by the end or by a byte that does not continue it, an overlong form, a
// surrogate, or a value past U+10FFFF.
inline Utf8Char DecodeUtf8At(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return {};
  }
  if (text.size() - i < length) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {};
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {};
  }
  return {cp, length};
}

// Whether the whole text is well-formed UTF-8.
inline bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = DecodeUtf8At(text, i).length;
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Decodes UTF-8 for the screen: each byte that is not part of a character becomes U+FFFD, and
// a character cut short by the end of the text one U+FFFD.
inline std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = DecodeUtf8At(utf8, i);
    if (c.length != 0) {
      out += c.cp;
      i += c.length;
      continue;
    }
    out += U'\uFFFD';
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    bool cut = lead >= 0xC2 && lead <= 0xF4 && utf8.size() - i < needed;
    for (std::size_t k = i + 1; cut && k < utf8.size(); ++k) {
      cut = (static_cast<unsigned char>(utf8[k]) & 0xC0) == 0x80;
    }
    if (cut) break;
    ++i;
  }
  return out;
}

inline std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) AppendUtf8(out, cp);
  return out;
}

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_INCLUDE_BASE_UTF8_H_

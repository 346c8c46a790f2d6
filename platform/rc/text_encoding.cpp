#include "text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace refit::platform::rc {

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(bytes[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) return false;  // overlong
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp > 0x10FFFF) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::optional<std::string> ConvertCharset(std::string_view bytes, const char* from,
                                          const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  bool ok = true;
  while (in_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;  // EILSEQ: not convertible; EINVAL: truncated sequence
      break;
    }
  }
  while (ok) {  // flush any shift state
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    std::size_t r = iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r != static_cast<std::size_t>(-1) || errno != E2BIG) break;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  return ConvertCharset(utf8, "UTF-8", kAnsiCharset);
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  std::optional<std::string> bytes = ConvertCharset(utf8, "UTF-8", "UTF-16LE");
  if (!bytes) return std::nullopt;
  std::u16string out;
  out.reserve(bytes->size() / 2);
  for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                        (static_cast<unsigned char>((*bytes)[i + 1]) << 8)));
  }
  return out;
}

std::optional<std::string> CharsetForCodePage(unsigned code_page) {
  std::string name;
  switch (code_page) {
    case 65001:
      name = "UTF-8";
      break;
    case 54936:
      name = "GB18030";
      break;
    default:
      name = "CP" + std::to_string(code_page);
      break;
  }
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  iconv_close(cd);
  return name;
}

}  // namespace refit::platform::rc

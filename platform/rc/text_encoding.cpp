/*
 * Converts byte strings between character sets by looping over iconv with a fixed buffer. The
 * UTF-8 entry points check their input first and then go through the shared converter, and the
 * UTF-16 one also reassembles the resulting bytes into code units. Code page numbers are turned
 * into iconv names, which callers can pass on as the source or target set.
 */
#include "text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace refit::platform::rc {

std::optional<std::string> ConvertCharset(std::string_view bytes, const char* from,
                                          const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  bool ok = true;
  // Each pass yields at most 4096 bytes. On E2BIG the buffer is merely full: iconv has already
  // advanced in and in_left, so the next pass resumes there.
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
  // Naming the byte order keeps iconv from writing a byte order mark, which would otherwise become
  // the first code unit.
  std::optional<std::string> bytes = ConvertCharset(utf8, "UTF-8", "UTF-16LE");
  if (!bytes) return std::nullopt;
  std::u16string out;
  out.reserve(bytes->size() / 2);
  // The low byte comes first: 2D 4E becomes 0x4E2D.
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
  // Opened only to learn whether iconv knows the name; the descriptor is closed at once.
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  iconv_close(cd);
  return name;
}

}  // namespace refit::platform::rc

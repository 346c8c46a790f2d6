// The stand-in system's ANSI code page, GB18030 through glibc's iconv: conversions to and from
// the host's UTF-8, character stepping and case mapping.
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "afx_string.h"
#include "standin_system.h"
#include "system_internal.h"
#include "utf8.h"
#include "win32_system.h"

namespace refit::standin {

namespace {

using refit::platform::DecodeUtf8At;
using refit::platform::Utf8Char;

// GB18030's four-byte characters are numbered linearly: (b1-0x81)*12600 + (b2-0x30)*1260 +
// (b3-0x81)*10 + (b4-0x30). Numbers 0 to 39419 spell the Basic Multilingual Plane, numbers from
// 189000 the supplementary planes; the numbers between are unassigned. Host bytes that are not
// UTF-8 (always 0x80-0xFF) travel as the numbers kEscapeBase + (byte - 0x80); a backslash in a
// host file name (which Windows names cannot hold) as kBackslashEscape.
constexpr unsigned kEscapeBase = 39420;
constexpr unsigned kBackslashEscape = kEscapeBase + 0x80;

unsigned FourByteNumber(const unsigned char* p) {
  return (p[0] - 0x81u) * 12600u + (p[1] - 0x30u) * 1260u + (p[2] - 0x81u) * 10u + (p[3] - 0x30u);
}

void AppendEscape(std::string& out, unsigned char byte) {
  unsigned n = byte == '\\' ? kBackslashEscape : kEscapeBase + (byte - 0x80u);
  out += static_cast<char>(0x81 + n / 12600);
  n %= 12600;
  out += static_cast<char>(0x30 + n / 1260);
  n %= 1260;
  out += static_cast<char>(0x81 + n / 10);
  out += static_cast<char>(0x30 + n % 10);
}

// The escaped host byte at `p` (a four-byte character), or -1.
int EscapedByte(const unsigned char* p) {
  unsigned n = FourByteNumber(p);
  if (n >= kEscapeBase && n < kEscapeBase + 0x80) return static_cast<int>(0x80 + n - kEscapeBase);
  if (n == kBackslashEscape) return '\\';
  return -1;
}

// One iconv descriptor per direction and thread; GB18030 and UTF-8 keep no shift state.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  // Converts as much of `in` as it can; returns the bytes consumed (all of them on success).
  std::size_t Convert(std::string_view in, std::string& out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return 0;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    while (il > 0) {
      char buf[1024];
      char* op = buf;
      std::size_t ol = sizeof buf;
      std::size_t r = iconv(cd_, &ip, &il, &op, &ol);
      out.append(buf, static_cast<std::size_t>(op - buf));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return in.size() - il;
  }

 private:
  iconv_t cd_;
};

Converter& ToAnsi() {
  thread_local Converter c("GB18030", "UTF-8");
  return c;
}
Converter& FromAnsi() {
  thread_local Converter c("UTF-8", "GB18030");
  return c;
}

// Length of the code-page character at `p` (n bytes available): 1, 2 or 4, or 0 when the bytes
// are not a character of GB18030 (0x80, 0xFF, a cut or malformed sequence).
std::size_t AnsiSequenceLength(const unsigned char* p, std::size_t n) {
  if (p[0] < 0x80) return 1;
  if (p[0] == 0x80 || p[0] == 0xFF || n < 2) return 0;
  if ((p[1] >= 0x40 && p[1] <= 0x7E) || (p[1] >= 0x80 && p[1] <= 0xFE)) return 2;
  if (p[1] >= 0x30 && p[1] <= 0x39 && n >= 4 && p[2] >= 0x81 && p[2] <= 0xFE && p[3] >= 0x30 &&
      p[3] <= 0x39) {
    return 4;
  }
  return 0;
}

// Whether every byte is below 0x80: such text reads the same in the code page and in UTF-8, so
// the conversions copy it as it is (most file names are spelt so).
bool IsAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Decodes ANSI; `lenient` puts U+FFFD for escapes and invalid sequences, else fails on them.
std::optional<std::string> DecodeAnsi(std::string_view ansi, bool lenient) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  if (IsAscii(ansi)) return std::string(ansi);
  std::string out;
  out.reserve(ansi.size() * 3 / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(ansi.data());
  const std::size_t n = ansi.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      out += static_cast<char>(p[i++]);
      continue;
    }
    // A run of multibyte characters that iconv can take, up to an escape or a bad sequence.
    std::size_t run_end = i;
    while (run_end < n && p[run_end] >= 0x80) {
      std::size_t len = AnsiSequenceLength(p + run_end, n - run_end);
      if (len == 0 || (len == 4 && EscapedByte(p + run_end) >= 0)) break;
      run_end += len;
    }
    if (run_end > i) {
      const std::size_t start = i;
      i = start + FromAnsi().Convert(ansi.substr(start, run_end - start), out);
      if (i < run_end) {
        // The converter refused a character of valid shape (an unassigned one).
        if (!lenient) return std::nullopt;
        out += kReplacement;
        i += AnsiSequenceLength(p + i, n - i);
        continue;
      }
    }
    if (i >= n || p[i] < 0x80) continue;
    std::size_t len = AnsiSequenceLength(p + i, n - i);
    if (len == 4) {
      int byte = EscapedByte(p + i);
      if (lenient) {
        // Shown as U+FFFD, an escaped backslash as the full-width reverse solidus.
        out += byte == '\\' ? "\xEF\xBC\xBC" : kReplacement;
      } else {
        out += static_cast<char>(byte);
      }
      i += 4;
    } else if (len == 0) {
      if (!lenient) return std::nullopt;
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      out += static_cast<char>(p[i++]);
      continue;
    }
    std::size_t run_end = i;
    while (run_end < n && p[run_end] >= 0x80) {
      std::size_t len = DecodeUtf8At(utf8, run_end).length;
      if (len == 0) break;
      run_end += len;
    }
    if (run_end > i) {
      i += ToAnsi().Convert(utf8.substr(i, run_end - i), out);
      if (i == run_end) continue;
      // A character the converter cannot spell: its UTF-8 bytes travel escaped.
      std::size_t len = DecodeUtf8At(utf8, i).length;
      for (std::size_t k = 0; k < len; ++k) AppendEscape(out, p[i + k]);
      i += len;
      continue;
    }
    AppendEscape(out, p[i++]);  // not UTF-8
  }
  return out;
}

std::string HostNameToAnsi(std::string_view host_name) {
  if (host_name.find('\\') == std::string_view::npos) return Utf8ToAnsi(host_name);
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= host_name.size(); ++i) {
    if (i == host_name.size() || host_name[i] == '\\') {
      out += Utf8ToAnsi(host_name.substr(start, i - start));
      if (i < host_name.size()) AppendEscape(out, '\\');
      start = i + 1;
    }
  }
  return out;
}

std::optional<std::string> AnsiToUtf8Exact(std::string_view ansi) {
  return DecodeAnsi(ansi, /*lenient=*/false);
}

std::string AnsiToUtf8(std::string_view ansi) {
  return *DecodeAnsi(ansi, /*lenient=*/true);
}

namespace internal {

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = DecodeUtf8At(utf8, i);
    if (c.length == 0) {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    char32_t cp = c.cp;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += c.length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    unsigned c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    refit::platform::AppendUtf8(out, c);
  }
  return out;
}

bool IsEscapeCharacter(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return refit::platform::MbcsCharLength(p) == 4 && EscapedByte(u) >= 0;
}

}  // namespace internal

}  // namespace refit::standin

namespace refit::platform {

namespace {

using refit::platform::AppendUtf8;

// Case partners of multibyte characters through the host's Unicode case mapping (C.UTF-8),
// kept only where the partner is spelt with the same number of bytes so strings can be mapped
// in place. Two-byte characters are cached.
class MultibyteCase {
 public:
  static MultibyteCase& Instance() {
    static MultibyteCase instance;
    return instance;
  }

  // Maps the character of `n` bytes at `p` in place.
  void Map(char* p, int n, bool upper) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n == 2) {
      const unsigned code =
          (static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]);
      std::vector<std::uint16_t>& cache = upper ? upper_ : lower_;
      if (cache.empty()) cache.assign(0x10000, 0);
      if (cache[code] == 0) {
        std::string mapped = MapOne(std::string_view(p, 2), upper);
        cache[code] =
            mapped.size() == 2
                ? static_cast<std::uint16_t>((static_cast<unsigned char>(mapped[0]) << 8) |
                                             static_cast<unsigned char>(mapped[1]))
                : static_cast<std::uint16_t>(code);
      }
      p[0] = static_cast<char>(cache[code] >> 8);
      p[1] = static_cast<char>(cache[code] & 0xFF);
      return;
    }
    std::string mapped = MapOne(std::string_view(p, static_cast<std::size_t>(n)), upper);
    if (mapped.size() == static_cast<std::size_t>(n)) std::memcpy(p, mapped.data(), mapped.size());
  }

 private:
  MultibyteCase() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {}

  std::string MapOne(std::string_view ch, bool upper) {
    std::optional<std::string> utf8 = refit::standin::AnsiToUtf8Exact(ch);
    if (!utf8 || locale_ == static_cast<locale_t>(0)) return std::string(ch);
    std::u16string u16 = refit::standin::internal::Utf8ToUtf16(*utf8);
    unsigned cp = u16.empty() ? 0 : u16[0];
    if (u16.size() == 2) cp = 0x10000 + ((u16[0] - 0xD800u) << 10) + (u16[1] - 0xDC00u);
    wint_t mapped = upper ? towupper_l(static_cast<wint_t>(cp), locale_)
                          : towlower_l(static_cast<wint_t>(cp), locale_);
    if (mapped == static_cast<wint_t>(cp)) return std::string(ch);
    std::string out;
    AppendUtf8(out, static_cast<unsigned>(mapped));
    return refit::standin::Utf8ToAnsi(out);
  }

  std::mutex mutex_;
  locale_t locale_;
  std::vector<std::uint16_t> upper_;
  std::vector<std::uint16_t> lower_;
};

void MapInPlace(char* s, std::size_t length, bool upper) {
  for (std::size_t i = 0; i < length;) {
    // Bytes below 0x81 are characters of one byte whatever follows them: mapped here, without
    // measuring.
    if (static_cast<unsigned char>(s[i]) < 0x81) {
      char& c = s[i++];
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      continue;
    }
    // Characters are measured within the string's own length, so a lead byte at the end is
    // one byte.
    int n = MbcsCharLength(s + i);
    if (n == 0) n = 1;
    if (i + static_cast<std::size_t>(n) > length) n = 1;
    if (n == 1) {
      char& c = s[i];
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    } else {
      MultibyteCase::Instance().Map(s + i, n, upper);
    }
    i += static_cast<std::size_t>(n);
  }
}

}  // namespace

void MbcsUpperInPlace(char* s, std::size_t length) {
  MapInPlace(s, length, true);
}
void MbcsLowerInPlace(char* s, std::size_t length) {
  MapInPlace(s, length, false);
}

int MbcsCompareNoCase(const char* a, const char* b) {
  // Single-byte characters compare in place; the copies are made only when a multibyte
  // character turns up, whose case partner needs the table.
  const auto* pa = reinterpret_cast<const unsigned char*>(a);
  const auto* pb = reinterpret_cast<const unsigned char*>(b);
  for (;; ++pa, ++pb) {
    if (*pa >= 0x81 || *pb >= 0x81) break;
    const unsigned ca = *pa >= 'a' && *pa <= 'z' ? *pa - 'a' + 'A' : *pa;
    const unsigned cb = *pb >= 'a' && *pb <= 'z' ? *pb - 'a' + 'A' : *pb;
    if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
    if (ca == 0) return 0;
  }
  std::string ua(a), ub(b);
  MbcsUpperInPlace(ua.data(), ua.size());
  MbcsUpperInPlace(ub.data(), ub.size());
  return std::strcmp(ua.c_str(), ub.c_str());
}

}  // namespace refit::platform

// ---- The Win32 and run-time library names ----

UINT GetACP() {
  return 936;
}

BOOL IsDBCSLeadByte(BYTE test_char) {
  return test_char >= 0x81 && test_char <= 0xFE;
}

LPSTR CharNextA(LPCSTR current) {
  if (!current || !*current) return const_cast<LPSTR>(current);
  return const_cast<LPSTR>(current + refit::platform::MbcsCharLength(current));
}

LPSTR CharPrevA(LPCSTR start, LPCSTR current) {
  if (!start || !current || current <= start) return const_cast<LPSTR>(start);
  const char* p = start;
  for (;;) {
    const char* next = CharNextA(p);
    if (next >= current || next == p) return const_cast<LPSTR>(p);
    p = next;
  }
}

namespace {

bool IsCharacterInPointer(LPCSTR psz) {
  return (reinterpret_cast<std::uintptr_t>(psz) >> 16) == 0;
}

LPSTR MapCharOrString(LPSTR psz, bool upper) {
  if (IsCharacterInPointer(psz)) {
    char c = static_cast<char>(reinterpret_cast<std::uintptr_t>(psz) & 0xFF);
    char buf[2] = {c, 0};
    if (upper) {
      refit::platform::MbcsUpperInPlace(buf, 1);
    } else {
      refit::platform::MbcsLowerInPlace(buf, 1);
    }
    return reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(static_cast<unsigned char>(buf[0])));
  }
  if (upper) {
    refit::platform::MbcsUpperInPlace(psz, std::strlen(psz));
  } else {
    refit::platform::MbcsLowerInPlace(psz, std::strlen(psz));
  }
  return psz;
}

}  // namespace

LPSTR CharUpperA(LPSTR psz) {
  return MapCharOrString(psz, true);
}
LPSTR CharLowerA(LPSTR psz) {
  return MapCharOrString(psz, false);
}

DWORD CharUpperBuffA(LPSTR psz, DWORD length) {
  if (!psz) return 0;
  refit::platform::MbcsUpperInPlace(psz, length);
  return length;
}

DWORD CharLowerBuffA(LPSTR psz, DWORD length) {
  if (!psz) return 0;
  refit::platform::MbcsLowerInPlace(psz, length);
  return length;
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
  int r = refit::platform::MbcsCompareNoCase(a ? a : "", b ? b : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

unsigned char* _mbsupr(unsigned char* s) {
  if (s)
    refit::platform::MbcsUpperInPlace(reinterpret_cast<char*>(s),
                                      std::strlen(reinterpret_cast<char*>(s)));
  return s;
}

int _mbsicmp(const unsigned char* a, const unsigned char* b) {
  return refit::platform::MbcsCompareNoCase(reinterpret_cast<const char*>(a),
                                            reinterpret_cast<const char*>(b));
}

namespace {

bool IsAnsiCodePage(UINT code_page) {
  return code_page == CP_ACP || code_page == CP_OEMCP || code_page == 936 || code_page == 54936;
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_bytes, LPWSTR dst,
                        int dst_chars) {
  using namespace refit::standin;
  if (!src || src_bytes == 0 || dst_chars < 0 ||
      (!IsAnsiCodePage(code_page) && code_page != CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string_view in(src,
                      src_bytes < 0 ? std::strlen(src) + 1 : static_cast<std::size_t>(src_bytes));
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  std::string utf8;
  if (IsAnsiCodePage(code_page)) {
    std::optional<std::string> exact = AnsiToUtf8Exact(in);
    if (!exact && strict) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    utf8 = exact ? *exact : AnsiToUtf8(in);
  } else {
    if (strict && !internal::IsValidUtf8(in)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    utf8 = std::string(in);
  }
  std::u16string wide = internal::Utf8ToUtf16(utf8);
  const int needed = static_cast<int>(wide.size());
  if (dst_chars == 0) return needed;
  if (!dst || dst_chars < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, wide.data(), wide.size() * sizeof(char16_t));
  return needed;
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_chars, LPSTR dst,
                        int dst_bytes, LPCSTR default_char, LPBOOL used_default_char) {
  using namespace refit::standin;
  (void)flags;
  if (!src || src_chars == 0 || dst_bytes < 0 ||
      (!IsAnsiCodePage(code_page) && code_page != CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t count = 0;
  if (src_chars < 0) {
    while (src[count]) ++count;
    ++count;
  } else {
    count = static_cast<std::size_t>(src_chars);
  }
  std::string utf8 = internal::Utf16ToUtf8(std::u16string_view(src, count));
  std::string out;
  if (used_default_char) *used_default_char = FALSE;
  if (code_page == CP_UTF8) {
    out = utf8;
  } else {
    // Character by character, so a character the code page cannot spell becomes the default
    // character rather than an escape.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
      std::size_t len = p[i] < 0x80 ? 1 : (p[i] < 0xE0 ? 2 : (p[i] < 0xF0 ? 3 : 4));
      std::string ansi = Utf8ToAnsi(std::string_view(utf8).substr(i, len));
      if (len > 1 && internal::IsEscapeCharacter(ansi.c_str())) {
        out += default_char ? default_char : "?";
        if (used_default_char) *used_default_char = TRUE;
      } else {
        out += ansi;
      }
      i += len;
    }
  }
  const int needed = static_cast<int>(out.size());
  if (dst_bytes == 0) return needed;
  if (!dst || dst_bytes < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return needed;
}

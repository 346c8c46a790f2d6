// Character-set conversions of the resource tools, done with iconv.
#ifndef TTFREFIT_PLATFORM_RC_TEXT_ENCODING_H_
#define TTFREFIT_PLATFORM_RC_TEXT_ENCODING_H_

#include <optional>
#include <string>
#include <string_view>

#include "utf8.h"

namespace refit::platform::rc {

// The code page that program texts are stored in: the stand-in system's ANSI code page.
inline constexpr const char* kAnsiCharset = "GB18030";

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values > U+10FFFF).
using refit::platform::IsValidUtf8;

// Converts `bytes` from one iconv character set to another; nullopt when a character cannot
// be converted or the input is malformed.
std::optional<std::string> ConvertCharset(std::string_view bytes, const char* from, const char* to);

// UTF-8 -> stand-in ANSI bytes; nullopt for malformed UTF-8 or an unconvertible character.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

// UTF-8 -> UTF-16 code units; nullopt for malformed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

// The iconv name of a Windows code page number as `#pragma code_page` gives it
// (936 -> "CP936"), or nullopt when iconv does not know it.
std::optional<std::string> CharsetForCodePage(unsigned code_page);

using refit::platform::AppendUtf8;

}  // namespace refit::platform::rc

#endif  // TTFREFIT_PLATFORM_RC_TEXT_ENCODING_H_

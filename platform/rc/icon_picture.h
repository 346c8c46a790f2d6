// Program icons drawn as text: a 32x32 picture of hex-digit palette indices, made into a
// 16-colour icon image.
//
//   # comment
//   color 9 FF8000      optional: palette entry 9 becomes RGB FF,80,00
//   0000....FFFF...     32 rows of 32 characters: 0-9, A-F (either case) palette indices,
//   ...                 '.' a transparent pixel (AND mask set, colour index 0)
//
// The palette starts as the standard 16 colours of a 4-bit Windows bitmap (kStandardPalette).
#ifndef TTFREFIT_PLATFORM_RC_ICON_PICTURE_H_
#define TTFREFIT_PLATFORM_RC_ICON_PICTURE_H_

#include <string>
#include <string_view>

#include "ico_file.h"

namespace refit::platform::rc {

inline constexpr int kPictureSize = 32;

// The standard 16 colours, in palette order, as RGB().
extern const COLORREF kStandardPalette[16];

// Parses a picture; throws CompileError naming `file_name` and the line for malformed input.
IcoImage ParseIconPicture(std::string_view text, const std::string& file_name);

// The picture of a decoded image with at most 16 colours in use, `color` lines for palette
// entries that differ from the standard palette. Throws CompileError for an image whose
// pixels do not fit one hex digit.
std::string FormatIconPicture(const IcoImage& image);

}  // namespace refit::platform::rc

#endif  // TTFREFIT_PLATFORM_RC_ICON_PICTURE_H_

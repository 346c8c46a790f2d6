/*
 * Converts between a text drawing of an icon and an IcoImage, in both directions. The parser makes
 * one pass over the lines: colour lines patch a palette preloaded with the standard 16 entries,
 * and picture lines append to pixels and mask in step, so index y * 32 + x addresses the same
 * point in both. The formatter goes the other way and writes only palette entries that differ from
 * the same table, so the two functions must keep sharing it. Malformed input ends in a
 * CompileError, not in a partial result.
 */
#include "icon_picture.h"

#include <cstdio>
#include <memory>

#include "rc_error.h"

namespace refit::platform::rc {

const COLORREF kStandardPalette[16] = {
    RGB(0x00, 0x00, 0x00), RGB(0x80, 0x00, 0x00), RGB(0x00, 0x80, 0x00), RGB(0x80, 0x80, 0x00),
    RGB(0x00, 0x00, 0x80), RGB(0x80, 0x00, 0x80), RGB(0x00, 0x80, 0x80), RGB(0xC0, 0xC0, 0xC0),
    RGB(0x80, 0x80, 0x80), RGB(0xFF, 0x00, 0x00), RGB(0x00, 0xFF, 0x00), RGB(0xFF, 0xFF, 0x00),
    RGB(0x00, 0x00, 0xFF), RGB(0xFF, 0x00, 0xFF), RGB(0x00, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0xFF),
};

namespace {

// Gives 0 to 15, or -1 for any other character; callers must test for a negative result before
// using it as an index.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Dropping '\r' at the back lets text with CRLF line ends parse. The result is a view into the
// caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

IcoImage ParseIconPicture(std::string_view text, const std::string& file_name) {
  const auto file = std::make_shared<const std::string>(file_name);
  IcoImage image;
  image.width = kPictureSize;
  image.height = kPictureSize;
  image.bit_count = 4;
  image.decoded = true;
  image.palette.assign(std::begin(kStandardPalette), std::end(kStandardPalette));
  int rows = 0;
  int line_number = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = Trim(text.substr(0, eol));
    // Without the npos case, eol + 1 would wrap to 0 and the text would never shrink after a last
    // line without a newline.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++line_number;
    const SourceLocation where{file, line_number};
    if (line.empty() || line.front() == '#') continue;
    // Colour lines may stand before, between or after the rows, because pixels hold indices, not
    // colours. The last line for an index wins.
    if (line.substr(0, 6) == "color " || line.substr(0, 6) == "color\t") {
      std::string_view rest = Trim(line.substr(6));
      const std::size_t space = rest.find_first_of(" \t");
      const int index = rest.size() >= 1 ? HexDigit(rest[0]) : -1;
      std::string_view hex =
          space == std::string_view::npos ? std::string_view{} : Trim(rest.substr(space));
      // The blank must be at position 1, so the index is exactly one digit: "color 10 FF8000" has
      // it at 2 and is refused.
      if (space != 1 || index < 0 || hex.size() != 6) {
        throw CompileError(where, "expected 'color <hex digit> <RRGGBB>'");
      }
      int rgb[3];
      for (int k = 0; k < 3; ++k) {
        const int hi = HexDigit(hex[2 * k]);
        const int lo = HexDigit(hex[2 * k + 1]);
        if (hi < 0 || lo < 0) throw CompileError(where, "bad colour '" + std::string(hex) + "'");
        rgb[k] = hi * 16 + lo;
      }
      image.palette[static_cast<std::size_t>(index)] =
          RGB(static_cast<BYTE>(rgb[0]), static_cast<BYTE>(rgb[1]), static_cast<BYTE>(rgb[2]));
      continue;
    }
    if (rows == kPictureSize) {
      throw CompileError(where, "more than " + std::to_string(kPictureSize) + " picture rows");
    }
    if (line.size() != static_cast<std::size_t>(kPictureSize)) {
      throw CompileError(where, "picture row has " + std::to_string(line.size()) +
                                    " characters; expected " + std::to_string(kPictureSize));
    }
    for (char c : line) {
      // '.' and '0' both store index 0; only the mask entry tells them apart.
      const int index = c == '.' ? 0 : HexDigit(c);
      if (index < 0) {
        throw CompileError(where,
                           std::string("bad pixel character '") + c + "'; use 0-9, A-F or '.'");
      }
      image.pixels.push_back(static_cast<BYTE>(index));
      image.mask.push_back(c == '.' ? 1 : 0);
    }
    ++rows;
  }
  // Extra rows were refused in the loop, so this catches a picture that is too short.
  if (rows != kPictureSize) {
    throw CompileError(
        SourceLocation{file, 0},
        "picture has " + std::to_string(rows) + " rows; expected " + std::to_string(kPictureSize));
  }
  return image;
}

std::string FormatIconPicture(const IcoImage& image) {
  if (!image.decoded) throw CompileError("the image is not decoded: " + image.not_decoded_why);
  std::string out = "# " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", " +
                    std::to_string(image.bit_count) + " bits per pixel\n";
  // A two-colour image has only two palette entries, and entries past 15 cannot be named by one
  // hex digit, hence both limits.
  for (std::size_t i = 0; i < 16 && i < image.palette.size(); ++i) {
    if (image.palette[i] == kStandardPalette[i]) continue;
    char line[32];
    // A COLORREF keeps red in its low byte: RGB(0xFF, 0x80, 0x00) is 0x000080FF and prints as
    // FF8000.
    const COLORREF c = image.palette[i];
    std::snprintf(line, sizeof line, "color %X %02X%02X%02X\n", static_cast<unsigned>(i),
                  static_cast<unsigned>(c & 0xFF), static_cast<unsigned>((c >> 8) & 0xFF),
                  static_cast<unsigned>((c >> 16) & 0xFF));
    out += line;
  }
  const auto w = static_cast<std::size_t>(image.width);
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const BYTE index = image.pixels[y * w + x];
      // The pixels decide, not bit_count: an 8-bit image passes as long as it uses only indices 0
      // to 15.
      if (index > 15) throw CompileError("pixel index " + std::to_string(index) + " exceeds F");
      out += (image.mask[y * w + x] && index == 0) ? '.' : "0123456789ABCDEF"[index];
    }
    out += '\n';
  }
  return out;
}

}  // namespace refit::platform::rc

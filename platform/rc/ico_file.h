// Reading and writing Windows icon (.ico) files: an icon directory followed by images, each a
// BITMAPINFOHEADER, a palette, the colour (XOR) bitmap and the AND mask, rows bottom-up.
#ifndef TTFREFIT_PLATFORM_RC_ICO_FILE_H_
#define TTFREFIT_PLATFORM_RC_ICO_FILE_H_

#include <optional>
#include <string>
#include <vector>

#include "win32_types.h"

namespace refit::platform::rc {

struct IcoImage {
  int width = 0;
  int height = 0;
  int bit_count = 0;
  bool decoded = false;           // false for PNG-compressed and true-colour images
  std::string not_decoded_why;    // why, when decoded is false
  std::vector<COLORREF> palette;  // 1 << bit_count entries, RGB() order
  std::vector<BYTE> pixels;       // width * height palette indices, top row first
  std::vector<BYTE> mask;         // width * height AND-mask bits (1 = transparent), top first
};

// Parses the images of an .ico file. Images that are not paletted (1, 4 or 8 bits per pixel,
// uncompressed) are listed with decoded = false. nullopt with *error set when the file is not
// a well-formed icon file.
std::optional<std::vector<IcoImage>> ParseIco(const std::vector<BYTE>& bytes, std::string* error);

// The image a program's icon resource uses: the decoded 32x32 image with the most colours,
// else the first decoded image; nullptr when no image was decoded.
const IcoImage* ChooseIconImage(const std::vector<IcoImage>& images);

// An .ico file holding `image` alone; the image must be decoded, 1, 4 or 8 bits per pixel,
// 1..256 pixels each way, with pixels and mask of width * height entries.
std::vector<BYTE> WriteIco(const IcoImage& image);

}  // namespace refit::platform::rc

#endif  // TTFREFIT_PLATFORM_RC_ICO_FILE_H_

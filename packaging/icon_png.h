// The programs' icons for the desktop: a decoded icon image as RGBA pixels, scaled to the sizes
// of the hicolor icon theme, written as PNG files.
#ifndef TTFREFIT_PACKAGING_ICON_PNG_H_
#define TTFREFIT_PACKAGING_ICON_PNG_H_

#include <cstdint>
#include <string>
#include <vector>

#include "ico_file.h"

namespace refit::packaging {

// Non-premultiplied 8-bit RGBA, top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The colours of a decoded image; pixels whose mask bit is set are fully transparent.
RgbaImage IconToRgba(const platform::rc::IcoImage& image);

// `image` resampled to size x size by area averaging (each target pixel takes the mean of the
// source area it covers, weighted by alpha), so whole-number enlargements keep the icon's crisp
// pixels and reductions blend them.
RgbaImage ScaleToSize(const RgbaImage& image, int size);

// Writes `image` as an 8-bit RGBA PNG file; false with *error set when it cannot.
bool WritePng(const std::string& path, const RgbaImage& image, std::string* error);

// Reads an 8-bit RGBA PNG file as WritePng writes it; false with *error set otherwise.
bool ReadPng(const std::string& path, RgbaImage* image, std::string* error);

}  // namespace refit::packaging

#endif  // TTFREFIT_PACKAGING_ICON_PNG_H_

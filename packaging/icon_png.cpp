/*
 * Converts decoded paletted icons to RGBA, resamples them to a square size and moves RGBA images
 * to and from PNG files through libpng. Images pass from step to step as plain RgbaImage values,
 * so the steps share no state. Both PNG functions use libpng's default error handling, which jumps
 * back to the setjmp point; each failure path there destroys the libpng structs by hand, while the
 * File handle closes itself on return.
 */
#include "packaging/icon_png.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace refit::packaging {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

RgbaImage IconToRgba(const platform::rc::IcoImage& image) {
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  out.rgba.assign(count * 4, 0);
  // Both bounds matter: when the decoder gave fewer pixels than width * height, the remainder
  // keeps its transparent zeros.
  for (std::size_t i = 0; i < count && i < image.pixels.size(); ++i) {
    if (i < image.mask.size() && image.mask[i] != 0) continue;  // transparent: stays 0,0,0,0
    const std::size_t index = image.pixels[i];
    // An index past the palette's end becomes opaque black. COLORREF keeps red in its low byte, so
    // 0x00336699 is stored as 0x99, 0x66, 0x33.
    const COLORREF colour = index < image.palette.size() ? image.palette[index] : 0;
    out.rgba[i * 4 + 0] = static_cast<std::uint8_t>(colour & 0xFF);
    out.rgba[i * 4 + 1] = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
    out.rgba[i * 4 + 2] = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
    out.rgba[i * 4 + 3] = 0xFF;
  }
  return out;
}

RgbaImage ScaleToSize(const RgbaImage& image, int size) {
  RgbaImage out;
  out.width = size;
  out.height = size;
  out.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
  if (image.width <= 0 || image.height <= 0 || size <= 0) return out;
  // Source pixels per target pixel on each axis. Going from 32 to 48 the step is 0.667, so target
  // column 1 covers 0.667 to 1.333 and takes 0.333 from each of source columns 0 and 1.
  const double step_x = static_cast<double>(image.width) / size;
  const double step_y = static_cast<double>(image.height) / size;
  for (int ty = 0; ty < size; ++ty) {
    const double y0 = ty * step_y;
    const double y1 = y0 + step_y;
    for (int tx = 0; tx < size; ++tx) {
      const double x0 = tx * step_x;
      const double x1 = x0 + step_x;
      double sum[4] = {0, 0, 0, 0};  // alpha-weighted colour, then alpha
      // The height and width tests stop the loops at the image edge even if rounding puts y1 or x1
      // slightly beyond it.
      for (int sy = static_cast<int>(y0); sy < image.height && sy < y1; ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0); sx < image.width && sx < x1; ++sx) {
          const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          if (w <= 0) continue;
          const std::uint8_t* p =
              &image.rgba[(static_cast<std::size_t>(sy) * image.width + sx) * 4];
          // Colour counts in proportion to alpha; otherwise the zeros stored in transparent pixels
          // would darken the icon's edges.
          const double a = w * p[3] / 255.0;
          for (int c = 0; c < 3; ++c) sum[c] += a * p[c];
          sum[3] += a;
        }
      }
      std::uint8_t* q = &out.rgba[(static_cast<std::size_t>(ty) * size + tx) * 4];
      const double area = step_x * step_y;
      // Alpha is averaged over the whole area, but colour over its opaque part alone. Halving a
      // block with one opaque pixel of red 200 and three transparent ones gives sum[3] = 1 and
      // area = 4, hence alpha 64 and red still 200.
      const long alpha = std::lround(255.0 * sum[3] / area);
      // Leaves the pixel all zero, and keeps the division by sum[3] below from dividing by zero.
      if (alpha <= 0) continue;
      for (int c = 0; c < 3; ++c) {
        q[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c] / sum[3]), 0L, 255L));
      }
      q[3] = static_cast<std::uint8_t>(std::min(alpha, 255L));
    }
  }
  return out;
}

bool WritePng(const std::string& path, const RgbaImage& image, std::string* error) {
  // Opening empties any existing file, so a later failure leaves an incomplete one at this path.
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *error = "cannot create '" + path + "'";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers failure of either allocation; the destroy call accepts a null png.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory";
    return false;
  }
  // Filled before setjmp, so a jump back cannot skip the vector's construction and its destructor
  // still runs on return.
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(&image.rgba[static_cast<std::size_t>(y) * image.width * 4]);
  }
  // Returns zero when first called; a libpng error in any later call comes back here with a
  // nonzero value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "cannot write '" + path + "'";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Output may still sit in the stdio buffer, so a full disk can first show here. FileCloser
  // ignores the result of fclose, which makes this the last chance to report it.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    *error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, RgbaImage* image, std::string* error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *error = "cannot open '" + path + "'";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = "out of memory";
    return false;
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = "'" + path + "' is not a readable PNG file";
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // Other formats are refused, not converted: the buffer and row pointers below rely on exactly
  // four bytes per pixel. Up to here *image is untouched; a later read error leaves it resized and
  // perhaps partly filled.
  if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGBA) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = "'" + path + "' is not an 8-bit RGBA PNG file";
    return false;
  }
  image->width = static_cast<int>(png_get_image_width(png, info));
  image->height = static_cast<int>(png_get_image_height(png, info));
  image->rgba.assign(static_cast<std::size_t>(image->width) * image->height * 4, 0);
  rows.resize(static_cast<std::size_t>(image->height));
  for (int y = 0; y < image->height; ++y) {
    rows[y] = &image->rgba[static_cast<std::size_t>(y) * image->width * 4];
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace refit::packaging

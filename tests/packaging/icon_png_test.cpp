// The desktop icons made from the programs' .ico files: every hicolor size is there as an RGBA
// PNG of that size, the 32x32 one is the icon resource's image pixel for pixel, whole-number
// enlargements repeat each pixel, and the reduction blends them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ico_file.h"
#include "packaging/icon_png.h"

namespace {

using refit::packaging::RgbaImage;

// icon_name is the PNG's file name in the path Png() builds, and ico_path is the source picture
// IcoPixels() reads, so one entry ties a program's PNGs to the icon they are compared with.
struct Program {
  const char* icon_name;
  const char* ico_path;
};
const Program kPrograms[] = {{"ttfrefit", REFIT_ICO_TTFREFIT}, {"ttfrefit-name", REFIT_ICO_NAME}};

// Splits the comma-separated list the build passes in, so "16,32" gives {16, 32}. An item that
// does not start with a number makes std::stoi throw, which fails the test.
std::vector<int> Sizes() {
  std::vector<int> sizes;
  std::istringstream in(REFIT_ICON_SIZES);
  std::string item;
  while (std::getline(in, item, ',')) sizes.push_back(std::stoi(item));
  return sizes;
}

// Failures are recorded with ADD_FAILURE because ASSERT_ macros cannot be used in a function that
// returns a value. The caller gets an empty image back and goes on running.
RgbaImage IcoPixels(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::string error;
  const auto images = refit::platform::rc::ParseIco(bytes, &error);
  if (!images) ADD_FAILURE() << path << ": " << error;
  const refit::platform::rc::IcoImage* image =
      images ? refit::platform::rc::ChooseIconImage(*images) : nullptr;
  if (image == nullptr) {
    ADD_FAILURE() << path << ": no image";
    return {};
  }
  return refit::packaging::IconToRgba(*image);
}

// For size 32 the path ends in "/32x32/apps/ttfrefit.png". A failed read is recorded but does not
// stop the test, so callers assert the width before they index pixels.
RgbaImage Png(const std::string& icon_name, int size) {
  const std::string dim = std::to_string(size);
  const std::string path =
      std::string(REFIT_ICON_DIR) + "/" + dim + "x" + dim + "/apps/" + icon_name + ".png";
  RgbaImage image;
  std::string error;
  EXPECT_TRUE(refit::packaging::ReadPng(path, &image, &error)) << error;
  return image;
}

// Pixels lie row by row, four bytes each, with no padding between rows: in an image 32 wide, x 1
// and y 2 start at byte (2 * 32 + 1) * 4 = 260. There is no bounds check, and the pointer lives
// only as long as the image's buffer.
const std::uint8_t* At(const RgbaImage& image, int x, int y) {
  return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

TEST(PackageIcons, EverySizeIsAPngOfThatSize) {
  for (const Program& program : kPrograms) {
    for (int size : Sizes()) {
      SCOPED_TRACE(std::string(program.icon_name) + " " + std::to_string(size));
      const RgbaImage png = Png(program.icon_name, size);
      EXPECT_EQ(png.width, size);
      EXPECT_EQ(png.height, size);
    }
  }
}

TEST(PackageIcons, SameSizeAndEnlargementsKeepTheIconsPixels) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.icon_name);
    const RgbaImage ico = IcoPixels(program.ico_path);
    ASSERT_EQ(ico.width, 32);
    bool any_transparent = false;
    bool any_opaque = false;
    for (int size : {32, 64, 128, 256}) {
      const RgbaImage png = Png(program.icon_name, size);
      ASSERT_EQ(png.width, size);
      const int factor = size / 32;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          // Integer division finds the source pixel: at size 64 the factor is 2, so columns 0 and
          // 1 both read source column 0.
          const std::uint8_t* want = At(ico, x / factor, y / factor);
          const std::uint8_t* got = At(png, x, y);
          ASSERT_EQ(got[3], want[3]) << size << " at " << x << "," << y;
          // Colour under zero alpha is invisible, so it may differ; only the alpha has to match
          // there.
          if (want[3] != 0) {
            ASSERT_EQ(std::vector<int>(got, got + 3), std::vector<int>(want, want + 3))
                << size << " at " << x << "," << y;
          }
          // Gathered over the whole icon, so that an icon of one uniform alpha cannot pass: were
          // it fully transparent, the colour comparison above would not run once.
          any_transparent = any_transparent || want[3] == 0;
          any_opaque = any_opaque || want[3] == 255;
        }
      }
    }
    // The pictures have a transparent surround and an opaque page.
    EXPECT_TRUE(any_transparent);
    EXPECT_TRUE(any_opaque);
  }
}

// Alpha is the plain mean of a 2x2 block, while colour is weighted by alpha so that transparent
// pixels do not tint the edges. Two pixels of colour 200 at alpha 255 beside two clear ones give
// colour 200 and alpha 127.5; the tolerance of 0.51 accepts 127 or 128.
TEST(PackageIcons, HalfSizeAveragesEachFourPixels) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.icon_name);
    const RgbaImage ico = IcoPixels(program.ico_path);
    const RgbaImage png = Png(program.icon_name, 16);
    ASSERT_EQ(png.width, 16);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        int alpha = 0;
        int colour[3] = {0, 0, 0};
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            const std::uint8_t* p = At(ico, 2 * x + dx, 2 * y + dy);
            alpha += p[3];
            for (int c = 0; c < 3; ++c) colour[c] += p[c] * p[3];
          }
        }
        const std::uint8_t* got = At(png, x, y);
        EXPECT_NEAR(got[3], alpha / 4.0, 0.51) << x << "," << y;
        // With no alpha in the block there is no weighted colour, and the division below would be
        // by zero.
        if (alpha == 0) continue;
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(got[c], static_cast<double>(colour[c]) / alpha, 0.51) << x << "," << y;
        }
      }
    }
  }
}

TEST(PackageIcons, ScalingAnEmptyOrOddImageStaysInBounds) {
  // Sizes that do not divide the source still cover every source pixel once in total weight.
  RgbaImage opaque;
  opaque.width = 3;
  opaque.height = 3;
  // Every pixel is the same, so any correct blend must return 200 and 255 exactly; weights that do
  // not add up to one would shift them.
  opaque.rgba.assign(3 * 3 * 4, 200);
  for (int c = 0; c < 9; ++c) opaque.rgba[c * 4 + 3] = 255;
  for (int size : {1, 2, 5, 7}) {
    const RgbaImage out = refit::packaging::ScaleToSize(opaque, size);
    ASSERT_EQ(out.rgba.size(), static_cast<std::size_t>(size) * size * 4);
    for (int i = 0; i < size * size; ++i) {
      EXPECT_EQ(out.rgba[i * 4 + 3], 255) << size;
      EXPECT_EQ(out.rgba[i * 4 + 0], 200) << size;
    }
  }
  // A source without pixels must still give a full 4x4 buffer, 64 zero bytes, which is a
  // transparent picture.
  const RgbaImage empty = refit::packaging::ScaleToSize(RgbaImage{}, 4);
  EXPECT_EQ(empty.rgba, std::vector<std::uint8_t>(4 * 4 * 4, 0));
}

}  // namespace

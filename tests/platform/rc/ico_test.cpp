// Icon files and text pictures: decoding against a file laid out by hand, writing, choosing the
// program's image, and the errors for malformed files and pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ico_file.h"
#include "icon_picture.h"
#include "rc_error.h"
#include "rc_test_util.h"

namespace refit::platform::rc {
namespace {

using testing::ReadFile;
using testing::RunTool;
using testing::ScratchDir;

// Appends the low 16 bits of v, low byte first; the casts drop anything higher, so 0x1234 becomes
// 0x34, 0x12.
void Le16(std::vector<BYTE>& b, unsigned v) {
  b.push_back(static_cast<BYTE>(v));
  b.push_back(static_cast<BYTE>(v >> 8));
}
void Le32(std::vector<BYTE>& b, unsigned v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}

// An 8x2, 4-bit icon laid out as the format describes it: directory, header, palette, then the
// colour rows and the mask rows, each bottom row first and padded to four bytes.
std::vector<BYTE> HandMadeIcon() {
  std::vector<BYTE> b;
  // Six-byte file header: a zero word, type 1 for an icon, and the image count. The malformed
  // cases patch the type at offset 2 and the count at offset 4.
  Le16(b, 0);
  Le16(b, 1);
  Le16(b, 1);
  b.insert(b.end(), {8, 2, 16, 0});
  Le16(b, 1);
  Le16(b, 4);
  // Size of the image data: 40 bytes of header, 16 palette entries of four bytes, two colour rows
  // and two mask rows of four bytes each, 120 in all.
  Le32(b, 40 + 64 + 8 + 8);
  // Offset of the image data: the 6-byte file header plus one 16-byte directory entry.
  Le32(b, 22);
  Le32(b, 40);
  Le32(b, 8);
  Le32(b, 4);  // twice the height: colour bitmap and mask
  Le16(b, 1);
  Le16(b, 4);
  Le32(b, 0);
  Le32(b, 16);
  // The third of these words, at offset 32 of the bitmap header, is the number of colours used;
  // zero stands for the full 16 of a 4-bit image.
  for (int i = 0; i < 4; ++i) Le32(b, 0);
  for (int i = 0; i < 16; ++i) {
    if (i == 1) {
      b.insert(b.end(), {0x00, 0x00, 0xFF, 0x00});  // blue, green, red: pure red
    } else {
      b.insert(b.end(), {0, 0, 0, 0});
    }
  }
  b.insert(b.end(), {0x12, 0x34, 0x56, 0x78});  // bottom row: 1 2 3 4 5 6 7 8
  b.insert(b.end(), {0x9A, 0xBC, 0xDE, 0xF0});  // top row: 9 A B C D E F 0
  // The mask has one bit a pixel, leftmost in the highest bit: 0x80 marks pixel 0 and 0x01 pixel
  // 7. One byte holds the row and three pad it.
  b.insert(b.end(), {0x80, 0, 0, 0});           // bottom row: first pixel transparent
  b.insert(b.end(), {0x01, 0, 0, 0});           // top row: last pixel transparent
  return b;
}

TEST(RcIco, DecodesAFileLaidOutByHand) {
  std::string error;
  const auto images = ParseIco(HandMadeIcon(), &error);
  ASSERT_TRUE(images) << error;
  ASSERT_EQ(images->size(), 1u);
  const IcoImage& image = (*images)[0];
  ASSERT_TRUE(image.decoded);
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.bit_count, 4);
  // Decoded rows run from the top down with one index a byte, so the row stored second in the file
  // comes first here.
  const std::vector<BYTE> pixels = {9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(image.pixels, pixels);
  const std::vector<BYTE> mask = {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(image.mask, mask);
  ASSERT_EQ(image.palette.size(), 16u);
  EXPECT_EQ(image.palette[1], RGB(0xFF, 0, 0));
  // Writing the decoded image gives the same layout back.
  EXPECT_EQ(WriteIco(image), HandMadeIcon());
}

TEST(RcIco, WritesAndReadsEveryPalettedDepth) {
  for (int bits : {1, 4, 8}) {
    // The widths exercise row padding: at 1 bit, 20 pixels take three bytes padded to four, while
    // 32 fill four exactly; a width of 1 leaves most of its byte unused.
    for (int width : {1, 20, 32}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      IcoImage image;
      image.width = width;
      image.height = 3;
      image.bit_count = bits;
      image.decoded = true;
      for (int i = 0; i < (1 << bits); ++i) {
        // Red rises as green falls, so swapped channels or misplaced palette entries would make
        // the comparison fail.
        image.palette.push_back(RGB(static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7));
      }
      for (int i = 0; i < width * 3; ++i) {
        // The remainder keeps each index inside the palette; at 4 bits the first pixels are 3, 10
        // and 1.
        image.pixels.push_back(static_cast<BYTE>((i * 7 + 3) % (1 << bits)));
        // Every third pixel is transparent. None of the widths is a multiple of three, so the rows
        // start at different points of the pattern and a wrong row order would show.
        image.mask.push_back(static_cast<BYTE>(i % 3 == 0));
      }
      std::string error;
      const auto images = ParseIco(WriteIco(image), &error);
      ASSERT_TRUE(images) << error;
      const IcoImage& back = (*images)[0];
      EXPECT_TRUE(back.decoded);
      EXPECT_EQ(back.width, width);
      EXPECT_EQ(back.height, 3);
      EXPECT_EQ(back.palette, image.palette);
      EXPECT_EQ(back.pixels, image.pixels);
      EXPECT_EQ(back.mask, image.mask);
    }
  }
}

// An icon file with several images, each taken from a one-image file.
std::vector<BYTE> Combine(const std::vector<std::vector<BYTE>>& images) {
  std::vector<BYTE> b;
  Le16(b, 0);
  Le16(b, 1);
  Le16(b, static_cast<unsigned>(images.size()));
  // Image data starts after the header and all the directory entries, at 6 + 16 * 4 = 70 for four
  // images.
  std::size_t offset = 6 + 16 * images.size();
  std::vector<BYTE> data;
  for (const std::vector<BYTE>& one : images) {
    // Only the first eight bytes of the entry can be copied; its size and offset are written anew
    // because the data moves. Each input must hold one image with its data at offset 22.
    b.insert(b.end(), one.begin() + 6, one.begin() + 14);  // size, colours, planes, bits
    Le32(b, static_cast<unsigned>(one.size() - 22));
    // Taken before this image's bytes are appended, so data.size() is the length of the images
    // ahead of it.
    Le32(b, static_cast<unsigned>(offset + data.size()));
    data.insert(data.end(), one.begin() + 22, one.end());
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A square, fully opaque image filled with one colour index, by which a test can recognise it
// after parsing. The index must be below 2^bits to fit the palette.
IcoImage Plain(int size, int bits, BYTE index) {
  IcoImage image;
  image.width = image.height = size;
  image.bit_count = bits;
  image.decoded = true;
  image.palette.assign(std::size_t{1} << bits, 0);
  image.pixels.assign(static_cast<std::size_t>(size * size), index);
  image.mask.assign(static_cast<std::size_t>(size * size), 0);
  return image;
}

// The 8-bit image loses on size and the PNG entry, though it claims 32x32 at 32 bits, is passed
// over because it is not decoded. That leaves the two 32x32 images, where 4 bits win over 1.
TEST(RcIco, ChoosesTheRichest32x32Image) {
  // Combine skips the first six bytes, so they can stay zero; the other eight give the width,
  // height, colour count, planes and bit depth.
  std::vector<BYTE> png = {0, 0, 0, 0, 0, 0, 32, 32, 0, 0, 1, 0, 32, 0};  // directory part
  const std::vector<BYTE> png_data = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
  // Fills the size and offset fields, which Combine replaces, so that the data begins at offset 22
  // where Combine expects it.
  png.resize(22, 0);
  png.insert(png.end(), png_data.begin(), png_data.end());
  const std::vector<BYTE> file = Combine(
      {WriteIco(Plain(16, 8, 5)), png, WriteIco(Plain(32, 1, 1)), WriteIco(Plain(32, 4, 9))});
  std::string error;
  const auto images = ParseIco(file, &error);
  ASSERT_TRUE(images) << error;
  ASSERT_EQ(images->size(), 4u);
  // An image that cannot be decoded does not fail the whole file: it keeps its place in the list
  // and carries the reason.
  EXPECT_FALSE((*images)[1].decoded);
  EXPECT_EQ((*images)[1].not_decoded_why, "PNG-compressed image");
  const IcoImage* chosen = ChooseIconImage(*images);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->width, 32);
  EXPECT_EQ(chosen->bit_count, 4);
  EXPECT_EQ(chosen->pixels[0], 9);
  // Without a 32x32 image, the first decoded one.
  const auto small = ParseIco(Combine({png, WriteIco(Plain(16, 8, 5))}), &error);
  ASSERT_TRUE(small) << error;
  ASSERT_NE(ChooseIconImage(*small), nullptr);
  EXPECT_EQ(ChooseIconImage(*small)->width, 16);
  // A file with nothing decodable still parses, so callers must check the chosen image for null
  // separately from the parse result.
  const auto none = ParseIco(Combine({png}), &error);
  ASSERT_TRUE(none) << error;
  EXPECT_EQ(ChooseIconImage(*none), nullptr);
}

TEST(RcIco, MalformedFilesAreRejected) {
  const std::vector<BYTE> good = HandMadeIcon();
  // Overwrites bytes in a copy of the good file. The patch must end within the file, since
  // std::copy does not lengthen the vector.
  auto with = [&](std::size_t at, std::vector<BYTE> bytes) {
    std::vector<BYTE> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  // Offsets 14 and 18 hold the image's size and offset, and those from 22 on lie in the bitmap
  // header. The file has 22 + 120 = 142 bytes, so 0xF0 (240) goes past its end in either field,
  // while a size of 100 stays inside it but is less than the 120 bytes the image needs.
  struct {
    const char* name;
    std::vector<BYTE> bytes;
    const char* message;
  } const cases[] = {
      {"empty", {}, "too short"},
      {"cursor", with(2, {2, 0}), "a cursor file"},
      {"bad type", with(2, {3, 0}), "not an icon file"},
      {"no image", with(4, {0, 0}), "holds no image"},
      {"directory truncated", with(4, {9, 0}), "entries is truncated"},
      {"image outside", with(18, {0xF0, 0, 0, 0}), "lies outside the file"},
      {"image too long", with(14, {0xF0, 0, 0, 0}), "lies outside the file"},
      {"image truncated", with(14, {100, 0, 0, 0}), "image data truncated"},
      {"two planes", with(22 + 12, {2, 0}), "2 planes"},
      {"no width", with(22 + 4, {0, 0, 0, 0}), "bad image dimensions"},
      {"odd double height", with(22 + 8, {3, 0, 0, 0}), "bad image dimensions"},
      {"palette too big", with(22 + 32, {17, 0, 0, 0}), "palette of 17 colours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(ParseIco(c.bytes, &error).has_value());
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

std::string Picture(int rows, const std::string& row = std::string(32, '0')) {
  std::string text;
  for (int i = 0; i < rows; ++i) text += row + "\n";
  return text;
}

TEST(RcIco, PictureBecomesSixteenColourIcon) {
  const std::string text = ReadFile(REFIT_RC_FIXTURES "/app_icon.txt");
  const IcoImage image = ParseIconPicture(text, "app_icon.txt");
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.bit_count, 4);
  EXPECT_EQ(image.palette[4], RGB(0x10, 0x40, 0xA0));
  EXPECT_EQ(image.palette[9], kStandardPalette[9]);
  EXPECT_EQ(image.mask[0], 1);  // '.' in the top left corner
  // A transparent pixel is stored with colour index 0 as well as its mask value.
  EXPECT_EQ(image.pixels[0], 0);
  // Printed again, the picture reads back to the same image.
  const IcoImage again = ParseIconPicture(FormatIconPicture(image), "printed");
  EXPECT_EQ(again.palette, image.palette);
  EXPECT_EQ(again.pixels, image.pixels);
  EXPECT_EQ(again.mask, image.mask);
  // Lower-case digits and trailing blanks are accepted.
  const IcoImage lower = ParseIconPicture(Picture(32, std::string(32, 'f') + "  \r"), "p");
  // Index 1023 is the last of 32 * 32 pixels, so this also shows that the final row was read.
  EXPECT_EQ(lower.pixels[1023], 15);
}

TEST(RcIco, MalformedPicturesNameTheLine) {
  struct {
    const char* name;
    std::string text;
    int line;
    const char* message;
  } const cases[] = {
      {"short row", "# c\n" + Picture(2) + std::string(31, '0') + "\n" + Picture(29), 4,
       "picture row has 31 characters; expected 32"},
      {"bad pixel", Picture(5) + std::string(31, '0') + "G\n" + Picture(26), 6,
       "bad pixel character 'G'"},
      {"too few rows", Picture(31), 0, "picture has 31 rows; expected 32"},
      {"too many rows", "color 1 FFFFFF\n" + Picture(33), 34, "more than 32 picture rows"},
      {"bad color line", "color 4 12345\n" + Picture(32), 1, "expected 'color <hex digit>"},
      {"bad color value", "color 4 GG0000\n" + Picture(32), 1, "bad colour 'GG0000'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseIconPicture(c.text, "pic.txt");
      // Reached only if nothing was thrown; the failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "no error";
    } catch (const CompileError& e) {
      EXPECT_EQ(e.where().line, c.line) << e.what();
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(RcIco, ToolMakesAndPrintsIcons) {
  ScratchDir dir;
  const std::string picture = ReadFile(REFIT_RC_FIXTURES "/app_icon.txt");
  const std::string in = dir.Write("pic.txt", picture);
  const std::string out = (dir.path() / "out.ico").string();
  const std::string tool = REFIT_ICO_EXE;
  ASSERT_EQ(RunTool(tool + " '" + in + "' '" + out + "'", dir).status, 0);
  const std::vector<BYTE> expected = WriteIco(ParseIconPicture(picture, "pic.txt"));
  EXPECT_EQ(ReadFile(out), std::string(expected.begin(), expected.end()));

  const std::string printed = (dir.path() / "printed.txt").string();
  ASSERT_EQ(RunTool(tool + " --print '" + out + "' >'" + printed + "'", dir).status, 0);
  EXPECT_EQ(ParseIconPicture(ReadFile(printed), "printed").pixels,
            ParseIconPicture(picture, "pic.txt").pixels);

  const std::string bad = dir.Write("bad.txt", Picture(2) + "0\n");
  const testing::ToolRun run = RunTool(tool + " '" + bad + "' '" + out + ".bad'", dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderr_text.find("bad.txt:3: error: picture row has 1 characters"),
            std::string::npos)
      << run.stderr_text;
  // A failed conversion must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(out + ".bad"));
  EXPECT_EQ(RunTool(tool + " --print '" + in + "'", dir).status, 1);  // text is not an icon
  // Running without arguments gives status 2, distinct from the 1 for input that cannot be used.
  EXPECT_EQ(RunTool(tool, dir).status, 2);
}

}  // namespace
}  // namespace refit::platform::rc

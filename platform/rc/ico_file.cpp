/*
 * Reads the images of an icon file into palette indices and a mask, top row first, and writes one
 * such image back as a single-image file. ParseIco checks the directory, then hands the byte range
 * of each entry to DecodeImage, which reads the bitmap header, palette and pixels. One malformed
 * image fails the whole file, while a well-formed image of an unsupported kind stays in the list
 * with its reason in not_decoded_why. ChooseIconImage picks from that list, and WriteIco needs an
 * image whose pixels and mask are filled in.
 */
#include "ico_file.h"

#include <cstring>

namespace refit::platform::rc {

namespace {

// Does no bounds check: the caller must have made sure that at + 1 lies inside b.
std::uint32_t ReadLe16(const std::vector<BYTE>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

// Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of 0x80 or
// more would run into the sign bit.
std::uint32_t ReadLe32(const std::vector<BYTE>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void WriteLe16(std::vector<BYTE>& b, std::uint32_t v) {
  b.push_back(static_cast<BYTE>(v));
  b.push_back(static_cast<BYTE>(v >> 8));
}

void WriteLe32(std::vector<BYTE>& b, std::uint32_t v) {
  WriteLe16(b, v & 0xFFFF);
  WriteLe16(b, v >> 16);
}

// Bytes in one bitmap row, padded to a multiple of four: 33 pixels of 1 bit give (33 + 31) / 32 *
// 4 = 8.
std::size_t RowStride(int width, int bits) {
  return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
}

constexpr std::size_t kDirHeaderSize = 6;
constexpr std::size_t kDirEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;

// Decodes one paletted image from bytes [offset, offset + size). Returns false with *error
// for a malformed image; sets image->decoded = false for a well-formed but unsupported one.
bool DecodeImage(const std::vector<BYTE>& b, std::size_t offset, std::size_t size, IcoImage* image,
                 std::string* error) {
  static const BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size test comes first so that the comparison stays inside the image. The dimensions then
  // remain those of the directory entry.
  if (size >= 8 && std::memcmp(&b[offset], kPngSignature, 8) == 0) {
    image->not_decoded_why = "PNG-compressed image";
    return true;
  }
  if (size < kInfoHeaderSize) {
    *error = "image data too short for its bitmap header";
    return false;
  }
  const std::uint32_t header_size = ReadLe32(b, offset);
  const auto width = static_cast<std::int32_t>(ReadLe32(b, offset + 4));
  const auto double_height = static_cast<std::int32_t>(ReadLe32(b, offset + 8));
  const std::uint32_t planes = ReadLe16(b, offset + 12);
  const std::uint32_t bits = ReadLe16(b, offset + 14);
  const std::uint32_t compression = ReadLe32(b, offset + 16);
  const std::uint32_t colours_used = ReadLe32(b, offset + 32);
  if (header_size < kInfoHeaderSize || header_size > size) {
    *error = "bad bitmap header size " + std::to_string(header_size);
    return false;
  }
  // The stored height counts the colour rows and the mask rows together, so it must be even and
  // may reach 512 for an image 256 high. These limits also keep the size sums below small.
  if (width <= 0 || width > 256 || double_height <= 0 || double_height > 512 ||
      double_height % 2 != 0) {
    *error = "bad image dimensions " + std::to_string(width) + "x" + std::to_string(double_height);
    return false;
  }
  if (planes != 1) {
    *error = "bitmap has " + std::to_string(planes) + " planes, expected 1";
    return false;
  }
  // From here the bitmap header overrides the directory's values, also for the images given up as
  // unsupported just below.
  image->width = width;
  image->height = double_height / 2;
  image->bit_count = static_cast<int>(bits);
  if (bits != 1 && bits != 4 && bits != 8) {
    image->not_decoded_why = std::to_string(bits) + "-bit image";
    return true;
  }
  if (compression != 0) {
    image->not_decoded_why = "compressed bitmap";
    return true;
  }
  const std::size_t max_colours = std::size_t{1} << bits;
  // A count of zero means the full palette, 16 entries at 4 bits.
  const std::size_t colours = colours_used == 0 ? max_colours : colours_used;
  if (colours > max_colours) {
    *error = "palette of " + std::to_string(colours) + " colours for a " + std::to_string(bits) +
             "-bit image";
    return false;
  }
  const std::size_t xor_stride = RowStride(width, static_cast<int>(bits));
  const std::size_t and_stride = RowStride(width, 1);
  const auto h = static_cast<std::size_t>(image->height);
  // The reads below index b unchecked and rely on this total. A 32x32 image of 4 bits with a full
  // palette needs 40 + 64 + 512 + 128 = 744 bytes.
  const std::size_t needed = header_size + colours * 4 + xor_stride * h + and_stride * h;
  if (needed > size) {
    *error = "image data truncated: " + std::to_string(size) + " bytes, " + std::to_string(needed) +
             " needed";
    return false;
  }
  std::size_t at = offset + header_size;
  // Sized for every index the bit depth can express, so a pixel beyond a short stored palette
  // still finds an entry, which is black.
  image->palette.assign(max_colours, 0);
  for (std::size_t i = 0; i < colours; ++i, at += 4) {
    image->palette[i] = RGB(b[at + 2], b[at + 1], b[at]);  // stored blue, green, red, 0
  }
  const auto w = static_cast<std::size_t>(width);
  image->pixels.assign(w * h, 0);
  image->mask.assign(w * h, 0);
  // The palette loop has moved at to the first colour row; the mask follows the last one.
  const std::size_t xor_start = at;
  const std::size_t and_start = at + xor_stride * h;
  for (std::size_t row = 0; row < h; ++row) {
    const std::size_t top_row = h - 1 - row;  // bitmaps are stored bottom-up
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t bit = x * bits;
      const BYTE byte = b[xor_start + row * xor_stride + bit / 8];
      // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0,
      // both from the same byte.
      const unsigned shift = 8 - bits - (bit % 8);
      image->pixels[top_row * w + x] = static_cast<BYTE>((byte >> shift) & (max_colours - 1));
      const BYTE mask_byte = b[and_start + row * and_stride + x / 8];
      image->mask[top_row * w + x] = static_cast<BYTE>((mask_byte >> (7 - x % 8)) & 1);
    }
  }
  image->decoded = true;
  return true;
}

}  // namespace

std::optional<std::vector<IcoImage>> ParseIco(const std::vector<BYTE>& b, std::string* error) {
  if (b.size() < kDirHeaderSize) {
    *error = "file too short for an icon directory";
    return std::nullopt;
  }
  const std::uint32_t reserved = ReadLe16(b, 0);
  const std::uint32_t type = ReadLe16(b, 2);
  const std::uint32_t count = ReadLe16(b, 4);
  if (reserved != 0 || (type != 1 && type != 2)) {
    *error = "not an icon file (bad directory header)";
    return std::nullopt;
  }
  if (type == 2) {
    *error = "a cursor file, not an icon";
    return std::nullopt;
  }
  if (count == 0) {
    *error = "icon file holds no image";
    return std::nullopt;
  }
  // The length check at the top keeps this subtraction from wrapping.
  if (b.size() - kDirHeaderSize < count * kDirEntrySize) {
    *error = "icon directory of " + std::to_string(count) + " entries is truncated";
    return std::nullopt;
  }
  std::vector<IcoImage> images;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = kDirHeaderSize + i * kDirEntrySize;
    const std::size_t size = ReadLe32(b, entry + 8);
    const std::size_t offset = ReadLe32(b, entry + 12);
    const std::string which = "image " + std::to_string(i + 1) + ": ";
    // Testing offset first makes the subtraction valid, and comparing with the remainder avoids a
    // sum that could wrap where size_t has 32 bits.
    if (offset > b.size() || size > b.size() - offset || size == 0) {
      *error = which + "data lies outside the file";
      return std::nullopt;
    }
    IcoImage image;
    // One byte cannot hold 256, so the directory stores it as 0.
    image.width = b[entry] == 0 ? 256 : b[entry];
    image.height = b[entry + 1] == 0 ? 256 : b[entry + 1];
    image.bit_count = static_cast<int>(ReadLe16(b, entry + 6));
    std::string why;
    if (!DecodeImage(b, offset, size, &image, &why)) {
      *error = which + why;
      return std::nullopt;
    }
    images.push_back(std::move(image));
  }
  return images;
}

// Prefers the decoded 32x32 image with the most bits per pixel, the earlier one on a tie, then the
// first decoded image of whatever size; null when none was decoded. The result points into images
// and lasts only as long as that vector is left unchanged.
const IcoImage* ChooseIconImage(const std::vector<IcoImage>& images) {
  const IcoImage* best = nullptr;
  for (const IcoImage& image : images) {
    if (!image.decoded || image.width != 32 || image.height != 32) continue;
    if (best == nullptr || image.bit_count > best->bit_count) best = &image;
  }
  if (best != nullptr) return best;
  for (const IcoImage& image : images) {
    if (image.decoded) return &image;
  }
  return nullptr;
}

// Expects a bit count of 1, 4 or 8 and width * height entries in both pixels and mask, since
// neither is checked here.
std::vector<BYTE> WriteIco(const IcoImage& image) {
  const int bits = image.bit_count;
  const std::size_t colours = std::size_t{1} << bits;
  const auto w = static_cast<std::size_t>(image.width);
  const auto h = static_cast<std::size_t>(image.height);
  const std::size_t xor_stride = RowStride(image.width, bits);
  const std::size_t and_stride = RowStride(image.width, 1);
  const std::size_t image_size = kInfoHeaderSize + colours * 4 + (xor_stride + and_stride) * h;

  std::vector<BYTE> b;
  WriteLe16(b, 0);  // reserved
  WriteLe16(b, 1);  // icon
  WriteLe16(b, 1);  // one image
  b.push_back(static_cast<BYTE>(w == 256 ? 0 : w));
  b.push_back(static_cast<BYTE>(h == 256 ? 0 : h));
  b.push_back(static_cast<BYTE>(bits >= 8 ? 0 : colours));  // colour count, 0 for 256
  b.push_back(0);
  WriteLe16(b, 1);  // planes
  WriteLe16(b, static_cast<std::uint32_t>(bits));
  WriteLe32(b, static_cast<std::uint32_t>(image_size));
  // The image data starts right behind the single directory entry, at byte 6 + 16 = 22.
  WriteLe32(b, static_cast<std::uint32_t>(kDirHeaderSize + kDirEntrySize));

  WriteLe32(b, kInfoHeaderSize);
  WriteLe32(b, static_cast<std::uint32_t>(w));
  WriteLe32(b, static_cast<std::uint32_t>(h * 2));  // colour bitmap and mask together
  WriteLe16(b, 1);
  WriteLe16(b, static_cast<std::uint32_t>(bits));
  WriteLe32(b, 0);  // BI_RGB
  WriteLe32(b, static_cast<std::uint32_t>((xor_stride + and_stride) * h));
  WriteLe32(b, 0);
  WriteLe32(b, 0);
  WriteLe32(b, 0);  // all colours used
  WriteLe32(b, 0);
  for (std::size_t i = 0; i < colours; ++i) {
    // A short palette is filled up with black, because the header promises all colours and
    // image_size counts them.
    const COLORREF c = i < image.palette.size() ? image.palette[i] : 0;
    b.push_back(static_cast<BYTE>((c >> 16) & 0xFF));  // blue
    b.push_back(static_cast<BYTE>((c >> 8) & 0xFF));   // green
    b.push_back(static_cast<BYTE>(c & 0xFF));          // red
    b.push_back(0);
  }
  for (std::size_t row = 0; row < h; ++row) {
    const std::size_t top_row = h - 1 - row;
    // Starting from zeros lets pixels that share a byte be merged with OR and leaves the row
    // padding zero.
    std::vector<BYTE> line(xor_stride, 0);
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t bit = x * static_cast<std::size_t>(bits);
      const unsigned shift = 8 - static_cast<unsigned>(bits) - (bit % 8);
      // Masking the index to the bit depth keeps an oversized value from spilling into the
      // neighbouring pixel's bits. The shift mirrors the one in DecodeImage.
      line[bit / 8] |= static_cast<BYTE>((image.pixels[top_row * w + x] & (colours - 1)) << shift);
    }
    b.insert(b.end(), line.begin(), line.end());
  }
  for (std::size_t row = 0; row < h; ++row) {
    const std::size_t top_row = h - 1 - row;
    std::vector<BYTE> line(and_stride, 0);
    for (std::size_t x = 0; x < w; ++x) {
      // Only the lowest bit of a mask entry counts, and x = 0 lands in the highest bit of its
      // byte.
      if (image.mask[top_row * w + x] & 1) line[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

}  // namespace refit::platform::rc

/*
 * Builds a font that needs repair by editing a real one in memory, writes it out, and lets a
 * caller rewind it cheaply. MakeBrandCopy finds tables through the directory, appends a longer
 * naming table, points the directory at it and zeroes the glyph count. The ranges it returns are
 * cut from the edited image, so Restore rewinds a file to the brand copy and not to the source
 * font. FileDigest stands apart and hashes whatever file it is given.
 */
#include "bench/brand_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace refit::bench {
namespace {

// Font numbers are big-endian. The casts to unsigned char stop bytes from 0x80 up from being
// sign-extended. The caller must make sure both bytes exist.
std::uint32_t Get16(const std::string& b, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(b[at])} << 8) |
         static_cast<unsigned char>(b[at + 1]);
}
std::uint32_t Get32(const std::string& b, std::size_t at) {
  return (Get16(b, at) << 16) | Get16(b, at + 2);
}
void Put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v >> 8);
  b[at + 1] = static_cast<char>(v);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}

// The directory record of the first table tagged `tag`, or 0.
std::size_t FindRecord(const std::string& font, const char* tag) {
  // The 12-byte file header holds the table count at byte 4, and 16-byte records follow it. No
  // record can start at 0, which leaves that value free to mean not found.
  const std::uint32_t count = Get16(font, 4);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::size_t at = 12 + 16 * std::size_t{k};
    if (at + 16 <= font.size() && std::memcmp(font.data() + at, tag, 4) == 0) return at;
  }
  return 0;
}

}  // namespace

Spoilt MakeBrandCopy(const std::string& source, const std::string& path, std::string& error) {
  std::ifstream in(source, std::ios::binary);
  std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name = font.size() >= 12 ? FindRecord(font, "name") : 0;
  const std::size_t maxp = name ? FindRecord(font, "maxp") : 0;
  const std::size_t head = name ? FindRecord(font, "head") : 0;
  const std::size_t post = name ? FindRecord(font, "post") : 0;
  if (name == 0 || maxp == 0 || head == 0 || post == 0) {
    error = source + ": not a font with 'name', 'maxp', 'head' and 'post'";
    return {};
  }
  const std::uint32_t name_at = Get32(font, name + 8), name_length = Get32(font, name + 12);
  const std::uint32_t count = Get16(font, name_at + 2), string_offset = Get16(font, name_at + 4);
  const std::uint32_t records = 6 + 12 * count;
  // The sum is taken in 64 bits so that a huge offset cannot wrap past the size test. The last
  // test keeps the new string offset within its 16-bit field: 5459 old records give 65530, one
  // more would give 65542.
  if (std::uint64_t{name_at} + name_length > font.size() || records > name_length ||
      string_offset > name_length || records + 12 + 4 > 0xFFFF) {
    error = source + ": its naming table is not one this copy can extend";
    return {};
  }
  // The new naming table: the records, one more (Windows, Chinese, family) for the brand string,
  // four zero bytes, the old string storage and the brand string after it.
  const std::string storage = font.substr(name_at + string_offset, name_length - string_offset);
  const std::string brand = "\x96\xC1\x4E\x18\x5B\x8B\x4F\x53";  // the brand word, then a suffix
  const std::uint32_t new_count = count + 1;
  const std::uint32_t standard = 6 + 12 * new_count;
  std::string table = font.substr(name_at, records);
  Put16(table, 2, new_count);
  // With 3 old records the standard start is 6 + 12 * 4 = 54, so 58 is stored.
  Put16(table, 4, standard + 4);
  std::string record(12, '\0');
  Put16(record, 0, 3);
  Put16(record, 2, 1);
  Put16(record, 4, 0x0804);
  Put16(record, 6, 1);
  Put16(record, 8, static_cast<std::uint32_t>(brand.size()));
  // String offsets count from the start of the storage, so the old records stay valid unchanged
  // and the brand string begins where the old storage ends.
  Put16(record, 10, static_cast<std::uint32_t>(storage.size()));
  table += record;
  table += std::string(4, '\0');
  table += storage;
  table += brand;

  // Rounds up to a multiple of four, so 1001 becomes 1004, because tables start on 4-byte
  // boundaries.
  font.resize((font.size() + 3) & ~std::size_t{3}, '\0');
  const std::uint32_t new_at = static_cast<std::uint32_t>(font.size());
  font += table;
  font.resize((font.size() + 3) & ~std::size_t{3}, '\0');
  Put32(font, name + 8, new_at);
  Put32(font, name + 12, static_cast<std::uint32_t>(table.size()));
  Put16(font, Get32(font, maxp + 8) + 4, 0);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(font.data(), static_cast<std::streamsize>(font.size()));
  // A failed open or write leaves the stream in a failed state, so this one test catches both.
  if (!out.flush()) {
    error = "cannot write " + path;
    return {};
  }
  Spoilt spoilt;
  auto keep = [&](std::uint64_t offset, std::size_t length) {
    spoilt.ranges.push_back({offset, font.substr(offset, length)});
  };
  keep(0, 12 + 16 * std::size_t{Get16(font, 4)});
  keep(new_at, table.size());
  keep(Get32(font, maxp + 8), 6);
  keep(Get32(font, post + 8), 16);
  keep(Get32(font, head + 8), 54);
  return spoilt;
}

bool Restore(const std::string& path, const Spoilt& spoilt) {
  // Opened without O_TRUNC, since bytes outside the ranges must survive.
  const int descriptor = ::open(path.c_str(), O_WRONLY);
  if (descriptor < 0) return false;
  bool ok = true;
  for (const Spoilt::Range& range : spoilt.ranges) {
    ok = ok &&
         ::pwrite(descriptor, range.bytes.data(), range.bytes.size(),
                  static_cast<off_t>(range.offset)) == static_cast<ssize_t>(range.bytes.size());
  }
  // Closing comes first in the condition so that it also happens after a failed write.
  return ::close(descriptor) == 0 && ok;
}

std::uint64_t FileDigest(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return 0;
  constexpr std::uint64_t kPrime = 0x100000001B3;
  std::uint64_t digest = 0xCBF29CE484222325;
  // Shared by all calls, so two threads must not digest at the same time.
  static unsigned char block[1 << 16];
  std::size_t kept = 0;  // bytes of a word not yet folded in, at the block's start
  for (ssize_t got; (got = ::read(descriptor, block + kept, sizeof block - kept)) > 0;) {
    const std::size_t filled = kept + static_cast<std::size_t>(got);
    std::size_t i = 0;
    for (; i + 8 <= filled; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, block + i, 8);
      digest = (digest ^ word) * kPrime;
    }
    // If 21 bytes are filled, two words are folded and 5 bytes move to the front for the next
    // read. At most 7 are ever kept, so the read always has room and the digest does not depend on
    // how reads split the file.
    kept = filled - i;
    std::memmove(block, block + i, kept);
  }
  ::close(descriptor);
  for (std::size_t i = 0; i < kept; ++i) digest = (digest ^ block[i]) * kPrime;
  return digest;
}

}  // namespace refit::bench

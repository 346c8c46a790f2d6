// Small TrueType files for the font table tests: one empty glyph, a name table with the given
// family, and the tables FreeType needs to open a face. A collection holds several such faces.
#ifndef TTFREFIT_TESTS_PLATFORM_SYSTEM_TEST_FONTS_H_
#define TTFREFIT_TESTS_PLATFORM_SYSTEM_TEST_FONTS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace refit::test {

namespace detail {

// Builds font files in memory as big-endian byte strings. FaceTables produces the tables of one
// face, Directory writes their directory and appends the padded bytes to a shared data string, and
// the two Minimal functions put headers and directories in front of that data. Directories hold
// absolute file offsets, so the size of everything before the data must be computed before the
// first one is written.
inline void Put16(std::string& s, unsigned v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
inline void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v >> 16);
  Put16(s, v & 0xFFFF);
}

using Tables = std::vector<std::pair<std::string, std::string>>;  // tag, bytes; sorted by tag

// Fields are appended in file order without names, so adding or dropping one write shifts all that
// follow in that table.
inline Tables FaceTables(const std::string& family) {
  std::string head;
  Put32(head, 0x00010000);
  Put32(head, 0x00010000);
  Put32(head, 0);  // checksum adjustment
  Put32(head, 0x5F0F3CF5);
  Put16(head, 0);
  Put16(head, 1000);
  for (int i = 0; i < 4; ++i) Put32(head, 0);  // created, modified
  for (int i = 0; i < 4; ++i) Put16(head, 0);  // bounding box
  Put16(head, 0);
  Put16(head, 8);
  Put16(head, 2);
  Put16(head, 0);  // short loca
  Put16(head, 0);

  std::string hhea;
  Put32(hhea, 0x00010000);
  Put16(hhea, 800);
  // A negative descender as 16-bit two's complement: -200 becomes 0xFF38.
  Put16(hhea, static_cast<unsigned>(-200) & 0xFFFF);
  Put16(hhea, 0);
  Put16(hhea, 500);
  for (int i = 0; i < 3; ++i) Put16(hhea, 0);
  Put16(hhea, 1);
  Put16(hhea, 0);
  for (int i = 0; i < 6; ++i) Put16(hhea, 0);
  // Must agree with hmtx, which holds one pair of advance width 500 and side bearing 0.
  Put16(hhea, 1);  // one horizontal metric

  std::string maxp;
  Put32(maxp, 0x00010000);
  Put16(maxp, 1);                                            // one glyph
  for (int i = 0; i < 13; ++i) Put16(maxp, i == 4 ? 2 : 0);  // maxZones 2

  std::string hmtx;
  Put16(hmtx, 500);
  Put16(hmtx, 0);
  std::string loca;
  // loca has one entry more than there are glyphs. Two equal offsets give glyph 0 a length of
  // zero, so the four bytes in glyf are never read as an outline.
  Put16(loca, 0);
  Put16(loca, 0);
  std::string glyf(4, '\0');

  std::string cmap;
  Put16(cmap, 0);
  Put16(cmap, 1);
  Put16(cmap, 3);
  Put16(cmap, 1);
  // Offset of the subtable: 4 bytes of header and one 8-byte encoding record.
  Put32(cmap, 12);
  Put16(cmap, 4);
  // Length of the format 4 subtable in bytes, twelve 16-bit fields counting the format itself. It
  // changes if a segment is added.
  Put16(cmap, 24);
  Put16(cmap, 0);
  Put16(cmap, 2);  // one segment
  Put16(cmap, 2);
  Put16(cmap, 0);
  Put16(cmap, 0);
  // The closing segment, 0xFFFF to 0xFFFF with delta 1, wraps to glyph 0, so no character maps to
  // a real glyph.
  Put16(cmap, 0xFFFF);
  Put16(cmap, 0);
  Put16(cmap, 0xFFFF);
  Put16(cmap, 1);
  Put16(cmap, 0);

  std::string name;
  Put16(name, 0);
  Put16(name, 1);
  // Where the strings start: 6 bytes of header and one 12-byte name record.
  Put16(name, 18);
  Put16(name, 3);
  Put16(name, 1);
  Put16(name, 0x409);
  Put16(name, 1);  // family
  Put16(name, static_cast<unsigned>(family.size() * 2));
  Put16(name, 0);
  // Each byte becomes one UTF-16BE unit, so the family should be plain ASCII. The cast keeps a
  // byte above 0x7F from being sign-extended.
  for (char c : family) Put16(name, static_cast<unsigned char>(c));

  std::string post;
  // Version 3 of post carries no glyph names, so nothing follows the fixed fields.
  Put32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) Put32(post, 0);

  return {{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},
          {"loca", loca}, {"maxp", maxp}, {"name", name}, {"post", post}};
}

// Writes one face's table directory, with table offsets counted from `data_start`, and
// appends the tables to `data`.
inline std::string Directory(const Tables& tables, std::uint32_t data_start, std::string& data) {
  std::string dir;
  Put32(dir, 0x00010000);
  Put16(dir, static_cast<unsigned>(tables.size()));
  // The largest power of two not above the table count. For the nine tables here it is 8 with log2
  // 3, so the three search fields are 128, 3 and 16.
  unsigned pow2 = 1, log2 = 0;
  while (pow2 * 2 <= tables.size()) {
    pow2 *= 2;
    ++log2;
  }
  Put16(dir, pow2 * 16);
  Put16(dir, log2);
  Put16(dir, static_cast<unsigned>(tables.size()) * 16 - pow2 * 16);
  for (const auto& [tag, bytes] : tables) {
    // Checksums add whole 32-bit words and tables start on 4-byte boundaries, hence the padding.
    // The directory still records the unpadded length.
    std::string padded = bytes;
    while (padded.size() % 4) padded += '\0';
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < padded.size(); i += 4) {
      sum += (static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i])) << 24) |
             (static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 1])) << 16) |
             (static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 2])) << 8) |
             static_cast<unsigned char>(padded[i + 3]);
    }
    dir += tag;
    Put32(dir, sum);
    // Taken before this table is appended, so it is the table's own start. In a collection, data
    // already holds the earlier faces.
    Put32(dir, data_start + static_cast<std::uint32_t>(data.size()));
    Put32(dir, static_cast<std::uint32_t>(bytes.size()));
    data += padded;
  }
  return dir;
}

}  // namespace detail

inline std::string MinimalTrueType(const std::string& family) {
  const detail::Tables tables = detail::FaceTables(family);
  std::string data;
  const std::uint32_t dir_size = 12 + 16 * static_cast<std::uint32_t>(tables.size());
  std::string dir = detail::Directory(tables, dir_size, data);
  return dir + data;
}

// A TrueType collection ('ttcf', version 1.0) with one face per family.
inline std::string MinimalCollection(const std::vector<std::string>& families) {
  std::vector<detail::Tables> faces;
  for (const std::string& f : families) faces.push_back(detail::FaceTables(f));
  // Traced for two faces of nine tables: the header is 20 bytes, each directory 156, so the
  // directories start at 20 and 176 and the data at 332.
  const std::uint32_t header = 12 + 4 * static_cast<std::uint32_t>(faces.size());
  std::uint32_t dirs = 0;
  for (const auto& t : faces) dirs += 12 + 16 * static_cast<std::uint32_t>(t.size());
  std::string out = "ttcf";
  detail::Put32(out, 0x00010000);
  detail::Put32(out, static_cast<std::uint32_t>(faces.size()));
  std::uint32_t offset = header;
  for (const auto& t : faces) {
    detail::Put32(out, offset);
    offset += 12 + 16 * static_cast<std::uint32_t>(t.size());
  }
  std::string data;
  // The directories must follow in the order of the offsets written above, and all of them share
  // one data block.
  for (const auto& t : faces) out += detail::Directory(t, header + dirs, data);
  return out + data;
}

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_PLATFORM_SYSTEM_TEST_FONTS_H_

/*
 * Assembles a TrueType font in memory from an options struct, so tests can ask for particular
 * layouts and particular wrong values. BuildFont takes the tables from BuildTables in physical
 * order, lays them out behind a zeroed directory, fills in the directory and computes checksums
 * last, since they cover bytes written earlier. Glyph shapes depend on the glyph index alone, and
 * head, hhea, maxp and loca derive from the same glyph list. The BuiltFont passes down as an out
 * parameter: BuildName records string positions in it, BuildFont the bytes and table spans.
 */
#include "tests/support/font_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace refit::test {
namespace {

// Big-endian appender whose calls chain, so a table reads as its fields in file order. It tracks
// no field positions: a missing or extra call shifts the fields after it.
class Bytes {
 public:
  Bytes& U8(unsigned value) {
    data_ += static_cast<char>(value & 0xFF);
    return *this;
  }
  Bytes& U16(unsigned value) { return U8(value >> 8).U8(value); }
  // Stores two's complement: -200 becomes 0xFF38, bytes FF 38.
  Bytes& S16(int value) { return U16(static_cast<unsigned>(value) & 0xFFFF); }
  Bytes& U32(std::uint32_t value) { return U16(value >> 16).U16(value & 0xFFFF); }
  Bytes& I64(std::int64_t value) {
    return U32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32))
        .U32(static_cast<std::uint32_t>(value));
  }
  Bytes& Raw(std::string_view bytes) {
    data_.append(bytes);
    return *this;
  }
  Bytes& Zeros(std::size_t count) {
    data_.append(count, '\0');
    return *this;
  }
  std::string& str() { return data_; }

 private:
  std::string data_;
};

// Overwrites existing bytes, so the string must already reach at + 2.
void PutU16(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value >> 8 & 0xFF);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  PutU16(bytes, at, value >> 16);
  PutU16(bytes, at + 2, value & 0xFFFF);
}

// The TrueType checksum, written out byte by byte: the bytes beyond `length` count as zero.
std::uint32_t Checksum(std::string_view bytes, std::size_t offset, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // The place within a word counts from `offset`, not from the start of the file, so a table at
    // an odd offset sums as if it were aligned. Bytes 01 02 03 04 05 give 0x01020304 + 0x05000000
    // = 0x06020304; larger sums wrap modulo 2^32.
    sum += std::uint32_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * (3 - i % 4));
  }
  return sum;
}

struct Glyph {
  std::string data;  // empty for a glyph without outline
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  int points = 0;
};

// Glyph 0 is a box (.notdef); every fourth glyph is empty (like a space); the others are
// polygons of three to five points.
Glyph MakeGlyph(int index) {
  Glyph glyph;
  if (index % 4 == 3) return glyph;
  std::vector<std::pair<int, int>> points;
  if (index == 0) {
    points = {{50, 0}, {50, 700}, {450, 700}, {450, 0}};
  } else {
    int corners = 3 + index % 3;
    // Sizes stay within 300..699. Glyph 1 gets 4 corners and size 337: (60,0), (397,337), (397,0),
    // (60,337). Glyph 2 gets 5 corners and size 374, the fifth at (247,424).
    int size = 300 + (index * 37) % 400;
    for (int c = 0; c < corners; ++c) {
      static const int kX[] = {0, 1, 1, 0, 0};
      static const int kY[] = {0, 1, 0, 1, 0};
      int x = 60 + (c == 4 ? size / 2 : kX[c] * size);
      int y = c == 4 ? size + 50 : kY[c] * size;
      points.push_back({x, y});
    }
  }
  glyph.points = static_cast<int>(points.size());
  glyph.x_min = glyph.x_max = points[0].first;
  glyph.y_min = glyph.y_max = points[0].second;
  for (auto [x, y] : points) {
    glyph.x_min = std::min(glyph.x_min, x);
    glyph.x_max = std::max(glyph.x_max, x);
    glyph.y_min = std::min(glyph.y_min, y);
    glyph.y_max = std::max(glyph.y_max, y);
  }
  Bytes out;
  out.S16(1).S16(glyph.x_min).S16(glyph.y_min).S16(glyph.x_max).S16(glyph.y_max);
  out.U16(glyph.points - 1).U16(0);                     // endPtsOfContours, instructionLength
  for (int p = 0; p < glyph.points; ++p) out.U8(0x01);  // on curve, 16-bit coordinates
  int last = 0;
  // Points are stored as differences from the one before, starting from 0: x values 60, 397, 397,
  // 60 become 60, 337, 0, -337. The format wants the whole x run before the y run, hence two
  // loops.
  for (auto [x, y] : points) out.S16(x - last), last = x;
  last = 0;
  for (auto [x, y] : points) out.S16(y - last), last = y;
  while (out.str().size() % 4 != 0) out.U8(0);
  // The length is now a multiple of 4 (the box's 34 bytes become 36). Short loca entries hold
  // offset / 2, which needs even offsets.
  glyph.data = out.str();
  return glyph;
}

struct Table {
  std::string tag;
  std::string data;
};

// Lays out the string storage first because the records need its offsets, then writes header,
// records, gap, storage and tail. In `font`, storage_start and string_offset count from the start
// of the table, name_offsets from the start of the storage.
std::string BuildName(const FontOptions& options, BuiltFont& font) {
  const auto& names = options.names;
  std::string storage;
  std::vector<std::uint16_t> offsets(names.size());
  auto append = [&](std::size_t i) {
    // Taken before the append, so it marks the string's first byte. It must fit 16 bits.
    offsets[i] = static_cast<std::uint16_t>(storage.size());
    storage += names[i].bytes;
    if (options.string_layout == StringLayout::kGaps) storage.append(2, '\0');
  };
  switch (options.string_layout) {
    case StringLayout::kBackToBack:
    case StringLayout::kGaps:
      for (std::size_t i = 0; i < names.size(); ++i) append(i);
      break;
    case StringLayout::kReversed:
      // Testing before the decrement lets the unsigned index reach 0 and stop without wrapping.
      for (std::size_t i = names.size(); i-- > 0;) append(i);
      break;
    case StringLayout::kShared:
      for (std::size_t i = 0; i < names.size(); ++i) {
        // Ends as the lowest record with the same bytes. If that is an earlier one, its offset is
        // already set and can be reused.
        std::size_t first = i;
        for (std::size_t j = 0; j < i; ++j) {
          if (names[j].bytes == names[i].bytes) {
            first = j;
            break;
          }
        }
        if (first == i) {
          append(i);
        } else {
          offsets[i] = offsets[first];
        }
      }
      break;
  }
  std::uint32_t standard = 6 + 12 * static_cast<std::uint32_t>(names.size());
  font.storage_start = standard + options.storage_gap;
  // Nine records put the storage at 6 + 12 * 9 = 114. An override changes the written field but
  // does not move the storage.
  font.string_offset = options.string_offset.value_or(font.storage_start);
  font.name_offsets = offsets;
  Bytes out;
  out.U16(0).U16(static_cast<unsigned>(names.size())).U16(font.string_offset);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const NameEntry& e = names[i];
    out.U16(e.platform_id).U16(e.encoding_id).U16(e.language_id).U16(e.name_id);
    out.U16(static_cast<unsigned>(e.bytes.size())).U16(offsets[i]);
  }
  out.Zeros(options.storage_gap).Raw(storage).Raw(options.name_tail);
  return out.str();
}

// Returns the tables in physical order and throws std::invalid_argument for a glyph count below 1.
// The name fields of `font` are filled even if "name" is omitted, because tables are dropped after
// they are built.
std::vector<Table> BuildTables(const FontOptions& options, BuiltFont& font) {
  if (options.glyph_count < 1) throw std::invalid_argument("a font needs at least .notdef");
  const int glyph_count = options.glyph_count;
  std::vector<Glyph> glyphs;
  for (int i = 0; i < glyph_count; ++i) glyphs.push_back(MakeGlyph(i));

  Bytes glyf, loca;
  std::uint32_t at = 0;
  int max_points = 0;
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  bool any = false;
  auto put_loca = [&](std::uint32_t offset) {
    if (options.loca_format == LocaFormat::kShort) {
      // Halved offsets must fit 16 bits, so glyf data may not exceed 131070 bytes in this format.
      loca.U16(offset / 2);
    } else {
      loca.U32(offset);
    }
  };
  for (const Glyph& g : glyphs) {
    put_loca(at);
    glyf.Raw(g.data);
    at += static_cast<std::uint32_t>(g.data.size());
    max_points = std::max(max_points, g.points);
    if (!g.data.empty()) {
      // The first outline seeds the box; merging with the initial zeros would pull x_min down to
      // 0.
      x_min = any ? std::min(x_min, g.x_min) : g.x_min;
      y_min = any ? std::min(y_min, g.y_min) : g.y_min;
      x_max = any ? std::max(x_max, g.x_max) : g.x_max;
      y_max = any ? std::max(y_max, g.y_max) : g.y_max;
      any = true;
    }
  }
  // A glyph's length is the next offset less its own, so the last glyph needs this closing entry.
  // Four glyphs of 36, 36, 40 and 0 bytes give 0, 36, 72, 112, 112.
  put_loca(at);

  const unsigned loca_format = options.loca_format == LocaFormat::kShort ? 0 : 1;
  Bytes head;
  // The zero at offset 8 is checkSumAdjustment. It has to stay zero until the table sums are
  // taken; BuildFont patches it afterwards.
  head.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0x000B).U16(1000);
  head.I64(3755289600).I64(3755289600);  // created, modified: 2023-01-01, fixed for reproducibility
  head.S16(x_min).S16(y_min).S16(x_max).S16(y_max);
  head.U16(0).U16(8).S16(2).S16(options.index_to_loc_format.value_or(loca_format)).S16(0);

  const int advance = 600;
  Bytes hhea;
  hhea.U32(0x00010000).S16(800).S16(-200).S16(0).U16(advance);
  int min_rsb = advance;
  for (const Glyph& g : glyphs) {
    // The left bearing in hmtx equals x_min, so the right bearing is advance less x_max: 150 for
    // the box, and -56 for glyph 8, whose x_max is 656.
    if (!g.data.empty()) min_rsb = std::min(min_rsb, advance - g.x_max);
  }
  hhea.S16(x_min).S16(any ? min_rsb : 0).S16(x_max);
  hhea.S16(1).S16(0).S16(0).Zeros(8).S16(0);
  hhea.U16(options.hhea_metrics_count.value_or(static_cast<std::uint16_t>(glyph_count)));

  Bytes hmtx;
  for (const Glyph& g : glyphs) hmtx.U16(advance).S16(g.data.empty() ? 0 : g.x_min);

  Bytes maxp;
  maxp.U32(0x00010000)
      .U16(options.maxp_num_glyphs.value_or(static_cast<std::uint16_t>(glyph_count)));
  maxp.U16(static_cast<unsigned>(max_points)).U16(1).U16(0).U16(0);
  maxp.U16(2).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0);

  // cmap: U+0041 onwards to glyphs 1, 2, ..., in one format 4 subtable (3, 1).
  const unsigned mapped = static_cast<unsigned>(glyph_count - 1);
  std::vector<std::array<unsigned, 3>> segments;  // start, end, delta
  // The delta works modulo 65536: 0x41 + 0xFFC0 = 0x10001, which is glyph 1. The closing 0xFFFF
  // segment, required by format 4, wraps to glyph 0 in the same way.
  if (mapped > 0) segments.push_back({0x41, 0x41 + mapped - 1, (1u - 0x41u) & 0xFFFF});
  segments.push_back({0xFFFF, 0xFFFF, 1});
  const unsigned seg_count = static_cast<unsigned>(segments.size());
  // Ends as the base-2 logarithm of the segment count, rounded down: two segments give selector 1,
  // search range 4 and range shift 0.
  unsigned entry_selector = 0;
  while ((2u << entry_selector) <= seg_count) ++entry_selector;
  const unsigned search_range = 2u << entry_selector;
  Bytes sub;
  // The length is 14 header bytes, 2 for the pad word between end and start codes, and 8 per
  // segment.
  sub.U16(4).U16(16 + 8 * seg_count).U16(0).U16(2 * seg_count);
  sub.U16(search_range).U16(entry_selector).U16(2 * seg_count - search_range);
  for (auto& s : segments) sub.U16(s[1]);
  sub.U16(0);
  for (auto& s : segments) sub.U16(s[0]);
  for (auto& s : segments) sub.U16(s[2]);
  for (std::size_t i = 0; i < segments.size(); ++i) sub.U16(0);
  Bytes cmap;
  cmap.U16(0).U16(1).U16(3).U16(1).U32(12).Raw(sub.str());

  Bytes os2;
  os2.U16(4).S16(advance).U16(400).U16(5).U16(0);
  os2.S16(650).S16(600).S16(0).S16(75).S16(650).S16(600).S16(0).S16(350).S16(50).S16(300);
  // panose: bFamilyType 2 (Latin text), bProportion as asked, the rest "any".
  os2.S16(0);
  // Both branches write ten bytes, so the fields behind panose keep their offsets. bProportion is
  // the fourth byte, the low half of the second word.
  if (options.panose_proportion != 0) {
    os2.U16(0x0200).U16(options.panose_proportion).Zeros(6);
  } else {
    os2.Zeros(10);
  }
  os2.U32(1).U32(0).U32(0).U32(0).Raw("TTFR").U16(0x0040);
  os2.U16(0x41).U16(mapped > 0 ? 0x41 + mapped - 1 : 0x41);
  os2.S16(800).S16(-200).S16(0).U16(800).U16(200).U32(1).U32(0);
  os2.S16(500).S16(700).U16(0).U16(0x20).U16(0);

  Bytes post;
  post.U32(options.post_format2_glyphs ? 0x00020000 : 0x00030000)
      .U32(0)
      .S16(-75)
      .S16(50)
      .U32(options.is_fixed_pitch)
      .U32(0)
      .U32(0)
      .U32(0)
      .U32(0);
  if (options.post_format2_glyphs) {
    // Every glyph named .notdef (standard name 0), so no names are stored.
    post.U16(*options.post_format2_glyphs).Zeros(2u * *options.post_format2_glyphs);
  }

  std::vector<Table> tables = {
      {"head", head.str()}, {"hhea", hhea.str()}, {"maxp", maxp.str()},
      {"OS/2", os2.str()},  {"hmtx", hmtx.str()}, {"cmap", cmap.str()},
      {"loca", loca.str()}, {"glyf", glyf.str()}, {"name", BuildName(options, font)},
      {"post", post.str()},
  };
  // Runs before fillers and extra tables are added, so an extra table can replace an omitted core
  // table of the same tag.
  std::erase_if(tables, [&](const Table& t) {
    return std::find(options.omit.begin(), options.omit.end(), t.tag) != options.omit.end();
  });
  for (int i = 0; i < options.filler_tables; ++i) {
    char tag[5];
    // The tag stays four characters long; from the 101st filler on, tags repeat.
    std::snprintf(tag, sizeof tag, "zz%02d", i % 100);
    std::string data;
    // Lengths run 5, 8, 11 and so on, which without padding pushes later tables off 4-byte
    // boundaries.
    for (int b = 0; b < 5 + 3 * i; ++b) data += static_cast<char>(0x11 * (b % 15 + 1) + i);
    tables.push_back({tag, data});
  }
  for (const auto& [tag, data] : options.extra_tables) tables.push_back({tag, data});
  // Physical order: the asked-for tags first (stable for the rest).
  std::stable_sort(tables.begin(), tables.end(), [&](const Table& a, const Table& b) {
    auto rank = [&](const Table& t) {
      auto it = std::find(options.table_order.begin(), options.table_order.end(), t.tag);
      // An unlisted tag ranks as the list's size, behind the listed ones. With name, post, glyf
      // asked for, those rank 0, 1, 2 and the rest 3.
      return it - options.table_order.begin();
    };
    return rank(a) < rank(b);
  });
  return tables;
}

}  // namespace

std::string Utf16Be(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8 & 0xFF);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

std::string BrandBytes() {
  return Utf16Be(kBrandWord);
}

// The PostScript name (id 6) may not contain spaces, so std::remove compacts `english` in place:
// "YanQiu Song" becomes "YanQiuSongg", of which the first 10 units are used. The braced list is
// evaluated left to right, so records that need `english` intact must stand before that one.
std::vector<NameEntry> FamilyNames(std::string_view english_family,
                                   std::u16string_view chinese_family) {
  // Widens char by char, which is right for ASCII names.
  std::u16string english(english_family.begin(), english_family.end());
  std::u16string chinese(chinese_family);
  auto record = [](std::uint16_t language, std::uint16_t id, std::u16string_view text) {
    return NameEntry{3, 1, language, id, Utf16Be(text)};
  };
  // Sorted by language, then name id, as the naming table wants them.
  return {
      record(0x0409, 1, english),
      record(0x0409, 2, u"Regular"),
      record(0x0409, 3, english + u" Regular 1.0"),
      record(0x0409, 4, english + u" Regular"),
      record(0x0409, 5, u"Version 1.00"),
      record(0x0409, 6,
             std::u16string(english.begin(), std::remove(english.begin(), english.end(), u' ')) +
                 u"-Regular"),
      record(0x0804, 1, chinese),
      record(0x0804, 2, u"\u5E38\u89C4"),  // 常规
      record(0x0804, 4, chinese + u" \u5E38\u89C4"),
  };
}

std::vector<NameEntry> BrandFontNames(std::string_view english_family,
                                      std::u16string_view chinese_family) {
  return FamilyNames(english_family, chinese_family);
}

std::vector<NameEntry> PlainFontNames(std::string_view family) {
  std::u16string chinese(family.begin(), family.end());
  return FamilyNames(family, chinese);
}

BuiltFont BuildFont(const FontOptions& options) {
  BuiltFont font;
  std::vector<Table> tables = BuildTables(options, font);
  const std::size_t num_tables = tables.size();
  unsigned entry_selector = 0;
  while ((2u << entry_selector) <= num_tables) ++entry_selector;
  // Ten tables give selector 3, search range 128 and range shift 160 - 128 = 32.
  const unsigned search_range = 16u << entry_selector;

  // Table data after the directory, in physical order.
  std::string& out = font.bytes;
  // Reserving the directory first puts the first table at 12 + 16 * n, a multiple of 4 (172 for
  // ten tables).
  out.assign(12 + 16 * num_tables, '\0');
  PutU32(out, 0, 0x00010000);
  PutU16(out, 4, static_cast<unsigned>(num_tables));
  PutU16(out, 6, search_range);
  PutU16(out, 8, entry_selector);
  PutU16(out, 10, static_cast<unsigned>(16 * num_tables - search_range));
  std::vector<TableSpan> spans;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // Taken before padding is added, so the length leaves the fill bytes out.
    spans.push_back({static_cast<std::uint32_t>(out.size()),
                     static_cast<std::uint32_t>(tables[i].data.size())});
    out += tables[i].data;
    if (options.padding != Padding::kNone) {
      while (out.size() % 4 != 0) out += options.padding == Padding::kZero ? '\0' : '\xA5';
    }
  }

  // The directory, by tag or in physical order.
  std::vector<std::size_t> order(num_tables);
  for (std::size_t i = 0; i < num_tables; ++i) order[i] = i;
  // Sorting indices reorders the directory while the data stays put. Equal tags keep their
  // physical order.
  if (options.directory_order == DirectoryOrder::kByTag) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return tables[a].tag < tables[b].tag; });
  }
  std::size_t head_at = std::string::npos;
  for (std::size_t k = 0; k < num_tables; ++k) {
    const Table& table = tables[order[k]];
    const TableSpan& span = spans[order[k]];
    std::size_t record = 12 + 16 * k;
    // The tag must be exactly four bytes; another length would shift everything behind it.
    out.replace(record, 4, table.tag);
    PutU32(out, record + 8, span.offset);
    PutU32(out, record + 12, span.length);
    font.tables.emplace(table.tag, span);  // keeps the first of a tag
    if (table.tag == "head" && head_at == std::string::npos) head_at = span.offset;
  }

  // Checksums last: the tables', then head.checkSumAdjustment over the whole file.
  for (std::size_t k = 0; k < num_tables; ++k) {
    const TableSpan& span = spans[order[k]];
    // The sums go into the directory, outside the table data, so storing one does not change the
    // next.
    std::uint32_t sum = Checksum(out, span.offset, span.length);
    if (options.checksums == Checksums::kZero) sum = 0;
    // XOR with a nonzero constant is certain to differ from the right sum.
    if (options.checksums == Checksums::kWrong) sum ^= 0x5A5A5A5A;
    PutU32(out, 12 + 16 * k + 4, sum);
  }
  if (head_at != std::string::npos) {
    // The directory sums must be in place, being part of the file. If head starts on a 4-byte
    // boundary, this brings the file's sum to 0xB1B0AFBA; by default head is the first table and
    // so is aligned even without padding.
    std::uint32_t adjustment = 0xB1B0AFBA - Checksum(out, 0, out.size());
    if (options.checksums == Checksums::kZero) adjustment = 0;
    if (options.checksums == Checksums::kWrong) adjustment ^= 0x12345678;
    PutU32(out, head_at + 8, adjustment);
  }
  return font;
}

// A failed ASSERT returns from this function alone; the calling test runs on unless it checks for
// the failure.
void WriteFontFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << "cannot create " << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size()) << path;
  // Buffered bytes may reach the disk only at the close, so its result counts too.
  ASSERT_EQ(std::fclose(file), 0) << path;
}

}  // namespace refit::test

// What a font's own bytes say to a repair that finds a record of an interrupted one: which bytes
// any repair of it may write (a record that would put bytes anywhere else is not a repair's), and
// whether its sums show it whole (every table checksum and checkSumAdjustment right, the naming
// table's strings inside it), which is how a font is known to be as before or as after a repair
// when its record was lost.
#ifndef TTFREFIT_ENGINE_REPAIR_FIELDS_H_
#define TTFREFIT_ENGINE_REPAIR_FIELDS_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace refit::engine {

// The bytes [begin, end) of the file.
struct ByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// The fields a repair of the font may change, as its own table directory places them: each
// directory record's checkSum, head.checkSumAdjustment, maxp.numGlyphs, post.isFixedPitch, and
// the naming table's stringOffset and name-record offsets (of the first table of each tag, as the
// repair uses it, and only where the field lies inside its table). Sorted, adjacent fields merged.
// A repair never changes the directory's offsets and lengths, so the answer is the same before,
// during and after one. False, with `error`, when the directory cannot be read.
bool RepairFieldRanges(std::FILE* file, std::vector<ByteRange>& ranges, std::string& error);

// True when the `size` bytes at `position` lie inside one of `ranges` (sorted, merged).
bool WithinRanges(const std::vector<ByteRange>& ranges, std::uint64_t position, std::uint64_t size);

// True when the font's own sums show it whole: every table's checksum is its directory record's,
// the whole file sums to 0xB1B0AFBA with checkSumAdjustment, and every name record's string lies
// inside the naming table. Otherwise false, with the first thing found wrong in `why`.
bool FontSumsAreWhole(std::FILE* file, std::string& why);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_REPAIR_FIELDS_H_

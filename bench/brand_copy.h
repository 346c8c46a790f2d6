// Scratch fonts for the benchmarks: brand copies of real fonts that every repair has work on,
// a way to put them back as they were between repairs, and a digest of a file's bytes.
#ifndef TTFREFIT_BENCH_BRAND_COPY_H_
#define TTFREFIT_BENCH_BRAND_COPY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace refit::bench {

// The byte ranges of a brand copy that a repair writes, as they stand before it.
struct Spoilt {
  struct Range {
    std::uint64_t offset;
    std::string bytes;
  };
  std::vector<Range> ranges;
};

// Writes a brand copy of the font at `source` to `path`: a naming table that carries the brand
// word, with four zero bytes between the name records and the string storage (stringOffset
// 4 more than the standard start, so Rebase moves it and rewrites every record offset), appended
// at the end of the file; maxp.numGlyphs 0; the directory's checksums and checkSumAdjustment
// as the source had them, so they are stale. Returns what Restore needs, or an empty Spoilt
// with `error` set.
Spoilt MakeBrandCopy(const std::string& source, const std::string& path, std::string& error);

// Puts back the bytes a repair of a brand copy changed. Returns false on a write error.
bool Restore(const std::string& path, const Spoilt& spoilt);

// A 64-bit digest of the file's bytes (FNV-1a over 8-byte words, then the tail bytes); 0 when
// the file cannot be read.
std::uint64_t FileDigest(const std::string& path);

}  // namespace refit::bench

#endif  // TTFREFIT_BENCH_BRAND_COPY_H_

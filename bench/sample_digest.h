// The digest the small-font benchmarks check their repaired fonts by.
#ifndef TTFREFIT_BENCH_SAMPLE_DIGEST_H_
#define TTFREFIT_BENCH_SAMPLE_DIGEST_H_

#include <cstdint>
#include <string>

namespace refit::bench {

// FNV-1a (64 bits) of `bytes`, a byte at a time.
inline std::uint64_t Digest(const std::string& bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// The digest of samples/fonts/yanqiu-song-needs-repair.ttf as the engine repairs it under Rebase
// (what fontrefit does), taken with the build before the record of the writes (0c9fdc1) and with
// the build before the record named by the font's attribute (e4749b1): the same bytes.
inline constexpr std::uint64_t kRepairedSampleDigest = 0x7f05ee0de484adf4ull;

}  // namespace refit::bench

#endif  // TTFREFIT_BENCH_SAMPLE_DIGEST_H_

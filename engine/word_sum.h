// Sums of big-endian 32-bit words, the unit of every TrueType checksum.
#ifndef TTFREFIT_ENGINE_WORD_SUM_H_
#define TTFREFIT_ENGINE_WORD_SUM_H_

#include <cstddef>
#include <cstdint>

namespace refit::engine {

// Returns the sum, modulo 2^32, of the big-endian words that the bytes data[0..size) belong to,
// counting each byte at its place in its word and every byte outside the span as zero. `phase`
// is the place of data[0] in its word (0 when data[0] starts a word, 1 to 3 otherwise), so a long
// range can be summed span by span: the spans' results add up to the sum of the whole range.
std::uint32_t SumWordBytes(const unsigned char* data, std::size_t size, unsigned phase);

// The amount by which one byte at `place` in its word (0 to 3) adds to a word sum.
inline std::uint32_t WordByteWeight(unsigned char byte, unsigned place) {
  return std::uint32_t{byte} << (8 * (3 - (place & 3)));
}

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_WORD_SUM_H_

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
// The whole words are summed by the fastest kernel the processor has (see WordSumKernel).
std::uint32_t SumWordBytes(const unsigned char* data, std::size_t size, unsigned phase);

// The ways the whole words of a span can be summed. kScalar runs everywhere and is the reference
// the others are checked against; kSse2 needs SSE2 (every x86-64 processor); kAvx2 needs AVX2.
// All give the same sums.
enum class WordSumKernel { kScalar, kSse2, kAvx2 };

// Whether this build and this processor can run `kernel`.
bool WordSumKernelAvailable(WordSumKernel kernel);

// The kernel SumWordBytes uses: the widest one available, chosen once, at the first call.
WordSumKernel ActiveWordSumKernel();

// SumWordBytes with the given kernel, which must be available (tests and benchmarks).
std::uint32_t SumWordBytesWith(WordSumKernel kernel, const unsigned char* data, std::size_t size,
                               unsigned phase);

// The amount by which one byte at `place` in its word (0 to 3) adds to a word sum.
inline std::uint32_t WordByteWeight(unsigned char byte, unsigned place) {
  return std::uint32_t{byte} << (8 * (3 - (place & 3)));
}

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_WORD_SUM_H_

#include "engine/word_sum.h"

#include <bit>
#include <cstring>

namespace refit::engine {
namespace {

inline std::uint32_t LoadWord(const unsigned char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) {
    word = __builtin_bswap32(word);
  }
  return word;
}

}  // namespace

std::uint32_t SumWordBytes(const unsigned char* data, std::size_t size, unsigned phase) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  phase &= 3;
  // Bytes before the first whole word.
  for (; i < size && ((phase + i) & 3) != 0; ++i) sum += WordByteWeight(data[i], phase + i);
  // Whole words, four running sums so the loop does not wait on one adder.
  std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (; i + 16 <= size; i += 16) {
    s0 += LoadWord(data + i);
    s1 += LoadWord(data + i + 4);
    s2 += LoadWord(data + i + 8);
    s3 += LoadWord(data + i + 12);
  }
  for (; i + 4 <= size; i += 4) s0 += LoadWord(data + i);
  sum += s0 + s1 + s2 + s3;
  // Bytes of a last, partial word; the missing ones count as zero.
  for (unsigned place = 0; i < size; ++i, ++place) sum += WordByteWeight(data[i], place);
  return sum;
}

}  // namespace refit::engine

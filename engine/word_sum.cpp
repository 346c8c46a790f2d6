#include "engine/word_sum.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define REFIT_WORD_SUM_X86 1
#if __has_include(<sys/platform/x86.h>)
// The C library's record of the processor's features, taken when the program was loaded: asking
// it costs no CPUID instruction (slow under a hypervisor) and needs no start-up code of its own.
// Its inline functions return C's _Bool, which g++ takes in C++ and clang++ does not; it is
// the same type as bool.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define REFIT_WORD_SUM_LIBC_FEATURES 1
#endif
#else
#define REFIT_WORD_SUM_X86 0
#endif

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

// Each kernel sums `words` whole big-endian words from `data`, which need not be aligned.
using Kernel = std::uint32_t (*)(const unsigned char* data, std::size_t words);

std::uint32_t SumWordsScalar(const unsigned char* data, std::size_t words) {
  std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;  // four adders, so no add waits on the last
  std::size_t i = 0;
  for (; i + 4 <= words; i += 4) {
    s0 += LoadWord(data + 4 * i);
    s1 += LoadWord(data + 4 * i + 4);
    s2 += LoadWord(data + 4 * i + 8);
    s3 += LoadWord(data + 4 * i + 12);
  }
  for (; i < words; ++i) s0 += LoadWord(data + 4 * i);
  return s0 + s1 + s2 + s3;
}

#if REFIT_WORD_SUM_X86
// SSE2 has no byte shuffle, so the words are not turned round one by one. Each 32-bit lane, loaded
// in the processor's (little-endian) order, holds the word's bytes m0 m1 m2 m3 as
// m0 | m1 << 8 | m2 << 16 | m3 << 24; masking and shifting split it into m0 | m2 << 16 and
// m1 | m3 << 16, whose 16-bit halves add up the bytes of one place each. Two pairs of such sums
// take turns, so in a run of 256 vectors a half takes 128 bytes of at most 255 and cannot
// overflow; after each run the halves move into 32-bit totals of each place. The sum is then
// m0s << 24 + m1s << 16 + m2s << 8 + m3s, modulo 2^32, where a total that wrapped round changes
// nothing.
__attribute__((target("sse2"))) std::uint32_t SumWordsSse2(const unsigned char* data,
                                                           std::size_t words) {
  const __m128i low_bytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i low_half = _mm_set1_epi32(0x0000FFFF);
  __m128i total0 = _mm_setzero_si128(), total1 = total0, total2 = total0, total3 = total0;
  const std::size_t vectors = words / 4;
  for (std::size_t v = 0; v < vectors;) {
    const std::size_t end = std::min(vectors, v + 256);
    __m128i even_a = _mm_setzero_si128(), odd_a = even_a, even_b = even_a, odd_b = even_a;
    for (; v + 2 <= end; v += 2) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * v));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * v + 16));
      even_a = _mm_add_epi32(even_a, _mm_and_si128(x, low_bytes));
      odd_a = _mm_add_epi32(odd_a, _mm_and_si128(_mm_srli_epi32(x, 8), low_bytes));
      even_b = _mm_add_epi32(even_b, _mm_and_si128(y, low_bytes));
      odd_b = _mm_add_epi32(odd_b, _mm_and_si128(_mm_srli_epi32(y, 8), low_bytes));
    }
    if (v < end) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * v));
      even_a = _mm_add_epi32(even_a, _mm_and_si128(x, low_bytes));
      odd_a = _mm_add_epi32(odd_a, _mm_and_si128(_mm_srli_epi32(x, 8), low_bytes));
      ++v;
    }
    total0 = _mm_add_epi32(total0, _mm_and_si128(even_a, low_half));
    total0 = _mm_add_epi32(total0, _mm_and_si128(even_b, low_half));
    total2 = _mm_add_epi32(total2, _mm_srli_epi32(even_a, 16));
    total2 = _mm_add_epi32(total2, _mm_srli_epi32(even_b, 16));
    total1 = _mm_add_epi32(total1, _mm_and_si128(odd_a, low_half));
    total1 = _mm_add_epi32(total1, _mm_and_si128(odd_b, low_half));
    total3 = _mm_add_epi32(total3, _mm_srli_epi32(odd_a, 16));
    total3 = _mm_add_epi32(total3, _mm_srli_epi32(odd_b, 16));
  }
  const __m128i sum =
      _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(total0, 24), _mm_slli_epi32(total1, 16)),
                    _mm_add_epi32(_mm_slli_epi32(total2, 8), total3));
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] +
         SumWordsScalar(data + 16 * vectors, words - 4 * vectors);
}

__attribute__((target("avx2"))) std::uint32_t SumWordsAvx2(const unsigned char* data,
                                                           std::size_t words) {
  // Reverses the four bytes of every word.
  const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2,
                                        1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
  std::size_t i = 0;
  for (; i + 32 <= words; i += 32) {
    const unsigned char* p = data + 4 * i;
    a0 = _mm256_add_epi32(
        a0, _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), swap));
    a1 = _mm256_add_epi32(
        a1,
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), swap));
    a2 = _mm256_add_epi32(
        a2,
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64)), swap));
    a3 = _mm256_add_epi32(
        a3,
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 96)), swap));
  }
  for (; i + 8 <= words; i += 8) {
    a0 = _mm256_add_epi32(
        a0, _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 4 * i)),
                                swap));
  }
  const __m256i total = _mm256_add_epi32(_mm256_add_epi32(a0, a1), _mm256_add_epi32(a2, a3));
  const __m128i half =
      _mm_add_epi32(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), half);
  // Clears the upper halves of the vector registers: left set, they slow every SSE instruction
  // the program runs afterwards (the compiler does not always do this for a target function).
  _mm256_zeroupper();
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + SumWordsScalar(data + 4 * i, words - i);
}
#endif

Kernel KernelFor(WordSumKernel kernel) {
  switch (kernel) {
#if REFIT_WORD_SUM_X86
    case WordSumKernel::kSse2:
      return SumWordsSse2;
    case WordSumKernel::kAvx2:
      return SumWordsAvx2;
#endif
    default:
      return SumWordsScalar;
  }
}

WordSumKernel WidestKernel() {
  if (WordSumKernelAvailable(WordSumKernel::kAvx2)) return WordSumKernel::kAvx2;
  if (WordSumKernelAvailable(WordSumKernel::kSse2)) return WordSumKernel::kSse2;
  return WordSumKernel::kScalar;
}

// The kernel every SumWordBytes call uses, taken at the first call: the processor does not
// change, and a function-local static is ready whenever the first call comes.
Kernel ActiveKernel() {
  static const Kernel kernel = KernelFor(WidestKernel());
  return kernel;
}

std::uint32_t SumSpan(Kernel kernel, const unsigned char* data, std::size_t size, unsigned phase) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  phase &= 3;
  // Bytes before the first whole word.
  for (; i < size && ((phase + i) & 3) != 0; ++i) sum += WordByteWeight(data[i], phase + i);
  const std::size_t words = (size - i) / 4;
  sum += kernel(data + i, words);
  i += 4 * words;
  // Bytes of a last, partial word; the missing ones count as zero.
  for (unsigned place = 0; i < size; ++i, ++place) sum += WordByteWeight(data[i], place);
  return sum;
}

}  // namespace

bool WordSumKernelAvailable(WordSumKernel kernel) {
  switch (kernel) {
    case WordSumKernel::kScalar:
      return true;
#if REFIT_WORD_SUM_X86
#if defined(REFIT_WORD_SUM_LIBC_FEATURES)
    case WordSumKernel::kSse2:
      return CPU_FEATURE_ACTIVE(SSE2);
    case WordSumKernel::kAvx2:
      return CPU_FEATURE_ACTIVE(AVX2);  // also says the system saves the AVX registers
#else
    case WordSumKernel::kSse2:
      __builtin_cpu_init();  // may run before the constructors that would otherwise do it
      return __builtin_cpu_supports("sse2");
    case WordSumKernel::kAvx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#endif
#endif
    default:
      return false;
  }
}

WordSumKernel ActiveWordSumKernel() {
  return WidestKernel();
}

std::uint32_t SumWordBytes(const unsigned char* data, std::size_t size, unsigned phase) {
  return SumSpan(ActiveKernel(), data, size, phase);
}

std::uint32_t SumWordBytesWith(WordSumKernel kernel, const unsigned char* data, std::size_t size,
                               unsigned phase) {
  return SumSpan(KernelFor(WordSumKernelAvailable(kernel) ? kernel : WordSumKernel::kScalar), data,
                 size, phase);
}

}  // namespace refit::engine

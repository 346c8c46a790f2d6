// Word sums, table checksums, the whole-file adjustment and the sums of staged writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "tests/support/test_files.h"

#include "engine/font_repair.h"
#include "engine/staged_writes.h"
#include "engine/word_sum.h"
#include "tests/support/sfnt_reader.h"

namespace refit::engine {
namespace {

using test::WordSum;

using File = test::TempStream;
using test::StreamWith;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(EngineChecksum, SpansAddUpToTheWholeRange) {
  const std::string bytes = RandomBytes(1003, 1);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::uint32_t whole = WordSum(bytes, 0, bytes.size());
  EXPECT_EQ(SumWordBytes(data, bytes.size(), 0), whole);
  // Any split, at any place in a word, gives the same sum.
  for (std::size_t split : {1u, 2u, 3u, 4u, 5u, 17u, 500u, 1002u}) {
    std::uint32_t sum =
        SumWordBytes(data, split, 0) + SumWordBytes(data + split, bytes.size() - split, split % 4);
    EXPECT_EQ(sum, whole) << "split at " << split;
  }
}

// Every kernel the processor has gives the sums of the independent reference (test::WordSum) for
// spans of any length, at any address and any place in a word, also where every add carries.
TEST(EngineWordSum, EveryKernelAgreesWithTheReference) {
  struct Case {
    const char* label;
    std::size_t length;
    unsigned phase;
    bool all_ones;  // 0xFF bytes: the largest words, a carry out of every add
  };
  const Case cases[] = {
      {"empty", 0, 0, false},
      {"one byte", 1, 0, false},
      {"three bytes after the word's first byte", 3, 1, false},
      {"one word", 4, 0, false},
      {"a word split across two", 4, 2, false},
      {"seven bytes", 7, 3, false},
      {"just under one wide step", 15, 0, false},
      {"one SSE2 step and a byte", 17, 0, false},
      {"63 bytes, off a word", 63, 1, false},
      {"one SSE2 unrolled step", 64, 0, false},
      {"one AVX2 unrolled step and a partial word", 131, 0, false},
      {"one AVX2 step short of a word", 124, 0, false},
      {"several unrolled steps and tails", 1000 + 13, 2, false},
      {"the pass buffer", engine::kReadBufferSize, 0, false},
      {"the pass buffer, partial last word", engine::kReadBufferSize + 3, 0, false},
      {"a large read block, off a word", 256 * 1024 + 5, 3, false},
      {"all ones, carries everywhere", 4096 + 7, 0, true},
      {"all ones, off a word", 300, 1, true},
      {"all ones, many 4 KiB runs and a partial word", engine::kReadBufferSize + 3, 0, true},
      {"all ones, a large read block", 256 * 1024, 2, true},
  };
  const WordSumKernel kernels[] = {WordSumKernel::kScalar, WordSumKernel::kSse2,
                                   WordSumKernel::kAvx2};
  const char* const names[] = {"scalar", "sse2", "avx2"};
  int kernels_run = 0;
  for (int k = 0; k < 3; ++k) {
    if (!WordSumKernelAvailable(kernels[k])) continue;
    ++kernels_run;
    for (const Case& c : cases) {
      // The span starts at every place in a word and at several places in a 32-byte line.
      for (std::size_t shift : {0u, 1u, 2u, 3u, 5u, 8u, 17u, 31u}) {
        std::string bytes = RandomBytes(shift + c.length + 8, static_cast<unsigned>(c.length));
        if (c.all_ones) bytes.assign(bytes.size(), '\xFF');
        // The span's first byte stands at `phase` in a word that starts `word` bytes in.
        const std::size_t word = shift;
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + word + c.phase;
        const std::uint32_t expected =
            WordSum(bytes, word, c.phase + c.length) - WordSum(bytes, word, c.phase);
        EXPECT_EQ(SumWordBytesWith(kernels[k], data, c.length, c.phase), expected)
            << names[k] << ", " << c.label << ", " << shift << " bytes in";
      }
    }
  }
  EXPECT_GE(kernels_run, 1);
}

// SumWordBytes runs the widest kernel the processor has.
TEST(EngineWordSum, TheWidestAvailableKernelIsChosen) {
  const WordSumKernel active = ActiveWordSumKernel();
  EXPECT_TRUE(WordSumKernelAvailable(active));
  if (WordSumKernelAvailable(WordSumKernel::kAvx2)) {
    EXPECT_EQ(active, WordSumKernel::kAvx2);
  } else if (WordSumKernelAvailable(WordSumKernel::kSse2)) {
    EXPECT_EQ(active, WordSumKernel::kSse2);
  }
#if defined(__x86_64__)
  EXPECT_TRUE(WordSumKernelAvailable(WordSumKernel::kSse2)) << "every x86-64 processor has SSE2";
#endif
  const std::string bytes = RandomBytes(5003, 9);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_EQ(SumWordBytes(data + 1, 5001, 1), SumWordBytesWith(active, data + 1, 5001, 1));
}

struct TableCase {
  const char* label;
  std::size_t file_size;
  std::uint32_t offset;
  std::uint32_t length;
};

TEST(EngineChecksum, TableChecksumCountsOnlyTheTableCompletedWithZeros) {
  const TableCase cases[] = {
      {"empty table", 64, 16, 0},
      {"five bytes, nonzero bytes after", 64, 8, 5},
      {"unaligned start", 64, 13, 22},
      {"exactly one buffer", 60000, 4, 20000},
      {"several buffers and a partial word", 70001, 12, 65003},
      {"table ends at the end of the file", 41, 20, 21},
      {"table runs past the end of the file: the missing bytes count as zero", 41, 20, 40},
  };
  RebaseEngine repair;
  for (const TableCase& c : cases) {
    const std::string bytes = RandomBytes(c.file_size, c.length);
    File file = StreamWith(bytes);
    EXPECT_EQ(repair.TableChecksum(file.get(), c.offset, c.length),
              WordSum(bytes, c.offset, c.length))
        << c.label;
  }
}

TEST(EngineChecksum, FileAdjustmentMakesTheFileSumToTheBase) {
  for (std::size_t size : {0u, 1u, 4u, 19999u, 20000u, 20001u, 45678u}) {
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    File file = StreamWith(bytes);
    RepackEngine repair;
    EXPECT_EQ(repair.FileChecksumAdjustment(file.get()),
              kChecksumAdjustmentBase - WordSum(bytes, 0, bytes.size()))
        << size << " bytes";
  }
}

// Stages a big-endian field over `bytes` as the engine does (with the old value read from the
// untouched bytes) and makes the same write to `patched`, the bytes as the writes leave them.
void StageOver(StagedWrites& staged, const std::string& bytes, std::string& patched,
               std::uint64_t at, unsigned width, std::uint32_t value) {
  std::uint32_t old_value = 0;
  for (unsigned i = 0; i < width; ++i) {
    old_value = old_value << 8 | static_cast<unsigned char>(bytes[at + i]);
    patched[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
  }
  staged.Stage(at, width, value, old_value);
}

TEST(EngineChecksum, StagedWritesCountAsIfMade) {
  // Overlapping and unaligned writes; the later write to a byte wins.
  std::string bytes = RandomBytes(200, 7);
  StagedWrites staged;
  std::string patched = bytes;
  auto stage = [&](std::uint64_t at, unsigned width, std::uint32_t value) {
    StageOver(staged, bytes, patched, at, width, value);
  };
  stage(10, 2, 0xBEEF);
  stage(11, 4, 0x01020304);
  stage(57, 4, 0);
  stage(100, 2,
        static_cast<unsigned char>(bytes[100]) << 8 | static_cast<unsigned char>(bytes[101]));
  for (auto [begin, length] :
       {std::pair<std::size_t, std::size_t>{0, 200}, {9, 7}, {11, 3}, {56, 5}, {99, 50}}) {
    EXPECT_EQ(WordSum(bytes, begin, length) + staged.SumDelta(begin, length),
              WordSum(patched, begin, length))
        << begin << "+" << length;
  }
  EXPECT_TRUE(staged.ChangesBytes());

  // Made for real, the writes give the patched bytes.
  File file = StreamWith(bytes);
  ASSERT_TRUE(staged.Commit(file.get()));
  std::rewind(file.get());
  std::string written(bytes.size(), '\0');
  ASSERT_EQ(std::fread(written.data(), 1, written.size(), file.get()), written.size());
  EXPECT_EQ(written, patched);
}

// A pass sums between its writes: what is staged after a sum counts with what was staged
// before it, a later write to the same bytes wins, and one that puts a byte back as it stands
// takes it out of the runs.
TEST(EngineChecksum, WritesStagedBetweenSumsCountTogether) {
  const std::string bytes = RandomBytes(120, 11);
  StagedWrites staged;
  std::string patched = bytes;
  auto stage = [&](std::uint64_t at, unsigned width, std::uint32_t value) {
    StageOver(staged, bytes, patched, at, width, value);
  };
  auto sums_agree = [&] {
    for (auto [begin, length] : {std::pair<std::size_t, std::size_t>{0, 120}, {8, 12}, {60, 40}}) {
      EXPECT_EQ(WordSum(bytes, begin, length) + staged.SumDelta(begin, length),
                WordSum(patched, begin, length))
          << begin << "+" << length;
    }
  };
  stage(64, 4, 0xA1B2C3D4);
  stage(90, 2, 0x1234);
  sums_agree();
  stage(12, 4, 0x0BADF00D);  // before the bytes staged so far
  stage(66, 4, 0x55667788);  // over the end of the first write
  sums_agree();
  stage(90, 2,  // back to what the file holds
        static_cast<unsigned char>(bytes[90]) << 8 | static_cast<unsigned char>(bytes[91]));
  sums_agree();
  std::string from_runs = bytes;
  std::uint64_t last_end = 0;
  for (const ByteRun& run : staged.Runs()) {
    EXPECT_TRUE(last_end == 0 || run.position > last_end);  // in order, apart
    EXPECT_EQ(run.before, bytes.substr(run.position, run.before.size()));
    from_runs.replace(run.position, run.after.size(), run.after);
    last_end = run.position + run.after.size();
  }
  EXPECT_EQ(from_runs, patched);
  EXPECT_EQ(staged.Runs().size(), 2u);  // 12..15 and 64..69
}

TEST(EngineChecksum, RewritingTheSameValuesChangesNoByte) {
  StagedWrites staged;
  staged.Stage(4, 4, 0x11223344, 0x11223344);
  staged.Stage(8, 2, 0x5566, 0x5566);
  EXPECT_FALSE(staged.ChangesBytes());
  EXPECT_EQ(staged.SumDelta(0, 100), 0u);
}

}  // namespace
}  // namespace refit::engine

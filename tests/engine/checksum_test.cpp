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
#include "tests/engine/repair_fixture.h"
#include "tests/support/font_builder.h"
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

// The repair's sums, taken in one read through the file: every table's checksum (its last word
// completed with zeros, 'head' with checkSumAdjustment as 0) and the whole file's, for tables
// at any alignment and of any length, in a font read whole (at most 20000 bytes), one read in
// blocks of the pass's buffer and one read in blocks of 256 KiB.
TEST(EngineChecksum, TheRepairsSumsAreTheTablesAndTheFiles) {
  struct Case {
    const char* label;
    std::size_t table_size;
    test::Padding padding;
  };
  const Case cases[] = {
      {"empty table", 0, test::Padding::kZero},
      {"five bytes, garbage padding after", 5, test::Padding::kGarbage},
      {"unaligned tables after it", 22, test::Padding::kNone},
      {"a font of more than 20000 bytes", 20001, test::Padding::kNone},
      {"several buffers and a partial word", 65003, test::Padding::kNone},
      {"across the 256 KiB blocks", 300001, test::Padding::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::FontOptions options;
    options.checksums = test::Checksums::kWrong;
    options.padding = c.padding;
    options.extra_tables = {{"aaaa", RandomBytes(c.table_size, 7)}};
    options.table_order = {"aaaa", "head", "maxp", "post", "name"};
    const test::RepairRun run = test::Rebase(test::BuildFont(options).bytes);
    ASSERT_TRUE(run.outcome.ok) << run.outcome.error;
    const test::SfntView view = test::ReadSfnt(run.after);
    ASSERT_FALSE(view.directory.empty());
    for (const test::DirectoryEntry& entry : view.directory) {
      std::uint32_t sum = WordSum(run.after, entry.offset, entry.length);
      if (entry.tag == "head") sum -= WordSum(run.after, entry.offset + 8, 4);
      EXPECT_EQ(entry.check_sum, sum) << entry.tag;
    }
    EXPECT_EQ(WordSum(run.after, 0, run.after.size()), kChecksumAdjustmentBase);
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

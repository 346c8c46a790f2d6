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

TEST(EngineChecksum, StagedWritesCountAsIfMade) {
  // Overlapping and unaligned writes; the later write to a byte wins.
  std::string bytes = RandomBytes(200, 7);
  StagedWrites staged;
  std::string patched = bytes;
  auto stage = [&](std::uint64_t at, unsigned width, std::uint32_t value) {
    std::uint32_t old_value = 0;
    for (unsigned i = 0; i < width; ++i) {
      old_value = old_value << 8 | static_cast<unsigned char>(bytes[at + i]);
      patched[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
    }
    staged.Stage(at, width, value, old_value);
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

TEST(EngineChecksum, RewritingTheSameValuesChangesNoByte) {
  StagedWrites staged;
  staged.Stage(4, 4, 0x11223344, 0x11223344);
  staged.Stage(8, 2, 0x5566, 0x5566);
  EXPECT_FALSE(staged.ChangesBytes());
  EXPECT_EQ(staged.SumDelta(0, 100), 0u);
}

}  // namespace
}  // namespace refit::engine

// Big-endian field access on a stream.
#include "engine/field_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/test_files.h"

namespace refit::engine {
namespace {

using File = test::TempStream;
using test::StreamWith;

// Reads from the start whatever the position was, and leaves the stream at its end. The rewind
// also lets a read follow a write on the same stream. c stays an int so that a 0xFF byte isn't
// taken for EOF.
std::string Contents(std::FILE* file) {
  std::rewind(file);
  std::string bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
  return bytes;
}

TEST(EngineFieldIo, ReadsBigEndianAndAdvances) {
  // The length is passed because a plain C string would stop at the zero byte, after four of the
  // seven bytes.
  File file = StreamWith(std::string("\x96\xC1\x4E\x18\x00\xFF\x80", 7));
  EXPECT_EQ(ReadBE16(file.get()), 0x96C1);
  EXPECT_EQ(std::ftell(file.get()), 2);
  std::rewind(file.get());
  EXPECT_EQ(ReadBE32(file.get()), 0x96C14E18u);
  EXPECT_EQ(ReadBE16(file.get()), 0x00FF);
  EXPECT_EQ(std::ftell(file.get()), 6);
}

TEST(EngineFieldIo, BytesPastTheEndReadAsZero) {
  File file = StreamWith(std::string("\x12\x34\x56", 3));
  std::fseek(file.get(), 1, SEEK_SET);
  // Bytes 0x34 and 0x56 remain and fill the high end; the two missing ones count as zero.
  EXPECT_EQ(ReadBE32(file.get()), 0x34560000u);
  EXPECT_EQ(ReadBE16(file.get()), 0u);
}

TEST(EngineFieldIo, WritesBigEndianIgnoringHigherBits) {
  File file = StreamWith(std::string(8, '\0'));
  WriteBE16(file.get(), 0xABCD1234);  // only the low 16 bits count
  WriteBE32(file.get(), 0x89ABCDEF);
  EXPECT_EQ(std::ftell(file.get()), 6);
  // The last two bytes are still zero, so the writes touched just the six they should.
  EXPECT_EQ(Contents(file.get()), std::string("\x12\x34\x89\xAB\xCD\xEF\x00\x00", 8));
}

TEST(EngineFieldIo, WrittenValuesReadBack) {
  for (std::uint32_t value :
       {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x10000u, 0xB1B0AFBAu, 0xFFFFFFFFu}) {
    File file = StreamWith(std::string(6, '\0'));
    WriteBE16(file.get(), value);
    WriteBE32(file.get(), value);
    std::rewind(file.get());
    // For 0x10000 the 16-bit field reads back 0, while the 32-bit one keeps the whole value.
    EXPECT_EQ(ReadBE16(file.get()), value & 0xFFFF) << value;
    EXPECT_EQ(ReadBE32(file.get()), value) << value;
  }
}

}  // namespace
}  // namespace refit::engine

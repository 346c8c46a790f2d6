/*
 * Moves fixed-size big-endian numbers between a stdio stream and integers, one byte at a time, so
 * the host's byte order plays no part. Both readers fill a small buffer through one helper and
 * assemble it with the in-memory loaders.
 */
#include "engine/field_io.h"

#include <cstring>

namespace refit::engine {
namespace {

// Reads up to size bytes; whatever the stream does not deliver stays zero.
void ReadField(std::FILE* file, unsigned char* bytes, std::size_t size) {
  // Clearing first gives a short read a defined value: if the stream ends after the single byte
  // 0x12, ReadBE16 returns 0x1200.
  std::memset(bytes, 0, size);
  std::size_t got = std::fread(bytes, 1, size, file);
  (void)got;
}

}  // namespace

std::uint16_t ReadBE16(std::FILE* file) {
  unsigned char bytes[2];
  ReadField(file, bytes, sizeof bytes);
  return LoadBE16(bytes);
}

std::uint32_t ReadBE32(std::FILE* file) {
  unsigned char bytes[4];
  ReadField(file, bytes, sizeof bytes);
  return LoadBE32(bytes);
}

void WriteBE16(std::FILE* file, std::uint32_t value) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8 & 0xFF),
                                  static_cast<unsigned char>(value & 0xFF)};
  std::fwrite(bytes, 1, sizeof bytes, file);
}

void WriteBE32(std::FILE* file, std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24 & 0xFF),
                                  static_cast<unsigned char>(value >> 16 & 0xFF),
                                  static_cast<unsigned char>(value >> 8 & 0xFF),
                                  static_cast<unsigned char>(value & 0xFF)};
  std::fwrite(bytes, 1, sizeof bytes, file);
}

}  // namespace refit::engine

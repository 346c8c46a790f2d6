// Big-endian fields. ReadBE16/ReadBE32/WriteBE16/WriteBE32 work on an open font stream, for the
// library's callers: each at the stream's current position, leaving the stream just past the
// field, none reporting an error. The engine itself reads through FontBytes
// (engine/font_bytes.h) and takes fields from the bytes read with LoadBE16/LoadBE32.
#ifndef TTFREFIT_ENGINE_FIELD_IO_H_
#define TTFREFIT_ENGINE_FIELD_IO_H_

#include <cstdint>
#include <cstdio>

namespace refit::engine {

// Reads 2 bytes b0 b1 and returns b0 * 256 + b1. Bytes past the end of the stream read as zero.
std::uint16_t ReadBE16(std::FILE* file);

// Reads 4 bytes and returns them as a big-endian unsigned 32-bit number. Bytes past the end of the
// stream read as zero.
std::uint32_t ReadBE32(std::FILE* file);

// Writes bits 15..8 of value, then bits 7..0; higher bits are ignored.
void WriteBE16(std::FILE* file, std::uint32_t value);

// Writes bits 31..24, 23..16, 15..8 and 7..0 of value, in this order.
void WriteBE32(std::FILE* file, std::uint32_t value);

// The same big-endian layout for fields already in memory.
inline std::uint16_t LoadBE16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}
inline std::uint32_t LoadBE32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_FIELD_IO_H_

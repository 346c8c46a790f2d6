// Big-endian fields in memory: the engine reads a font's bytes through FontBytes
// (engine/font_bytes.h) and takes its fields from the bytes read with these.
#ifndef TTFREFIT_ENGINE_FIELD_IO_H_
#define TTFREFIT_ENGINE_FIELD_IO_H_

#include <cstdint>

namespace refit::engine {

// Bytes b0 b1 as b0 * 256 + b1, and b0 b1 b2 b3 as a big-endian unsigned 32-bit number.
inline std::uint16_t LoadBE16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}
inline std::uint32_t LoadBE32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_FIELD_IO_H_

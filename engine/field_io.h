// Big-endian field access on an open font stream. Each function works at the stream's current
// position and leaves the stream just past the field; none reports an error.
#ifndef TTFREFIT_ENGINE_FIELD_IO_H_
#define TTFREFIT_ENGINE_FIELD_IO_H_

#include <cstddef>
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

// Reads up to `size` bytes at file position `position` into `buffer` and returns how many it got
// (fewer at the end of the file or on an error). A stream on a file descriptor is read with
// pread, past the stream's buffer; the stream must hold no unwritten data. While a FileImage of
// the stream lives on the calling thread, the bytes come from the image.
std::size_t ReadBlock(std::FILE* file, unsigned char* buffer, std::size_t size,
                      std::uint64_t position);

// The whole of a small file, read once: while the image lives, ReadBlock on this thread serves
// `file` from it, so the repair's many small reads of a small font cost no system call. The
// bytes must be the file as it stands, and stay so (the file is locked, and checked again before
// it is written).
class FileImage {
 public:
  FileImage(std::FILE* file, const unsigned char* bytes, std::size_t size);
  ~FileImage();
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  // The image of `file` on this thread, or null.
  static const FileImage* Of(std::FILE* file);
  std::size_t size() const { return size_; }
  std::size_t Read(unsigned char* buffer, std::size_t size, std::uint64_t position) const;

 private:
  std::FILE* file_;
  const unsigned char* bytes_;
  std::size_t size_;
  const FileImage* previous_;
};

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

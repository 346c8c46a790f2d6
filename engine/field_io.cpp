#include "engine/field_io.h"

#include <algorithm>
#include <cstring>

#include "engine/host_file.h"

namespace refit::engine {
namespace {

// Reads up to size bytes; whatever the stream does not deliver stays zero.
void ReadField(std::FILE* file, unsigned char* bytes, std::size_t size) {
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

// Reads up to `size` bytes at `position` into `buffer`. A stream on a file descriptor is read
// straight from the descriptor: the stream's own 4 KiB buffer would split each block into two
// reads and copy part of it twice. The stream holds no unwritten data while the engine reads
// (all writes come last), and every later access through the stream seeks first.
namespace {
thread_local const FileImage* t_image = nullptr;
}  // namespace

FileImage::FileImage(std::FILE* file, const unsigned char* bytes, std::size_t size)
    : file_(file), bytes_(bytes), size_(size), previous_(t_image) {
  t_image = this;
}

FileImage::~FileImage() {
  t_image = previous_;
}

const FileImage* FileImage::Of(std::FILE* file) {
  for (const FileImage* image = t_image; image != nullptr; image = image->previous_) {
    if (image->file_ == file) return image;
  }
  return nullptr;
}

std::size_t FileImage::Read(unsigned char* buffer, std::size_t size, std::uint64_t position) const {
  if (position >= size_) return 0;
  const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - position));
  std::memcpy(buffer, bytes_ + position, got);
  return got;
}

std::size_t ReadBlock(std::FILE* file, unsigned char* buffer, std::size_t size,
                      std::uint64_t position) {
  if (const FileImage* image = FileImage::Of(file)) return image->Read(buffer, size, position);
  const int descriptor = ::fileno(file);
  if (descriptor < 0) {
    if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, size, file);
  }
  return ReadDescriptorAt(descriptor, buffer, size, position);
}

}  // namespace refit::engine

#include "engine/table_reader.h"

#include "engine/field_io.h"

namespace refit::engine {

bool TableReader::Bytes(std::uint64_t at, unsigned char* out, std::size_t n) {
  const char* why = nullptr;
  if (!Holds(at, n)) {
    why = "outside the table";
  } else if (std::fseek(file_, static_cast<long>(offset_ + at), SEEK_SET) != 0) {
    why = "the seek failed";
  } else if (std::fread(out, 1, n, file_) != n) {
    why = std::ferror(file_) ? "read error" : "the file ends before it";
  }
  if (why == nullptr) return true;
  error_ = "cannot read " + name_ + " at offset " + std::to_string(at) + " (" + std::to_string(n) +
           " bytes): " + why;
  return false;
}

bool TableReader::U16(std::uint64_t at, std::uint16_t& value) {
  unsigned char bytes[2];
  if (!Bytes(at, bytes, sizeof bytes)) return false;
  value = LoadBE16(bytes);
  return true;
}

bool TableReader::U32(std::uint64_t at, std::uint32_t& value) {
  unsigned char bytes[4];
  if (!Bytes(at, bytes, sizeof bytes)) return false;
  value = LoadBE32(bytes);
  return true;
}

}  // namespace refit::engine

// One bounded reader for the fields of a table of an open font. Every read says whether it
// succeeded: it fails when the field does not lie wholly inside the table (checked without
// overflow: at + n <= length), when the seek fails, or when the file gives fewer bytes. It reads
// the table in windows of up to 4 KiB, so the fields of a table (the name records) cost one
// read, not one per field.
#ifndef TTFREFIT_ENGINE_TABLE_READER_H_
#define TTFREFIT_ENGINE_TABLE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/table_record.h"

namespace refit::engine {

class TableReader {
 public:
  // Reads `table` of `file`; `name` names it in messages ("name", "head", "the name records").
  TableReader(std::FILE* file, const TableRecord& table, std::string name)
      : file_(file), offset_(table.offset), length_(table.length), name_(std::move(name)) {}
  TableReader(std::FILE* file, std::uint64_t offset, std::uint64_t length, std::string name)
      : file_(file), offset_(offset), length_(length), name_(std::move(name)) {}

  // True when the n bytes at table offset `at` lie inside the table.
  bool Holds(std::uint64_t at, std::uint64_t n) const { return n <= length_ && at <= length_ - n; }

  bool Bytes(std::uint64_t at, unsigned char* out, std::size_t n);
  bool U16(std::uint64_t at, std::uint16_t& value);
  bool U32(std::uint64_t at, std::uint32_t& value);

  // The file position of table offset `at`.
  std::uint64_t FilePosition(std::uint64_t at) const { return offset_ + at; }
  std::uint64_t length() const { return length_; }

  // Why the last read failed, for the outcome: "cannot read 'head' at offset 50 (2 bytes): ...".
  const std::string& error() const { return error_; }

 private:
  std::FILE* file_;
  std::uint64_t offset_;
  std::uint64_t length_;
  std::string name_;
  std::string error_;
  static constexpr std::size_t kWindow = 4096;
  unsigned char window_[kWindow];
  std::uint64_t window_at_ = 0;  // table offset of window_[0]
  std::size_t window_size_ = 0;  // bytes held
};

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_TABLE_READER_H_

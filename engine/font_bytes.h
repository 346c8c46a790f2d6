// The engine's one reader of a font's bytes. The table directory, the naming step, the table
// pass and its sums, the warnings and the look at a font's own sums during recovery all read
// through a FontBytes, as every table parser reads through one buffer of the font.
//
// Every read goes down one way: the host file's positioned read (ReadDescriptorAt,
// engine/host_file.h), which leaves the stream's position alone, or, for a stream without a file
// descriptor (a front end's opener may give one), the stream itself after a seek. Reads end at
// the file's size once it is known. The reader keeps one copy of what it read: the whole font
// when it was loaded once (LoadWhole), or else a 4 KiB window over the last small read, so that
// the fields of one table (the name records) cost one read, not one per field.
#ifndef TTFREFIT_ENGINE_FONT_BYTES_H_
#define TTFREFIT_ENGINE_FONT_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "engine/table_record.h"

namespace refit::engine {

class FontBytes {
 public:
  // Reads `file`, which stays the caller's and must hold no unwritten data while it is read.
  explicit FontBytes(std::FILE* file);
  FontBytes(const FontBytes&) = delete;
  FontBytes& operator=(const FontBytes&) = delete;

  // The file's size, taken where it is already known (under the lock); reads end there.
  void SetSize(std::uint64_t size) { size_ = size; }
  // Finds the size from the stream (a seek to its end) unless it is known; false when the stream
  // cannot tell it.
  bool FindSize();
  bool size_known() const { return size_ != kUnknown; }
  std::uint64_t size() const { return size_; }

  // Reads the whole file once, when its size is known and at most `limit` bytes: every later read
  // is then served from memory. False (nothing kept) when it is larger or does not read whole.
  bool LoadWhole(std::size_t limit);

  // Copies up to `n` bytes at `position` into `out` and returns how many it got: fewer at the end
  // of the file or on an error. Large reads go straight to the file.
  std::size_t Read(std::uint64_t position, unsigned char* out, std::size_t n);

  // Exactly `n` bytes at `position`; false, with why not in `why` ("the seek failed", "read
  // error", "the file ends before it").
  bool ReadExactly(std::uint64_t position, unsigned char* out, std::size_t n, const char*& why);

  // True once a read of a stream without a descriptor failed, in the bytes asked for, with the
  // stream's error set.
  bool read_error() const { return read_error_; }

 private:
  static constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::size_t kWindow = 4096;

  // Fetch, noting a read error in the bytes asked for.
  std::size_t ReadAsked(std::uint64_t position, unsigned char* out, std::size_t n,
                        const char*& why);
  // Up to `n` bytes at `position`, from the copy or the file; `why` says why fewer.
  std::size_t Fetch(std::uint64_t position, unsigned char* out, std::size_t n, const char*& why);
  // The one way down to the file: at most `n` bytes at `position`; `why` says why fewer.
  std::size_t ReadFile(std::uint64_t position, unsigned char* out, std::size_t n, const char*& why);

  std::FILE* file_;
  int descriptor_;
  std::uint64_t size_ = kUnknown;
  bool read_error_ = false;
  std::unique_ptr<unsigned char[]> whole_;  // the whole file, once loaded
  unsigned char window_[kWindow];
  const unsigned char* held_ = window_;  // what is held: whole_ or window_
  std::uint64_t held_at_ = 0;            // file position of held_[0]
  std::size_t held_size_ = 0;            // bytes held
};

// One table of a font (or any span of it, such as the name records), read through its FontBytes.
// Every read says whether it succeeded: it fails when the field does not lie wholly inside the
// table (checked without overflow: at + n <= length) or when the file does not give it.
class TableView {
 public:
  // `name` names the table in messages ("the naming table", "'head'", "the name records").
  TableView(FontBytes& bytes, const TableRecord& table, std::string name)
      : bytes_(bytes), offset_(table.offset), length_(table.length), name_(std::move(name)) {}
  TableView(FontBytes& bytes, std::uint64_t offset, std::uint64_t length, std::string name)
      : bytes_(bytes), offset_(offset), length_(length), name_(std::move(name)) {}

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
  FontBytes& bytes_;
  std::uint64_t offset_;
  std::uint64_t length_;
  std::string name_;
  std::string error_;
};

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_FONT_BYTES_H_

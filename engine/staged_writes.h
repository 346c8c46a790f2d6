// Field writes that the repair has decided on but not yet made. The engine reads and checks the
// whole font first and stages every write; only when all checks have passed are the writes made,
// so a font that fails a check is left exactly as it was. Checksums taken while writes are staged
// count the staged values, as if the writes had already been made.
#ifndef TTFREFIT_ENGINE_STAGED_WRITES_H_
#define TTFREFIT_ENGINE_STAGED_WRITES_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace refit::engine {

// A run of adjacent bytes that a repair changes, as they are and as they will be.
struct ByteRun {
  std::uint64_t position = 0;
  std::string before;
  std::string after;  // as long as `before`
};

class StagedWrites {
 public:
  // Stages a big-endian field of `width` bytes (2 or 4) at file position `position`.
  // `old_value` is what the file holds there now. A later write to the same bytes wins.
  void Stage(std::uint64_t position, unsigned width, std::uint32_t value, std::uint32_t old_value);

  // How much the staged writes change the big-endian word sum of the file range
  // [begin, begin + length), whose first byte starts a word. Add it to the sum of the bytes as
  // they stand to get the sum of the bytes as they will be.
  std::uint32_t SumDelta(std::uint64_t begin, std::uint64_t length) const;

  // True when making the staged writes would change at least one byte.
  bool ChangesBytes() const;

  // The bytes that change, as runs of adjacent bytes in file order: what a commit writes.
  std::vector<ByteRun> Runs() const;

  // Writes the runs through a stream that has no file descriptor (a memory stream). False when
  // the stream reported an error.
  bool Commit(std::FILE* file) const;

  bool empty() const { return fields_.empty(); }
  void Clear();

 private:
  struct Field {
    std::uint64_t position;
    unsigned width;
    std::uint32_t value;
    std::uint32_t old_value;
  };
  struct ByteChange {
    std::uint64_t position;
    unsigned char before;
    unsigned char after;
  };
  // A byte of a staged field, in the order of the fields.
  struct StagedByte {
    std::uint64_t position;
    std::size_t order;
    unsigned char before;
    unsigned char after;
  };

  // Merges the fields staged since the last call into settled_bytes_ (one entry per staged
  // byte, sorted by position) and rebuilds changes_ from it: the bytes whose final value differs
  // from the file's. A pass that sums between its writes settles only what it staged since.
  void Settle() const;

  std::vector<Field> fields_;
  mutable std::size_t settled_fields_ = 0;  // fields_ merged into settled_bytes_
  mutable std::vector<ByteChange> settled_bytes_;
  mutable std::vector<ByteChange> changes_;
  // Settle's workspaces, kept for their capacity.
  mutable std::vector<StagedByte> bytes_;
  mutable std::vector<ByteChange> merged_;
};

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_STAGED_WRITES_H_

/*
 * Collects the field writes of a repair in memory and answers questions about the file as it will
 * be. Stage only appends to a list. SumDelta, ChangesBytes and Runs first call Settle, which turns
 * the new fields into a sorted list of bytes and a shorter list of those that really change, so
 * staging and summing can alternate cheaply. Commit writes the resulting runs to a stream. Settle
 * is const but updates mutable members, so even const calls on one object must not run at the same
 * time in two threads.
 */
#include "engine/staged_writes.h"

#include <algorithm>

#include "engine/field_io.h"
#include "engine/word_sum.h"

namespace refit::engine {
namespace {

// Index 0 is the most significant byte: for value 0x1234 and width 2, index 0 shifts by 8 and
// gives 0x12, index 1 gives 0x34.
unsigned char FieldByte(std::uint32_t value, unsigned width, unsigned index) {
  return static_cast<unsigned char>(value >> (8 * (width - 1 - index)) & 0xFF);
}

}  // namespace

void StagedWrites::Stage(std::uint64_t position, unsigned width, std::uint32_t value,
                         std::uint32_t old_value) {
  fields_.push_back({position, width, value, old_value});
}

void StagedWrites::Clear() {
  fields_.clear();
  settled_bytes_.clear();
  changes_.clear();
  settled_fields_ = 0;
}

void StagedWrites::Settle() const {
  // Fields are only appended or all cleared, and Clear resets this count too, so equal counts mean
  // nothing new was staged.
  if (settled_fields_ == fields_.size()) return;
  // The bytes of the fields staged since the last settling, by position and then by staging.
  std::vector<StagedByte>& bytes = bytes_;
  bytes.clear();
  for (std::size_t f = settled_fields_; f < fields_.size(); ++f) {
    const Field& field = fields_[f];
    for (unsigned i = 0; i < field.width; ++i) {
      bytes.push_back({field.position + i, f, FieldByte(field.old_value, field.width, i),
                       FieldByte(field.value, field.width, i)});
    }
  }
  const auto in_order = [](const StagedByte& a, const StagedByte& b) {
    return a.position != b.position ? a.position < b.position : a.order < b.order;
  };
  // Fields staged in file order are already sorted, and the linear check then saves the sort.
  if (!std::is_sorted(bytes.begin(), bytes.end(), in_order)) {
    std::sort(bytes.begin(), bytes.end(), in_order);
  }
  // Merged with the bytes settled before. Every field read its old value from the untouched
  // file, so the first field staged at a position holds the byte as it stands; the last staged
  // write to it decides the byte as it will be.
  std::vector<ByteChange>& merged = merged_;
  merged.clear();
  merged.reserve(settled_bytes_.size() + bytes.size());
  std::size_t old = 0;
  for (std::size_t i = 0; old < settled_bytes_.size() || i < bytes.size();) {
    if (i == bytes.size() ||
        (old < settled_bytes_.size() && settled_bytes_[old].position < bytes[i].position)) {
      merged.push_back(settled_bytes_[old++]);
      continue;
    }
    const std::uint64_t position = bytes[i].position;
    ByteChange byte{position, bytes[i].before, bytes[i].before};
    if (old < settled_bytes_.size() && settled_bytes_[old].position == position) {
      // Keeps the `before` of the first settling; only `after` is replaced below. A byte staged 5
      // to 7 and later to 9 ends as 5 to 9.
      byte = settled_bytes_[old++];
    }
    for (; i < bytes.size() && bytes[i].position == position; ++i) byte.after = bytes[i].after;
    merged.push_back(byte);
  }
  settled_bytes_.swap(merged);
  // Rebuilt whole, because a later write can put a byte back to its file value and so remove it
  // from the changes.
  changes_.clear();
  for (const ByteChange& byte : settled_bytes_) {
    if (byte.before != byte.after) changes_.push_back(byte);
  }
  settled_fields_ = fields_.size();
}

std::uint32_t StagedWrites::SumDelta(std::uint64_t begin, std::uint64_t length) const {
  Settle();
  auto first = std::lower_bound(
      changes_.begin(), changes_.end(), begin,
      [](const ByteChange& change, std::uint64_t position) { return change.position < position; });
  std::uint32_t delta = 0;
  // The search starts at `begin`, so the subtraction cannot wrap, and begin + length is never
  // computed.
  for (auto it = first; it != changes_.end() && it->position - begin < length; ++it) {
    unsigned place = static_cast<unsigned>((it->position - begin) & 3);
    // Unsigned arithmetic wraps modulo 2^32 as the checksum does, so a decrease works too.
    delta += WordByteWeight(it->after, place) - WordByteWeight(it->before, place);
  }
  return delta;
}

bool StagedWrites::ChangesBytes() const {
  Settle();
  return !changes_.empty();
}

std::vector<ByteRun> StagedWrites::Runs() const {
  Settle();
  std::vector<ByteRun> runs;
  std::size_t count = 0;
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    // Positions 10, 11 and 20 count as two runs.
    if (i == 0 || changes_[i - 1].position + 1 != changes_[i].position) ++count;
  }
  runs.reserve(count);
  for (const ByteChange& change : changes_) {
    if (runs.empty() || runs.back().position + runs.back().after.size() != change.position) {
      runs.push_back({change.position, {}, {}});
    }
    runs.back().before.push_back(static_cast<char>(change.before));
    runs.back().after.push_back(static_cast<char>(change.after));
  }
  return runs;
}

bool StagedWrites::Commit(std::FILE* file) const {
  // Stops at the first failure, leaving earlier runs written. The final flush brings out errors
  // that buffering had held back.
  for (const ByteRun& run : Runs()) {
    if (std::fseek(file, static_cast<long>(run.position), SEEK_SET) != 0 ||
        std::fwrite(run.after.data(), 1, run.after.size(), file) != run.after.size()) {
      return false;
    }
  }
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace refit::engine

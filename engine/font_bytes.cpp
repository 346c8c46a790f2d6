/*
 * Serves positioned reads of a font from memory where it can: from a copy of the whole file once
 * LoadWhole has succeeded, otherwise from a window refilled at the position asked for. TableView
 * adds bounds and an error text, then goes through ReadExactly, ReadAsked and Fetch, which falls
 * back to ReadFile. The file's size must be known before LoadWhole can succeed, and ReadFile
 * limits its reads by it.
 */
#include "engine/font_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/field_io.h"
#include "engine/host_file.h"

namespace refit::engine {
namespace {
// Why a read gave fewer bytes than it asked for.
constexpr char kReadError[] = "read error";
constexpr char kEndsBefore[] = "the file ends before it";
constexpr char kSeekFailed[] = "the seek failed";
}  // namespace

FontBytes::FontBytes(std::FILE* file) : file_(file), descriptor_(::fileno(file)) {}

// Measures by seeking, so the stream is left at its end; later stream reads seek for themselves.
bool FontBytes::FindSize() {
  if (size_known()) return true;
  if (std::fseek(file_, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file_);
  if (end < 0) return false;
  size_ = static_cast<std::uint64_t>(end);
  return true;
}

bool FontBytes::LoadWhole(std::size_t limit) {
  if (!size_known() || size_ == 0 || size_ > limit) return false;
  const std::size_t size = static_cast<std::size_t>(size_);
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
  const char* why = nullptr;
  // The copy is adopted only when complete; a failed allocation or short read leaves the window
  // state as it was.
  if (!bytes || ReadFile(0, bytes.get(), size, why) != size) return false;
  whole_ = std::move(bytes);
  held_ = whole_.get();
  held_at_ = 0;
  held_size_ = size;
  return true;
}

std::size_t FontBytes::ReadFile(std::uint64_t position, unsigned char* out, std::size_t n,
                                const char*& why) {
  if (position >= size_) {
    why = kEndsBefore;
    return 0;
  }
  // The check above keeps this subtraction from wrapping. With a size of 1000, 16 bytes asked for
  // at 990 become 10.
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - position));
  std::size_t got = 0;
  if (descriptor_ >= 0) {
    got = ReadDescriptorAt(descriptor_, out, n, position);
  } else if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) {
    why = kSeekFailed;
    return 0;
  } else {
    got = std::fread(out, 1, n, file_);
    if (got < n && std::ferror(file_)) {
      why = kReadError;
      return got;
    }
  }
  if (got < n) why = kEndsBefore;
  return got;
}

std::size_t FontBytes::Fetch(std::uint64_t position, unsigned char* out, std::size_t n,
                             const char*& why) {
  // Testing the lower bound first keeps the unsigned difference from wrapping.
  const bool held = position >= held_at_ && position - held_at_ <= held_size_;
  const std::size_t from = held ? static_cast<std::size_t>(position - held_at_) : 0;
  // A partial answer is final only with the whole file in memory. If the window holds bytes 0 to
  // 99, 4 bytes at 98 do not fit and are fetched afresh from 98.
  if (held && (whole_ || n <= held_size_ - from)) {
    const std::size_t got = std::min(n, held_size_ - from);
    std::memcpy(out, held_ + from, got);
    if (got < n) why = kEndsBefore;
    return got;
  }
  if (whole_) {
    why = kEndsBefore;
    return 0;
  }
  // A read as large as the window goes straight into the caller's buffer; a smaller one fills
  // the window from `position` first, so that the fields after it come from memory.
  if (n >= kWindow) return ReadFile(position, out, n, why);
  held_at_ = position;
  held_size_ = ReadFile(position, window_, kWindow, why);
  const std::size_t got = std::min(n, held_size_);
  std::memcpy(out, window_, got);
  if (got < n && why == nullptr) why = kEndsBefore;
  return got;
}

std::size_t FontBytes::Read(std::uint64_t position, unsigned char* out, std::size_t n) {
  const char* why = nullptr;
  return ReadAsked(position, out, n, why);
}

bool FontBytes::ReadExactly(std::uint64_t position, unsigned char* out, std::size_t n,
                            const char*& why) {
  why = nullptr;
  return ReadAsked(position, out, n, why) == n;
}

// The cause is compared by address, so `why` has to carry the kReadError constant itself, not
// equal text.
std::size_t FontBytes::ReadAsked(std::uint64_t position, unsigned char* out, std::size_t n,
                                 const char*& why) {
  const std::size_t got = Fetch(position, out, n, why);
  // Only an error in the bytes asked for counts: the window may read ahead into bytes that no
  // one asks for.
  if (got < n && why == kReadError) read_error_ = true;
  return got;
}

bool TableView::Bytes(std::uint64_t at, unsigned char* out, std::size_t n) {
  const char* why = "outside the table";
  // When Holds refuses the range, nothing is read and the initial reason stands; ReadExactly
  // otherwise replaces it.
  if (Holds(at, n) && bytes_.ReadExactly(offset_ + at, out, n, why)) return true;
  if (why == nullptr) why = kEndsBefore;
  error_ = "cannot read " + name_ + " at offset " + std::to_string(at) + " (" + std::to_string(n) +
           " bytes): " + why;
  return false;
}

bool TableView::U16(std::uint64_t at, std::uint16_t& value) {
  unsigned char bytes[2];
  // On failure `value` keeps what the caller had in it, and the reason is in error_.
  if (!Bytes(at, bytes, sizeof bytes)) return false;
  value = LoadBE16(bytes);
  return true;
}

bool TableView::U32(std::uint64_t at, std::uint32_t& value) {
  unsigned char bytes[4];
  if (!Bytes(at, bytes, sizeof bytes)) return false;
  value = LoadBE32(bytes);
  return true;
}

}  // namespace refit::engine

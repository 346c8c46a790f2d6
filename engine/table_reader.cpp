/*
 * Serves bounded reads of one table from a window kept in memory. Bytes does the work, and U16 and
 * U32 decode its result as big-endian. A read is refused if it leaves the table, copied if the
 * window covers it, and otherwise fetched from the file; each failure leaves its reason in error_.
 */
#include "engine/table_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/field_io.h"

namespace refit::engine {

bool TableReader::Bytes(std::uint64_t at, unsigned char* out, std::size_t n) {
  const char* why = nullptr;
  if (!Holds(at, n)) {
    why = "outside the table";
  } else if (at >= window_at_ && at - window_at_ + n <= window_size_) {
    std::memcpy(out, window_ + (at - window_at_), n);
    // Larger than the window could ever hold, so it goes straight to the caller's buffer and the
    // window stays as it was.
    return true;
  } else if (n > kWindow) {
    if (std::fseek(file_, static_cast<long>(offset_ + at), SEEK_SET) != 0) {
      why = "the seek failed";
    } else if (std::fread(out, 1, n, file_) != n) {
      why = std::ferror(file_) ? "read error" : "the file ends before it";
    } else {
      return true;
    }
  } else {
    // A new window from `at`: as much of the table as fits.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, length_ - at));
    std::size_t got = 0;
    // A memory stream has no descriptor and is read through stdio instead.
    if (::fileno(file_) >= 0) {
      got = ReadBlock(file_, window_, want, offset_ + at);
    } else if (std::fseek(file_, static_cast<long>(offset_ + at), SEEK_SET) == 0) {
      got = std::fread(window_, 1, want, file_);
    } else {
      why = "the seek failed";
    }
    // Recorded even after a short read, so the window never claims more bytes than arrived.
    window_at_ = at;
    window_size_ = got;
    if (why == nullptr && got >= n) {
      std::memcpy(out, window_, n);
      return true;
    }
    if (why == nullptr) why = "the file ends before it";
  }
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

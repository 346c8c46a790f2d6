/*
 * Gathers text in a pending buffer and pushes it through one retrying write loop, whose errno is
 * kept as the stream's lasting error.
 */
#include "cli/output_stream.h"

#include <unistd.h>

#include <cerrno>

namespace refit::cli {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A zero count sets no errno, so one is supplied for callers that report it.
      if (written == 0) errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void OutputStream::Write(std::string_view text) {
  if (error_ != 0) return;
  pending_ += text;
  if (pending_.size() >= batch_) Flush();
}

bool OutputStream::Flush() {
  if (error_ == 0 && !pending_.empty() && !WriteAll(fd_, pending_)) error_ = errno;
  pending_.clear();
  return error_ == 0;
}

}  // namespace refit::cli

// Standard output for fontrefit: lines collected and written in batches, with the first write
// error kept so the run can stop and say so.
#ifndef TTFREFIT_CLI_OUTPUT_STREAM_H_
#define TTFREFIT_CLI_OUTPUT_STREAM_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace refit::cli {

class OutputStream {
 public:
  explicit OutputStream(int fd, std::size_t batch = 64 * 1024) : fd_(fd), batch_(batch) {}
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Appends; writes once the batch is full. After a failed write nothing more is written.
  void Write(std::string_view text);
  // Writes what is collected. False when this or an earlier write failed.
  bool Flush();

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }  // errno of the failed write (EPIPE: the reader left)

 private:
  int fd_;
  std::size_t batch_;
  std::string pending_;
  int error_ = 0;
};

// Writes all of `text` to `fd`, retrying after interruptions and short writes. False on error,
// with errno set.
bool WriteAll(int fd, std::string_view text);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_OUTPUT_STREAM_H_

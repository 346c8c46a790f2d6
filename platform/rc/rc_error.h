// Errors of the resource tools: a message tied to a place in a source file.
#ifndef TTFREFIT_PLATFORM_RC_RC_ERROR_H_
#define TTFREFIT_PLATFORM_RC_RC_ERROR_H_

#include <memory>
#include <stdexcept>
#include <string>

namespace refit::platform::rc {

struct SourceLocation {
  std::shared_ptr<const std::string> file;  // as given on the command line or found by #include
  int line = 0;                             // 1-based; 0 when the error concerns the whole file

  std::string ToString() const;  // "file:line" or "file"
};

// Thrown for malformed input; the tools print what() and exit with a nonzero status.
class CompileError : public std::runtime_error {
 public:
  CompileError(const SourceLocation& where, const std::string& message);
  explicit CompileError(const std::string& message);  // no place in a file (e.g. usage)

  const SourceLocation& where() const { return where_; }
  const std::string& message() const { return message_; }

 private:
  SourceLocation where_;
  std::string message_;
};

}  // namespace refit::platform::rc

#endif  // TTFREFIT_PLATFORM_RC_RC_ERROR_H_

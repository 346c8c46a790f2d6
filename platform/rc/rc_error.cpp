/*
 * Builds the what() text of an error, such as "app.rc:12: error: ...", while message() keeps the
 * bare message.
 */
#include "rc_error.h"

namespace refit::platform::rc {

std::string SourceLocation::ToString() const {
  // A null file prints as "<input>", and a line of 0 is left out.
  std::string s = file ? *file : std::string("<input>");
  if (line > 0) s += ":" + std::to_string(line);
  return s;
}

CompileError::CompileError(const SourceLocation& where, const std::string& message)
    : std::runtime_error(where.ToString() + ": error: " + message),
      where_(where),
      message_(message) {}

CompileError::CompileError(const std::string& message)
    : std::runtime_error("error: " + message), message_(message) {}

}  // namespace refit::platform::rc

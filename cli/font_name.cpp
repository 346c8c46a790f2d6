// The name test of fontrefit's listing, shared by the POSIX and the Windows listing.
#include "cli/font_item.h"

namespace refit::cli {

bool HasTtfEnding(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view ending = name.substr(name.size() - 4);
  return ending[0] == '.' && (ending[1] | 0x20) == 't' && (ending[2] | 0x20) == 't' &&
         (ending[3] | 0x20) == 'f';
}

}  // namespace refit::cli

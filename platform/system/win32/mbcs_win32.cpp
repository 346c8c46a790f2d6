// The ANSI case mapping of CString on Windows: the system's own, in its code page.
#include <string>

#include "afx_string.h"

namespace refit::platform {

void MbcsUpperInPlace(char* s, std::size_t length) {
  if (length > 0) ::CharUpperBuffA(s, static_cast<DWORD>(length));
}

void MbcsLowerInPlace(char* s, std::size_t length) {
  if (length > 0) ::CharLowerBuffA(s, static_cast<DWORD>(length));
}

int MbcsCompareNoCase(const char* a, const char* b) {
  std::string ua(a);
  std::string ub(b);
  MbcsUpperInPlace(ua.data(), ua.size());
  MbcsUpperInPlace(ub.data(), ub.size());
  return std::strcmp(ua.c_str(), ub.c_str());
}

}  // namespace refit::platform

// The stand-in system's ANSI code page: character stepping and case mapping.
#include <cstring>

#include "afx_string.h"

namespace refit::platform {

namespace {

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

void MbcsUpperInPlace(char* s, std::size_t length) {
  for (std::size_t i = 0; i < length;) {
    int n = MbcsCharLength(s + i);
    if (n == 0) n = 1;
    if (n == 1) s[i] = UpperAscii(s[i]);
    i += static_cast<std::size_t>(n);
  }
}

void MbcsLowerInPlace(char* s, std::size_t length) {
  for (std::size_t i = 0; i < length;) {
    int n = MbcsCharLength(s + i);
    if (n == 0) n = 1;
    if (n == 1) s[i] = LowerAscii(s[i]);
    i += static_cast<std::size_t>(n);
  }
}

int MbcsCompareNoCase(const char* a, const char* b) {
  std::string ua(a), ub(b);
  MbcsUpperInPlace(ua.data(), ua.size());
  MbcsUpperInPlace(ub.data(), ub.size());
  return std::strcmp(ua.c_str(), ub.c_str());
}

}  // namespace refit::platform

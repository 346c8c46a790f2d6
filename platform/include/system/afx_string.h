// CString and CStringArray of the class library, multibyte build: characters are `char`, strings
// are ANSI bytes in the stand-in system's code page (GB18030, a superset of GBK). Searching and
// case mapping step one character at a time, so a match begins only at a character boundary and
// the trail byte of a double-byte character is never taken for an ASCII character.
#ifndef TTFREFIT_PLATFORM_INCLUDE_SYSTEM_AFX_STRING_H_
#define TTFREFIT_PLATFORM_INCLUDE_SYSTEM_AFX_STRING_H_

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "win32_types.h"

// The character type of the multibyte build.
using TCHAR = char;
using LPTSTR = char*;
using LPCTSTR = const char*;
#ifndef _T
#define _T(x) x
#endif

namespace refit::platform {

// Length in bytes of the character that starts at `s` (1, 2 or 4; 0 at the terminating NUL).
// GB18030: 0x81-0xFE starts a multibyte character; a second byte of 0x30-0x39 makes it a
// four-byte sequence (lead, digit, lead, digit). A lead byte followed by NUL counts as one byte.
inline int MbcsCharLength(const char* s) {
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  if (u[0] == 0) return 0;
  if (u[0] < 0x81 || u[0] == 0xFF || u[1] == 0) return 1;
  if (u[1] >= 0x30 && u[1] <= 0x39 && u[2] >= 0x81 && u[2] <= 0xFE && u[3] >= 0x30 &&
      u[3] <= 0x39) {
    return 4;
  }
  return 2;
}

// Case mapping of an ANSI string in place, character by character: single-byte a-z <-> A-Z,
// multibyte characters through the system's Unicode case mapping when the mapped character is
// spelt with the same number of bytes. Defined in the system services library.
void MbcsUpperInPlace(char* s, std::size_t length);
void MbcsLowerInPlace(char* s, std::size_t length);
// Case-insensitive comparison of two ANSI strings, character by character after upper-casing
// each; <0, 0, >0 like strcmp.
int MbcsCompareNoCase(const char* a, const char* b);

}  // namespace refit::platform

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(LPCSTR psz) : s_(psz ? psz : "") {}
  CString(LPCSTR pch, int length) : s_(pch ? std::string(pch, length > 0 ? length : 0) : "") {}
  CString(char ch, int repeat = 1) : s_(repeat > 0 ? repeat : 0, ch) {}
  CString(const std::string& s) : s_(s) {}
  ~CString() = default;

  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty() ? TRUE : FALSE; }
  void Empty() { s_.clear(); }
  char GetAt(int index) const { return s_.at(static_cast<std::size_t>(index)); }
  void SetAt(int index, char ch) { s_.at(static_cast<std::size_t>(index)) = ch; }
  char operator[](int index) const { return GetAt(index); }
  operator LPCSTR() const { return s_.c_str(); }
  // Our own: the bytes as a std::string, for code outside the class library's idiom.
  const std::string& str() const { return s_; }

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCSTR psz) {
    s_ = psz ? psz : "";
    return *this;
  }
  CString& operator=(char ch) {
    s_.assign(1, ch);
    return *this;
  }
  CString& operator+=(const CString& other) {
    s_ += other.s_;
    return *this;
  }
  CString& operator+=(LPCSTR psz) {
    if (psz) s_ += psz;
    return *this;
  }
  CString& operator+=(char ch) {
    s_ += ch;
    return *this;
  }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, LPCSTR b) {
    CString r(a);
    r += b;
    return r;
  }
  friend CString operator+(LPCSTR a, const CString& b) {
    CString r(a);
    r += b;
    return r;
  }
  friend CString operator+(const CString& a, char b) {
    CString r(a);
    r += b;
    return r;
  }
  friend CString operator+(char a, const CString& b) {
    CString r(a);
    r += b;
    return r;
  }

  // Byte-wise comparison, as strcmp.
  int Compare(LPCSTR psz) const { return std::strcmp(s_.c_str(), psz ? psz : ""); }
  int CompareNoCase(LPCSTR psz) const {
    return refit::platform::MbcsCompareNoCase(s_.c_str(), psz ? psz : "");
  }

  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
  friend bool operator==(LPCSTR a, const CString& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, LPCSTR b) { return !(a == b); }
  friend bool operator!=(LPCSTR a, const CString& b) { return !(b == a); }
  friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
  friend bool operator<(const CString& a, LPCSTR b) { return a.Compare(b) < 0; }
  friend bool operator<(LPCSTR a, const CString& b) { return b.Compare(a) > 0; }
  friend bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
  friend bool operator>(const CString& a, LPCSTR b) { return a.Compare(b) > 0; }
  friend bool operator>(LPCSTR a, const CString& b) { return b.Compare(a) < 0; }
  friend bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
  friend bool operator<=(const CString& a, LPCSTR b) { return a.Compare(b) <= 0; }
  friend bool operator<=(LPCSTR a, const CString& b) { return b.Compare(a) >= 0; }
  friend bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
  friend bool operator>=(const CString& a, LPCSTR b) { return a.Compare(b) >= 0; }
  friend bool operator>=(LPCSTR a, const CString& b) { return b.Compare(a) <= 0; }

  // Index of the first single-byte character `ch` at or after `start`, or -1. The scan steps
  // whole characters, so the trail byte of a double-byte character never matches.
  int Find(char ch, int start = 0) const {
    if (start < 0) start = 0;
    if (start >= GetLength()) return -1;
    const char* base = s_.c_str();
    for (const char* p = base + start; *p;) {
      int n = refit::platform::MbcsCharLength(p);
      if (n == 1 && *p == ch) return static_cast<int>(p - base);
      p += n;
    }
    return -1;
  }
  // Index of the first occurrence of `sub` beginning at a character boundary at or after
  // `start`, or -1. An empty `sub` is found at `start`.
  int Find(LPCSTR sub, int start = 0) const {
    if (!sub) return -1;
    if (start < 0) start = 0;
    if (start > GetLength()) return -1;
    const std::size_t sub_len = std::strlen(sub);
    const char* base = s_.c_str();
    for (const char* p = base + start;; p += refit::platform::MbcsCharLength(p)) {
      if (std::strncmp(p, sub, sub_len) == 0) return static_cast<int>(p - base);
      if (!*p) return -1;
    }
  }
  // Index of the last single-byte character `ch`, or -1 (whole characters, as Find).
  int ReverseFind(char ch) const {
    int found = -1;
    const char* base = s_.c_str();
    for (const char* p = base; *p;) {
      int n = refit::platform::MbcsCharLength(p);
      if (n == 1 && *p == ch) found = static_cast<int>(p - base);
      p += n;
    }
    return found;
  }
  // Index of the first character that is one of the single-byte characters of `set`, or -1.
  int FindOneOf(LPCSTR set) const {
    const char* base = s_.c_str();
    for (const char* p = base; *p;) {
      int n = refit::platform::MbcsCharLength(p);
      if (n == 1 && std::strchr(set, *p)) return static_cast<int>(p - base);
      p += n;
    }
    return -1;
  }

  // Byte counts, clamped to the string as the class library does.
  CString Left(int count) const { return CString(s_.substr(0, Clamp(count))); }
  CString Right(int count) const {
    const std::size_t n = Clamp(count);
    return CString(s_.substr(s_.size() - n));
  }
  CString Mid(int first) const { return Mid(first, GetLength()); }
  CString Mid(int first, int count) const {
    const std::size_t f = Clamp(first);
    const std::size_t rest = s_.size() - f;
    std::size_t n = count < 0 ? 0 : static_cast<std::size_t>(count);
    if (n > rest) n = rest;
    return CString(s_.substr(f, n));
  }

  void MakeUpper() { refit::platform::MbcsUpperInPlace(s_.data(), s_.size()); }
  void MakeLower() { refit::platform::MbcsLowerInPlace(s_.data(), s_.size()); }

  // Removes leading / trailing white space (space, tab, CR, LF, VT, FF).
  void TrimLeft() {
    std::size_t i = 0;
    while (i < s_.size() && IsSpace(s_[i])) ++i;
    s_.erase(0, i);
  }
  void TrimRight() {
    // Walks forward by characters so a trail byte is never taken for white space.
    std::size_t keep = 0;
    for (const char* p = s_.c_str(); *p;) {
      int n = refit::platform::MbcsCharLength(p);
      if (!(n == 1 && IsSpace(*p))) keep = static_cast<std::size_t>(p - s_.c_str()) + n;
      p += n;
    }
    s_.resize(keep);
  }
  void TrimLeft(char target) {
    std::size_t i = 0;
    while (i < s_.size() && s_[i] == target) ++i;
    s_.erase(0, i);
  }
  void TrimRight(char target) {
    std::size_t keep = 0;
    for (const char* p = s_.c_str(); *p;) {
      int n = refit::platform::MbcsCharLength(p);
      if (!(n == 1 && *p == target)) keep = static_cast<std::size_t>(p - s_.c_str()) + n;
      p += n;
    }
    s_.resize(keep);
  }
  void Trim() {
    TrimRight();
    TrimLeft();
  }

  // Replaces every occurrence of `old_text` found at a character boundary; returns the count.
  int Replace(LPCSTR old_text, LPCSTR new_text) {
    if (!old_text || !*old_text) return 0;
    const std::string repl = new_text ? new_text : "";
    const std::size_t old_len = std::strlen(old_text);
    std::string out;
    int count = 0;
    for (const char* p = s_.c_str(); *p;) {
      if (std::strncmp(p, old_text, old_len) == 0) {
        out += repl;
        p += old_len;
        ++count;
        continue;
      }
      int n = refit::platform::MbcsCharLength(p);
      out.append(p, static_cast<std::size_t>(n));
      p += n;
    }
    s_ = std::move(out);
    return count;
  }
  int Replace(char old_ch, char new_ch) {
    int count = 0;
    for (char* p = s_.data(); *p;) {
      int n = refit::platform::MbcsCharLength(p);
      if (n == 1 && *p == old_ch) {
        *p = new_ch;
        ++count;
      }
      p += n;
    }
    return count;
  }
  int Insert(int index, char ch) { return Insert(index, CString(ch)); }
  int Insert(int index, LPCSTR psz) {
    s_.insert(Clamp(index), psz ? psz : "");
    return GetLength();
  }
  int Delete(int index, int count = 1) {
    const std::size_t i = Clamp(index);
    if (count > 0) s_.erase(i, static_cast<std::size_t>(count));
    return GetLength();
  }

  // printf-style formatting into this string, of any length. Pass CString arguments as
  // (LPCSTR)s: a class object cannot travel through the variable argument list.
  void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
  }
  void FormatV(LPCSTR format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) {
      s_.clear();
      return;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
      s_.assign(small, static_cast<std::size_t>(n));
      return;
    }
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    s_ = std::move(out);
  }

  // A writable buffer of at least `min_length` characters plus the NUL, holding the current
  // contents; ReleaseBuffer(-1) then takes the length up to the first NUL.
  LPSTR GetBuffer(int min_length) {
    if (min_length > GetLength()) s_.resize(static_cast<std::size_t>(min_length));
    return s_.data();
  }
  LPSTR GetBuffer() { return s_.data(); }
  void ReleaseBuffer(int new_length = -1) {
    if (new_length < 0) {
      s_.resize(std::strlen(s_.c_str()));
    } else {
      s_.resize(static_cast<std::size_t>(new_length));
    }
  }
  LPSTR GetBufferSetLength(int new_length) {
    s_.resize(new_length > 0 ? static_cast<std::size_t>(new_length) : 0);
    return s_.data();
  }

  // Loads string `nID` of the program's string table; defined by the user-interface core over
  // the resource table.
  BOOL LoadString(UINT nID);

 private:
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  }
  std::size_t Clamp(int n) const {
    if (n < 0) return 0;
    return static_cast<std::size_t>(n) > s_.size() ? s_.size() : static_cast<std::size_t>(n);
  }

  std::string s_;
};

class CStringArray {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(v_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return v_.empty() ? TRUE : FALSE; }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // Grows with empty strings or shrinks to `new_size`; the growth step is accepted and unused.
  void SetSize(INT_PTR new_size, INT_PTR grow_by = -1) {
    (void)grow_by;
    v_.resize(new_size > 0 ? static_cast<std::size_t>(new_size) : 0);
  }

  const CString& GetAt(INT_PTR index) const { return v_.at(static_cast<std::size_t>(index)); }
  CString& GetAt(INT_PTR index) { return v_.at(static_cast<std::size_t>(index)); }
  void SetAt(INT_PTR index, LPCSTR element) { v_.at(static_cast<std::size_t>(index)) = element; }
  void SetAt(INT_PTR index, const CString& element) {
    v_.at(static_cast<std::size_t>(index)) = element;
  }
  CString& ElementAt(INT_PTR index) { return v_.at(static_cast<std::size_t>(index)); }
  const CString& operator[](INT_PTR index) const { return GetAt(index); }
  CString& operator[](INT_PTR index) { return GetAt(index); }

  INT_PTR Add(LPCSTR element) {
    v_.emplace_back(element);
    return GetUpperBound();
  }
  INT_PTR Add(const CString& element) {
    v_.push_back(element);
    return GetUpperBound();
  }
  // Inserts `count` copies at `index`; an index past the end grows the array first, as the
  // class library does.
  void InsertAt(INT_PTR index, LPCSTR element, INT_PTR count = 1) {
    InsertAt(index, CString(element), count);
  }
  void InsertAt(INT_PTR index, const CString& element, INT_PTR count = 1) {
    if (index < 0 || count <= 0) return;
    if (static_cast<std::size_t>(index) > v_.size()) v_.resize(static_cast<std::size_t>(index));
    v_.insert(v_.begin() + index, static_cast<std::size_t>(count), element);
  }
  void InsertAt(INT_PTR start_index, const CStringArray* new_array) {
    if (!new_array || start_index < 0) return;
    if (static_cast<std::size_t>(start_index) > v_.size()) {
      v_.resize(static_cast<std::size_t>(start_index));
    }
    std::vector<CString> copy = new_array->v_;
    v_.insert(v_.begin() + start_index, copy.begin(), copy.end());
  }
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    if (index < 0 || count <= 0 || static_cast<std::size_t>(index) >= v_.size()) return;
    const std::size_t end = std::min(v_.size(), static_cast<std::size_t>(index + count));
    v_.erase(v_.begin() + index, v_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  void RemoveAll() { v_.clear(); }
  CString* GetData() { return v_.data(); }
  const CString* GetData() const { return v_.data(); }

 private:
  std::vector<CString> v_;
};

#endif  // TTFREFIT_PLATFORM_INCLUDE_SYSTEM_AFX_STRING_H_

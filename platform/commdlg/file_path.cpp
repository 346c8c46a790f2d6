// Paths of the open-file dialog, walked by the characters of the ANSI code page: a double-byte
// character whose second byte is 0x5C is not taken for a backslash.
#include "file_path.h"

#include "afx_string.h"

namespace refit::platform::commdlg {
namespace {

bool IsSeparatorAt(std::string_view text, std::size_t at) {
  return text[at] == '\\' || text[at] == '/';
}

}  // namespace

// Byte offsets of the characters of an ANSI text.
std::vector<std::size_t> CharStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  std::string copy(text);  // MbcsCharLength reads up to the terminating NUL
  for (std::size_t i = 0; i < copy.size();) {
    starts.push_back(i);
    int n = MbcsCharLength(copy.c_str() + i);
    i += static_cast<std::size_t>(n > 0 ? n : 1);
  }
  return starts;
}

// The byte offset of the last path separator (at a character boundary), or npos.
std::size_t LastSeparator(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for (std::size_t start : CharStarts(path)) {
    if (IsSeparatorAt(path, start)) last = start;
  }
  return last;
}

bool EndsWithSeparator(std::string_view path) {
  std::vector<std::size_t> starts = CharStarts(path);
  return !starts.empty() && IsSeparatorAt(path, starts.back());
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !EndsWithSeparator(path) && path.back() != ':') path += '\\';
  path += name;
  return path;
}

std::string FolderOf(std::string_view path) {
  std::size_t at = LastSeparator(path);
  if (at == std::string_view::npos) return {};
  // Keep the separator of a root: "C:\x" -> "C:\".
  if (at == 2 && path[1] == ':') return std::string(path.substr(0, 3));
  if (at == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, at));
}

std::string NameOf(std::string_view path) {
  std::size_t at = LastSeparator(path);
  if (at == std::string_view::npos) {
    if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(2));
    return std::string(path);
  }
  return std::string(path.substr(at + 1));
}

bool HasPathSeparator(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') return true;
  return LastSeparator(name) != std::string_view::npos;
}

bool HasWildcard(std::string_view name) {
  for (std::size_t start : CharStarts(name)) {
    if (name[start] == '*' || name[start] == '?') return true;
  }
  return false;
}

}  // namespace refit::platform::commdlg

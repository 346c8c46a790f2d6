/*
 * Turns filter text, directory listings and typed names into plain strings and lists, without
 * touching a window. FolderView::Open reads a folder once; Files and the folder part of
 * FolderEntries answer from that snapshot, while drives are asked for at each call. EntryTarget
 * turns an entry made by FolderEntries back into a path for the next Open. Text from the name
 * field goes through ParseNameField, and the names the dialog settles on go to BuildSelection,
 * whose text and offsets end up in lpstrFile, nFileOffset and nFileExtension.
 */
#include "file_dialog_model.h"

#include <algorithm>
#include <cstring>

#include "afx_string.h"
#include "standin_system.h"
#include "win32_system.h"

namespace refit::platform::commdlg {
namespace {

// Empty runs are dropped, so "*.a;; *.b" gives two patterns; text with none at all gives "*.*",
// which keeps FileType::patterns from being empty.
std::vector<std::string> SplitPatterns(std::string_view text) {
  std::vector<std::string> patterns;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) patterns.push_back(current);
    current.clear();
  };
  for (char ch : text) {
    if (ch == ';' || ch == ' ' || ch == '\t') {
      flush();
    } else {
      current += ch;
    }
  }
  flush();
  if (patterns.empty()) patterns.push_back("*.*");
  return patterns;
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Expects the form Open stores: "C:" alone does not count, which is why Open adds the backslash.
bool IsDriveRoot(std::string_view folder) {
  return folder.size() == 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
}

std::string ErrorForUser(DWORD error, std::string_view folder) {
  std::string where(folder);
  switch (error) {
    case ERROR_NOT_READY:
      return where + "\n设备未就绪。\n请插入磁盘，然后重试。";
    case ERROR_ACCESS_DENIED:
      return where + "\n拒绝访问。";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return where + "\n路径无效。";
    default:
      return where + "\n找不到该文件夹。\n请检查路径是否正确。";
  }
}

}  // namespace

std::vector<FileType> ParseFilter(const char* filter) {
  std::vector<FileType> types;
  if (filter != nullptr) {
    for (const char* p = filter; *p;) {
      FileType type;
      type.description = p;
      p += std::strlen(p) + 1;
      type.patterns = SplitPatterns(p);
      // A last description without patterns leaves p on the closing NUL. Stepping over it would
      // read past the filter, so p stays and the loop ends, the type having got "*.*".
      if (*p) p += std::strlen(p) + 1;
      types.push_back(std::move(type));
    }
  }
  if (types.empty()) types.push_back({"*.*", {"*.*"}});
  return types;
}

bool FolderView::Open(std::string_view folder, std::string* error) {
  std::optional<std::string> full = refit::standin::FullPath(folder);
  if (!full) {
    if (error) *error = ErrorForUser(ERROR_INVALID_NAME, folder);
    return false;
  }
  std::string path = *full;
  // Folders are kept without a trailing backslash, drive roots with one.
  if (path.size() == 2 && path[1] == ':') path += '\\';
  // Removes one byte, which is right only because EndsWithSeparator walks whole characters: a
  // folder name ending in a double-byte character with 0x5C as second byte stays whole.
  if (path.size() > 3 && EndsWithSeparator(path)) path.pop_back();

  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(JoinPath(path, "*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    // Read at once, before another system call can replace the error.
    DWORD last = GetLastError();
    // An empty drive root lists nothing at all; that is still a folder.
    if (last != ERROR_FILE_NOT_FOUND) {
      if (error) *error = ErrorForUser(last, path);
      return false;
    }
  }
  std::vector<std::string> subfolders;
  std::vector<std::string> files;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string_view name = data.cFileName;
      if (name == "." || name == "..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        subfolders.emplace_back(name);
      } else {
        files.emplace_back(name);
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  // The members change only here, after the last failure return, so a failed Open leaves the
  // folder and both lists as they were.
  folder_ = std::move(path);
  subfolders_ = std::move(subfolders);
  files_ = std::move(files);
  return true;
}

std::vector<std::string> FolderView::FolderEntries() const {
  std::vector<std::string> entries;
  if (!IsDriveRoot(folder_)) entries.push_back("[..]");
  for (const std::string& name : subfolders_) entries.push_back("[" + name + "]");
  // Each drive takes four bytes ("C:\" and a NUL), so 26 letters and the final NUL need 105 of
  // these 109. A returned length not below the buffer size means the list did not fit, and no
  // drives are added.
  char drives[27 * 4 + 1] = {};
  DWORD length = GetLogicalDriveStringsA(sizeof drives, drives);
  if (length > 0 && length < sizeof drives) {
    for (const char* p = drives; *p; p += std::strlen(p) + 1) {
      char letter = static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
      entries.push_back(std::string("[-") + letter + "-]");
    }
  }
  return entries;
}

// Undoes FolderEntries: with "C:\fonts" shown, "[..]" gives "C:\", "[old]" gives "C:\fonts\old" if
// that subfolder was listed, and "[-d-]" gives "D:\".
std::optional<std::string> FolderView::EntryTarget(std::string_view entry) const {
  if (entry.size() < 3 || entry.front() != '[' || entry.back() != ']') return std::nullopt;
  std::string_view inner = entry.substr(1, entry.size() - 2);
  if (inner == "..") {
    if (IsDriveRoot(folder_)) return std::nullopt;
    return FolderOf(folder_);
  }
  if (inner.size() == 3 && inner[0] == '-' && inner[2] == '-') {
    char letter = inner[1];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    return std::string(1, letter) + ":\\";
  }
  for (const std::string& name : subfolders_) {
    if (name == inner) return JoinPath(folder_, name);
  }
  return std::nullopt;
}

std::vector<std::string> FolderView::Files(const FileType& type) const {
  std::vector<std::string> matching;
  for (const std::string& name : files_) {
    for (const std::string& pattern : type.patterns) {
      if (refit::standin::MatchesWildcard(pattern, name)) {
        matching.push_back(name);
        // One match is enough; going on would list a file twice when two patterns fit it.
        break;
      }
    }
  }
  return matching;
}

NameRequest ParseNameField(std::string_view text, bool allow_several) {
  NameRequest request;
  text = Trim(text);
  if (text.empty()) return request;
  if (text.find('"') == std::string_view::npos) {
    request.kind = HasWildcard(text) ? NameRequest::Kind::kPattern : NameRequest::Kind::kNames;
    request.names.emplace_back(text);
    return request;
  }
  // Quotes are ASCII and never the second byte of a double-byte character, so a byte search
  // finds them.
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
      continue;
    }
    // Here `at` is at the start or past a closing quote, so anything but a blank or a new quote is
    // text outside quotes, as in "a.ttf" b.ttf.
    if (text[at] != '"') return {NameRequest::Kind::kInvalid, {}};
    std::size_t close = text.find('"', at + 1);
    if (close == std::string_view::npos) return {NameRequest::Kind::kInvalid, {}};
    std::string_view name = Trim(text.substr(at + 1, close - at - 1));
    if (!name.empty()) request.names.emplace_back(name);
    at = close + 1;
  }
  // Only empty quotes were found; kind is still kNothing, as for an empty field.
  if (request.names.empty()) return request;
  if (request.names.size() > 1 && !allow_several) return {NameRequest::Kind::kInvalid, {}};
  request.kind = request.names.size() == 1 && HasWildcard(request.names[0])
                     ? NameRequest::Kind::kPattern
                     : NameRequest::Kind::kNames;
  if (request.names.size() > 1) {
    for (const std::string& name : request.names) {
      if (HasWildcard(name)) return {NameRequest::Kind::kInvalid, {}};
    }
  }
  return request;
}

// Each quoted name takes its size plus three bytes, counting the blank between names.
// ToggleInField edits the field in place by that same sum, so the spelling here and the count
// there must change together.
std::string QuoteNames(const std::vector<std::string>& names) {
  if (names.size() == 1) return names[0];
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ' ';
    text += '"' + name + '"';
  }
  return text;
}

// For "C:\fonts" and "a.ttf" the text is "C:\fonts\a.ttf" with two NULs, file_offset 9 and
// extension_offset 11. With "b.ttf" added, a NUL follows the folder instead of a backslash, and
// both offsets stay the same.
Selection BuildSelection(std::string_view folder, const std::vector<std::string>& names) {
  Selection selection;
  if (names.empty()) return selection;
  std::string first_name;
  if (names.size() == 1) {
    std::string path = JoinPath(folder, names[0]);
    // Counted back from the end, since JoinPath adds a backslash only where one is needed.
    std::size_t name_at = path.size() - names[0].size();
    selection.text = path;
    selection.text.append(2, '\0');
    // Offsets beyond a WORD stop at 0xFFFF instead of wrapping round to a small, plausible value.
    selection.file_offset = static_cast<WORD>(std::min<std::size_t>(name_at, 0xFFFF));
    first_name = names[0];
  } else {
    selection.text = std::string(folder);
    selection.text += '\0';
    selection.file_offset = static_cast<WORD>(std::min<std::size_t>(selection.text.size(), 0xFFFF));
    for (const std::string& name : names) {
      selection.text += name;
      selection.text += '\0';
    }
    selection.text += '\0';
    first_name = names[0];
  }
  std::size_t dot = first_name.rfind('.');
  // A name ending in a dot, such as "a.", has no extension and keeps offset 0.
  if (dot != std::string::npos && dot + 1 < first_name.size()) {
    selection.extension_offset =
        static_cast<WORD>(std::min<std::size_t>(selection.file_offset + dot + 1, 0xFFFF));
  }
  return selection;
}

}  // namespace refit::platform::commdlg

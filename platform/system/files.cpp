// File search, attributes and the wildcard rule over the host file system.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "afx_string.h"
#include "standin_system.h"
#include "system_internal.h"
#include "win32_system.h"

namespace refit::standin {

namespace {

enum class TokenKind { kLiteral, kStar, kDosStar, kDosQm, kDosDot };

struct Token {
  TokenKind kind;
  std::string text;  // upper-cased character, for literals
};

// The characters of `s` upper-cased, as views into `buf` (which receives the upper-cased text
// and must outlive them).
std::vector<std::string_view> UpperCharacters(std::string_view s, std::string& buf) {
  buf.assign(s);
  refit::platform::MbcsUpperInPlace(buf.data(), buf.size());
  std::vector<std::string_view> chars;
  chars.reserve(buf.size());
  for (const char* p = buf.c_str(); *p;) {
    int n = refit::platform::MbcsCharLength(p);
    chars.emplace_back(p, static_cast<std::size_t>(n));
    p += n;
  }
  return chars;
}

// The pattern in the system's own terms: "*.*" is "*"; '*' before a dot becomes the star that
// stops short of the last dot; '?' the question mark that may match nothing before a dot or at
// the end; a dot before '*' or '?', or at the end, the dot that may match the end of a name.
std::vector<Token> Tokenize(std::string_view pattern) {
  if (pattern == "*.*") return {{TokenKind::kStar, ""}};
  std::string buf;
  std::vector<std::string_view> chars = UpperCharacters(pattern, buf);
  std::vector<Token> tokens;
  tokens.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::string_view c = chars[i];
    const std::string_view next = i + 1 < chars.size() ? chars[i + 1] : std::string_view();
    if (c == "*") {
      tokens.push_back({next == "." ? TokenKind::kDosStar : TokenKind::kStar, ""});
    } else if (c == "?") {
      tokens.push_back({TokenKind::kDosQm, ""});
    } else if (c == "." && (next == "*" || next == "?" || next.empty())) {
      tokens.push_back({TokenKind::kDosDot, ""});
    } else {
      tokens.push_back({TokenKind::kLiteral, std::string(c)});
    }
  }
  return tokens;
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // "*" and "*.*" are the one star, which takes any name: the searches for everything in a
  // folder, by far the most common, need no matching.
  if (pattern == "*" || pattern == "*.*") return true;
  const std::vector<Token> tokens = Tokenize(pattern);
  std::string buf;
  const std::vector<std::string_view> chars = UpperCharacters(name, buf);
  const std::size_t t_count = tokens.size(), n_count = chars.size();
  std::size_t last_dot = n_count;  // n_count: no dot
  for (std::size_t i = 0; i < n_count; ++i) {
    if (chars[i] == ".") last_dot = i;
  }
  // reach[t][n]: tokens from t on can match the characters from n on; one block, row by row.
  const std::size_t row = n_count + 1;
  std::vector<char> cells((t_count + 1) * row, 0);
  auto reach = [&](std::size_t t) { return cells.data() + t * row; };
  reach(t_count)[n_count] = 1;
  for (std::size_t t = t_count; t-- > 0;) {
    const Token& tok = tokens[t];
    for (std::size_t n = n_count + 1; n-- > 0;) {
      bool ok = false;
      switch (tok.kind) {
        case TokenKind::kLiteral:
          ok = n < n_count && chars[n] == tok.text && reach(t + 1)[n + 1];
          break;
        case TokenKind::kStar:
          ok = reach(t + 1)[n] || (n < n_count && reach(t)[n + 1]);
          break;
        case TokenKind::kDosStar:
          // May take characters up to, but not including, the name's last dot.
          ok = reach(t + 1)[n] || (n < n_count && n != last_dot && reach(t)[n + 1]);
          break;
        case TokenKind::kDosQm:
          if (n == n_count || chars[n] == ".") {
            std::size_t u = t;
            while (u < t_count && tokens[u].kind == TokenKind::kDosQm) ++u;
            ok = reach(u)[n];
          } else {
            ok = reach(t + 1)[n + 1];
          }
          break;
        case TokenKind::kDosDot:
          ok = (n < n_count && chars[n] == "." && reach(t + 1)[n + 1]) ||
               (n == n_count && reach(t + 1)[n]);
          break;
      }
      reach(t)[n] = ok ? 1 : 0;
    }
  }
  return reach(0)[0] != 0;
}

namespace {

FILETIME ToFileTime(const struct timespec& ts) {
  // 100-nanosecond intervals since 1601-01-01.
  const std::uint64_t v = (static_cast<std::uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
                          static_cast<std::uint64_t>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFF), static_cast<DWORD>(v >> 32)};
}

DWORD AttributesOf(const struct stat& st, const std::string& host_name) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    a |= FILE_ATTRIBUTE_ARCHIVE;
  }
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (host_name.size() > 1 && host_name[0] == '.' && host_name != "..") {
    a |= FILE_ATTRIBUTE_HIDDEN;
  }
  return a;
}

std::string BaseName(const std::string& host) {
  std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

bool StatHost(const std::string& host, struct stat* st) {
  return ::stat(host.c_str(), st) == 0 || ::lstat(host.c_str(), st) == 0;
}

// One entry of a search, as FindFirstFileA and FindNextFileA hand it out: its name and what its
// status said, kept small (a WIN32_FIND_DATAA is 320 bytes) until it is asked for.
struct FoundEntry {
  std::string ansi_name;
  DWORD attributes = 0;
  bool has_status = false;
  FILETIME access{};
  FILETIME write{};
  std::uint64_t size = 0;  // files only
  // The entry itself as the search saw it, for opening it as listed (empty host name: none).
  std::string host_name;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

FoundEntry MakeEntry(std::string ansi_name, const struct stat* st, DWORD attributes) {
  FoundEntry e;
  e.ansi_name = std::move(ansi_name);
  e.attributes = attributes;
  if (st) {
    e.has_status = true;
    e.access = ToFileTime(st->st_atim);
    e.write = ToFileTime(st->st_mtim);
    if (!S_ISDIR(st->st_mode)) e.size = static_cast<std::uint64_t>(st->st_size);
  }
  return e;
}

void FillFindData(WIN32_FIND_DATAA* data, const FoundEntry& e) {
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = e.attributes;
  if (e.has_status) {
    data->ftCreationTime = e.write;
    data->ftLastAccessTime = e.access;
    data->ftLastWriteTime = e.write;
    data->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(e.size & 0xFFFFFFFF);
  }
  std::memcpy(data->cFileName, e.ansi_name.c_str(), e.ansi_name.size() + 1);
}

struct FindState {
  std::vector<FoundEntry> entries;
  std::size_t next = 0;
  // The searched folder, open until FindClose, and its full stand-in path ("C:\fonts"): an
  // entry handed out is opened relative to it (internal::FindListedEntry).
  int dir_fd = -1;
  std::string folder_key;
  std::uint64_t serial = 0;  // later searches have larger numbers
  ~FindState() {
    if (dir_fd >= 0) ::close(dir_fd);
  }
};

// Live search handles, so a stale or foreign handle is refused rather than followed.
std::set<FindState*>& LiveHandles() {
  static std::set<FindState*> handles;
  return handles;
}

FindState* LookUp(HANDLE h) {
  auto* state = static_cast<FindState*>(h);
  return LiveHandles().count(state) ? state : nullptr;
}

// Splits a search pattern at its last separator (at a character boundary): the folder part
// keeps its separator ("C:\fonts\"), or is "X:" or empty.
void SplitPattern(const std::string& pattern, std::string* folder, std::string* name) {
  std::size_t cut = std::string::npos;
  for (const char* p = pattern.c_str(); *p; p = CharNextA(p)) {
    if (*p == '\\' || *p == '/') cut = static_cast<std::size_t>(p - pattern.c_str());
  }
  if (cut == std::string::npos) {
    const bool has_drive = pattern.size() >= 2 && pattern[1] == ':';
    *folder = has_drive ? pattern.substr(0, 2) : "";
    *name = has_drive ? pattern.substr(2) : pattern;
    return;
  }
  *folder = pattern.substr(0, cut + 1);
  *name = pattern.substr(cut + 1);
}

// The host path that MapToHost gives the components of `split` when they are spelt as on
// disk: the drive's folder and the components' UTF-8 names ("" for the root of a drive on the
// host's root). None for a drive absent or not ready, or a name the code page cannot spell.
std::optional<std::string> ExactHostPathOf(const internal::SplitPath& split) {
  const DriveInfo* drive = internal::FindDrive(split.drive);
  if (!drive || drive->type == DriveType::kAbsent || drive->host_folder.empty()) {
    return std::nullopt;
  }
  std::string exact = drive->host_folder == "/" ? "" : drive->host_folder;
  for (const std::string& comp : split.components) {
    std::optional<std::string> utf8 = AnsiToUtf8Exact(comp);
    if (!utf8) return std::nullopt;
    exact += '/';
    exact += *utf8;
  }
  return exact;
}

// An absolute path "X:\...\name" (trailing separators left out) cut before its last component,
// at character boundaries: `parent` is the text before the separators ahead of the name ("X:\"
// for a name in the root). False for paths of other shapes, for a last component of "." or
// "..", and for text with a NUL.
bool CutLastComponent(std::string_view path, std::string_view* parent, std::string_view* name) {
  if (path.size() < 4 || path[1] != ':' || !internal::IsSeparator(path[2]) ||
      !std::isalpha(static_cast<unsigned char>(path[0])) ||
      path.find('\0') != std::string_view::npos) {
    return false;
  }
  // MbcsCharLength reads a character's bytes up to a NUL, so text with characters longer than
  // one byte (a byte of 0x81 or above) is measured in a copy that ends in one.
  std::string buf;
  const bool multibyte = std::any_of(path.begin(), path.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x81; });
  if (multibyte) buf.assign(path);
  std::size_t name_start = 0, name_end = 0, parent_end = 3;
  bool in_name = false;
  for (std::size_t i = 2; i < path.size();) {
    const int n = multibyte ? refit::platform::MbcsCharLength(buf.c_str() + i) : 1;
    const std::size_t step = static_cast<std::size_t>(n > 0 ? n : 1);
    if (step == 1 && internal::IsSeparator(path[i])) {
      if (in_name) name_end = i;
      in_name = false;
    } else if (!in_name) {
      // A new component: the one before it, if any, ends the parent.
      if (name_end > 0) parent_end = name_end;
      in_name = true;
      name_start = i;
    }
    i += step;
  }
  if (in_name) name_end = path.size();
  if (name_end == 0) return false;  // the root itself
  *name = path.substr(name_start, name_end - name_start);
  *parent = path.substr(0, parent_end);
  return *name != "." && *name != "..";
}

// The host path that MapToHost gives `ansi_path` when the path is spelt as on disk: the drive's
// folder and the components' UTF-8 names. Empty when the mapping would not try that spelling
// first (a drive root, the null device, a drive absent or not ready, a name the code page
// cannot spell); those paths, and any for which the host does not find the spelling, take the
// full mapping. A host call that resolves the path proves that the entry exists, so it answers
// for the mapping's own look-up and the path walk is made once instead of twice.
//
// The entries of one folder are asked about one after the other (a tree shows a folder's
// subfolders): the folder's part of the mapping, text only, is kept for the next path with the
// same folder, for as long as its drive keeps its host folder.
std::string ExactHostPath(std::string_view ansi_path) {
  std::string_view parent, name;
  if (CutLastComponent(ansi_path, &parent, &name)) {
    if (internal::NamesEqualNoCase(name, "nul")) return {};
    struct ParentMapping {
      bool known = false;
      std::string ansi;
      std::string drive_folder;
      std::string host;
    };
    thread_local ParentMapping last;
    const DriveInfo* drive = internal::FindDrive(parent[0]);
    if (!drive || drive->type == DriveType::kAbsent || drive->host_folder.empty()) return {};
    if (!last.known || last.ansi != parent || last.drive_folder != drive->host_folder) {
      internal::SplitPath split;
      if (!internal::Split(parent, &split, /*clamp_at_root=*/false)) return {};
      std::optional<std::string> host = ExactHostPathOf(split);
      if (!host) return {};
      last.known = true;
      last.ansi.assign(parent);
      last.drive_folder = drive->host_folder;
      last.host = std::move(*host);
    }
    std::optional<std::string> utf8 = AnsiToUtf8Exact(name);
    if (!utf8) return {};
    std::string exact;
    exact.reserve(last.host.size() + 1 + utf8->size());
    exact += last.host;
    exact += '/';
    exact += *utf8;
    return exact;
  }
  internal::SplitPath split;
  if (!internal::Split(ansi_path, &split, /*clamp_at_root=*/false)) return {};
  if (split.components.empty() || internal::NamesEqualNoCase(split.components.back(), "nul")) {
    return {};
  }
  return ExactHostPathOf(split).value_or(std::string());
}

// Whether the batch of entries that ends with `last` ends the folder's listing. The position
// after the last entry (its d_off) is the largest a file position can take when the host has
// nothing after it: ext4's hashed folders (small ones among them) and btrfs end a listing
// there, and no entry can come after that position. The read that would find the end is then
// left out; elsewhere it is made.
bool EndsTheListing(const dirent64& last) {
  return last.d_off == std::numeric_limits<decltype(last.d_off)>::max();
}

// Calls `f` with every entry of the open folder `dir_fd` until it returns false; reads no
// further than that entry's batch. Entries are read as readdir does (an error ends the
// listing) but without a directory stream, whose opening checks the descriptor with calls of
// its own.
template <class F>
void ForEachEntryUntil(int dir_fd, F&& f) {
  alignas(dirent64) char buf[32768];
  for (;;) {
    const ssize_t n = ::getdents64(dir_fd, buf, sizeof buf);
    if (n <= 0) return;
    const dirent64* e = nullptr;
    for (ssize_t at = 0; at < n; at += e->d_reclen) {
      e = reinterpret_cast<const dirent64*>(buf + at);
      if (!f(*e)) return;
    }
    if (EndsTheListing(*e)) return;
  }
}

// Calls `f` with the name of every entry of the open folder `dir_fd`.
template <class F>
void ForEachEntry(int dir_fd, F&& f) {
  ForEachEntryUntil(dir_fd, [&](const dirent64& e) {
    f(e.d_name);
    return true;
  });
}

// stat, or lstat for a link that leads nowhere, of `name` in the open folder `dir_fd`.
bool StatAt(int dir_fd, const char* name, struct stat* st) {
  return ::fstatat(dir_fd, name, st, 0) == 0 ||
         ::fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

// StatAt, and in `own` the status of the entry itself (a link's own): the one call for an entry
// that is no link.
bool StatEntryAt(int dir_fd, const char* name, struct stat* st, struct stat* own) {
  if (::fstatat(dir_fd, name, own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(own->st_mode)) {
    *st = *own;
    return true;
  }
  if (::fstatat(dir_fd, name, st, 0) != 0) *st = *own;
  return true;
}

// The full stand-in path of a search's folder part ("" the current directory), without a
// trailing separator: the key that ties an entry's path to the search that listed it.
std::optional<std::string> FolderKey(const std::string& folder) {
  internal::SplitPath split;
  if (!internal::Split(folder.empty() ? std::string_view(".") : std::string_view(folder), &split,
                       /*clamp_at_root=*/true)) {
    return std::nullopt;
  }
  return internal::Join(split);
}

std::uint64_t next_search_serial = 0;

// The folder of the last question, opened once it is asked about twice in a row: the tree asks
// about a folder's subfolders one after the other, and each is then opened relative to it, a
// look-up of one name instead of a walk along the whole path. The descriptor stands for its
// path for kParentLife at most, so that a folder renamed or replaced since is found anew by
// its path; a subfolder not found relative to it is looked for along the whole path. At most
// one folder stays open per thread, until the next question or the thread's end.
constexpr std::chrono::milliseconds kParentLife{50};

struct OpenParent {
  std::string last_asked;  // host path of the parent of the last question
  std::string host;        // host path `fd` was opened from
  int fd = -1;
  std::chrono::steady_clock::time_point opened;

  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~OpenParent() { Close(); }
};

// Opens the folder at host path `exact` (absolute) with `flags`; -1 with errno when it fails.
int OpenFolderOnItsParent(const std::string& exact, int flags) {
  const std::size_t slash = exact.rfind('/');
  if (slash == std::string::npos || slash + 1 == exact.size()) return ::open(exact.c_str(), flags);
  const std::string_view parent =
      slash == 0 ? std::string_view("/") : std::string_view(exact).substr(0, slash);
  thread_local OpenParent open_parent;
  OpenParent& p = open_parent;
  const auto now = std::chrono::steady_clock::now();
  if (p.fd >= 0 && (p.host != parent || now - p.opened > kParentLife)) p.Close();
  if (p.fd < 0 && p.last_asked == parent) {
    p.fd = ::open(std::string(parent).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    p.host.assign(parent);
    p.opened = now;
  }
  p.last_asked.assign(parent);
  if (p.fd < 0) return ::open(exact.c_str(), flags);
  const int fd = ::openat(p.fd, exact.c_str() + slash + 1, flags);
  if (fd >= 0) return fd;
  // Not there (the folder may be gone): the path decides, and the folder is opened anew when
  // it is asked about again.
  p.Close();
  return ::open(exact.c_str(), flags);
}

// The write bits that `attributes` give a file of `mode`.
mode_t ModeFor(mode_t mode, DWORD attributes) {
  mode &= 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    return mode & static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  return mode | S_IWUSR;
}

// SetFileAttributesA for an entry an open search listed: on that entry of the searched folder,
// only while it is the one listed, and not through a link (a link's own attributes have no
// host form, so nothing changes for it).
BOOL SetListedEntryAttributes(const internal::ListedEntry& listed, DWORD attributes) {
  const int fd =
      ::openat(listed.folder_fd, listed.host_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != listed.device ||
      static_cast<std::uint64_t>(st.st_ino) != listed.inode) {
    if (fd >= 0) ::close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (S_ISLNK(st.st_mode)) {
    ::close(fd);
    return TRUE;
  }
  // The descriptor names the listed file itself, whatever the entry becomes meanwhile.
  char own[64];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
  const bool changed = ::chmod(own, ModeFor(st.st_mode, attributes)) == 0;
  ::close(fd);
  if (!changed) SetLastError(ERROR_ACCESS_DENIED);
  return changed ? TRUE : FALSE;
}

}  // namespace

std::optional<internal::ListedEntry> internal::FindListedEntry(std::string_view ansi_path) {
  if (LiveHandles().empty()) return std::nullopt;
  std::string folder, name;
  SplitPattern(std::string(ansi_path), &folder, &name);
  if (name.empty()) return std::nullopt;
  const std::optional<std::string> key = FolderKey(folder);
  if (!key) return std::nullopt;
  const FindState* best = nullptr;
  const FoundEntry* found = nullptr;
  for (const FindState* state : LiveHandles()) {
    if (state->dir_fd < 0 || state->folder_key != *key || (best && best->serial > state->serial)) {
      continue;
    }
    // Most often the entry asked about is the one the search handed out last.
    const FoundEntry* match = nullptr;
    if (state->next > 0 && state->entries[state->next - 1].ansi_name == name) {
      match = &state->entries[state->next - 1];
    } else {
      for (const FoundEntry& entry : state->entries) {
        if (entry.ansi_name == name) {
          match = &entry;
          break;
        }
      }
    }
    if (match && !match->host_name.empty()) {
      best = state;
      found = match;
    }
  }
  if (!found) return std::nullopt;
  return internal::ListedEntry{best->dir_fd, found->host_name, found->device, found->inode};
}

std::optional<bool> HasSubfolder(std::string_view ansi_path) {
  internal::Notify("HasSubfolder", ansi_path);
  constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
  int dir_fd = -1;
  // The opening resolves a path spelt as on disk and proves it a folder in one call.
  if (const std::string exact = ExactHostPath(ansi_path); !exact.empty()) {
    dir_fd = OpenFolderOnItsParent(exact, kOpenFolder);
  }
  if (dir_fd < 0) {
    std::optional<HostPath> dir = MapToHost(ansi_path);
    if (!dir) return std::nullopt;  // the mapping set the error (not ready, ...)
    if (!dir->exists || dir->is_nul) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return std::nullopt;
    }
    dir_fd = ::open(dir->host.c_str(), kOpenFolder);
    if (dir_fd < 0) {
      SetLastError(errno == ENOTDIR || errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                                       : ERROR_ACCESS_DENIED);
      return std::nullopt;
    }
  }
  bool found = false;
  ForEachEntryUntil(dir_fd, [&](const dirent64& e) {
    const char* name = e.d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return true;
    bool is_dir = e.d_type == DT_DIR;
    if (e.d_type == DT_LNK || e.d_type == DT_UNKNOWN) {
      // As the search sees it: a link counts as what it leads to.
      struct stat st;
      is_dir = ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    // The search leaves out names that do not fit its cFileName.
    found = is_dir && HostNameToAnsi(name).size() < MAX_PATH;
    return !found;
  });
  ::close(dir_fd);
  SetLastError(ERROR_SUCCESS);
  return found;
}

}  // namespace refit::standin

using namespace refit::standin;

HANDLE FindFirstFileA(LPCSTR file_name, LPWIN32_FIND_DATAA find_data) {
  internal::Notify("FindFirstFileA", file_name ? file_name : "");
  if (!file_name || !find_data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string folder, pattern;
  SplitPattern(file_name, &folder, &pattern);
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::string folder_path = folder.empty() ? "." : folder;
  // The folder is opened first and everything in it is looked at relative to it, which spares
  // the host a walk along the whole path for every entry.
  constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
  struct stat dir_st;
  int dir_fd = -1;
  bool is_root = false;
  const std::string exact = ExactHostPath(folder_path);
  if (!exact.empty()) {
    dir_fd = ::open(exact.c_str(), kOpenFolder);
    if (dir_fd >= 0 && ::fstat(dir_fd, &dir_st) != 0) {
      ::close(dir_fd);
      dir_fd = -1;
    }
  }
  if (dir_fd < 0) {
    std::optional<HostPath> dir = MapToHost(folder_path);
    if (!dir) return INVALID_HANDLE_VALUE;  // the mapping set the error (not ready, ...)
    if (!dir->exists || dir->is_nul || ::stat(dir->host.c_str(), &dir_st) != 0 ||
        !S_ISDIR(dir_st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    internal::SplitPath split;
    is_root = internal::Split(folder_path, &split, false) && split.components.empty();
    if (!internal::NamesEqualNoCase(pattern, "nul")) {
      dir_fd = ::open(dir->host.c_str(), kOpenFolder);
      if (dir_fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
    }
  }
  auto state = std::make_unique<FindState>();
  if (internal::NamesEqualNoCase(pattern, "nul")) {
    // The null device answers in every existing folder.
    if (dir_fd >= 0) ::close(dir_fd);
    state->entries.push_back(MakeEntry(pattern, nullptr, FILE_ATTRIBUTE_ARCHIVE));
  } else {
    if (!is_root) {
      // Folders other than a drive's root list "." and ".." first.
      struct stat parent_st;
      const struct stat* dot_stats[2] = {&dir_st,
                                         StatAt(dir_fd, "..", &parent_st) ? &parent_st : &dir_st};
      const char* dot_names[2] = {".", ".."};
      for (int i = 0; i < 2; ++i) {
        if (!MatchesWildcard(pattern, dot_names[i])) continue;
        state->entries.push_back(
            MakeEntry(dot_names[i], dot_stats[i], AttributesOf(*dot_stats[i], dot_names[i])));
      }
    }
    struct Found {
      std::string key;  // upper-cased host name, for the listing order
      std::string host_name;
      std::string ansi_name;  // empty: the host name, which is plain ASCII then
    };
    // The order's first test, on a copy of each key's first bytes kept beside its index.
    struct Order {
      std::uint64_t prefix;  // the key's first 8 bytes, big-endian, zeros after a short key
      std::uint32_t index;
    };
    std::vector<Found> found;
    std::vector<Order> order;
    ForEachEntry(dir_fd, [&](const char* name) {
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
      const std::size_t length = std::strlen(name);
      // A name in plain ASCII without a backslash is its own ANSI name and its upper-cased
      // form its own key: no conversion is needed either way.
      const bool plain = std::all_of(name, name + length, [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '\\';
      });
      std::string ansi = plain ? std::string() : HostNameToAnsi(name);
      const std::string_view ansi_view = plain ? std::string_view(name, length) : ansi;
      if (ansi_view.size() >= MAX_PATH) return;  // no room in cFileName
      if (!MatchesWildcard(pattern, ansi_view)) return;
      std::string key(ansi_view);
      refit::platform::MbcsUpperInPlace(key.data(), key.size());
      if (!plain) key = AnsiToUtf8(key);
      std::uint64_t prefix = 0;
      for (std::size_t k = 0; k < 8; ++k) {
        const auto byte = k < key.size() ? static_cast<unsigned char>(key[k]) : 0u;
        prefix = (prefix << 8) | byte;
      }
      order.push_back({prefix, static_cast<std::uint32_t>(found.size())});
      found.push_back({std::move(key), std::string(name, length), std::move(ansi)});
    });
    // Listed in the order of upper-cased names (as an NTFS folder lists them), byte order
    // breaking ties, so every run sees the same order. The names of one folder differ, so the
    // order is total; the entries are sorted by index, which moves no strings. Keys hold no
    // NUL, so the prefixes order as the keys' first bytes do.
    std::sort(order.begin(), order.end(), [&found](const Order& oa, const Order& ob) {
      if (oa.prefix != ob.prefix) return oa.prefix < ob.prefix;
      const Found& a = found[oa.index];
      const Found& b = found[ob.index];
      const int by_key = a.key.compare(b.key);
      return by_key != 0 ? by_key < 0 : a.host_name < b.host_name;
    });
    state->entries.reserve(state->entries.size() + found.size());
    for (const Order& o : order) {
      Found& f = found[o.index];
      struct stat st, own;
      if (!StatEntryAt(dir_fd, f.host_name.c_str(), &st, &own)) continue;  // vanished
      const DWORD attributes = AttributesOf(st, f.host_name);
      FoundEntry entry =
          MakeEntry(f.ansi_name.empty() ? f.host_name : std::move(f.ansi_name), &st, attributes);
      entry.host_name = std::move(f.host_name);
      entry.device = static_cast<std::uint64_t>(own.st_dev);
      entry.inode = static_cast<std::uint64_t>(own.st_ino);
      state->entries.push_back(std::move(entry));
    }
    // The folder stays open for the entries to be opened as listed.
    if (std::optional<std::string> key = FolderKey(folder); key && !state->entries.empty()) {
      state->dir_fd = dir_fd;
      state->folder_key = std::move(*key);
      state->serial = ++next_search_serial;
    } else {
      ::close(dir_fd);
    }
  }
  if (state->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  FillFindData(find_data, state->entries[0]);
  state->next = 1;
  FindState* raw = state.release();
  LiveHandles().insert(raw);
  SetLastError(ERROR_SUCCESS);
  return raw;
}

BOOL FindNextFileA(HANDLE find_file, LPWIN32_FIND_DATAA find_data) {
  internal::Notify("FindNextFileA");
  FindState* state = LookUp(find_file);
  if (!state || !find_data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (state->next >= state->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  FillFindData(find_data, state->entries[state->next++]);
  return TRUE;
}

BOOL FindClose(HANDLE find_file) {
  internal::Notify("FindClose");
  FindState* state = LookUp(find_file);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  LiveHandles().erase(state);
  delete state;
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR file_name) {
  internal::Notify("GetFileAttributesA", file_name ? file_name : "");
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (const std::string exact = ExactHostPath(file_name);
      !exact.empty() && ::stat(exact.c_str(), &st) == 0) {
    return AttributesOf(st, BaseName(exact));
  }
  std::optional<HostPath> host = MapToHost(file_name);
  if (!host) return INVALID_FILE_ATTRIBUTES;
  if (host->is_nul) return FILE_ATTRIBUTE_ARCHIVE;
  if (!host->exists || !StatHost(host->host, &st)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st, BaseName(host->host));
}

BOOL SetFileAttributesA(LPCSTR file_name, DWORD attributes) {
  internal::Notify("SetFileAttributesA", file_name ? file_name : "");
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (const std::optional<internal::ListedEntry> listed = internal::FindListedEntry(file_name)) {
    return SetListedEntryAttributes(*listed, attributes);
  }
  std::optional<HostPath> host = MapToHost(file_name);
  if (!host) return FALSE;
  if (host->is_nul) return TRUE;
  struct stat st;
  if (!host->exists || ::stat(host->host.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (::chmod(host->host.c_str(), ModeFor(st.st_mode, attributes)) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// Paths of the stand-in system: Windows paths (drive letters, backslashes, the current
// directory, ANSI names) mapped onto host files, with names matched without regard to case, and
// OpenStandInFile over that mapping.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "afx_string.h"
#include "standin_system.h"
#include "system_internal.h"
#include "win32_system.h"

namespace refit::standin {

using internal::IsSeparator;
using internal::Observer;
using internal::St;

// ---- Paths ----

namespace internal {

void Notify(std::string_view call, std::string_view argument) {
  if (Observer()) Observer()(call, argument);
}

const DriveInfo* FindDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (const DriveInfo& d : St().settings.drives) {
    if (d.letter == letter) return &d;
  }
  return nullptr;
}

bool NamesEqualNoCase(std::string_view a, std::string_view b) {
  // Case mapping keeps every character's length, so names of different lengths never match.
  if (a.size() != b.size()) return false;
  // The comparison takes NUL-terminated text: names that fit are copied to the stack, which
  // spares the heap on every path look-up.
  constexpr std::size_t kShort = 256;
  if (a.size() < kShort) {
    char ta[kShort], tb[kShort];
    std::copy_n(a.data(), a.size(), ta);
    std::copy_n(b.data(), b.size(), tb);
    ta[a.size()] = '\0';
    tb[b.size()] = '\0';
    return refit::platform::MbcsCompareNoCase(ta, tb) == 0;
  }
  return refit::platform::MbcsCompareNoCase(std::string(a).c_str(), std::string(b).c_str()) == 0;
}

namespace {

// Splits at the separators that stand at character boundaries (a trail byte 0x5C is part of
// its character, not a backslash). Like the strings it takes, the split ends at a NUL.
void AppendComponents(std::string_view s, std::vector<std::string>& out) {
  const std::size_t end = std::min(s.find('\0'), s.size());
  std::size_t start = 0;  // of the current component
  auto flush = [&](std::size_t at) {
    if (at > start) out.emplace_back(s.substr(start, at - start));
  };
  // MbcsCharLength reads a character's bytes up to a NUL, so the text it measures must end in
  // one; only text with a byte of 0x81 or above has characters longer than one byte.
  std::string buf;
  const char* text = s.data();
  bool multibyte = false;
  for (std::size_t i = 0; i < end && !multibyte; ++i) {
    multibyte = static_cast<unsigned char>(s[i]) >= 0x81;
  }
  if (multibyte) {
    buf.assign(s.substr(0, end));
    text = buf.c_str();
  }
  for (std::size_t i = 0; i < end;) {
    const int n = multibyte ? refit::platform::MbcsCharLength(text + i) : 1;
    if (n == 1 && IsSeparator(text[i])) {
      flush(i);
      start = i + 1;
    }
    i += static_cast<std::size_t>(n);
  }
  flush(end);
}

}  // namespace

bool Split(std::string_view ansi_path, SplitPath* out, bool clamp_at_root) {
  *out = SplitPath();
  if (ansi_path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const std::string& cwd = St().current_directory;
  const char cwd_drive = cwd.empty() ? 'C' : static_cast<char>(std::toupper(cwd[0]));
  std::vector<std::string> raw;
  std::string_view rest = ansi_path;
  char drive = cwd_drive;
  bool absolute = false;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    rest.remove_prefix(2);
    if (!rest.empty() && IsSeparator(rest[0])) {
      absolute = true;
    } else if (drive != cwd_drive) {
      absolute = true;  // drive-relative on another drive: from its root
    }
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    if (rest.size() >= 2 && IsSeparator(rest[1])) {
      SetLastError(ERROR_BAD_PATHNAME);  // UNC names: no network here
      return false;
    }
    absolute = true;
  }
  if (!absolute)
    AppendComponents(std::string_view(cwd).substr(std::min<std::size_t>(2, cwd.size())), raw);
  AppendComponents(rest, raw);
  out->drive = drive;
  out->drive_spelling = drive;
  if (ansi_path.size() >= 2 && ansi_path[1] == ':') {
    out->drive_spelling = ansi_path[0];
  } else if (!cwd.empty()) {
    out->drive_spelling = cwd[0];
  }
  out->components.reserve(raw.size());
  for (std::string& c : raw) {
    if (c == ".") continue;
    if (c == "..") {
      if (out->components.empty()) {
        if (clamp_at_root) continue;
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
      }
      out->components.pop_back();
      continue;
    }
    out->components.push_back(std::move(c));
  }
  out->trailing_separator = !ansi_path.empty() && IsSeparator(ansi_path.back());
  return true;
}

std::string Join(const SplitPath& path) {
  std::string s;
  s += path.drive_spelling ? path.drive_spelling : path.drive;
  s += ":\\";
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    if (i) s += '\\';
    s += path.components[i];
  }
  return s;
}

}  // namespace internal

namespace {

bool IsDirectory(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of host folder `dir` whose name matches `ansi_name`: exactly first, then without
// regard to case (the first such name in byte order). Empty when none.
std::string ResolveComponent(const std::string& dir, const std::string& ansi_name,
                             const std::string& utf8_name) {
  struct stat st;
  const std::string exact = (dir == "/" ? "" : dir) + "/" + utf8_name;
  if (::lstat(exact.c_str(), &st) == 0) return utf8_name;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return "";
  std::string best;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (internal::NamesEqualNoCase(HostNameToAnsi(name), ansi_name) &&
        (best.empty() || name < best)) {
      best = name;
    }
  }
  ::closedir(d);
  return best;
}

}  // namespace

std::optional<HostPath> MapToHost(std::string_view ansi_path) {
  internal::SplitPath split;
  if (!internal::Split(ansi_path, &split, /*clamp_at_root=*/false)) return std::nullopt;
  const DriveInfo* drive = internal::FindDrive(split.drive);
  if (!drive || drive->type == DriveType::kAbsent) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  if (drive->host_folder.empty()) {
    SetLastError(ERROR_NOT_READY);
    return std::nullopt;
  }
  HostPath result;
  result.host = drive->host_folder;
  result.exists = true;
  // Most paths are spelt as on disk: when the whole path exists under its exact names, one
  // look-up settles every component (the host resolving it proves that the drive's folder and
  // each folder on the way are folders), and the walk below, a look-up or two per component,
  // is not needed.
  if (!split.components.empty() && !internal::NamesEqualNoCase(split.components.back(), "nul")) {
    std::string exact = drive->host_folder == "/" ? "" : drive->host_folder;
    bool spelt = true;
    for (const std::string& comp : split.components) {
      std::optional<std::string> utf8 = AnsiToUtf8Exact(comp);
      if (!utf8) {
        spelt = false;
        break;
      }
      exact += '/';
      exact += *utf8;
    }
    struct stat st;
    if (spelt && ::lstat(exact.c_str(), &st) == 0) {
      result.host = std::move(exact);
      return result;
    }
  }
  if (!IsDirectory(drive->host_folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  for (std::size_t i = 0; i < split.components.size(); ++i) {
    const std::string& comp = split.components[i];
    const bool last = i + 1 == split.components.size();
    std::optional<std::string> utf8 = AnsiToUtf8Exact(comp);
    if (!utf8) {
      SetLastError(ERROR_INVALID_NAME);
      return std::nullopt;
    }
    if (last && internal::NamesEqualNoCase(comp, "nul")) {
      // The null device answers in every existing folder.
      result.host = "/dev/null";
      result.is_nul = true;
      return result;
    }
    std::string name = ResolveComponent(result.host, comp, *utf8);
    const std::string parent = result.host == "/" ? "" : result.host;
    if (name.empty()) {
      if (!last) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
      }
      result.host = parent + "/" + *utf8;
      result.exists = false;
      return result;
    }
    result.host = parent + "/" + name;
    if (!last && !IsDirectory(result.host)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return std::nullopt;
    }
  }
  return result;
}

std::optional<std::string> MapFromHost(const std::string& host_path) {
  const DriveInfo* best = nullptr;
  for (const DriveInfo& d : St().settings.drives) {
    if (d.type == DriveType::kAbsent || d.host_folder.empty()) continue;
    const std::string& f = d.host_folder;
    const bool inside = f == "/" || host_path == f ||
                        (host_path.size() > f.size() && host_path.compare(0, f.size(), f) == 0 &&
                         host_path[f.size()] == '/');
    if (inside && (!best || f.size() > best->host_folder.size())) best = &d;
  }
  if (!best) return std::nullopt;
  internal::SplitPath split;
  split.drive = best->letter;
  const std::string rest =
      best->host_folder == "/" ? host_path : host_path.substr(best->host_folder.size());
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t slash = rest.find('/', pos);
    if (slash == std::string::npos) slash = rest.size();
    if (slash > pos) split.components.push_back(HostNameToAnsi(rest.substr(pos, slash - pos)));
    pos = slash + 1;
  }
  return internal::Join(split);
}

std::optional<std::string> FullPath(std::string_view ansi_path) {
  internal::SplitPath split;
  if (!internal::Split(ansi_path, &split, /*clamp_at_root=*/true)) return std::nullopt;
  std::string full = internal::Join(split);
  if (split.trailing_separator && !split.components.empty()) full += '\\';
  return full;
}

namespace {

// Opens an entry that an open search listed ("rb" or "r+b"): relative to the searched folder,
// not through a link (ELOOP for a link the search listed), and only while it is the file the
// search saw (else ESTALE, which the engine reports as an entry changed after the listing). The
// read-only rule as below.
std::FILE* OpenListedEntry(const internal::ListedEntry& listed, bool update) {
  const int fd =
      ::openat(listed.folder_fd, listed.host_name.c_str(),
               (update ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  struct stat status;
  if (error == ELOOP &&
      (::fstatat(listed.folder_fd, listed.host_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
       static_cast<std::uint64_t>(status.st_dev) != listed.device ||
       static_cast<std::uint64_t>(status.st_ino) != listed.inode)) {
    error = ESTALE;  // a link put in place of the entry the search listed
  }
  if (error == 0 && ::fstat(fd, &status) != 0) {
    error = errno;
  } else if (error == 0 && (static_cast<std::uint64_t>(status.st_dev) != listed.device ||
                            static_cast<std::uint64_t>(status.st_ino) != listed.inode)) {
    error = ESTALE;
  } else if (error == 0 && update && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) {
    error = EACCES;
  }
  std::FILE* f = nullptr;
  if (error == 0) {
    if (S_ISREG(status.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    f = ::fdopen(fd, update ? "r+b" : "rb");
    if (!f) error = errno;
  }
  if (!f) {
    if (fd >= 0) ::close(fd);
    errno = error;
    SetLastError(error == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
  }
  return f;
}

}  // namespace

std::FILE* OpenStandInFile(const char* ansi_path, const char* mode) {
  std::string host_path;
  return OpenStandInFile(ansi_path, mode, host_path);
}

std::FILE* OpenStandInFile(const char* ansi_path, const char* mode, std::string& host_path) {
  host_path.clear();
  internal::Notify("OpenStandInFile", ansi_path ? ansi_path : "");
  if (!ansi_path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  const std::string_view kind(mode);
  if (kind == "rb" || kind == "r+b") {
    if (std::optional<internal::ListedEntry> listed = internal::FindListedEntry(ansi_path)) {
      std::FILE* f = OpenListedEntry(*listed, kind == "r+b");
      if (f != nullptr) {
        if (std::optional<HostPath> host = MapToHost(ansi_path)) host_path = host->host;
      }
      return f;
    }
  }
  std::optional<HostPath> host = MapToHost(ansi_path);
  if (!host) {
    errno = ENOENT;
    return nullptr;
  }
  // A read-only file (owner's write bit clear) is not opened for writing, whoever runs the
  // program: on the stand-in system the attribute protects the file as it does on Windows.
  struct stat status;
  if (std::strpbrk(mode, "+wa") != nullptr && ::stat(host->host.c_str(), &status) == 0 &&
      S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) {
    errno = EACCES;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Opening never waits: a FIFO without a writer opens at once (the engine then refuses it).
  std::FILE* f = nullptr;
  if (kind == "rb" || kind == "r+b") {
    const int fd = ::open(host->host.c_str(),
                          (kind == "rb" ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd >= 0 && !(f = ::fdopen(fd, mode))) ::close(fd);
  } else {
    f = std::fopen(host->host.c_str(), mode);
  }
  if (!f) SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
  if (f) host_path = host->host;
  return f;
}

}  // namespace refit::standin

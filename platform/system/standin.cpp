// The stand-in system's root, settings, drive map, current directory and path mapping, and the
// Win32 calls that only read them (directories, version, drives, the last error).
#include <dirent.h>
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

namespace {

constexpr char kSettingsFile[] = "standin.conf";

struct State {
  bool loaded = false;
  std::string root;
  Settings settings;
  std::string current_directory;  // absolute stand-in path, ANSI
  std::vector<std::string> errors;
};

State& RawState() {
  static State state;
  return state;
}

CallObserver& Observer() {
  static CallObserver observer;
  return observer;
}

thread_local DWORD t_last_error = ERROR_SUCCESS;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsDirectory(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeDirectories(const std::string& path) {
  std::string partial;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty()) ::mkdir(partial.c_str(), 0755);
    }
    if (i < path.size()) partial += path[i];
  }
}

std::string AbsoluteHost(const std::string& path, const std::string& base) {
  if (!path.empty() && path[0] == '/') return path;
  std::string b = base;
  if (b.empty()) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) b = buf;
  }
  if (!b.empty() && b.back() != '/') b += '/';
  return b + path;
}

std::string DefaultRoot() {
  if (const char* env = std::getenv("TTFREFIT_ROOT"); env && *env) return AbsoluteHost(env, "");
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/ttfrefit/root";
}

bool ParseDriveType(const std::string& word, DriveType* type) {
  static const struct {
    const char* name;
    DriveType type;
  } kTypes[] = {{"fixed", DriveType::kFixed},     {"removable", DriveType::kRemovable},
                {"cdrom", DriveType::kCdrom},     {"remote", DriveType::kRemote},
                {"ramdisk", DriveType::kRamdisk}, {"absent", DriveType::kAbsent}};
  for (const auto& t : kTypes) {
    if (word == t.name) {
      *type = t.type;
      return true;
    }
  }
  return false;
}

bool ParseUnsigned(const std::string& s, DWORD* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (*end != '\0' || v > 0xFFFFFFFFul) return false;
  *out = static_cast<DWORD>(v);
  return true;
}

void LoadState(State& s, const std::string& root) {
  s = State();
  s.root = root;
  MakeDirectories(root);
  const std::string settings_path = root + "/" + kSettingsFile;
  std::ifstream in(settings_path, std::ios::binary);
  std::string text;
  if (in) {
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  } else {
    text = DefaultSettingsText();
    if (root == DefaultRoot() && !std::getenv("TTFREFIT_ROOT")) {
      // The per-user root is created on first use with the default settings written out, so a
      // user finds a file to edit.
      std::ofstream out(settings_path, std::ios::binary);
      out << text;
    }
  }
  s.settings = ParseSettings(text, root, &s.errors);
  // The current directory must be an absolute stand-in path; relative paths resolve on it.
  std::string& cwd = s.settings.current_directory;
  for (char& c : cwd) {
    if (c == '/') c = '\\';
  }
  if (cwd.size() < 3 || cwd[1] != ':' || cwd[2] != '\\' ||
      !std::isalpha(static_cast<unsigned char>(cwd[0]))) {
    s.errors.push_back("current_directory must be an absolute path such as C:\\: '" + cwd + "'");
    cwd = "C:\\";
  }
  s.current_directory = cwd;
  s.loaded = true;
}

State& St() {
  State& s = RawState();
  if (!s.loaded) LoadState(s, DefaultRoot());
  return s;
}

}  // namespace

// ---- Settings ----

std::string DefaultSettingsText() {
  return "# ttfrefit stand-in system settings (see docs/standin-system.md)\n"
         "drive C = fixed /\n"
         "windows = C:\\WINDOWS\n"
         "current_directory = C:\\\n"
         "platform = 2\n";
}

Settings ParseSettings(std::string_view text, const std::string& root,
                       std::vector<std::string>* errors) {
  Settings s;
  bool have_version = false, have_csd = false, have_sp = false, have_query = false;
  int line_no = 0;
  auto error = [&](const std::string& what) {
    if (errors) errors->push_back("line " + std::to_string(line_no) + ": " + what);
  };
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string line = Trim(text.substr(pos, eol - pos));
    pos = eol + 1;
    ++line_no;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      error("expected KEY = VALUE");
      continue;
    }
    std::string key = Lower(Trim(std::string_view(line).substr(0, eq)));
    std::string value = Trim(std::string_view(line).substr(eq + 1));
    if (key.rfind("drive ", 0) == 0 || key.rfind("label ", 0) == 0) {
      std::string letter_text = Trim(std::string_view(key).substr(6));
      if (letter_text.size() == 2 && letter_text[1] == ':') letter_text.resize(1);
      if (letter_text.size() != 1 || letter_text[0] < 'a' || letter_text[0] > 'z') {
        error("bad drive letter '" + letter_text + "'");
        continue;
      }
      const char letter = static_cast<char>(letter_text[0] - 'a' + 'A');
      auto it = std::find_if(s.drives.begin(), s.drives.end(),
                             [&](const DriveInfo& d) { return d.letter == letter; });
      if (key[0] == 'l') {
        if (it == s.drives.end()) {
          error("label for a drive not yet given");
          continue;
        }
        it->label = Utf8ToAnsi(value);
        continue;
      }
      DriveInfo d;
      d.letter = letter;
      std::size_t space = value.find_first_of(" \t");
      std::string type_word = Lower(value.substr(0, space));
      if (!ParseDriveType(type_word, &d.type)) {
        error("unknown drive type '" + type_word + "'");
        continue;
      }
      std::string folder = space == std::string::npos ? "" : Trim(value.substr(space));
      if (!folder.empty()) d.host_folder = AbsoluteHost(folder, root);
      while (d.host_folder.size() > 1 && d.host_folder.back() == '/') d.host_folder.pop_back();
      if (it != s.drives.end()) {
        *it = d;
      } else {
        s.drives.push_back(d);
      }
    } else if (key == "windows") {
      s.windows_directory = Utf8ToAnsi(value);
    } else if (key == "current_directory") {
      s.current_directory = Utf8ToAnsi(value);
    } else if (key == "font_list") {
      const std::string v = Lower(value);
      if (v == "fontconfig") {
        s.font_list_fallback = true;
      } else if (v == "none") {
        s.font_list_fallback = false;
      } else {
        error("font_list must be fontconfig or none");
      }
    } else if (key == "platform") {
      if (!ParseUnsigned(value, &s.version.platform_id)) error("platform must be a number");
    } else if (key == "version") {
      DWORD parts[3] = {0, 0, 0};
      std::stringstream ss(value);
      std::string part;
      int n = 0;
      bool ok = true;
      while (std::getline(ss, part, '.') && n < 3) ok = ok && ParseUnsigned(part, &parts[n++]);
      if (!ok || n == 0) {
        error("version must be MAJOR.MINOR.BUILD");
        continue;
      }
      s.version.major = parts[0];
      s.version.minor = parts[1];
      s.version.build = parts[2];
      have_version = true;
    } else if (key == "csd") {
      s.version.csd = Utf8ToAnsi(value);
      have_csd = true;
    } else if (key == "service_pack") {
      DWORD major = 0, minor = 0;
      std::size_t dot = value.find('.');
      if (!ParseUnsigned(value.substr(0, dot), &major) ||
          (dot != std::string::npos && !ParseUnsigned(value.substr(dot + 1), &minor))) {
        error("service_pack must be MAJOR[.MINOR]");
        continue;
      }
      s.version.service_pack_major = static_cast<WORD>(major);
      s.version.service_pack_minor = static_cast<WORD>(minor);
      have_sp = true;
    } else if (key == "version_query") {
      const std::string v = Lower(value);
      if (v == "ok") {
        s.version.failure = VersionInfo::Failure::kNever;
      } else if (v == "fails_extended") {
        s.version.failure = VersionInfo::Failure::kExtended;
      } else if (v == "fails") {
        s.version.failure = VersionInfo::Failure::kAlways;
      } else {
        error("version_query must be ok, fails_extended or fails");
        continue;
      }
      have_query = true;
    } else {
      error("unknown setting '" + key + "'");
    }
  }
  // The 9x family's defaults: Windows 98 Second Edition, which knows only the plain record.
  if (s.version.platform_id == VER_PLATFORM_WIN32_WINDOWS) {
    if (!have_version) {
      s.version.major = 4;
      s.version.minor = 10;
      s.version.build = 2222;
    }
    if (!have_csd) s.version.csd = " A";
    if (!have_sp) s.version.service_pack_major = 0;
    if (!have_query) s.version.failure = VersionInfo::Failure::kExtended;
  }
  std::sort(s.drives.begin(), s.drives.end(),
            [](const DriveInfo& a, const DriveInfo& b) { return a.letter < b.letter; });
  return s;
}

void SetRoot(const std::string& host_dir) {
  LoadState(RawState(), host_dir.empty() ? DefaultRoot() : AbsoluteHost(host_dir, ""));
  internal::ResetRegistry();
  internal::ResetFontTable();
}

std::string Root() {
  return St().root;
}

const Settings& CurrentSettings() {
  return St().settings;
}

std::vector<std::string> SettingsErrors() {
  return St().errors;
}

void SetCallObserver(CallObserver observer) {
  Observer() = std::move(observer);
}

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

std::FILE* OpenStandInFile(const char* ansi_path, const char* mode) {
  internal::Notify("OpenStandInFile", ansi_path ? ansi_path : "");
  if (!ansi_path || !mode) {
    errno = EINVAL;
    return nullptr;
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
  std::FILE* f = std::fopen(host->host.c_str(), mode);
  if (!f) SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
  return f;
}

}  // namespace refit::standin

// ---- Win32 calls over the settings ----

using namespace refit::standin;

DWORD GetLastError() {
  return t_last_error;
}
void SetLastError(DWORD error) {
  t_last_error = error;
}

namespace {

// Copies `s` with its NUL when it fits: its length; else the size needed with the NUL.
DWORD CopyOut(const std::string& s, LPSTR buffer, DWORD size) {
  if (!buffer || size < s.size() + 1) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

std::string WithoutTrailingSeparator(std::string s) {
  while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

}  // namespace

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  internal::Notify("GetWindowsDirectoryA");
  return CopyOut(WithoutTrailingSeparator(St().settings.windows_directory), buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  internal::Notify("GetSystemDirectoryA");
  std::string dir = WithoutTrailingSeparator(St().settings.windows_directory);
  if (dir.back() != '\\') dir += '\\';
  dir += St().settings.version.platform_id == VER_PLATFORM_WIN32_WINDOWS ? "SYSTEM" : "system32";
  return CopyOut(dir, buffer, size);
}

DWORD GetCurrentDirectoryA(DWORD buffer_length, LPSTR buffer) {
  internal::Notify("GetCurrentDirectoryA");
  return CopyOut(WithoutTrailingSeparator(St().current_directory), buffer, buffer_length);
}

BOOL SetCurrentDirectoryA(LPCSTR path_name) {
  internal::Notify("SetCurrentDirectoryA", path_name ? path_name : "");
  if (!path_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::string> full = FullPath(path_name);
  if (!full) return FALSE;
  std::optional<HostPath> host = MapToHost(*full);
  if (!host) return FALSE;
  struct stat st;
  if (!host->exists || host->is_nul || ::stat(host->host.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  St().current_directory = WithoutTrailingSeparator(*full);
  return TRUE;
}

DWORD GetFullPathNameA(LPCSTR file_name, DWORD buffer_length, LPSTR buffer, LPSTR* file_part) {
  internal::Notify("GetFullPathNameA", file_name ? file_name : "");
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<std::string> full = FullPath(file_name);
  if (!full) return 0;
  DWORD r = CopyOut(*full, buffer, buffer_length);
  if (file_part && r == full->size()) {
    std::size_t last = 0;
    for (const char* p = buffer; *p; p = CharNextA(p)) {
      if (*p == '\\') last = static_cast<std::size_t>(p - buffer) + 1;
    }
    *file_part = last < full->size() ? buffer + last : nullptr;
  }
  return r;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  internal::Notify("GetVersionExA");
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const VersionInfo& v = St().settings.version;
  if (v.failure == VersionInfo::Failure::kAlways ||
      (v.failure == VersionInfo::Failure::kExtended && size == sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  // The 9x family keeps the version in the build number's high word.
  info->dwBuildNumber =
      v.platform_id == VER_PLATFORM_WIN32_WINDOWS
          ? static_cast<DWORD>(
                MAKELONG(static_cast<WORD>(v.build), static_cast<WORD>((v.major << 8) | v.minor)))
          : v.build;
  info->dwPlatformId = v.platform_id;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::strncpy(info->szCSDVersion, v.csd.c_str(), sizeof info->szCSDVersion - 1);
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
    ex->wServicePackMajor = v.service_pack_major;
    ex->wServicePackMinor = v.service_pack_minor;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

namespace {

std::vector<char> PresentDriveLetters() {
  std::vector<char> letters;
  for (const DriveInfo& d : St().settings.drives) {
    if (d.type != DriveType::kAbsent) letters.push_back(d.letter);
  }
  return letters;
}

}  // namespace

DWORD GetLogicalDriveStringsA(DWORD buffer_length, LPSTR buffer) {
  internal::Notify("GetLogicalDriveStringsA");
  std::string list;
  for (char letter : PresentDriveLetters()) {
    list += letter;
    list += ":\\";
    list += '\0';
  }
  // `list` holds every root with its NUL; the final empty string adds one more NUL.
  if (!buffer || buffer_length < list.size() + 1) return static_cast<DWORD>(list.size() + 1);
  std::memcpy(buffer, list.data(), list.size());
  buffer[list.size()] = '\0';
  return static_cast<DWORD>(list.size());
}

DWORD GetLogicalDrives() {
  internal::Notify("GetLogicalDrives");
  DWORD mask = 0;
  for (char letter : PresentDriveLetters()) mask |= 1u << (letter - 'A');
  return mask;
}

UINT GetDriveTypeA(LPCSTR root_path_name) {
  internal::Notify("GetDriveTypeA", root_path_name ? root_path_name : "");
  std::string root = root_path_name ? root_path_name : St().current_directory.substr(0, 3);
  if (root.size() == 2) root += '\\';
  if (root.size() != 3 || root[1] != ':' || !IsSeparator(root[2]) ||
      !std::isalpha(static_cast<unsigned char>(root[0]))) {
    return DRIVE_NO_ROOT_DIR;
  }
  const DriveInfo* d = internal::FindDrive(root[0]);
  if (!d) return DRIVE_NO_ROOT_DIR;
  switch (d->type) {
    case DriveType::kFixed:
      return DRIVE_FIXED;
    case DriveType::kRemovable:
      return DRIVE_REMOVABLE;
    case DriveType::kCdrom:
      return DRIVE_CDROM;
    case DriveType::kRemote:
      return DRIVE_REMOTE;
    case DriveType::kRamdisk:
      return DRIVE_RAMDISK;
    case DriveType::kAbsent:
      return DRIVE_NO_ROOT_DIR;
  }
  return DRIVE_UNKNOWN;
}

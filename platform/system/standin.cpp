// The stand-in system's root, settings and drive map: standin.conf read on first use, its
// defaults and the errors found in it. Path mapping is in standin_paths.cpp, the Win32 calls that
// only read the settings (directories, version, drives, the last error) in standin_calls.cpp.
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

using internal::IsSeparator;
using internal::StandInState;

// Gives the state without loading it. SetRoot relies on this: going through St would first load
// the default root, and could create it on disk.
StandInState& RawState() {
  static StandInState state;
  return state;
}

// Carriage returns count as blanks, so settings files with Windows line ends parse the same. A
// string of blanks gives an empty one.
std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative values, which bytes above 127 can
  // be when char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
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

// An empty base means the process's current directory. On base /srv/root, the path fonts becomes
// /srv/root/fonts, while an absolute path is returned unchanged.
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

// The first usable source wins: TTFREFIT_ROOT as the root itself, then XDG_DATA_HOME, HOME and
// /tmp as bases to which ttfrefit/root is added. A relative XDG_DATA_HOME is passed over.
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

// Matching is exact, so the caller lowers the word first. On failure the output is left untouched.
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
  // Without this test strtoul would read an empty string as 0 and the end check below would accept
  // it.
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 0 follows C notation: 0x10 is 16 and 010 is 8. The whole string must be used up, so 4x is
  // refused, and on failure the caller's old value stays.
  unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (*end != '\0' || v > 0xFFFFFFFFul) return false;
  *out = static_cast<DWORD>(v);
  return true;
}

void LoadState(StandInState& s, const std::string& root) {
  // Starting from a fresh state keeps errors, drives and settings of the previous root from
  // leaking into the new one.
  s = StandInState();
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
    // A root without a readable settings file still works, because the default text goes through
    // the same parser.
    text = DefaultSettingsText();
    // The file is written only for the per-user root. The second test is needed because
    // DefaultRoot also returns the folder named by TTFREFIT_ROOT, which would otherwise match.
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
  // At least a letter, a colon and a backslash are required, so both "C:" and "WINDOWS" are
  // reported and replaced with C:\. Whether the drive exists is not checked.
  if (cwd.size() < 3 || cwd[1] != ':' || cwd[2] != '\\' ||
      !std::isalpha(static_cast<unsigned char>(cwd[0]))) {
    s.errors.push_back("current_directory must be an absolute path such as C:\\: '" + cwd + "'");
    cwd = "C:\\";
  }
  s.current_directory = cwd;
  s.loaded = true;
}

}  // namespace

namespace internal {

// The first call loads the default root, so even a plain query can create folders. After SetRoot
// the state is already loaded and the default is not consulted.
StandInState& St() {
  StandInState& s = RawState();
  if (!s.loaded) LoadState(s, DefaultRoot());
  return s;
}

// Held outside StandInState, so changing the root does not drop the observer.
CallObserver& Observer() {
  static CallObserver observer;
  return observer;
}

}  // namespace internal

using internal::Observer;
using internal::St;

// ---- Settings ----

std::string DefaultSettingsText() {
  // Platform 2 is the NT family, so the 9x defaults at the end of ParseSettings do not apply to
  // this text.
  return "# ttfrefit stand-in system settings (see docs/standin-system.md)\n"
         "drive C = fixed /\n"
         "windows = C:\\WINDOWS\n"
         "current_directory = C:\\\n"
         "platform = 2\n";
}

// A bad line is reported with its number and skipped, and parsing goes on. When a key is repeated,
// the later valid line wins. Passing null for errors discards the messages.
Settings ParseSettings(std::string_view text, const std::string& root,
                       std::vector<std::string>* errors) {
  Settings s;
  // These record which values the text gave explicitly, so that the 9x defaults do not overwrite
  // them.
  bool have_version = false, have_csd = false, have_sp = false, have_query = false;
  int line_no = 0;
  auto error = [&](const std::string& what) {
    if (errors) errors->push_back("line " + std::to_string(line_no) + ": " + what);
  };
  std::size_t pos = 0;
  // The last line needs no line feed: eol then equals the size, pos moves one past it and the loop
  // ends. Empty text passes through once as a blank line.
  while (pos <= text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string line = Trim(text.substr(pos, eol - pos));
    pos = eol + 1;
    ++line_no;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Only the first equals sign splits the line, so a value may contain more of them.
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      error("expected KEY = VALUE");
      continue;
    }
    std::string key = Lower(Trim(std::string_view(line).substr(0, eq)));
    std::string value = Trim(std::string_view(line).substr(eq + 1));
    // Both prefixes are six characters long, which is why one substr(6) below serves for either.
    if (key.rfind("drive ", 0) == 0 || key.rfind("label ", 0) == 0) {
      std::string letter_text = Trim(std::string_view(key).substr(6));
      // Accepts "drive C:" as well as "drive C". The key is already in lower case, hence the a to
      // z test.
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
      // The type ends at the first blank and everything after it is the folder, so "fixed /mnt/my
      // fonts" keeps the blank in its folder name.
      std::size_t space = value.find_first_of(" \t");
      std::string type_word = Lower(value.substr(0, space));
      if (!ParseDriveType(type_word, &d.type)) {
        error("unknown drive type '" + type_word + "'");
        continue;
      }
      // A drive without a folder is accepted, and its host_folder keeps its initial value. A
      // relative folder is resolved on the root, not on the process's current directory.
      std::string folder = space == std::string::npos ? "" : Trim(value.substr(space));
      if (!folder.empty()) d.host_folder = AbsoluteHost(folder, root);
      while (d.host_folder.size() > 1 && d.host_folder.back() == '/') d.host_folder.pop_back();
      // A repeated drive line replaces the whole entry, including any label set before it.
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
    } else if (key == "sync") {
      const std::string v = Lower(value);
      if (v == "yes" || v == "no") {
        s.sync_repairs = v == "yes";
      } else {
        error("sync must be yes or no");
      }
    } else if (key == "platform") {
      if (!ParseUnsigned(value, &s.version.platform_id)) error("platform must be a number");
    } else if (key == "version") {
      // Parts left out stay 0, so 4.10 means 4, 10, 0, and parts after the third are ignored. The
      // version is stored only once the parts read have parsed, so a bad line changes none of it.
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
      // With no dot, substr takes the whole value and minor stays 0. "6." is refused because the
      // part after the dot is empty.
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

// Reloads even when the root is unchanged, so an edited settings file is picked up. A relative
// folder is made absolute now, so a later change of the process's directory does not move the
// root. The registry and font table are reset after the new state is in place.
void SetRoot(const std::string& host_dir) {
  LoadState(RawState(), host_dir.empty() ? DefaultRoot() : AbsoluteHost(host_dir, ""));
  internal::ResetRegistry();
  internal::ResetFontTable();
}

std::string Root() {
  return St().root;
}

// The reference stays valid across SetRoot, but what it refers to is overwritten; copy the
// settings to keep old values.
const Settings& CurrentSettings() {
  return St().settings;
}

// Holds the errors of the latest load only, including a rejected current_directory, which has no
// line number.
std::vector<std::string> SettingsErrors() {
  return St().errors;
}

void SetCallObserver(CallObserver observer) {
  Observer() = std::move(observer);
}

}  // namespace refit::standin

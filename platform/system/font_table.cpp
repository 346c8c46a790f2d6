// The system font table: fonts loaded by path with FreeType, starting with the fonts of the
// font list key.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <algorithm>

#include "afx_string.h"
#include "standin_system.h"
#include "system_internal.h"
#include "win32_system.h"

namespace refit::standin {

namespace {

struct FontTable {
  bool loaded = false;
  std::vector<FontTableEntry> entries;
};

FontTable& Table() {
  static FontTable table;
  return table;
}

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// Opens every face of the host file; fills the entry's face count and family names. False
// when FreeType cannot load it as a font.
bool LoadFaces(const std::string& host, FontTableEntry* entry) {
  FT_Library lib = Library();
  if (!lib) return false;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, host.c_str(), 0, &face) != 0) return false;
  const long count = face->num_faces;
  entry->faces = 0;
  entry->families.clear();
  for (long i = 0; i < count; ++i) {
    FT_Face f = face;
    if (i > 0 && FT_New_Face(lib, host.c_str(), i, &f) != 0) continue;
    ++entry->faces;
    if (f->family_name) entry->families.push_back(Utf8ToAnsi(f->family_name));
    if (i > 0) FT_Done_Face(f);
  }
  FT_Done_Face(face);
  return entry->faces > 0;
}

// The table entry for the file a path names (the same host file, however it is spelt).
FontTableEntry* FindEntry(const std::string& host) {
  for (FontTableEntry& e : Table().entries) {
    if (e.host_path == host) return &e;
  }
  return nullptr;
}

std::optional<std::string> HostFileOf(const std::string& ansi_path) {
  std::optional<HostPath> host = MapToHost(ansi_path);
  if (!host || !host->exists || host->is_nul) return std::nullopt;
  return host->host;
}

void EnsureLoaded() {
  FontTable& table = Table();
  if (table.loaded) return;
  table.loaded = true;
  // At start the table holds what the font list key names: a bare file name lives in the
  // Windows directory's Fonts folder.
  const Settings& s = CurrentSettings();
  std::string fonts_dir = s.windows_directory;
  while (fonts_dir.size() > 3 && fonts_dir.back() == '\\') fonts_dir.pop_back();
  if (fonts_dir.back() != '\\') fonts_dir += '\\';
  fonts_dir += "Fonts\\";
  for (const auto& [name, data] : internal::FontListValues(s.version.platform_id)) {
    const std::string path = data.find('\\') != std::string::npos ? data : fonts_dir + data;
    std::optional<std::string> host = HostFileOf(path);
    if (!host) continue;
    if (FontTableEntry* existing = FindEntry(*host)) {
      ++existing->loads;
      continue;
    }
    FontTableEntry entry;
    entry.path = path;
    entry.host_path = *host;
    entry.loads = 1;
    if (LoadFaces(*host, &entry)) table.entries.push_back(std::move(entry));
  }
}

}  // namespace

namespace internal {

void ResetFontTable() {
  Table() = FontTable();
}

}  // namespace internal

std::vector<FontTableEntry> SystemFontTable() {
  EnsureLoaded();
  return Table().entries;
}

}  // namespace refit::standin

using namespace refit::standin;

int AddFontResourceA(LPCSTR file_name) {
  internal::Notify("AddFontResourceA", file_name ? file_name : "");
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EnsureLoaded();
  std::optional<std::string> host = HostFileOf(file_name);
  if (!host) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // The file is read again on every load, so a font repaired in between is seen as it is now.
  FontTableEntry entry;
  if (!LoadFaces(*host, &entry)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (FontTableEntry* existing = FindEntry(*host)) {
    existing->faces = entry.faces;
    existing->families = entry.families;
    ++existing->loads;
    return existing->faces;
  }
  entry.path = file_name;
  entry.host_path = *host;
  entry.loads = 1;
  Table().entries.push_back(entry);
  return entry.faces;
}

BOOL RemoveFontResourceA(LPCSTR file_name) {
  internal::Notify("RemoveFontResourceA", file_name ? file_name : "");
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  EnsureLoaded();
  std::optional<std::string> host = HostFileOf(file_name);
  FontTableEntry* entry = host ? FindEntry(*host) : nullptr;
  if (!entry) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (--entry->loads <= 0) {
    auto& entries = Table().entries;
    entries.erase(entries.begin() + (entry - entries.data()));
  }
  return TRUE;
}

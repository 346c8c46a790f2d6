// The registry, read only: keys and values loaded from the root's hive files (Windows
// registry-export format), with the font list keys listing the host's TrueType fonts through
// fontconfig when no hive has them.
//
// One file: the hive reader, the key tree and the Reg* calls share the one registry state, and
// the reader is split into one function per kind of line and data form.
#include <dirent.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "standin_system.h"
#include "system_internal.h"
#include "win32_system.h"

namespace refit::standin {

namespace {

// Answers the Reg* calls from trees of RegKey nodes in memory, one per predefined root. The first
// call that needs a key runs EnsureLoaded, which makes the roots, applies the hive files in name
// order and, if the settings allow, fills a font list key that no hive made. A hive passes through
// DecodeHive, then NextLogicalLine hands its lines to ApplyKeyLine, which picks the current key,
// or ApplyValueLine, which stores into it. Callers hold root constants or slots pointing into the
// tree, and KeyOf resolves both. Nothing changes the tree between loading and ResetRegistry.
constexpr char kNtFontsKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr char kWin9xFontsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts";

// One value of a key. FillFontKeyFromFontconfig builds it with braces, so the order of the fields
// matters.
struct RegValue {
  std::string name;  // ANSI
  // The stored type number; hex(n) data can set it to numbers that have no named constant here.
  DWORD type = REG_SZ;
  std::string data;  // as the ANSI calls return it; strings in the code page with their NUL
};

// A node that owns its subtree. Names match without regard to case and keep the spelling they were
// first added with. Subkeys sit behind unique_ptr so that a RegKey stays at its address while the
// vector grows; the loader's current key and the open handles hold such addresses.
struct RegKey {
  std::string name;  // ANSI
  std::vector<std::unique_ptr<RegKey>> subkeys;
  // Kept in insertion order, which is the order RegEnumValueA counts in. A pointer from FindValue
  // lasts only until this vector changes.
  std::vector<RegValue> values;

  RegKey* Find(std::string_view n) {
    for (auto& k : subkeys) {
      if (internal::NamesEqualNoCase(k->name, n)) return k.get();
    }
    return nullptr;
  }
  RegKey* FindOrAdd(std::string_view n) {
    if (RegKey* k = Find(n)) return k;
    subkeys.push_back(std::make_unique<RegKey>());
    subkeys.back()->name = std::string(n);
    return subkeys.back().get();
  }
  // Drops the key with everything below it; a name that is not there changes nothing.
  void Remove(std::string_view n) {
    subkeys.erase(std::remove_if(subkeys.begin(), subkeys.end(),
                                 [&](const std::unique_ptr<RegKey>& k) {
                                   return internal::NamesEqualNoCase(k->name, n);
                                 }),
                  subkeys.end());
  }
  RegValue* FindValue(std::string_view n) {
    for (RegValue& v : values) {
      if (internal::NamesEqualNoCase(v.name, n)) return &v;
    }
    return nullptr;
  }
};

struct PredefinedRoot {
  const char* name;
  const char* short_name;
  HKEY handle;
};

// The table ends in an entry with a null name, which the loops over it test for.
const PredefinedRoot* Roots() {
  static const PredefinedRoot roots[] = {{"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
                                         {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
                                         {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
                                         {"HKEY_USERS", "HKU", HKEY_USERS},
                                         {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
                                         {nullptr, nullptr, nullptr}};
  return roots;
}

// All the state of the registry; assigning a fresh one makes the next use load again.
struct Registry {
  bool loaded = false;
  std::map<HKEY, std::unique_ptr<RegKey>> roots;
  // Each element is a heap slot made by NewHandle, for RegOpenKeyExA as well. The slots are
  // deleted by RegCloseKey or ResetRegistry, not by the set itself.
  std::set<RegKey**> open;  // handles given out by RegOpenKeyA
  // Problems met in the hives, in load order; they are collected here and do not stop the load.
  std::vector<std::string> errors;
};

Registry& Reg() {
  static Registry registry;
  return registry;
}

// Splits a key path at its backslashes. Empty parts are dropped, so a leading, trailing or doubled
// separator has no effect: "\A\\B\" gives A and B, and an empty path gives no parts.
std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  std::string buf(path);
  for (const char* p = buf.c_str(); *p;) {
    int n = CharNextA(p) - p;
    // In a double-byte code page the second byte of a character can equal a backslash, as in the
    // bytes 83 5C of code page 932. Only a character one byte long counts as a separator.
    if (n == 1 && *p == '\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.append(p, static_cast<std::size_t>(n));
    }
    p += n;
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// ---- Hive files ----

std::string Trim(std::string_view s) {
  // Carriage returns go too, so lines ending in CR LF look the same as lines ending in LF once
  // they are cut at the line feed.
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// The hive's text as UTF-8 and whether it is in the version 5 format. Real exports of version
// 5 are UTF-16LE with a byte-order mark; UTF-8 is accepted too. REGEDIT4 files are in the code
// page, unless they are wholly valid UTF-8 (as a file written by hand on this host is).
bool DecodeHive(const std::string& bytes, std::string* text, bool* version5, std::string* error) {
  std::string t;
  bool had_bom = true;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string u16;
    // Starts after the two bytes of the mark and joins pairs with the low byte first: 41 00
    // becomes U+0041. An odd byte at the end is left out.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      u16 += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    t = internal::Utf16ToUtf8(u16);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    t = bytes.substr(3);
  } else {
    t = bytes;
    had_bom = false;
  }
  std::size_t eol = t.find('\n');
  // Without a line feed `eol` is npos, so the whole text is taken as the header.
  const std::string header = Trim(std::string_view(t).substr(0, eol));
  if (header == "Windows Registry Editor Version 5.00") {
    *version5 = true;
  } else if (header == "REGEDIT4") {
    *version5 = false;
    // The header is plain ASCII and keeps its length in this conversion, so `eol`, found before
    // it, still marks the header's end. Text that came with a byte-order mark is Unicode already
    // and is not converted.
    if (!had_bom && !internal::IsValidUtf8(t)) t = AnsiToUtf8(t);
  } else {
    *error =
        "line 1: not a registry file (expected \"REGEDIT4\" or \"Windows Registry Editor "
        "Version 5.00\")";
    return false;
  }
  *text = t.substr(eol == std::string::npos ? t.size() : eol + 1);
  return true;
}

// Reads a quoted string at `s[*pos]` (which is '"'), undoing the \\ and \" escapes.
bool ReadQuoted(const std::string& s, std::size_t* pos, std::string* out) {
  // Starts behind the opening quote. On success `*pos` ends up just after the closing quote; when
  // the text runs out first it stays where it was.
  std::size_t i = *pos + 1;
  out->clear();
  while (i < s.size()) {
    char c = s[i];
    // Only these two pairs are escapes; a backslash before another character is kept as it stands,
    // so \n remains two characters. Taking both bytes at once keeps an escaped quote from ending
    // the string.
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      *out += s[i + 1];
      i += 2;
      continue;
    }
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    *out += c;
    ++i;
  }
  return false;
}

// Reads bytes of one or two hex digits separated by commas; blanks are skipped. "4,1f," gives the
// bytes 04 1F, and an empty list gives no bytes.
bool ParseHexBytes(std::string_view list, std::string* out) {
  out->clear();
  std::string digits;
  // Turns the pending digits into one byte. Having none is accepted here, which is what lets a
  // list be empty or end in a comma. The size test comes before stoi, which therefore sees one or
  // two hex digits.
  auto flush = [&]() -> bool {
    if (digits.empty()) return true;
    if (digits.size() > 2) return false;
    out->push_back(static_cast<char>(std::stoi(digits, nullptr, 16)));
    digits.clear();
    return true;
  };
  for (char c : list) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (c == ',') {
      // A comma needs digits before it, so a leading comma or two in a row make the list
      // malformed.
      if (digits.empty() || !flush()) return false;
    } else if (c != ' ' && c != '\t') {
      return false;
    }
  }
  return flush();
}

// String data stored as bytes: UTF-16LE in version 5 files, the code page in REGEDIT4 ones.
std::string StringBytesToAnsi(const std::string& bytes, bool version5) {
  if (!version5) return bytes;
  std::u16string u16;
  // Low byte first, as in DecodeHive; an odd last byte is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    u16 += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return Utf8ToAnsi(internal::Utf16ToUtf8(u16));
}

// One logical line from `*pos`: physical lines that end with a backslash continue on the next
// one. `*line_no` counts the physical lines read.
std::string NextLogicalLine(const std::string& text, std::size_t* pos, int* line_no) {
  // The caller must pass a `*pos` inside the text. On return it is one past the line feed, or one
  // past the text's size after a last line without one, which ends LoadHive's loop.
  std::string line;
  for (;;) {
    std::size_t eol = text.find('\n', *pos);
    if (eol == std::string::npos) eol = text.size();
    std::string part = Trim(std::string_view(text).substr(*pos, eol - *pos));
    *pos = eol + 1;
    ++*line_no;
    // The line is trimmed before this test, so blanks or a carriage return after the backslash do
    // not hide it. On the last line there is nothing to join, and the backslash stays.
    if (!part.empty() && part.back() == '\\' && *pos < text.size()) {
      part.pop_back();
      line += part;
      continue;
    }
    line += part;
    return line;
  }
}

// A key line, "[path]" or "[-path]" (which removes the key): the key that the value lines
// after it go to; null after a removal, or with `error` set when the line is not a key line.
RegKey* ApplyKeyLine(const std::string& line, Registry& reg, std::string* error) {
  // The line is not empty and starts with '['. A lone "[" fails here too, so the cut below has two
  // brackets to remove.
  if (line.back() != ']') {
    *error = "key line without ']'";
    return nullptr;
  }
  std::string path = line.substr(1, line.size() - 2);
  const bool remove = !path.empty() && path[0] == '-';
  if (remove) path.erase(0, 1);
  std::vector<std::string> parts = SplitKeyPath(Utf8ToAnsi(path));
  HKEY root = nullptr;
  for (const PredefinedRoot* r = Roots(); r->name; ++r) {
    // Both spellings are accepted, HKEY_LOCAL_MACHINE and HKLM; an empty path leaves `root` null.
    if (!parts.empty() && (internal::NamesEqualNoCase(parts[0], r->name) ||
                           internal::NamesEqualNoCase(parts[0], r->short_name))) {
      root = r->handle;
    }
  }
  if (!root) {
    *error = "unknown root key";
    return nullptr;
  }
  // EnsureLoaded has made all the roots before the first hive is read, so this is not null.
  RegKey* key = reg.roots[root].get();
  if (remove) {
    // Stops at the parent of the key to remove: for HKLM\A\B it walks to A, and B is removed from
    // it. A missing parent means there is nothing to do, and a path that is only a root removes
    // nothing.
    for (std::size_t i = 1; key && i + 1 < parts.size(); ++i) key = key->Find(parts[i]);
    if (key && parts.size() > 1) key->Remove(parts.back());
    // Null makes value lines after a removal count as outside a key, and keeps the caller from
    // holding a key that was just destroyed.
    return nullptr;
  }
  // Missing keys along the way are created, so a hive need not list the parents of a key.
  for (std::size_t i = 1; i < parts.size(); ++i) key = key->FindOrAdd(parts[i]);
  return key;
}

// "text": a REG_SZ value.
bool ParseStringData(const std::string& data, RegValue* value, std::string* error) {
  std::size_t q = 0;
  std::string s;
  // After the closing quote only blanks may follow.
  if (!ReadQuoted(data, &q, &s) || Trim(std::string_view(data).substr(q)) != "") {
    *error = "malformed string data";
    return false;
  }
  value->type = REG_SZ;
  // The terminating NUL is part of the data, so it counts in the sizes the Reg* calls report:
  // "abc" is stored as 4 bytes.
  value->data = Utf8ToAnsi(s) + std::string(1, '\0');
  return true;
}

// dword:0000002a: a REG_DWORD value, little-endian.
bool ParseDwordData(const std::string& data, RegValue* value, std::string* error) {
  // Skips "dword:", which the caller has checked. At most 8 digits are taken, so the number fits
  // 32 bits.
  const std::string digits = data.substr(6);
  if (digits.empty() || digits.size() > 8 ||
      digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    *error = "malformed dword data";
    return false;
  }
  const unsigned long v = std::stoul(digits, nullptr, 16);
  value->type = REG_DWORD;
  // Appends the lowest byte first, so 0000002a becomes 2A 00 00 00. The data must be empty on
  // entry.
  for (int b = 0; b < 4; ++b) value->data += static_cast<char>((v >> (8 * b)) & 0xFF);
  return true;
}

// hex:... (REG_BINARY) or hex(n):... (type n); string types are converted from the hive's
// encoding (UTF-16 in a version 5 hive) to ANSI.
bool ParseHexData(const std::string& data, bool version5, RegValue* value, std::string* error) {
  std::size_t colon = data.find(':');
  // The text between "hex" and the colon: empty for plain hex, "(7)" for hex(7). The number in the
  // parentheses is hexadecimal.
  std::string kind = data.substr(3, colon == std::string::npos ? 0 : colon - 3);
  DWORD type = REG_BINARY;
  if (colon == std::string::npos) {
    *error = "malformed hex data";
    return false;
  }
  if (!kind.empty()) {
    if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')' ||
        kind.substr(1, kind.size() - 2).find_first_not_of("0123456789abcdefABCDEF") !=
            std::string::npos) {
      *error = "malformed hex type";
      return false;
    }
    type = static_cast<DWORD>(std::stoul(kind.substr(1, kind.size() - 2), nullptr, 16));
  }
  std::string bytes;
  if (!ParseHexBytes(std::string_view(data).substr(colon + 1), &bytes)) {
    *error = "malformed hex bytes";
    return false;
  }
  value->type = type;
  // Other types keep their bytes as written. No NUL is added to string types here, unlike in
  // ParseStringData.
  value->data = (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
                    ? StringBytesToAnsi(bytes, version5)
                    : bytes;
  return true;
}

// A value line, "name"=data or @=data, applied to `current`; "name"=- removes the value.
// False with `error` set when the line is malformed or there is no key to put it in.
bool ApplyValueLine(const std::string& line, RegKey* current, bool version5, std::string* error) {
  std::string name;
  std::size_t i = 0;
  if (line[0] == '@') {
    // The name stays empty, which is how a key's default value is stored; RegQueryValueExA looks
    // up the same empty name when given null.
    i = 1;
  } else if (line[0] == '"') {
    if (!ReadQuoted(line, &i, &name)) {
      *error = "unterminated value name";
      return false;
    }
  } else {
    *error = "expected a key, a value or a comment";
    return false;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || line[i] != '=') {
    *error = "expected '=' after the value name";
    return false;
  }
  std::string data = Trim(std::string_view(line).substr(i + 1));
  // Checked after the name and '=' so that a line malformed there reports that error instead.
  if (!current) {
    *error = "value outside a key";
    return false;
  }
  RegValue value;
  value.name = Utf8ToAnsi(name);
  // Removing a value that does not exist is not an error.
  if (data == "-") {
    current->values.erase(std::remove_if(current->values.begin(), current->values.end(),
                                         [&](const RegValue& v) {
                                           return internal::NamesEqualNoCase(v.name, value.name);
                                         }),
                          current->values.end());
    return true;
  }
  bool parsed = false;
  if (!data.empty() && data[0] == '"') {
    parsed = ParseStringData(data, &value, error);
  } else if (data.rfind("dword:", 0) == 0) {
    parsed = ParseDwordData(data, &value, error);
  } else if (data.rfind("hex", 0) == 0) {
    parsed = ParseHexData(data, version5, &value, error);
  } else {
    *error = "unknown data form";
  }
  if (!parsed) return false;
  // A repeated name replaces the value where it stands, so the later line wins and the value keeps
  // its index in the enumeration.
  if (RegValue* existing = current->FindValue(value.name)) {
    *existing = std::move(value);
  } else {
    current->values.push_back(std::move(value));
  }
  return true;
}

// Applies one hive on top of what is loaded. A bad line is recorded under `label` and the next one
// is read; a bad header gives up the whole file. A file that cannot be opened reads as empty and
// so is reported with the header error.
void LoadHive(const std::string& file, const std::string& label, Registry& reg) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text, error;
  bool version5 = false;
  if (!DecodeHive(ss.str(), &text, &version5, &error)) {
    reg.errors.push_back(label + ": " + error);
    return;
  }
  RegKey* current = nullptr;
  int line_no = 1;  // the header
  std::size_t pos = 0;
  while (pos < text.size()) {
    const int first_line = line_no + 1;
    const std::string line = NextLogicalLine(text, &pos, &line_no);
    if (line.empty() || line[0] == ';') continue;
    std::string what;
    if (line[0] == '[') {
      // A malformed key line also sets this to null, so the values below it do not land in the
      // previous key.
      current = ApplyKeyLine(line, reg, &what);
    } else {
      ApplyValueLine(line, current, version5, &what);
    }
    if (!what.empty()) {
      reg.errors.push_back(label + ": line " + std::to_string(first_line) + ": " + what);
    }
  }
}

// ---- The font list from fontconfig ----

bool FontListFromFontconfig() {
  const Settings& s = CurrentSettings();
  return s.font_list_fallback;
}

// Adds a value per TrueType file that fontconfig knows, with the face name as its name and the
// mapped path as its data. If fontconfig cannot start, the key stays empty.
void FillFontKeyFromFontconfig(RegKey* key) {
  if (!FcInit()) return;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_FONTFORMAT, FC_INDEX, nullptr);
  // An empty pattern matches every font, and the null argument stands for the current
  // configuration.
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  struct Face {
    std::string file, family, style;
    int index;
  };
  std::vector<Face> faces;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8 *file = nullptr, *family = nullptr, *style = nullptr, *format = nullptr;
    int index = 0;
    // File, family and format are required; a missing style or index falls back to "" or 0.
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch ||
        FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch) {
      continue;
    }
    if (std::strcmp(reinterpret_cast<char*>(format), "TrueType") != 0) continue;
    FcPatternGetString(p, FC_STYLE, 0, &style);
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    // The strings belong to the font set, so they are copied before it is destroyed below.
    faces.push_back({reinterpret_cast<char*>(file), reinterpret_cast<char*>(family),
                     style ? reinterpret_cast<char*>(style) : "", index});
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // One value per file (its first face). The plain family name goes to a regular face where
  // there is one; a family name already taken gets its style as Windows names do ("Family Bold
  // (TrueType)"), and a name still taken is left out. Values are listed by name.
  auto is_regular = [](const std::string& style) {
    return style.empty() || style == "Regular" || style == "Book" || style == "Normal" ||
           style == "Roman";
  };
  // Puts the lowest face index of each file first, which is the one the loop below keeps.
  std::sort(faces.begin(), faces.end(), [&](const Face& a, const Face& b) {
    if (a.file != b.file) return a.file < b.file;
    return a.index < b.index;
  });
  std::set<std::string> files;
  std::vector<Face> firsts;
  for (const Face& f : faces) {
    if (files.insert(f.file).second) firsts.push_back(f);
  }
  // Regular faces choose their names first. With a regular and a bold file of family F, the first
  // becomes "F (TrueType)" and the second "F Bold (TrueType)", whichever file sorts first. The
  // stable sort keeps file order within both groups, so the result does not depend on fontconfig's
  // order.
  std::stable_sort(firsts.begin(), firsts.end(), [&](const Face& a, const Face& b) {
    return is_regular(a.style) && !is_regular(b.style);
  });
  for (const Face& f : firsts) {
    std::optional<std::string> path = MapFromHost(f.file);
    // A host file with no path on an emulated drive cannot be named to the caller and is left out.
    if (!path) continue;
    std::string name = Utf8ToAnsi(f.family + " (TrueType)");
    if (key->FindValue(name)) name = Utf8ToAnsi(f.family + " " + f.style + " (TrueType)");
    if (key->FindValue(name)) continue;
    key->values.push_back(RegValue{name, REG_SZ, *path + std::string(1, '\0')});
  }
  std::sort(key->values.begin(), key->values.end(),
            [](const RegValue& a, const RegValue& b) { return a.name < b.name; });
}

void EnsureLoaded() {
  Registry& reg = Reg();
  if (reg.loaded) return;
  // Set before the work, so the load is made once until ResetRegistry, even if hives had errors.
  reg.loaded = true;
  for (const PredefinedRoot* r = Roots(); r->name; ++r) {
    reg.roots[r->handle] = std::make_unique<RegKey>();
    reg.roots[r->handle]->name = r->name;
  }
  const std::string dir = Root() + "/registry";
  std::vector<std::string> files;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      // A file named just ".reg" is skipped, and only the all-lower and all-upper spellings of the
      // extension count.
      if (n.size() > 4 &&
          (n.compare(n.size() - 4, 4, ".reg") == 0 || n.compare(n.size() - 4, 4, ".REG") == 0)) {
        files.push_back(n);
      }
    }
    ::closedir(d);
  }
  // readdir promises no order, and a later hive overrides or removes what earlier ones set. The
  // order is by bytes, so "10.reg" comes before "2.reg".
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) LoadHive(dir + "/" + f, "registry/" + f, reg);
  if (FontListFromFontconfig()) {
    RegKey* hklm = reg.roots[HKEY_LOCAL_MACHINE].get();
    for (const char* path : {kNtFontsKey, kWin9xFontsKey}) {
      std::vector<std::string> parts = SplitKeyPath(path);
      RegKey* key = hklm;
      // Looks without creating, so that a key made by a hive can be told from a missing one.
      for (const std::string& p : parts) key = key ? key->Find(p) : nullptr;
      // A key that a hive created is left alone even when it has no values; the two font keys are
      // judged separately.
      if (key) continue;
      key = hklm;
      for (const std::string& p : parts) key = key->FindOrAdd(p);
      FillFontKeyFromFontconfig(key);
    }
  }
}

// The key behind a handle, or null for one that is unknown or closed. The tree owns the result.
// Loads the registry first, so the Reg* calls need no step of their own for that.
RegKey* KeyOf(HKEY h) {
  EnsureLoaded();
  Registry& reg = Reg();
  // Root handles are fixed constants, not addresses of slots, so they are looked up before the
  // handle is treated as a pointer.
  auto root = reg.roots.find(h);
  if (root != reg.roots.end()) return root->second.get();
  auto* slot = reinterpret_cast<RegKey**>(h);
  // The set is searched by address alone; the slot is read only once it is known to be open.
  return reg.open.count(slot) ? *slot : nullptr;
}

// Follows a path down from `key`, which must not be null. An empty path returns `key` itself; a
// missing part gives null, and nothing is created.
RegKey* Walk(RegKey* key, std::string_view sub_key) {
  for (const std::string& part : SplitKeyPath(sub_key)) {
    key = key->Find(part);
    if (!key) return nullptr;
  }
  return key;
}

// Every open gets its own slot, so two handles to the same key are closed independently.
HKEY NewHandle(RegKey* key) {
  auto* slot = new RegKey*(key);
  Reg().open.insert(slot);
  return reinterpret_cast<HKEY>(slot);
}

}  // namespace

namespace internal {

// Frees the slots first, since the set holds plain pointers. Handles given out before are then
// refused by KeyOf unless a new slot gets the same address.
void ResetRegistry() {
  Registry& reg = Reg();
  for (RegKey** slot : reg.open) delete slot;
  reg = Registry();
}

// The name and data pairs that the font table starts from, taken from the key that fits the
// platform. A missing key gives an empty list, and values that are not strings are skipped.
std::vector<std::pair<std::string, std::string>> FontListValues(DWORD platform_id) {
  RegKey* key = Walk(KeyOf(HKEY_LOCAL_MACHINE),
                     platform_id == VER_PLATFORM_WIN32_WINDOWS ? kWin9xFontsKey : kNtFontsKey);
  std::vector<std::pair<std::string, std::string>> out;
  if (!key) return out;
  for (const RegValue& v : key->values) {
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) continue;
    // Going through c_str cuts the data at its first NUL, which drops the stored terminator.
    // References in REG_EXPAND_SZ data are passed on unexpanded.
    out.emplace_back(v.name, std::string(v.data.c_str()));
  }
  return out;
}

}  // namespace internal

std::vector<std::string> RegistryErrors() {
  EnsureLoaded();
  return Reg().errors;
}

}  // namespace refit::standin

using namespace refit::standin;

// Makes a new handle even for an empty or null `sub_key`, unlike RegOpenKeyA. Options and access
// rights are ignored, and errors come back as the result, without SetLastError.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM desired, PHKEY result) {
  (void)options;
  (void)desired;
  internal::Notify("RegOpenKeyExA", sub_key ? sub_key : "");
  if (!result) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  RegKey* base = KeyOf(key);
  if (!base) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  RegKey* found = Walk(base, sub_key ? sub_key : "");
  if (!found) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  *result = NewHandle(found);
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegOpenKeyA(HKEY key, LPCSTR sub_key, PHKEY result) {
  internal::Notify("RegOpenKeyA", sub_key ? sub_key : "");
  if (!result) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  RegKey* base = KeyOf(key);
  if (!base) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  // No new slot is made here, so the caller has one handle under two names, and closing either
  // closes both.
  if (!sub_key || !*sub_key) {
    *result = key;  // the same handle, as the documentation says
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  }
  RegKey* found = Walk(base, sub_key);
  if (!found) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  *result = NewHandle(found);
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR value_name, LPDWORD value_name_length,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size) {
  (void)reserved;
  internal::Notify("RegEnumValueA");
  RegKey* k = KeyOf(key);
  if (!k) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  if (!value_name || !value_name_length || (data && !data_size)) {
    return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  }
  // Callers count up from 0 until this result; the order is stable because the tree does not
  // change after loading.
  if (index >= k->values.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
  const RegValue& v = k->values[index];
  // The length goes in as the buffer's size with room for the NUL and comes out without it:
  // "Arial" needs 6 and reports 5. When the name does not fit, nothing is written.
  if (v.name.size() + 1 > *value_name_length) return static_cast<LSTATUS>(ERROR_MORE_DATA);
  std::memcpy(value_name, v.name.c_str(), v.name.size() + 1);
  *value_name_length = static_cast<DWORD>(v.name.size());
  if (type) *type = v.type;
  if (data_size) {
    const DWORD needed = static_cast<DWORD>(v.data.size());
    // By now the name, its length and the type have been written; the needed size is reported so
    // the caller can retry with a larger buffer. With `data` null only the size is returned.
    if (data && *data_size < needed) {
      *data_size = needed;
      return static_cast<LSTATUS>(ERROR_MORE_DATA);
    }
    if (data) std::memcpy(data, v.data.data(), v.data.size());
    *data_size = needed;
  }
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD name_length) {
  internal::Notify("RegEnumKeyA");
  RegKey* k = KeyOf(key);
  if (!k) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  if (!name) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  if (index >= k->subkeys.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
  const std::string& n = k->subkeys[index]->name;
  // `name_length` must leave room for the NUL, and a name that does not fit is not written in
  // part.
  if (n.size() + 1 > name_length) return static_cast<LSTATUS>(ERROR_MORE_DATA);
  std::memcpy(name, n.c_str(), n.size() + 1);
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD data_size) {
  (void)reserved;
  internal::Notify("RegQueryValueExA", value_name ? value_name : "");
  RegKey* k = KeyOf(key);
  if (!k) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  if (data && !data_size) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  // A null name asks for the default value, stored under the empty name.
  const RegValue* v = k->FindValue(value_name ? value_name : "");
  if (!v) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  if (type) *type = v->type;
  // Without `data_size` the call only tests that the value exists and gives its type. With it, the
  // size is set in both outcomes, and data is copied only when all of it fits.
  if (data_size) {
    const DWORD needed = static_cast<DWORD>(v->data.size());
    if (data && *data_size < needed) {
      *data_size = needed;
      return static_cast<LSTATUS>(ERROR_MORE_DATA);
    }
    if (data) std::memcpy(data, v->data.data(), v->data.size());
    *data_size = needed;
  }
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegCloseKey(HKEY key) {
  internal::Notify("RegCloseKey");
  // Without this, a root handle closed before any other call would not be found among the roots
  // below.
  KeyOf(HKEY_LOCAL_MACHINE);  // loads the hives
  Registry& reg = Reg();
  // Closing a root succeeds and changes nothing; it can be used again afterwards.
  if (reg.roots.count(key)) return static_cast<LSTATUS>(ERROR_SUCCESS);
  auto* slot = reinterpret_cast<RegKey**>(key);
  if (!reg.open.count(slot)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  // Only the slot goes away; the key stays in the tree, and other handles to it keep working.
  reg.open.erase(slot);
  delete slot;
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

// The in-memory resources of a program: dialog templates, string table entries, icons and the
// version block, as the resource compiler (refit_rc) turns a program's resource script into
// data. The generated source of each program defines one ResourceModule and registers it during
// static initialisation; the dialog manager, LoadString and LoadIcon look resources up here.
//
// Texts (captions, control texts, strings, version values, typefaces) are ANSI bytes in the
// stand-in system's code page (GB18030), as a program on a Chinese Windows sees them.
#ifndef TTFREFIT_PLATFORM_INCLUDE_RESOURCES_RESOURCE_TABLE_H_
#define TTFREFIT_PLATFORM_INCLUDE_RESOURCES_RESOURCE_TABLE_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32_types.h"

namespace refit::platform::res {

// Language identifiers as resource scripts give them (LANGUAGE primary, sub).
inline constexpr WORD kLanguageNeutral = 0x0000;
inline constexpr WORD kLanguageChinesePrc = 0x0804;
inline constexpr WORD kLanguageEnglishUs = 0x0409;

// A resource or class named either by a 16-bit ordinal or by a string. Both empty: none.
struct ResourceName {
  WORD ordinal = 0;  // used when name is empty and ordinal != 0
  std::string name;  // ANSI

  bool empty() const { return ordinal == 0 && name.empty(); }
};

struct DialogItem {
  int id = 0;              // -1 = IDC_STATIC (0xFFFF in a classic template reads as -1 too)
  std::string class_name;  // "Button", "Static", "Edit", "ListBox", "ScrollBar", "ComboBox",
                           // "msctls_progress32", "SysTreeView32", "ComboBoxEx32", ...
  std::string text;        // ANSI; empty when text_ordinal is set
  std::optional<WORD> text_ordinal;  // e.g. an ICON control naming icon resource 128
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  DWORD style = 0;
  DWORD ex_style = 0;
  DWORD help_id = 0;  // DIALOGEX only
};

struct DialogTemplate {
  int id = 0;        // numeric resource id; 0 when the template is named by a string
  std::string name;  // string name of the resource, empty for a numeric id
  WORD language = kLanguageNeutral;
  bool extended = false;  // DIALOGEX (DLGTEMPLATEEX) rather than DIALOG (DLGTEMPLATE)
  DWORD style = 0;
  DWORD ex_style = 0;
  DWORD help_id = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  std::string caption;  // ANSI
  // Font, present when style has DS_SETFONT.
  WORD point_size = 0;
  WORD weight = 0;  // DIALOGEX only (0 = default)
  bool italic = false;
  BYTE charset = 1;      // DEFAULT_CHARSET unless the FONT statement gives one
  std::string typeface;  // ANSI
  ResourceName menu;
  ResourceName window_class;
  std::vector<DialogItem> items;  // in template order (tab and z order)
};

struct StringEntry {
  UINT id = 0;
  WORD language = kLanguageNeutral;
  std::string text;  // ANSI
};

// One icon resource: the image chosen from the .ico file (the 32x32 one when there is one,
// otherwise the first), decoded, and the whole file as it was read.
struct IconResource {
  int id = 0;
  std::string name;  // string name of the resource, empty for a numeric id
  WORD language = kLanguageNeutral;
  int width = 0;
  int height = 0;
  int bit_count = 0;              // 1, 4 or 8
  std::vector<COLORREF> palette;  // 1 << bit_count entries, RGB() order
  std::vector<BYTE> pixels;       // width * height palette indices, top row first
  std::vector<BYTE> mask;         // width * height AND-mask bits (1 = transparent), top first
  std::vector<BYTE> ico_bytes;    // the .ico file
};

struct VersionString {
  std::string key;             // ASCII, e.g. "FileDescription"
  std::string value;           // ANSI
  std::u16string value_utf16;  // the same text as UTF-16, as a version block stores it
};

struct VersionStringTable {
  std::string block_key;  // e.g. "080404B0": language and code page in hex
  WORD language = 0;
  WORD codepage = 0;
  std::vector<VersionString> strings;  // in script order
};

struct VersionInfo {
  DWORD file_version_ms = 0;  // FILEVERSION a,b,c,d: (a << 16 | b), (c << 16 | d)
  DWORD file_version_ls = 0;
  DWORD product_version_ms = 0;
  DWORD product_version_ls = 0;
  DWORD file_flags_mask = 0;
  DWORD file_flags = 0;
  DWORD file_os = 0;
  DWORD file_type = 0;
  DWORD file_subtype = 0;
  WORD language = kLanguageNeutral;
  std::vector<VersionStringTable> string_tables;
  std::vector<std::pair<WORD, WORD>> translations;  // VarFileInfo "Translation": lang, codepage

  // The value of `key` in the first string table that has it, or nullptr.
  const VersionString* FindString(std::string_view key) const;
};

// All resources of one program (or test), as one generated source file defines them.
struct ResourceModule {
  std::string name;  // the resource script's base name, e.g. "name"
  std::vector<DialogTemplate> dialogs;
  std::vector<StringEntry> strings;
  std::vector<IconResource> icons;
  std::optional<VersionInfo> version;
};

// Adds a module to the table. The module must outlive every lookup (the generated sources
// register static objects). Registering the same module twice has no effect.
void RegisterModule(const ResourceModule* module);

// Removes a module again; for tests that register modules of their own.
void UnregisterModule(const ResourceModule* module);

// The registered modules in registration order.
const std::vector<const ResourceModule*>& RegisteredModules();

// Lookups over the registered modules, searched in registration order; the first resource with
// the id wins. With language != kLanguageNeutral a resource of exactly that language is preferred
// over one of another language with the same id. nullptr when there is none.
const DialogTemplate* FindDialogTemplate(int id, WORD language = kLanguageNeutral);
const DialogTemplate* FindDialogTemplate(std::string_view name, WORD language = kLanguageNeutral);
const std::string* FindString(UINT id, WORD language = kLanguageNeutral);
const IconResource* FindIcon(int id, WORD language = kLanguageNeutral);
const IconResource* FindIcon(std::string_view name, WORD language = kLanguageNeutral);
// The version block of the first registered module that has one.
const VersionInfo* GetVersionInfo();

}  // namespace refit::platform::res

#endif  // TTFREFIT_PLATFORM_INCLUDE_RESOURCES_RESOURCE_TABLE_H_

// The shell's answers about drives, folders and files (SHGetFileInfoA): the process's system
// image lists of small and large icons, icon indices, display names and type names. The icon
// set and the names are listed in docs/folder-picker.md.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "afx_string.h"
#include "commctrl_internal.h"
#include "standin_system.h"
#include "win32_shell.h"

namespace refit::platform::commctrl {

namespace {

// The shell's icons, in system image list order.
enum ShellIcon : int {
  kDocument,
  kFolder,
  kFolderOpen,
  kFloppyDrive,
  kRemovableDrive,
  kFixedDrive,
  kCdromDrive,
  kRemoteDrive,
  kRamDrive,
  kFontFile,
  kTextFile,
  kProgramFile,
  kIconCount,
};

struct ShellIconLook {
  const char32_t* symbol;  // narrow, for the small list
  const char32_t* large_top;
  const char32_t* large_bottom;
};

constexpr ShellIconLook kLooks[kIconCount] = {
    {U"≣", U"┌─┐", U"└≣┘"},  // kDocument
    {U"▪", U"┌─┐", U"└▪┘"},  // kFolder
    {U"▫", U"┌─┐", U"└▫┘"},  // kFolderOpen
    {U"▭", U"[▭]", U""},     // kFloppyDrive
    {U"▬", U"[▬]", U""},     // kRemovableDrive
    {U"⊡", U"[⊡]", U""},     // kFixedDrive
    {U"◦", U"[◦]", U""},     // kCdromDrive
    {U"⌂", U"[⌂]", U""},     // kRemoteDrive
    {U"▮", U"[▮]", U""},     // kRamDrive
    {U"ƒ", U"┌─┐", U"└ƒ┘"},  // kFontFile
    {U"⌸", U"┌─┐", U"└⌸┘"},  // kTextFile
    {U"⎕", U"┌─┐", U"└⎕┘"},  // kProgramFile
};

// The two system lists, made on first use and shared by every control of the process. A list
// that a program destroyed is made anew (with a new handle) at the next request.
HIMAGELIST SystemImageList(bool small) {
  static HIMAGELIST lists[2] = {nullptr, nullptr};
  HIMAGELIST& list = lists[small ? 1 : 0];
  if (list && IsImageList(list)) return list;
  const int size = small ? 16 : 32;
  list = ImageList_Create(size, size, ILC_COLOR8 | ILC_MASK, kIconCount, 4);
  static_assert(sizeof kLooks / sizeof kLooks[0] == kIconCount);
  for (int i = 0; i < kIconCount; ++i) {
    const ShellIconLook& look = kLooks[i];
    AddSymbolImage(list, look.symbol, look.large_top, look.large_bottom, ShellIconPixels(i, size));
  }
  // Opaque until a program asks for transparent drawing.
  ImageList_SetBkColor(list, GetSysColor(COLOR_WINDOW));
  return list;
}

enum class Kind { kDrive, kFolder, kFile };

struct ShellObject {
  Kind kind = Kind::kFile;
  char letter = 0;  // drives
  UINT drive_type = DRIVE_UNKNOWN;
  std::string name;  // ANSI: a folder's or file's name, for drives the volume label
};

std::string Utf8(const char* utf8) {
  return refit::standin::Utf8ToAnsi(utf8);
}

// "X:\" or "X:" (either separator): the drive letter, upper case; else 0.
char DriveRootLetter(const std::string& path) {
  if (path.size() < 2 || path.size() > 3 || path[1] != ':') return 0;
  if (path.size() == 3 && path[2] != '\\' && path[2] != '/') return 0;
  const char c = path[0];
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return 0;
}

// The last component of a path, trailing separators left out.
std::string LastComponent(std::string path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  std::size_t cut = std::string::npos;
  for (std::size_t i = 0; i < path.size();) {
    const int n = refit::platform::MbcsCharLength(path.c_str() + i);
    if (n == 1 && (path[i] == '\\' || path[i] == '/')) cut = i;
    i += static_cast<std::size_t>(n > 0 ? n : 1);
  }
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot + 1);
  refit::platform::MbcsUpperInPlace(ext.data(), ext.size());
  return ext;
}

std::optional<ShellObject> DriveObject(char letter) {
  const char root[4] = {letter, ':', '\\', '\0'};
  const UINT type = GetDriveTypeA(root);
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return std::nullopt;
  ShellObject object;
  object.kind = Kind::kDrive;
  object.letter = letter;
  object.drive_type = type;
  for (const auto& drive : refit::standin::CurrentSettings().drives) {
    // A drive without media shows no label.
    if (drive.letter == letter && !drive.host_folder.empty()) object.name = drive.label;
  }
  return object;
}

std::optional<ShellObject> Classify(const char* path, DWORD file_attributes, UINT flags,
                                    bool want_display_name) {
  const std::string given = path;
  if (flags & SHGFI_USEFILEATTRIBUTES) {
    // Only the name and the attributes count; nothing on disk is looked at.
    if (const char letter = DriveRootLetter(given)) {
      if (auto drive = DriveObject(letter)) return drive;
    }
    ShellObject object;
    object.kind = (file_attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kFolder : Kind::kFile;
    // A folder's icons and attributes do not depend on its name (a tree asks for the icons of
    // every subfolder it lists): the name is taken only for what shows it or its extension.
    if (object.kind == Kind::kFile || (flags & (SHGFI_DISPLAYNAME | SHGFI_TYPENAME))) {
      object.name = LastComponent(given);
    }
    return object;
  }
  const std::optional<std::string> full = refit::standin::FullPath(given);
  if (!full) return std::nullopt;
  if (const char letter = DriveRootLetter(*full)) return DriveObject(letter);
  const DWORD attributes = GetFileAttributesA(full->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  ShellObject object;
  object.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kFolder : Kind::kFile;
  object.name = LastComponent(*full);
  if (want_display_name) {
    // The name as the folder spells it on disk, whatever letter case the caller used. Only
    // asked for display names: a search reads the whole folder.
    std::string exact = *full;
    while (!exact.empty() && (exact.back() == '\\' || exact.back() == '/')) exact.pop_back();
    WIN32_FIND_DATAA found{};
    HANDLE h = FindFirstFileA(exact.c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      object.name = found.cFileName;
      FindClose(h);
    }
  }
  return object;
}

int IconOf(const ShellObject& object, bool open) {
  switch (object.kind) {
    case Kind::kDrive:
      switch (object.drive_type) {
        case DRIVE_REMOVABLE:
          return object.letter == 'A' || object.letter == 'B' ? kFloppyDrive : kRemovableDrive;
        case DRIVE_CDROM:
          return kCdromDrive;
        case DRIVE_REMOTE:
          return kRemoteDrive;
        case DRIVE_RAMDISK:
          return kRamDrive;
        default:
          return kFixedDrive;
      }
    case Kind::kFolder:
      return open ? kFolderOpen : kFolder;
    case Kind::kFile: {
      const std::string ext = Extension(object.name);
      if (ext == "TTF" || ext == "TTC" || ext == "FON" || ext == "OTF") return kFontFile;
      if (ext == "TXT" || ext == "INI" || ext == "LOG") return kTextFile;
      if (ext == "EXE" || ext == "COM" || ext == "BAT") return kProgramFile;
      return kDocument;
    }
  }
  return kDocument;
}

std::string DriveTypeName(const ShellObject& drive) {
  switch (drive.drive_type) {
    case DRIVE_REMOVABLE:
      return Utf8(drive.letter == 'A' || drive.letter == 'B' ? "3.5 软盘" : "可移动磁盘");
    case DRIVE_CDROM:
      return Utf8("CD 驱动器");
    case DRIVE_REMOTE:
      return Utf8("网络驱动器");
    case DRIVE_RAMDISK:
      return Utf8("RAM 磁盘");
    default:
      return Utf8("本地磁盘");
  }
}

// Drives read "LABEL (C:)" or, without a label, their kind: "本地磁盘 (C:)".
std::string DisplayName(const ShellObject& object) {
  if (object.kind != Kind::kDrive) return object.name;
  std::string name = object.name.empty() ? DriveTypeName(object) : object.name;
  name += " (";
  name += object.letter;
  name += ":)";
  return name;
}

std::string TypeName(const ShellObject& object) {
  switch (object.kind) {
    case Kind::kDrive:
      return DriveTypeName(object);
    case Kind::kFolder:
      return Utf8("文件夹");
    case Kind::kFile:
      break;
  }
  switch (IconOf(object, false)) {
    case kFontFile:
      return Utf8("TrueType 字体文件");
    case kTextFile:
      return Utf8("文本文档");
    case kProgramFile:
      return Utf8("应用程序");
    default:
      break;
  }
  const std::string ext = Extension(object.name);
  return ext.empty() ? Utf8("文件") : ext + Utf8(" 文件");
}

constexpr DWORD kFolderAttributes = SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_FILESYSTEM;

// The attributes of `object` among `wanted`; whether it has a subfolder is asked of the disk only
// when wanted.
DWORD AttributesOf(const ShellObject& object, const char* path, DWORD wanted) {
  if (object.kind == Kind::kFile) return SFGAO_FILESYSTEM & wanted;
  DWORD attributes = kFolderAttributes;
  if (wanted & SFGAO_HASSUBFOLDER) {
    const std::optional<bool> has = refit::standin::HasSubfolder(path);
    if (has && *has) attributes |= SFGAO_HASSUBFOLDER;
  }
  return attributes & wanted;
}

void CopyField(char* field, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

}  // namespace refit::platform::commctrl

DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD file_attributes, SHFILEINFOA* info, UINT info_size,
                         UINT flags) {
  namespace cc = refit::platform::commctrl;
  if (!path || !info || info_size < sizeof(SHFILEINFOA)) return 0;
  const DWORD wanted = (flags & SHGFI_ATTR_SPECIFIED) ? info->dwAttributes : ~DWORD{0};
  if ((flags & ~(SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED)) == 0 && (flags & SHGFI_ATTRIBUTES) &&
      (wanted & SFGAO_HASSUBFOLDER)) {
    // Attributes alone: a folder that can be read answers by itself, with no look-up before.
    if (const std::optional<bool> has = refit::standin::HasSubfolder(path)) {
      info->dwAttributes = (cc::kFolderAttributes | (*has ? SFGAO_HASSUBFOLDER : 0)) & wanted;
      return 1;
    }
  }
  const std::optional<cc::ShellObject> object =
      cc::Classify(path, file_attributes, flags, (flags & SHGFI_DISPLAYNAME) != 0);
  if (!object) return 0;
  const bool small = (flags & SHGFI_SMALLICON) != 0;
  const int icon = cc::IconOf(*object, (flags & SHGFI_OPENICON) != 0);
  if (flags & (SHGFI_SYSICONINDEX | SHGFI_ICON)) info->iIcon = icon;
  if (flags & SHGFI_ICON) {
    const cc::ShellIconLook& look = cc::kLooks[icon];
    const int size = small ? 16 : 32;
    const std::vector<std::uint32_t>& pixels = cc::ShellIconPixels(icon, size);
    info->hIcon =
        small ? refit::platform::ui::CreatePictureIcon(size, size, pixels.data(), look.symbol)
              : refit::platform::ui::CreatePictureIcon(size, size, pixels.data(), look.large_top,
                                                       look.large_bottom);
  }
  if (flags & SHGFI_DISPLAYNAME) {
    cc::CopyField(info->szDisplayName, sizeof info->szDisplayName, cc::DisplayName(*object));
  }
  if (flags & SHGFI_TYPENAME) {
    cc::CopyField(info->szTypeName, sizeof info->szTypeName, cc::TypeName(*object));
  }
  if (flags & SHGFI_ATTRIBUTES) {
    // Nothing on disk is looked at with SHGFI_USEFILEATTRIBUTES, so no subfolder is known then.
    const DWORD known = (flags & SHGFI_USEFILEATTRIBUTES) ? wanted & ~SFGAO_HASSUBFOLDER : wanted;
    info->dwAttributes = cc::AttributesOf(*object, path, known);
  }
  if (flags & SHGFI_SYSICONINDEX) {
    return reinterpret_cast<DWORD_PTR>(cc::SystemImageList(small));
  }
  return 1;
}

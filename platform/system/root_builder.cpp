// RootBuilder: stand-in roots made by tests in the host's temporary folder.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

#include "standin_system.h"
#include "system_internal.h"

namespace refit::standin {

namespace {

// Each time a slash or the end of the path is reached, the part gathered so far is passed to
// mkdir, so /a/b makes /a and then /a/b. The empty part before a leading slash is skipped. Results
// of mkdir are ignored because existing parents are normal.
void MakeDirectories(const std::string& path) {
  std::string partial;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if ((i == path.size() || path[i] == '/') && !partial.empty()) ::mkdir(partial.c_str(), 0755);
    if (i < path.size()) partial += path[i];
  }
}

// Missing parent folders are made first, and an existing file is replaced. A parent that could not
// be made shows up here as a failed open, which ends in the exception.
void WriteFile(const std::string& path, std::string_view bytes) {
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// These words must stay equal to the ones ParseDriveType accepts, since Activate writes them to
// standin.conf and the parser reads them back.
const char* TypeWord(DriveType type) {
  switch (type) {
    case DriveType::kFixed:
      return "fixed";
    case DriveType::kRemovable:
      return "removable";
    case DriveType::kCdrom:
      return "cdrom";
    case DriveType::kRemote:
      return "remote";
    case DriveType::kRamdisk:
      return "ramdisk";
    case DriveType::kAbsent:
      return "absent";
  }
  return "fixed";
}

// Returning 0 keeps nftw walking, so one entry that cannot be removed does not stop the rest.
// FTW_DP marks a folder whose contents were already visited, which is when rmdir can succeed.
int RemoveEntry(const char* path, const struct stat* st, int flag, struct FTW*) {
  (void)st;
  if (flag == FTW_DP) return ::rmdir(path) == 0 ? 0 : 0;
  return ::unlink(path) == 0 ? 0 : 0;
}

int MakeWritable(const char* path, const struct stat* st, int flag, struct FTW*) {
  // Only the owner's bits are added and the others stay, so 0555 becomes 0755.
  if (flag == FTW_D || flag == FTW_DNR) ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
  return 0;
}

// Drive folders are kept per builder, keyed by its address. The destructor must erase the entry,
// or a later builder at the same address would inherit its drives.
std::map<const RootBuilder*, std::map<char, std::string>>& DriveFolders() {
  static std::map<const RootBuilder*, std::map<char, std::string>> folders;
  return folders;
}

}  // namespace

RootBuilder::RootBuilder() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the X characters inside this string, so root_ is taken from it only after the
  // call.
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/ttfrefit-root-XXXXXX";
  if (!::mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary root");
  root_ = templ;
}

// Two walks are needed: the first goes from parents to children to open up folders, the second
// from children to parents to delete. FTW_PHYS keeps both from following symbolic links out of the
// root. A host_folder outside root_ is left in place.
RootBuilder::~RootBuilder() {
  DriveFolders().erase(this);
  // Folders a test made read-only must become writable again before they can be emptied.
  ::nftw(root_.c_str(), MakeWritable, 16, FTW_PHYS);
  ::nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Only records lines for Activate to write; for example, letter c with a fixed type gives "drive C
// = fixed" followed by the folder. The folder name is returned even when there is no medium and
// nothing was created.
std::string RootBuilder::AddDrive(char letter, DriveType type, const std::string& host_folder,
                                  bool has_media, const std::string& label) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  std::string folder = host_folder.empty() ? root_ + "/drives/" + letter : host_folder;
  std::string line = std::string("drive ") + letter + " = " + TypeWord(type);
  // Without a medium the line carries no folder and this call records none for HostPathIn.
  if (has_media && type != DriveType::kAbsent) {
    MakeDirectories(folder);
    line += " " + folder;
    DriveFolders()[this][letter] = folder;
  }
  drive_lines_.push_back(line);
  // The label line must follow its drive line, because ParseSettings rejects a label for a drive
  // it has not met.
  if (!label.empty()) drive_lines_.push_back(std::string("label ") + letter + " = " + label);
  return folder;
}

namespace {

// With C held in /tmp/r/drives/C, the path c:\WINDOWS\a.ttf becomes /tmp/r/drives/C/WINDOWS/a.ttf.
// Only the drive letter changes case.
std::string HostPathIn(const std::map<char, std::string>& drives, const std::string& utf8_path) {
  if (utf8_path.size() < 2 || utf8_path[1] != ':') {
    throw std::invalid_argument("path must start with a drive letter: " + utf8_path);
  }
  char letter = utf8_path[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  auto it = drives.find(letter);
  if (it == drives.end()) throw std::invalid_argument("no such drive with media: " + utf8_path);
  std::string rest = utf8_path.substr(2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  // A drive mapped to the host's "/" contributes an empty prefix, so the result does not begin
  // with two slashes.
  return (it->second == "/" ? "" : it->second) + "/" + rest;
}

}  // namespace

// The drive must have been added with a medium first, otherwise HostPathIn throws. The file is
// written at once, without waiting for Activate.
std::string RootBuilder::AddFile(const std::string& utf8_path, std::string_view contents) {
  const std::string host = HostPathIn(DriveFolders()[this], utf8_path);
  WriteFile(host, contents);
  return host;
}

std::string RootBuilder::AddFolder(const std::string& utf8_path) {
  const std::string host = HostPathIn(DriveFolders()[this], utf8_path);
  MakeDirectories(host);
  return host;
}

void RootBuilder::SetSetting(const std::string& line) {
  setting_lines_.push_back(line);
}

void RootBuilder::AddHive(const std::string& file_name, std::string_view bytes) {
  WriteFile(root_ + "/registry/" + file_name, bytes);
}

// Text should use bare line feeds, as each one gains a carriage return here. The result is UTF-16
// with the FF FE mark in front and the low byte first, so "A" is stored as 41 00.
void RootBuilder::AddHiveUtf16(const std::string& file_name, std::string_view text) {
  std::string utf8 = "Windows Registry Editor Version 5.00\r\n\r\n";
  for (char c : text) {
    if (c == '\n') utf8 += '\r';
    utf8 += c;
  }
  std::u16string u16 = internal::Utf8ToUtf16(utf8);
  std::string bytes = "\xFF\xFE";
  for (char16_t c : u16) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  AddHive(file_name, bytes);
}

// The file must be complete before SetRoot, which reads it immediately. Lines added later take
// effect only on another Activate. Settings follow the drives, so a drive line given through
// SetSetting replaces an earlier one for that letter.
void RootBuilder::Activate() {
  std::string text = "# written by RootBuilder\n";
  for (const std::string& l : drive_lines_) text += l + "\n";
  for (const std::string& l : setting_lines_) text += l + "\n";
  WriteFile(root_ + "/standin.conf", text);
  SetRoot(root_);
}

}  // namespace refit::standin

// Runs the built name program headless on a stand-in root made for the test: the action script
// goes in; the transcript, the console lines, standard error and the exit status come back.
#ifndef TTFREFIT_TESTS_NAME_PICK_HARNESS_H_
#define TTFREFIT_TESTS_NAME_PICK_HARNESS_H_

#include <string>
#include <string_view>
#include <vector>

namespace refit::test {

// One transcript line, split at its tabs and unescaped (UTF-8).
using PickLine = std::vector<std::string>;

struct PickRun {
  int exit_code = -1;
  std::string errors;   // standard error
  std::string console;  // what the program printed (the engine's lines)
  std::vector<PickLine> transcript;

  // The lines whose first field is `kind` ("dialog", "message", "closed", ...).
  std::vector<PickLine> Lines(std::string_view kind) const;
  // The whole transcript as text, for failure messages.
  std::string Text() const;
};

// Runs name with TTFREFIT_UI=headless on the stand-in root `root` (a host folder) with the
// action script `script` (UTF-8, one action a line).
PickRun RunPick(const std::string& root, std::string_view script);

// The program's texts (UTF-8).
inline constexpr std::string_view kCaption = "雁丘升级程序";
inline constexpr std::string_view kDoneText = "升级完毕，现在您可以在WIN2003上使用雁丘字库了！";
inline constexpr std::string_view kMainCaption = "雁丘2003 PC Truetype升级";
inline constexpr std::string_view kStyleInformation = "0x40";
inline constexpr std::string_view kStyleWarning = "0x30";

// Control ids of the main dialog and of the open-file dialog.
inline constexpr int kBrowse = 1000;
inline constexpr int kFileList = 1002;
inline constexpr int kProgress = 1003;
inline constexpr int kOpenFileField = 0x0480;   // file-name field
inline constexpr int kOpenFileList = 0x0460;    // file list
inline constexpr int kOpenFolderList = 0x0461;  // folder list

// How many times the engine opened a file, from its console lines.
int FilesOpened(const PickRun& run);
int FilesNotOpened(const PickRun& run);

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_NAME_PICK_HARNESS_H_

// Runs the built ttfrefit program headless on a stand-in root made for the test: the action
// script goes in, the transcript, the console lines, standard error and the exit status come
// back. Also the fixture fonts the tests put on the root's drives.
#ifndef TTFREFIT_TESTS_TTFREFIT_REFIT_HARNESS_H_
#define TTFREFIT_TESTS_TTFREFIT_REFIT_HARNESS_H_

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/font_builder.h"

namespace refit::test {

// One transcript line, split at its tabs and unescaped (UTF-8).
using TranscriptLine = std::vector<std::string>;

struct RefitRun {
  int exit_code = -1;
  std::string errors;   // standard error
  std::string console;  // what the program printed (the engine's lines)
  std::vector<TranscriptLine> transcript;

  // The lines whose first field is `kind` ("dialog", "message", "closed", ...).
  std::vector<TranscriptLine> Lines(std::string_view kind) const;
  // The message boxes in the order they opened.
  std::vector<TranscriptLine> Messages() const { return Lines("message"); }
  // The whole transcript as text, for failure messages.
  std::string Text() const;
};

// Runs ttfrefit with TTFREFIT_UI=headless on `root` with the action script `script` (UTF-8,
// one action a line).
RefitRun RunRefit(const std::string& root, std::string_view script);

// The result messages, exactly as the program words them (UTF-8).
inline constexpr std::string_view kResultCaption = "雁丘升级程序";
inline constexpr std::string_view kInstalledDone =
    "升级完毕，现在您可以在WIN2003或win2000+sp4上使用雁丘字库了！";
std::string CountMessage(int count);
std::string NothingFoundMessage(std::string_view folder);

// Message box styles as the transcript writes them.
inline constexpr std::string_view kStyleInformation = "0x40";
inline constexpr std::string_view kStyleWarning = "0x30";
inline constexpr std::string_view kStyleOk = "0x0";

// Fonts for the roots.
// A brand font whose string storage starts `gap` bytes after the name records: the folder pass
// rebases it. Its Chinese family name is `chinese_family` (it must hold the brand word).
std::string BrandFontNeedingRepair(
    std::uint16_t gap = 4, std::u16string_view chinese_family = u"\u96C1\u4E18\u5B8B\u4F53");
// A brand font that is already right: the repair writes nothing.
std::string BrandFontAlreadyRight();
// A font without the brand word whose string storage has a gap: the naming table stays.
std::string PlainFontWithGap();

// Whether the file at `host_path` holds exactly `bytes` (compared without printing the bytes).
bool FileHolds(const std::string& host_path, std::string_view bytes);

// `text` (UTF-8) in the stand-in system's code page, and back.
std::string ToAnsi(std::string_view utf8);
std::string FromAnsi(std::string_view ansi);

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_TTFREFIT_REFIT_HARNESS_H_

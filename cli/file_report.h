// fontrefit's report for one file: its status, the text lines for people, or one JSON object.
#ifndef TTFREFIT_CLI_FILE_REPORT_H_
#define TTFREFIT_CLI_FILE_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/repair_outcome.h"

namespace refit::cli {

struct FileResult {
  std::string path;
  engine::RepairOutcome outcome;
  std::string console;      // the engine's console lines for this file, when asked for
  bool brand_only = false;  // the run repaired brand fonts only
  std::string out_text;     // what the run writes for it to standard output
  std::string err_text;     // and to standard error
  // Where the repaired copy was put (-o, --output-dir); empty when the file was repaired in
  // place or to standard output, checked, or no copy was put in place.
  std::string output;
  int output_error = 0;  // errno of a failed write of the font to standard output
};

// What happened to a file, in the words of the text line and of the JSON `status` field.
enum class FileStatus { kRepaired, kWouldChange, kAlreadyRight, kLeftAlone, kFailed };

FileStatus StatusOf(const FileResult& result);
std::string_view StatusWord(FileStatus status);  // "repaired", "already right", ...

// The version of the JSON objects' fields; it changes when a field changes its meaning.
inline constexpr int kJsonSchema = 1;

// What follows the path and the status word in the text line: "naming table rebased (...)".
std::string Details(const FileResult& result);

// "PATH: repaired: naming table rebased (...); numGlyphs 12; ...", without a line feed; control
// characters in the path are escaped. A repaired copy shows as "PATH -> OUTPUT: ...".
std::string TextLine(const FileResult& result);

// The lines under a file's line: its warnings and, when `verbose`, what each step found. Each
// starts with two spaces and ends with a line feed.
std::string TextDetailLines(const FileResult& result, bool verbose);

// {"schema": 1, "file": ..., "status": ..., ...}, without a line feed. `console` is included
// when `with_console` is set.
std::string JsonLine(const FileResult& result, engine::NameOffsetMode mode, bool with_console);

// A JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

// True when the text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

// Standard base64 with padding.
std::string Base64(std::string_view bytes);

// Text for a terminal or a log: control characters (C0, DEL, C1), bytes that are not UTF-8 and
// the backslash are written as escapes ("\n", "\t", "\x1b", "\\"), so a file name cannot forge a
// line or reach the terminal as a command.
std::string EscapeForText(std::string_view text);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_FILE_REPORT_H_

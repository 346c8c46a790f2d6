// fontrefit's line for one file: text for people, or one JSON object.
#ifndef TTFREFIT_CLI_FILE_REPORT_H_
#define TTFREFIT_CLI_FILE_REPORT_H_

#include <string>
#include <string_view>

#include "engine/repair_outcome.h"

namespace refit::cli {

struct FileResult {
  std::string path;
  engine::RepairOutcome outcome;
  std::string console;  // the engine's console lines for this file
};

// "PATH: repaired: naming table rebased (...); numGlyphs 12; ...", without a line feed.
std::string TextLine(const FileResult& result);

// {"file": ..., "ok": ..., "name_rewritten": ..., "error": ..., ...}, without a line feed.
// `console` is included when `with_console` is set.
std::string JsonLine(const FileResult& result, engine::NameOffsetMode mode, bool with_console);

// A JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_FILE_REPORT_H_

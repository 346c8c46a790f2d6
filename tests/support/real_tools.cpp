/*
 * Runs a font file past fontTools, ots-sanitize and FreeType and turns what they say into plain
 * report structs for tests to compare. The first two run as child processes through RunCommand,
 * with their output captured; FreeType is called in-process. Reports start out pessimistic, so an
 * early return reads as a rejected font.
 */
#include "tests/support/real_tools.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "tests/support/test_files.h"

namespace refit::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";  // Debian's, with python3-fonttools
constexpr const char* kOtsSanitize = "/usr/bin/ots-sanitize";

// Records a non-fatal failure, which also works in functions that return a value; callers then
// hand back their default report.
bool Executable(const char* path) {
  if (::access(path, X_OK) == 0) return true;
  ADD_FAILURE() << path << " is missing: run scripts/install-deps.sh";
  return false;
}

// Two digits make one byte, so "0041" gives 00 41. A lone last digit is dropped, and std::stoi
// throws on a pair that starts with no hex digit.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

}  // namespace

void PrintTo(const NameString& name, std::ostream* out) {
  *out << "(" << name.platform_id << "," << name.encoding_id << "," << name.language_id << ","
       << name.name_id << ") ";
  static const char kHex[] = "0123456789ABCDEF";
  // The unsigned type matters: a negative char would index before kHex.
  for (unsigned char c : name.bytes) *out << kHex[c >> 4] << kHex[c & 15];
}

// Parses the script's output as lines of a key, whitespace and a value. Lines with other keys,
// such as a Python traceback merged in by 2>&1, are skipped here but stay in `output`.
FontToolsReport CheckWithFontTools(const std::string& path) {
  FontToolsReport report;
  if (!Executable(kPython)) return report;
  CommandResult run = RunCommand(std::string(kPython) + " " + ShellQuote(TTFREFIT_CHECK_FONT_PY) +
                                 " " + ShellQuote(path) + " 2>&1");
  report.output = run.output;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    std::string rest;
    std::getline(fields >> std::ws, rest);
    if (key == "ok") {
      // Set by the "ok" line alone, so a script that dies before printing it counts as not having
      // run.
      report.ran = true;
      report.ok = rest == "1";
    } else if (key == "error") {
      report.error = rest;
    } else if (key == "file_sum_right") {
      report.file_sum_right = rest == "1";
    } else if (key == "num_glyphs") {
      // std::stol throws if the value is missing or not a number.
      report.num_glyphs = std::stol(rest);
    } else if (key == "loca_glyphs") {
      report.loca_glyphs = std::stol(rest);
    } else if (key == "is_fixed_pitch") {
      report.is_fixed_pitch = std::stol(rest);
    } else if (key == "name") {
      std::istringstream parts(rest);
      NameString name{};
      std::string hex;
      // For an empty string the last extraction fails and leaves `hex` empty, which yields empty
      // bytes.
      parts >> name.platform_id >> name.encoding_id >> name.language_id >> name.name_id >> hex;
      name.bytes = FromHex(hex);
      report.names.push_back(name);
    }
  }
  if (!report.ran) ADD_FAILURE() << "fontTools did not report on " << path << ":\n" << run.output;
  return report;
}

OtsReport CheckWithOts(const std::string& path) {
  OtsReport report;
  if (!Executable(kOtsSanitize)) return report;
  CommandResult run = RunCommand(std::string(kOtsSanitize) + " " + ShellQuote(path) + " 2>&1");
  // The verdict is the exit status; the output serves failure messages.
  report.accepted = run.exit_code == 0;
  report.output = run.output;
  return report;
}

FreeTypeReport CheckWithFreeType(const std::string& path) {
  FreeTypeReport report;
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) {
    report.error = "FT_Init_FreeType failed";
    return report;
  }
  FT_Face face;
  FT_Error error = FT_New_Face(library, path.c_str(), 0, &face);
  if (error != 0) {
    report.error = "FT_New_Face failed with error " + std::to_string(error);
    FT_Done_FreeType(library);
    return report;
  }
  report.loaded = true;
  report.num_glyphs = face->num_glyphs;
  // Scaled loading needs a size set first. Width 0 means the same as the height, 32 pixels.
  FT_Set_Pixel_Sizes(face, 0, 32);
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_HINTING) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      ++report.glyphs_loaded;
    }
  }
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    // An unreadable record is left out, so `names` can be shorter than the font's count.
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    // Copied by length, since FreeType's string has no terminator and belongs to the face, which
    // is released below.
    report.names.push_back(
        {name.platform_id, name.encoding_id, name.language_id, name.name_id,
         std::string(reinterpret_cast<const char*>(name.string), name.string_len)});
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return report;
}

}  // namespace refit::test

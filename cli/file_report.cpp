/*
 * Turns the result of one repair into what the user reads: a status, a line of text with detail
 * lines under it, or one JSON object. StatusOf derives the status from the outcome's flags, and
 * TextLine and JsonLine both combine it with the wording from Details. The path and the failure
 * text pass through EscapeForText for people and JsonString for programs, which both walk the
 * bytes one UTF-8 sequence at a time. The functions work from their arguments alone and keep
 * nothing between calls.
 */
#include "cli/file_report.h"

#include <cstdint>
#include <cstdio>

#include "utf8.h"

namespace refit::cli {
namespace {

constexpr std::uint32_t kSfntCff = 0x4F54544F;  // 'OTTO'

// Length of the UTF-8 sequence at text[i], or 0 when it is not a well-formed one.
std::size_t Utf8Length(std::string_view text, std::size_t i, std::uint32_t* code_point = nullptr) {
  // The code point is stored even when the length is 0, so a caller has to test the length before
  // using it.
  const refit::platform::Utf8Char c = refit::platform::DecodeUtf8At(text, i);
  if (code_point) *code_point = static_cast<std::uint32_t>(c.cp);
  return c.length;
}

std::string Bool(bool value) {
  return value ? "true" : "false";
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// A missing value becomes null, which stays distinct from a change of 0 to 0; a change from 12 to
// 14 gives {"before":12,"after":14}.
std::string Field(const std::optional<engine::FieldChange>& field) {
  if (!field) return "null";
  return "{\"before\":" + std::to_string(field->before) +
         ",\"after\":" + std::to_string(field->after) + "}";
}

// Tells a font skipped for lack of the brand word from others left alone: either the run was
// limited to brand fonts, or the naming step itself ended with kNoBrand. Once the table pass has
// run the font was examined, so it does not count even with no match.
bool LeftAloneForBrand(const FileResult& result) {
  const engine::RepairOutcome& o = result.outcome;
  return o.ok && !o.table_pass_run && o.brand_matches == 0 &&
         (result.brand_only || o.name_action == engine::NameAction::kNoBrand);
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Steps by whole sequences, so a continuation byte is not tested as a start. Empty text is
// well-formed.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    // Only one byte is skipped, so decoding resumes at the next one and two stray bytes give two
    // replacements. The original bytes are lost here, which is why JsonLine adds `file_bytes` for
    // such a path.
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
    i += length;
  }
  return out + "\"";
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four digits for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Missing bytes enter as zeros, so the first byte is in the top 8 of the 24 bits even in a
      // short last group.
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // n bytes fill n + 1 digits and the rest is padding. The single byte 0x41 makes the group
      // 0x410000, whose first two digits are 16 and 16, so the result is "QQ==".
      out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

std::string EscapeForText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t code = 0;
    const std::size_t length = Utf8Length(text, i, &code);
    char escaped[8];
    if (length == 0) {
      // Unlike JsonString, this keeps the value of a bad byte: 0xFF is shown as \xff.
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += escaped;
      ++i;
      continue;
    }
    // The backslash is doubled so that the escapes stay unambiguous: a name holding a real
    // backslash and an n shows as \\n, one holding a line feed as \n.
    if (code == '\\') {
      out += "\\\\";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code < 0x20 || code == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
      out += escaped;
    } else if (code >= 0x80 && code < 0xA0) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", code);  // C1 controls, such as CSI
      out += escaped;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

// The order of the tests decides: a failure wins over any change, and a change wins over a table
// pass that did not run, so a font with only its naming table rewritten is still reported as
// repaired.
FileStatus StatusOf(const FileResult& result) {
  const engine::RepairOutcome& o = result.outcome;
  if (!o.ok) return FileStatus::kFailed;
  if (o.bytes_changed) return o.dry_run ? FileStatus::kWouldChange : FileStatus::kRepaired;
  if (!o.table_pass_run) return FileStatus::kLeftAlone;
  return FileStatus::kAlreadyRight;
}

std::string_view StatusWord(FileStatus status) {
  switch (status) {
    case FileStatus::kRepaired:
      return "repaired";
    case FileStatus::kWouldChange:
      return "would change";
    case FileStatus::kAlreadyRight:
      return "already right";
    case FileStatus::kLeftAlone:
      return "left alone";
    case FileStatus::kFailed:
      return "failed";
  }
  // Reached only with a value outside the enumeration. With no default label in the switch, a
  // compiler can warn when a new status lacks its word.
  return "failed";
}

std::string Details(const FileResult& result) {
  const engine::RepairOutcome& o = result.outcome;
  if (!o.ok) {
    // The engine's text is replaced by advice here, so for a read-only file the JSON `summary`
    // differs from its `error`, which keeps the engine's text.
    if (o.failure == engine::FailureKind::kReadOnly) {
      return "read-only: make it writable with chmod u+w, or use --dry-run to check it";
    }
    return o.error;
  }
  // The engine's line, without its first word (the status, in the engine's own terms).
  const std::string line = engine::DescribeOutcome(o);
  // Only the first ": " separates the status, so later colons stay in the details. A line without
  // one gives no details, and TextLine then ends after the status word.
  const std::size_t colon = line.find(": ");
  std::string details = colon == std::string::npos ? "" : line.substr(colon + 2);
  if (o.sfnt_version == kSfntCff && o.table_pass_run) {
    details +=
        "; CFF outlines ('OTTO'): the naming table, isFixedPitch and the checksums are "
        "repaired as in TrueType fonts, numGlyphs is left to 'CFF ', which is not "
        "checked";
  }
  return details;
}

std::string TextLine(const FileResult& result) {
  const std::string path = EscapeForText(result.path) +
                           (result.output.empty() ? "" : " -> " + EscapeForText(result.output));
  // Answered before the general form, so that the line gives the missing brand word as the reason.
  if (LeftAloneForBrand(result)) return path + ": no brand word: left alone";
  std::string details = Details(result);
  // An error may quote a path, as RepairToFile's messages do, and so needs the same escaping as
  // the path at the start of the line.
  if (!result.outcome.ok) details = EscapeForText(details);
  return path + ": " + std::string(StatusWord(StatusOf(result))) +
         (details.empty() ? "" : ": " + details);
}

std::string TextDetailLines(const FileResult& result, bool verbose) {
  const engine::RepairOutcome& o = result.outcome;
  std::string lines;
  if (o.ok) {
    for (const engine::RepairWarning& warning : o.warnings) {
      lines += "  warning: " + warning.code + ": " + warning.text + "\n";
    }
  }
  // Warnings are shown without `verbose` too; everything below is for verbose output.
  if (!verbose) return lines;
  auto line = [&lines](const std::string& text) { lines += "  " + text + "\n"; };
  if (!o.ok) {
    line("failure: " + std::string(engine::FailureKindName(o.failure)) + " (" +
         EscapeForText(o.error) + ")");
    // The remaining lines describe steps of a completed repair, so a failed one stops here.
    return lines;
  }
  line(std::string(o.dry_run ? "checked" : "opened for update") + ": " +
       (o.sfnt_version == kSfntCff ? "OpenType font with CFF outlines" : "TrueType font") + ", " +
       Plural(o.table_count, "table", "tables"));
  // A naming step that was not reached prints nothing, and a font without the table says so. The
  // other actions have read the table, so its counts and offsets can be shown.
  switch (o.name_action) {
    case engine::NameAction::kNotReached:
      break;
    case engine::NameAction::kNoNameTable:
      line("naming table: none");
      break;
    default:
      // The offset is widened to signed 64 bits before the delta is added, so a negative delta
      // moves it down and does not wrap: 390 with a delta of -12 shows 378 as the standard place.
      line("naming table: " + Plural(o.name_count, "record", "records") + ", strings at " +
           std::to_string(o.string_offset.before) + " (the standard place is " +
           std::to_string(static_cast<std::int64_t>(o.string_offset.before) + o.name_delta) +
           "), brand word found " + Plural(o.brand_matches, "time", "times") +
           (o.name_rewritten ? "; offsets rewritten" : "; left as it is"));
  }
  if (!o.table_pass_run) {
    // Names --all only when the brand limit is what kept the pass from running; otherwise the bare
    // fact is given.
    line(result.brand_only && o.brand_matches == 0
             ? "table pass: not run, as the font lacks the brand word (--all runs it)"
             : "table pass: not run");
    return lines;
  }
  // An absent value means the count was not compared, and the engine's note then gives the reason.
  if (o.num_glyphs) {
    line("maxp.numGlyphs: " + std::to_string(o.num_glyphs->before) + " in the file, " +
         std::to_string(o.num_glyphs->after) + " from 'loca'");
  } else {
    line("maxp.numGlyphs: left alone (" + o.num_glyphs_note + ")");
  }
  if (o.fixed_pitch) {
    line(o.fixed_pitch->changed()
             ? "post.isFixedPitch: " + std::to_string(o.fixed_pitch->before) + ", cleared"
             : std::string("post.isFixedPitch: already 0"));
  } else {
    line("post.isFixedPitch: no 'post'");
  }
  if (o.checksum_tables.empty()) {
    line("table checksums: all " + std::to_string(o.table_count) + " right");
  } else {
    std::string tags;
    // The separator goes before each tag but the first: "head" and "maxp" give "head maxp".
    for (const std::string& tag : o.checksum_tables) tags += (tags.empty() ? "" : " ") + tag;
    line("table checksums: " + std::to_string(o.checksum_tables.size()) + " of " +
         std::to_string(o.table_count) + " wrong, rewritten: " + tags);
  }
  if (o.adjustment) {
    line("head.checkSumAdjustment: " + Hex32(o.adjustment->before) +
         (o.adjustment->changed() ? " -> " + Hex32(o.adjustment->after) : ", right"));
  } else {
    line("head.checkSumAdjustment: no 'head'");
  }
  return lines;
}

// Each field is written for every font, as null, false, 0 or an empty list when there is nothing
// to tell, so a reader can rely on its presence. The exceptions are `file_bytes`, for a path that
// is not UTF-8, and `console`, when asked for.
std::string JsonLine(const FileResult& result, engine::NameOffsetMode mode, bool with_console) {
  const engine::RepairOutcome& o = result.outcome;
  std::string line = "{\"schema\":" + std::to_string(kJsonSchema);
  line += ",\"file\":" + JsonString(result.path);
  if (!IsUtf8(result.path)) line += ",\"file_bytes\":\"" + Base64(result.path) + "\"";
  line +=
      ",\"output\":" + (result.output.empty() ? std::string("null") : JsonString(result.output));
  line += ",\"status\":" + JsonString(StatusWord(StatusOf(result)));
  line += ",\"ok\":" + Bool(o.ok);
  line += ",\"error\":" + (o.ok ? std::string("null") : JsonString(o.error));
  line += ",\"failure\":" + (o.ok ? std::string("null") : JsonString(FailureKindName(o.failure)));
  line += ",\"mode\":" +
          std::string(mode == engine::NameOffsetMode::Rebase ? "\"rebase\"" : "\"repack\"");
  line += ",\"dry_run\":" + Bool(o.dry_run);
  line += ",\"changed\":" + Bool(o.bytes_changed);
  // A version of 0 is written as null, so a font whose kind is not known is not passed off as
  // TrueType.
  line += ",\"outlines\":" + std::string(o.sfnt_version == 0          ? "null"
                                         : o.sfnt_version == kSfntCff ? "\"cff\""
                                                                      : "\"truetype\"");
  line += ",\"name_action\":" + JsonString(engine::NameActionName(o.name_action));
  line += ",\"name_rewritten\":" + Bool(o.name_rewritten);
  line += ",\"brand_matches\":" + std::to_string(o.brand_matches);
  // Unless the naming table was read, its offsets mean nothing, so `string_offset` becomes null
  // and not a pair of numbers.
  const bool name_read = o.name_action != engine::NameAction::kNotReached &&
                         o.name_action != engine::NameAction::kNoNameTable;
  line += ",\"string_offset\":" +
          (name_read ? Field(engine::FieldChange{o.string_offset.before, o.string_offset.after})
                     : std::string("null"));
  // The record count is given only when the records were rewritten: 25 records left as they were
  // count as 0 here.
  line += ",\"name_records_rewritten\":" + std::to_string(o.name_rewritten ? o.name_count : 0);
  line += ",\"table_pass\":" + Bool(o.table_pass_run);
  line += ",\"num_glyphs\":" + Field(o.num_glyphs);
  // False covers both a font without 'post' and a flag that was already 0; the text details tell
  // the two apart.
  line += ",\"fixed_pitch_cleared\":" + Bool(o.fixed_pitch && o.fixed_pitch->changed());
  line += ",\"checksums_rewritten\":[";
  for (std::size_t k = 0; k < o.checksum_tables.size(); ++k) {
    line += (k == 0 ? "" : ",") + JsonString(o.checksum_tables[k]);
  }
  line += "],\"checksum_adjustment\":" + Field(o.adjustment);
  line += ",\"warnings\":[";
  // As in the text form, a failed repair lists no warnings, but the array is still there, empty.
  if (o.ok) {
    for (std::size_t k = 0; k < o.warnings.size(); ++k) {
      line += std::string(k == 0 ? "" : ",") + "{\"code\":" + JsonString(o.warnings[k].code) +
              ",\"text\":" + JsonString(o.warnings[k].text) + "}";
    }
  }
  line += "],\"recovered\":" + std::string(o.recovered ? "true" : "false");
  line += ",\"recovery\":" + (o.recovery.empty() ? std::string("null") : JsonString(o.recovery));
  line += ",\"summary\":" + JsonString(Details(result));
  if (with_console) line += ",\"console\":" + JsonString(result.console);
  return line + "}";
}

}  // namespace refit::cli

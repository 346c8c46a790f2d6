#include "cli/file_report.h"

#include <cstdint>
#include <cstdio>

namespace refit::cli {
namespace {

// Length of the UTF-8 sequence at text[i], or 0 when it is not a well-formed one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  std::uint32_t code;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

std::string Bool(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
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

std::string TextLine(const FileResult& result) {
  return result.path + ": " + engine::DescribeOutcome(result.outcome);
}

std::string JsonLine(const FileResult& result, engine::NameOffsetMode mode, bool with_console) {
  const engine::RepairOutcome& o = result.outcome;
  std::string line = "{\"file\":" + JsonString(result.path);
  line += ",\"ok\":" + Bool(o.ok);
  line += ",\"name_rewritten\":" + Bool(o.name_rewritten);
  line += ",\"error\":" + (o.ok ? std::string("null") : JsonString(o.error));
  line += ",\"mode\":" +
          std::string(mode == engine::NameOffsetMode::Rebase ? "\"rebase\"" : "\"repack\"");
  line += ",\"dry_run\":" + Bool(o.dry_run);
  line += ",\"changed\":" + Bool(o.bytes_changed);
  line += ",\"name_action\":" + JsonString(engine::NameActionName(o.name_action));
  line += ",\"brand_matches\":" + std::to_string(o.brand_matches);
  line += ",\"table_pass\":" + Bool(o.table_pass_run);
  line += ",\"num_glyphs\":" + (o.num_glyphs ? std::to_string(o.num_glyphs->after) : "null");
  line += ",\"checksums_rewritten\":" + std::to_string(o.checksums_changed);
  line += ",\"summary\":" + JsonString(engine::DescribeOutcome(o));
  if (with_console) line += ",\"console\":" + JsonString(result.console);
  return line + "}";
}

}  // namespace refit::cli

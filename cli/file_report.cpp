#include "cli/file_report.h"

#include <cstdint>
#include <cstdio>

#include "utf8.h"

namespace refit::cli {
namespace {

std::string Bool(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = refit::platform::DecodeUtf8At(text, i).length;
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

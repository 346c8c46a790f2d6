#include "rc_compiler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "preprocessor.h"
#include "script_parser.h"
#include "text_encoding.h"

namespace refit::platform::rc {

namespace {

namespace fs = std::filesystem;

// A C++ narrow string literal for arbitrary bytes: printable ASCII as is, everything else as a
// three-digit octal escape (which cannot run into a following digit).
std::string CppBytes(const std::string& bytes) {
  std::string out = "\"";
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += ch;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    }
  }
  out += '"';
  if (bytes.find('\0') != std::string::npos) {
    return "std::string(" + out + ", " + std::to_string(bytes.size()) + ")";
  }
  return out;
}

std::string CppUtf16(const std::u16string& text) {
  std::string out = "u\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    char esc[16];
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != u'?') {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      std::snprintf(esc, sizeof esc, "\\%03o", static_cast<unsigned>(c));
      out += esc;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      std::snprintf(esc, sizeof esc, "\\U%08X", static_cast<unsigned>(cp));
      out += esc;
      ++i;
    } else {
      std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(c));
      out += esc;
    }
  }
  return out + "\"";
}

// A comment showing an ANSI text as readable UTF-8.
std::string TextComment(const std::string& ansi) {
  if (ansi.empty()) return "";
  std::optional<std::string> utf8 = ConvertCharset(ansi, kAnsiCharset, "UTF-8");
  if (!utf8) return "";
  std::string shown;
  for (char c : *utf8) {
    if (c == '\n') {
      shown += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      shown += ' ';
    } else {
      shown += c;
    }
  }
  for (std::size_t p; (p = shown.find("*/")) != std::string::npos;) shown.replace(p, 2, "* /");
  return " /* " + shown + " */";
}

std::string Hex(DWORD v, int digits = 8) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, static_cast<unsigned>(v));
  return buf;
}

std::string Bool(bool b) {
  return b ? "true" : "false";
}

std::string Name(const res::ResourceName& n) {
  return "ResourceName{.ordinal = " + std::to_string(n.ordinal) + ", .name = " + CppBytes(n.name) +
         "}";
}

template <typename T, typename F>
std::string List(const std::vector<T>& values, F format, int per_line, const std::string& indent) {
  if (values.empty()) return "{}";
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += i % static_cast<std::size_t>(per_line) == 0 ? "\n" + indent : std::string(" ");
    out += format(values[i]) + ",";
  }
  return out + "\n" + indent.substr(4) + "}";
}

void EmitDialog(std::string& o, const res::DialogTemplate& d) {
  o += "        DialogTemplate{\n";
  o += "            .id = " + std::to_string(d.id) + ",\n";
  o += "            .name = " + CppBytes(d.name) + ",\n";
  o += "            .language = " + Hex(d.language, 4) + ",\n";
  o += "            .extended = " + Bool(d.extended) + ",\n";
  o += "            .style = " + Hex(d.style) + ",\n";
  o += "            .ex_style = " + Hex(d.ex_style) + ",\n";
  o += "            .help_id = " + std::to_string(d.help_id) + ",\n";
  o += "            .x = " + std::to_string(d.x) + ",\n";
  o += "            .y = " + std::to_string(d.y) + ",\n";
  o += "            .cx = " + std::to_string(d.cx) + ",\n";
  o += "            .cy = " + std::to_string(d.cy) + ",\n";
  o += "            .caption = " + CppBytes(d.caption) + "," + TextComment(d.caption) + "\n";
  o += "            .point_size = " + std::to_string(d.point_size) + ",\n";
  o += "            .weight = " + std::to_string(d.weight) + ",\n";
  o += "            .italic = " + Bool(d.italic) + ",\n";
  o += "            .charset = " + std::to_string(d.charset) + ",\n";
  o += "            .typeface = " + CppBytes(d.typeface) + "," + TextComment(d.typeface) + "\n";
  o += "            .menu = " + Name(d.menu) + ",\n";
  o += "            .window_class = " + Name(d.window_class) + ",\n";
  o += "            .items = {\n";
  for (const res::DialogItem& i : d.items) {
    o += "                DialogItem{.id = " + std::to_string(i.id) +
         ", .class_name = " + CppBytes(i.class_name) + ", .text = " + CppBytes(i.text) +
         ", .text_ordinal = " +
         (i.text_ordinal ? "WORD{" + std::to_string(*i.text_ordinal) + "}"
                         : std::string("std::nullopt")) +
         ", .x = " + std::to_string(i.x) + ", .y = " + std::to_string(i.y) +
         ", .cx = " + std::to_string(i.cx) + ", .cy = " + std::to_string(i.cy) +
         ", .style = " + Hex(i.style) + ", .ex_style = " + Hex(i.ex_style) +
         ", .help_id = " + std::to_string(i.help_id) + "}," + TextComment(i.text) + "\n";
  }
  o += "            },\n";
  o += "        },\n";
}

void EmitIcon(std::string& o, const res::IconResource& icon) {
  const std::string in = "                ";
  o += "        IconResource{\n";
  o += "            .id = " + std::to_string(icon.id) + ",\n";
  o += "            .name = " + CppBytes(icon.name) + ",\n";
  o += "            .language = " + Hex(icon.language, 4) + ",\n";
  o += "            .width = " + std::to_string(icon.width) + ",\n";
  o += "            .height = " + std::to_string(icon.height) + ",\n";
  o += "            .bit_count = " + std::to_string(icon.bit_count) + ",\n";
  o += "            .palette = " +
       List(
           icon.palette, [](COLORREF c) { return Hex(c, 6); }, 8, in) +
       ",\n";
  const auto w = icon.width > 0 ? icon.width : 1;
  o += "            .pixels = " +
       List(
           icon.pixels, [](BYTE b) { return std::to_string(b); }, w, in) +
       ",\n";
  o += "            .mask = " +
       List(
           icon.mask, [](BYTE b) { return std::to_string(b); }, w, in) +
       ",\n";
  o += "            .ico_bytes = " +
       List(
           icon.ico_bytes, [](BYTE b) { return Hex(b, 2); }, 16, in) +
       ",\n";
  o += "        },\n";
}

void EmitVersion(std::string& o, const res::VersionInfo& v) {
  o += "    .version = VersionInfo{\n";
  o += "        .file_version_ms = " + Hex(v.file_version_ms) + ",\n";
  o += "        .file_version_ls = " + Hex(v.file_version_ls) + ",\n";
  o += "        .product_version_ms = " + Hex(v.product_version_ms) + ",\n";
  o += "        .product_version_ls = " + Hex(v.product_version_ls) + ",\n";
  o += "        .file_flags_mask = " + Hex(v.file_flags_mask) + ",\n";
  o += "        .file_flags = " + Hex(v.file_flags) + ",\n";
  o += "        .file_os = " + Hex(v.file_os) + ",\n";
  o += "        .file_type = " + Hex(v.file_type) + ",\n";
  o += "        .file_subtype = " + Hex(v.file_subtype) + ",\n";
  o += "        .language = " + Hex(v.language, 4) + ",\n";
  o += "        .string_tables = {\n";
  for (const res::VersionStringTable& t : v.string_tables) {
    o += "            VersionStringTable{\n";
    o += "                .block_key = " + CppBytes(t.block_key) + ",\n";
    o += "                .language = " + Hex(t.language, 4) + ",\n";
    o += "                .codepage = " + std::to_string(t.codepage) + ",\n";
    o += "                .strings = {\n";
    for (const res::VersionString& s : t.strings) {
      o += "                    VersionString{.key = " + CppBytes(s.key) +
           ", .value = " + CppBytes(s.value) + ", .value_utf16 = " + CppUtf16(s.value_utf16) +
           "}," + TextComment(s.value) + "\n";
    }
    o += "                },\n";
    o += "            },\n";
  }
  o += "        },\n";
  o += "        .translations = {";
  for (const auto& [language, codepage] : v.translations) {
    o += "{" + Hex(language, 4) + ", " + std::to_string(codepage) + "}, ";
  }
  o += "},\n";
  o += "    },\n";
}

}  // namespace

CompiledScript CompileScript(const std::string& script_path, const CompileOptions& options) {
  PreprocessOptions pre_options;
  pre_options.include_dirs = options.include_dirs;
  pre_options.defines = options.defines;
  Preprocessor preprocessor(pre_options);
  const std::vector<Token> tokens = preprocessor.Run(script_path);

  ParseContext context;
  context.script_dir = preprocessor.script_dir();
  context.include_dirs = options.include_dirs;
  context.default_language = options.default_language;
  ParseOutput parsed = ParseScript(tokens, context);

  CompiledScript result;
  result.module = std::move(parsed.module);
  result.module.name =
      options.module_name.empty() ? fs::path(script_path).stem().string() : options.module_name;
  const std::vector<std::string>* lists[] = {&preprocessor.files_read(), &parsed.files_read};
  for (const std::vector<std::string>* files : lists) {
    for (const std::string& file : *files) {
      if (std::find(result.dependencies.begin(), result.dependencies.end(), file) ==
          result.dependencies.end()) {
        result.dependencies.push_back(file);
      }
    }
  }
  result.warnings = std::move(parsed.warnings);
  return result;
}

std::string DefaultAccessorName(const std::string& module_name) {
  std::string name = "RefitResources_";
  for (char c : module_name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += ok ? c : '_';
  }
  return name;
}

std::string EmitModuleSource(const res::ResourceModule& module, const std::string& script_name,
                             const std::string& accessor) {
  std::string o;
  o += "// Generated by refit_rc from " + script_name + ". Do not edit: change the script.\n";
  o += "// clang-format off\n";
  o += "#include <optional>\n#include <string>\n\n#include \"resource_table.h\"\n\n";
  o += "namespace {\n\nusing namespace refit::platform::res;\n\n";
  o += "const ResourceModule kModule = {\n";
  o += "    .name = " + CppBytes(module.name) + ",\n";
  o += "    .dialogs = {\n";
  for (const res::DialogTemplate& d : module.dialogs) EmitDialog(o, d);
  o += "    },\n";
  o += "    .strings = {\n";
  for (const res::StringEntry& s : module.strings) {
    o += "        StringEntry{.id = " + std::to_string(s.id) +
         ", .language = " + Hex(s.language, 4) + ", .text = " + CppBytes(s.text) + "}," +
         TextComment(s.text) + "\n";
  }
  o += "    },\n";
  o += "    .icons = {\n";
  for (const res::IconResource& icon : module.icons) EmitIcon(o, icon);
  o += "    },\n";
  if (module.version) {
    EmitVersion(o, *module.version);
  } else {
    o += "    .version = std::nullopt,\n";
  }
  o += "};\n\n";
  o += "[[maybe_unused]] const bool kRegistered = (RegisterModule(&kModule), true);\n\n";
  o += "}  // namespace\n\n";
  o += "const refit::platform::res::ResourceModule& " + accessor + "();\n";
  o += "const refit::platform::res::ResourceModule& " + accessor + "() { return kModule; }\n";
  return o;
}

}  // namespace refit::platform::rc

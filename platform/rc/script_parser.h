// The resource statements of a script, read from its preprocessed tokens into the data model.
#ifndef TTFREFIT_PLATFORM_RC_SCRIPT_PARSER_H_
#define TTFREFIT_PLATFORM_RC_SCRIPT_PARSER_H_

#include <string>
#include <vector>

#include "preprocessor.h"
#include "resource_table.h"

namespace refit::platform::rc {

struct ParseContext {
  std::string script_dir;                 // resource files are looked up here first ...
  std::vector<std::string> include_dirs;  // ... then here
  WORD default_language = res::kLanguageEnglishUs;
};

struct ParseOutput {
  res::ResourceModule module;
  std::vector<std::string> files_read;  // icon files
  std::vector<std::string> warnings;
};

// Throws CompileError for malformed statements.
ParseOutput ParseScript(const std::vector<Token>& tokens, const ParseContext& context);

// The value of a symbol the compiler knows without any header (style constants, IDOK,
// IDC_STATIC, LANG_*, VS_*, ...), or nullopt.
std::optional<long long> BuiltinSymbol(const std::string& name);

}  // namespace refit::platform::rc

#endif  // TTFREFIT_PLATFORM_RC_SCRIPT_PARSER_H_

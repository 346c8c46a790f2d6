// The resource compiler: reads a resource script (.rc) with what it includes and turns its
// dialog templates, string table, icons and version block into a res::ResourceModule, then
// into a C++ source file that registers that module.
#ifndef TTFREFIT_PLATFORM_RC_RC_COMPILER_H_
#define TTFREFIT_PLATFORM_RC_RC_COMPILER_H_

#include <string>
#include <utility>
#include <vector>

#include "resource_table.h"

namespace refit::platform::rc {

struct CompileOptions {
  std::vector<std::string> include_dirs;                     // for #include and icon files
  std::vector<std::pair<std::string, std::string>> defines;  // -D NAME[=VALUE]
  std::string module_name;                                   // default: the script's base name
  WORD default_language = res::kLanguageEnglishUs;  // until a LANGUAGE statement says otherwise
};

struct CompiledScript {
  res::ResourceModule module;
  std::vector<std::string> dependencies;  // the script, every file it includes, every icon
  std::vector<std::string> warnings;      // "file:line: warning: ..."
};

// Compiles one script. Throws CompileError (file:line and what is wrong) for malformed input.
CompiledScript CompileScript(const std::string& script_path, const CompileOptions& options);

// The C++ source that defines `module` and registers it at static initialisation. It also
// defines `const refit::platform::res::ResourceModule& <accessor>()`, which a program can call
// to make sure the linker keeps the module when it comes from a static library.
std::string EmitModuleSource(const res::ResourceModule& module, const std::string& script_name,
                             const std::string& accessor);

// The default accessor name for a module: "RefitResources_" + the module name with every
// character that is not a letter or digit replaced by '_'.
std::string DefaultAccessorName(const std::string& module_name);

}  // namespace refit::platform::rc

#endif  // TTFREFIT_PLATFORM_RC_RC_COMPILER_H_

// refit_rc: compiles a resource script into a C++ source file that registers its resources.
//
//   refit_rc [-I dir]... [-D NAME[=VALUE]]... [--module NAME] [--accessor NAME]
//            [--depfile FILE] -o OUTPUT.cpp SCRIPT.rc
//
// Exit status: 0 done, 1 malformed input (one "file:line: error: ..." line on stderr),
// 2 bad command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "rc_compiler.h"
#include "rc_error.h"

namespace {

namespace fs = std::filesystem;
using refit::platform::rc::CompileError;

// Returns 2 for the caller to pass on; the --help branch ignores it and exits with 0.
int Usage(const std::string& problem) {
  std::cerr << "refit_rc: " << problem << "\n"
            << "usage: refit_rc [-I dir]... [-D NAME[=VALUE]]... [--module NAME] "
               "[--accessor NAME] [--depfile FILE] -o OUTPUT.cpp SCRIPT.rc\n";
  return 2;
}

// Make-style dependency file: "target: dep dep ...", blanks in names escaped.
std::string DepfileText(const std::string& target, const std::vector<std::string>& deps) {
  auto escape = [](const std::string& path) {
    std::string out;
    for (char c : path) {
      if (c == ' ' || c == '#') out += '\\';
      if (c == '$') out += '$';
      out += c;
    }
    return out;
  };
  std::string text = escape(target) + ":";
  // Each dependency goes on its own continued line as an absolute, normalised path, so
  // "/p/a/../b.h" is listed as "/p/b.h". The target keeps the spelling given with -o.
  for (const std::string& d : deps)
    text += " \\\n  " + escape(fs::absolute(d).lexically_normal().string());
  return text + "\n";
}

// Writes through a temporary file so that a failed run never leaves a half-written output.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  {
    // The inner block closes the stream before the rename, and the flush brings out errors still
    // held back by buffering.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  refit::platform::rc::CompileOptions options;
  std::string output;
  std::string depfile;
  std::string accessor;
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Gets an option's value from the rest of the same argument ("-Iinc" gives "inc") or from the
    // next one, moving i past it so the loop does not read it as the script. Long options take
    // only the separate form, since their second character is '-'. With no argument left the
    // result is empty.
    auto value = [&](const char* flag) -> std::string {
      if (arg.size() > std::strlen(flag) && arg.compare(0, std::strlen(flag), flag) == 0 &&
          flag[1] != '-') {
        return arg.substr(std::strlen(flag));  // -Idir, -DNAME
      }
      if (i + 1 >= argc) return std::string();
      return argv[++i];
    };
    if (arg.rfind("-I", 0) == 0) {
      const std::string dir = value("-I");
      if (dir.empty()) return Usage("-I needs a directory");
      options.include_dirs.push_back(dir);
    } else if (arg.rfind("-D", 0) == 0) {
      const std::string def = value("-D");
      if (def.empty()) return Usage("-D needs a name");
      // Splits at the first '=': "A=1=2" defines A as "1=2", "A=" gives an empty value, and plain
      // "A" gives "1".
      const std::size_t eq = def.find('=');
      options.defines.emplace_back(def.substr(0, eq),
                                   eq == std::string::npos ? "1" : def.substr(eq + 1));
    } else if (arg == "-o") {
      output = value("-o");
    } else if (arg == "--module") {
      options.module_name = value("--module");
    } else if (arg == "--accessor") {
      accessor = value("--accessor");
    } else if (arg == "--depfile") {
      depfile = value("--depfile");
    } else if (arg == "--help" || arg == "-h") {
      Usage("compiles a resource script");
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (script.empty()) {
      script = arg;
    } else {
      return Usage("more than one script given");
    }
  }
  if (script.empty()) return Usage("no script given");
  // Also catches a trailing -o with no value, which leaves output empty.
  if (output.empty()) return Usage("no output file given (-o)");

  try {
    refit::platform::rc::CompiledScript compiled =
        refit::platform::rc::CompileScript(script, options);
    // Warnings go to stderr but do not change the exit status.
    for (const std::string& warning : compiled.warnings) std::cerr << warning << "\n";
    // The default has to wait until after compilation, because without --module the module name is
    // worked out there from the script's file name.
    if (accessor.empty()) {
      accessor = refit::platform::rc::DefaultAccessorName(compiled.module.name);
    }
    // Only the file name is passed on, so the generated heading does not depend on the script's
    // directory.
    const std::string source = refit::platform::rc::EmitModuleSource(
        compiled.module, fs::path(script).filename().string(), accessor);
    if (!WriteFileAtomically(output, source)) {
      std::cerr << "refit_rc: cannot write '" << output << "'\n";
      return 1;
    }
    // Written last, so a failure here returns 1 although the new output is already in place.
    if (!depfile.empty() &&
        !WriteFileAtomically(depfile, DepfileText(output, compiled.dependencies))) {
      std::cerr << "refit_rc: cannot write '" << depfile << "'\n";
      return 1;
    }
  } catch (const CompileError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

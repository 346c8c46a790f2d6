// The resource script's preprocessor and tokenizer: reads the script and what it includes,
// decodes its text to UTF-8, drops comments and inactive conditional sections, carries out
// #define/#undef/#include/#if..., replaces object-like macros, and hands the resource text on
// as tokens.
#ifndef TTFREFIT_PLATFORM_RC_PREPROCESSOR_H_
#define TTFREFIT_PLATFORM_RC_PREPROCESSOR_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rc_error.h"

namespace refit::platform::rc {

enum class TokenKind { kIdentifier, kNumber, kString, kPunct, kEnd };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;          // identifier name, punctuator, or the number's spelling
  std::uint32_t number = 0;  // kNumber
  std::string value;         // kString: the decoded text, UTF-8
  bool wide = false;         // kString: written L"..."
  SourceLocation where;
};

struct PreprocessOptions {
  std::vector<std::string> include_dirs;                     // searched after the file's own
  std::vector<std::pair<std::string, std::string>> defines;  // -D NAME=VALUE
};

class Preprocessor {
 public:
  explicit Preprocessor(PreprocessOptions options);

  // The tokens of the script's active resource text, ending with one kEnd token.
  // Throws CompileError for malformed input.
  std::vector<Token> Run(const std::string& script_path);

  // Every file read, the script first, in the order they were opened.
  const std::vector<std::string>& files_read() const { return files_read_; }

  // The directory of the script (where relative resource file names are looked up first).
  const std::string& script_dir() const { return script_dir_; }

 private:
  struct Macro {
    bool function_like = false;
    std::vector<Token> body;
  };
  struct Conditional {
    bool enclosing_active;  // the section around this #if is active
    bool taken;             // some branch of this #if has been active
    bool active;            // the current branch is active
    bool seen_else;
    SourceLocation where;
  };

  void ProcessFile(const std::string& path, int depth);
  void Directive(const std::string& text, const SourceLocation& where, const std::string& dir,
                 int depth, bool utf8_file, std::string* code_page);
  bool Active() const { return conditionals_.empty() || conditionals_.back().active; }
  bool EvaluateCondition(const std::string& expression, const SourceLocation& where);
  void Expand(const std::vector<Token>& tokens, std::vector<Token>& out,
              std::set<std::string>& expanding, const SourceLocation& where);
  std::string FindInclude(const std::string& name, const std::string& dir) const;

  PreprocessOptions options_;
  std::map<std::string, Macro> macros_;
  std::vector<Conditional> conditionals_;
  std::vector<Token> tokens_;
  std::vector<std::string> files_read_;
  std::string script_dir_;
};

// Splits one line of comment-free resource text into tokens. Throws CompileError.
std::vector<Token> Tokenize(std::string_view code, const SourceLocation& where);

}  // namespace refit::platform::rc

#endif  // TTFREFIT_PLATFORM_RC_PREPROCESSOR_H_

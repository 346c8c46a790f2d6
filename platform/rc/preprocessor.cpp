// The resource script's preprocessor (see preprocessor.h). One file: the directives, the
// conditional stack, macro replacement and the tokenizer work on one shared reading state, and
// each directive is a short function over it.
#include "preprocessor.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "text_encoding.h"

namespace refit::platform::rc {

namespace {

namespace fs = std::filesystem;

// The script itself is at depth 0, so depths 0 to 31 are allowed. This is what ends a file that
// includes itself.
constexpr int kMaxIncludeDepth = 32;
// Limits how many macro names may be in replacement at once. A macro that names itself is stopped
// earlier by the set of names in Expand, so this bounds long chains of different macros.
constexpr int kMaxExpansionDepth = 64;

// Headers and scripts of the Windows SDK and the class library that resource scripts include
// for their symbols and standard resources. The compiler knows the symbols itself and does not
// model the class library's standard resources, so these includes are satisfied without a file.
const char* const kSystemIncludes[] = {
    "windows.h",   "winres.h",    "winresrc.h", "winuser.h", "winver.h",     "commctrl.h",
    "dlgs.h",      "richedit.h",  "winnt.h",    "afxres.h",  "afxres.rc",    "afxprint.rc",
    "afxolecl.rc", "afxolesv.rc", "afxdb.rc",   "afxctl.rc", "afxribbon.rc",
};

// Only the last path component counts, in any case, so "sdk\WinRes.h" matches winres.h. A project
// file with one of these names is therefore never opened by #include.
bool IsSystemInclude(const std::string& name) {
  std::string base = name;
  std::replace(base.begin(), base.end(), '\\', '/');
  if (const std::size_t slash = base.rfind('/'); slash != std::string::npos) {
    base = base.substr(slash + 1);
  }
  std::transform(base.begin(), base.end(), base.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(kSystemIncludes), std::end(kSystemIncludes), base) !=
         std::end(kSystemIncludes);
}

// Files whose non-directive lines the resource compiler ignores (C headers with ids).
bool IsHeaderFile(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".h" || ext == ".hh" || ext == ".hpp" || ext == ".c";
}

// Plain ASCII ranges keep the result independent of the locale, and bytes of non-ASCII characters
// never become part of a name.
bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Removes comments from one line, keeping string literals intact; *in_block carries an open
// /* comment from line to line.
std::string StripComments(std::string_view line, bool* in_block) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (*in_block) {
      const std::size_t end = line.find("*/", i);
      // The comment stays open past this line; text that stood before it has already been copied
      // and is kept.
      if (end == std::string_view::npos) return out;
      *in_block = false;
      out += ' ';
      i = end + 2;
      continue;
    }
    const char c = line[i];
    if (c == '"') {
      // Copy the literal; a backslash protects the next character, "" is an escaped quote
      // and simply reads as the end of one literal and the start of the next.
      std::size_t j = i + 1;
      while (j < line.size() && line[j] != '"')
        j += (line[j] == '\\' && j + 1 < line.size()) ? 2 : 1;
      // An unterminated literal can take j to the end of the line; the limit keeps the copy inside
      // it. The missing quote is reported later, by DecodeString.
      const std::size_t end = std::min(j + 1, line.size());
      out.append(line.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') return out;
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      *in_block = true;
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Decodes a string literal body starting after the opening quote at code[*i]; leaves *i after
// the closing quote.
std::string DecodeString(std::string_view code, std::size_t* i, bool wide,
                         const SourceLocation& where) {
  // Plain characters are copied byte for byte, while each escape is gathered into one unit and
  // appended as UTF-8. The caller's index changes only on success.
  std::string value;
  std::size_t p = *i;
  while (true) {
    if (p >= code.size()) throw CompileError(where, "unterminated string literal");
    const char c = code[p];
    if (c == '"') {
      if (p + 1 < code.size() && code[p + 1] == '"') {  // "" stands for one quote
        value += '"';
        p += 2;
        continue;
      }
      *i = p + 1;
      return value;
    }
    if (c != '\\') {
      value += c;
      ++p;
      continue;
    }
    if (p + 1 >= code.size()) throw CompileError(where, "unterminated string literal");
    const char e = code[p + 1];
    p += 2;
    std::uint32_t unit;
    switch (e) {
      case 'n':
        unit = '\n';
        break;
      case 't':
        unit = '\t';
        break;
      case 'r':
        unit = '\r';
        break;
      case 'a':
        unit = '\a';
        break;
      case 'b':
        unit = '\b';
        break;
      case 'f':
        unit = '\f';
        break;
      case 'v':
        unit = '\v';
        break;
      case '\\':
        unit = '\\';
        break;
      case '"':
        unit = '"';
        break;
      case '\'':
        unit = '\'';
        break;
      case '?':
        unit = '?';
        break;
      case 'x':
      case 'X': {
        unit = 0;
        int digits = 0;
        // The digit limit decides where the escape ends: "\x41B" is 'A' followed by 'B', but
        // L"\x41B" is the single character U+041B.
        while (p < code.size() && digits < (wide ? 4 : 2) &&
               std::isxdigit(static_cast<unsigned char>(code[p]))) {
          const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(code[p])));
          unit = unit * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : h - 'a' + 10);
          ++p;
          ++digits;
        }
        if (digits == 0) throw CompileError(where, "\\x escape without hex digits");
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          // The first octal digit is already in e, so counting starts at 1. In a narrow string
          // "\1012" reads three digits, giving 65 ('A'), and then a plain '2'.
          unit = static_cast<std::uint32_t>(e - '0');
          int digits = 1;
          while (p < code.size() && digits < (wide ? 6 : 3) && code[p] >= '0' && code[p] <= '7') {
            unit = unit * 8 + static_cast<std::uint32_t>(code[p] - '0');
            ++p;
            ++digits;
          }
          break;
        }
        throw CompileError(where, std::string("unknown escape sequence '\\") + e + "'");
    }
    // "\377" gives 255 and is refused here, while L"\xFF" is accepted as U+00FF.
    if (!wide && unit >= 0x80) {
      throw CompileError(where,
                         "escape for a byte above 0x7F in a narrow string; write the character "
                         "itself (the script is read as Unicode text)");
    }
    // Each escape is checked by itself, so a surrogate pair written as two escapes is refused at
    // its first half.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      throw CompileError(where, "escape for a lone UTF-16 surrogate");
    }
    AppendUtf8(value, static_cast<char32_t>(unit));
  }
}

// C expression over #if tokens: identifiers left after macro replacement count as 0.
class ConditionEvaluator {
 public:
  // The token list must end with a kEnd token: t_[pos_] is read without a bounds check, and kEnd
  // stops the parse because no operator or operand matches it. Both arguments are kept as
  // references and must outlive the evaluator.
  ConditionEvaluator(const std::vector<Token>& tokens, const SourceLocation& where)
      : t_(tokens), where_(where) {}

  // Each method below handles one precedence level and calls the next tighter one for its
  // operands, computing values while it parses. In "1 + 2 * 3", Additive reads 1, gets 6 from
  // Multiplicative and returns 7. Tokens left over at the end, as in "1 2", are an error.
  long long Evaluate() {
    long long v = Conditional();
    if (t_[pos_].kind != TokenKind::kEnd) Fail("unexpected '" + t_[pos_].text + "'");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw CompileError(where_, "bad #if expression: " + what);
  }
  // Moves on only when the operator matches, so callers can try several operators in turn at the
  // same position.
  bool Accept(const char* punct) {
    if (t_[pos_].kind == TokenKind::kPunct && t_[pos_].text == punct) {
      ++pos_;
      return true;
    }
    return false;
  }
  long long Conditional() {
    long long c = LogicalOr();
    if (Accept("?")) {
      // Both branches are always parsed, since the tokens of the one not chosen must be consumed
      // too. The recursion for the last operand makes ?: group to the right.
      long long a = Conditional();
      if (!Accept(":")) Fail("expected ':'");
      long long b = Conditional();
      return c ? a : b;
    }
    return c;
  }
  long long LogicalOr() {
    long long v = LogicalAnd();
    while (Accept("||")) {
      // The operand is read into r before the test. Written as v || LogicalAnd(), a true v would
      // skip the call and leave the operand's tokens unread.
      long long r = LogicalAnd();
      v = (v || r) ? 1 : 0;
    }
    return v;
  }
  long long LogicalAnd() {
    long long v = BitOr();
    while (Accept("&&")) {
      long long r = BitOr();
      v = (v && r) ? 1 : 0;
    }
    return v;
  }
  long long BitOr() {
    long long v = BitXor();
    // The tokenizer delivers "||" as one token, so this exact comparison leaves it for LogicalOr.
    while (t_[pos_].kind == TokenKind::kPunct && t_[pos_].text == "|") {
      ++pos_;
      v |= BitXor();
    }
    return v;
  }
  long long BitXor() {
    long long v = BitAnd();
    while (Accept("^")) v ^= BitAnd();
    return v;
  }
  long long BitAnd() {
    long long v = Equality();
    while (t_[pos_].kind == TokenKind::kPunct && t_[pos_].text == "&") {
      ++pos_;
      v &= Equality();
    }
    return v;
  }
  long long Equality() {
    long long v = Relational();
    while (true) {
      if (Accept("==")) {
        v = v == Relational();
      } else if (Accept("!=")) {
        v = v != Relational();
      } else {
        return v;
      }
    }
  }
  // Comparisons yield 0 or 1 and group to the left: "3 > 2 > 1" becomes "1 > 1" and gives 0.
  long long Relational() {
    long long v = Shift();
    while (true) {
      if (Accept("<=")) {
        v = v <= Shift();
      } else if (Accept(">=")) {
        v = v >= Shift();
      } else if (Accept("<")) {
        v = v < Shift();
      } else if (Accept(">")) {
        v = v > Shift();
      } else {
        return v;
      }
    }
  }
  long long Shift() {
    long long v = Additive();
    while (true) {
      if (Accept("<<")) {
        // Shifting as unsigned keeps the step defined for negative values, and the mask keeps the
        // count within 0 to 63, since a shift by the full width is undefined. "1 << 2 + 1" is 8,
        // because the count is a whole additive expression.
        v = static_cast<long long>(static_cast<unsigned long long>(v) << (Additive() & 63));
      } else if (Accept(">>")) {
        v >>= (Additive() & 63);
      } else {
        return v;
      }
    }
  }
  long long Additive() {
    long long v = Multiplicative();
    while (true) {
      if (Accept("+")) {
        v += Multiplicative();
      } else if (Accept("-")) {
        v -= Multiplicative();
      } else {
        return v;
      }
    }
  }
  long long Multiplicative() {
    long long v = Unary();
    while (true) {
      if (Accept("*")) {
        v *= Unary();
      } else if (Accept("/") || Accept("%")) {
        // Accept has already moved past the operator, so it is looked up one token back, and
        // before Unary moves the position again.
        const bool divide = t_[pos_ - 1].text == "/";
        long long r = Unary();
        if (r == 0) Fail("division by zero");
        v = divide ? v / r : v % r;
      } else {
        return v;
      }
    }
  }
  // Prefix operators call Unary again, so they stack: "!!5" goes through 0 to 1. Negation works on
  // a signed 64-bit value, so "-1 < 0" holds.
  long long Unary() {
    if (Accept("!")) return !Unary();
    if (Accept("~")) return ~Unary();
    if (Accept("-")) return -Unary();
    if (Accept("+")) return Unary();
    if (Accept("(")) {
      long long v = Conditional();
      if (!Accept(")")) Fail("expected ')'");
      return v;
    }
    const Token& t = t_[pos_];
    if (t.kind == TokenKind::kNumber) {
      ++pos_;
      return t.number;
    }
    if (t.kind == TokenKind::kIdentifier) {
      ++pos_;
      return 0;
    }
    Fail(t.kind == TokenKind::kEnd ? std::string("missing operand")
                                   : "unexpected '" + t.text + "'");
  }

  const std::vector<Token>& t_;
  const SourceLocation& where_;
  std::size_t pos_ = 0;
};

}  // namespace

// Splits one piece of code into tokens that all carry the same location. It serves script lines,
// macro bodies and conditions alike. It adds no kEnd token; Run and EvaluateCondition append their
// own. A string literal cannot span calls, so one left open on a line is an error.
std::vector<Token> Tokenize(std::string_view code, const SourceLocation& where) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    Token t;
    t.where = where;
    // Must be tested before identifiers; otherwise L"x" would read as a name L followed by a
    // narrow string.
    if ((c == 'L' || c == 'l') && i + 1 < code.size() && code[i + 1] == '"') {
      t.kind = TokenKind::kString;
      t.wide = true;
      i += 2;
      t.value = DecodeString(code, &i, true, where);
    } else if (c == '"') {
      t.kind = TokenKind::kString;
      ++i;
      t.value = DecodeString(code, &i, false, where);
    } else if (IsIdentStart(c)) {
      std::size_t j = i;
      while (j < code.size() && IsIdentChar(code[j])) ++j;
      t.kind = TokenKind::kIdentifier;
      t.text = std::string(code.substr(i, j - i));
      i = j;
    } else if (c >= '0' && c <= '9') {
      std::size_t j = i;
      unsigned long long v = 0;
      bool hex = c == '0' && i + 1 < code.size() && (code[i + 1] == 'x' || code[i + 1] == 'X');
      if (hex) {
        j += 2;
        const std::size_t digits_start = j;
        while (j < code.size() && std::isxdigit(static_cast<unsigned char>(code[j]))) {
          const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(code[j])));
          v = v * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : h - 'a' + 10);
          // Testing after each digit also keeps v from wrapping around 64 bits, however long the
          // number is. 0xFFFFFFFF passes; one more digit throws.
          if (v > 0xFFFFFFFFull) throw CompileError(where, "number does not fit 32 bits");
          ++j;
        }
        if (j == digits_start) throw CompileError(where, "hex number without digits");
      } else {
        // Only the 0x prefix selects another base; a leading zero does not, so 010 is ten.
        while (j < code.size() && code[j] >= '0' && code[j] <= '9') {
          v = v * 10 + static_cast<unsigned>(code[j] - '0');
          if (v > 0xFFFFFFFFull) throw CompileError(where, "number does not fit 32 bits");
          ++j;
        }
      }
      while (j < code.size() &&
             (code[j] == 'L' || code[j] == 'l' || code[j] == 'U' || code[j] == 'u'))
        ++j;
      // Extends to the end of the run so that the message quotes all of it: for "12abc" the number
      // stops after 12, but the error shows '12abc'.
      if (j < code.size() && IsIdentChar(code[j])) {
        std::size_t k = j;
        while (k < code.size() && IsIdentChar(code[k])) ++k;
        throw CompileError(where, "malformed number '" + std::string(code.substr(i, k - i)) + "'");
      }
      t.kind = TokenKind::kNumber;
      t.number = static_cast<std::uint32_t>(v);
      t.text = std::string(code.substr(i, j - i));
      i = j;
    } else {
      static const char* const kTwoChar[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>"};
      t.kind = TokenKind::kPunct;
      // Two-character operators are tried first, or "<=" would come out as "<" and "=". At the
      // last character substr gives a single character, which matches none of them.
      for (const char* p : kTwoChar) {
        if (code.substr(i, 2) == p) t.text = p;
      }
      if (t.text.empty()) {
        if (std::string_view(",|&+-~(){}=!<>*/%^?:").find(c) == std::string_view::npos) {
          const auto u = static_cast<unsigned char>(c);
          // A lone byte above 0x7F is only a piece of a character and would garble the message, so
          // it is described instead of shown.
          std::string shown = u >= 0x80 ? "non-ASCII text outside a string" : std::string(1, c);
          throw CompileError(where, "unexpected character '" + shown + "'");
        }
        t.text = std::string(1, c);
      }
      i += t.text.size();
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

Preprocessor::Preprocessor(PreprocessOptions options) : options_(std::move(options)) {
  // Symbols the resource compiler defines for every script.
  const SourceLocation builtin{std::make_shared<const std::string>("<built-in>"), 0};
  for (const char* name : {"RC_INVOKED", "_WIN32"}) {
    macros_[name] = Macro{false, Tokenize("1", builtin)};
  }
  const SourceLocation command_line{std::make_shared<const std::string>("<command line>"), 0};
  // Runs after the built-in symbols, so a define with the same name replaces them. A define
  // without a value becomes 1, so it is true in #if.
  for (const auto& [name, value] : options_.defines) {
    macros_[name] = Macro{false, Tokenize(value.empty() ? "1" : value, command_line)};
  }
}

// Sets script_dir_ first, because FindInclude searches it for every include. The tokens are moved
// out at the end, while macros_ and files_read_ are not reset, so a second call on the same object
// would start with the macros of the first.
std::vector<Token> Preprocessor::Run(const std::string& script_path) {
  script_dir_ = fs::path(script_path).parent_path().string();
  ProcessFile(script_path, 0);
  Token end;
  end.kind = TokenKind::kEnd;
  end.where = SourceLocation{std::make_shared<const std::string>(script_path), 0};
  if (!tokens_.empty()) end.where = tokens_.back().where;
  tokens_.push_back(end);
  return std::move(tokens_);
}

// Searches the including file's directory, then the script's, then the include directories in
// their given order; the first regular file wins. Backslashes become slashes, so Windows-style
// paths also resolve elsewhere. An empty result means not found.
std::string Preprocessor::FindInclude(const std::string& name, const std::string& dir) const {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (fs::path(path).is_absolute()) return fs::exists(path) ? path : std::string();
  std::vector<std::string> dirs = {dir, script_dir_};
  dirs.insert(dirs.end(), options_.include_dirs.begin(), options_.include_dirs.end());
  for (const std::string& d : dirs) {
    fs::path candidate = d.empty() ? fs::path(path) : fs::path(d) / path;
    // With an error_code, a candidate that cannot be examined counts as missing and the search
    // goes on, where the other overload would throw.
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
  }
  return std::string();
}

// Reads one file into tokens_; an #include comes back here through Directive, so the included
// tokens land at the point of the directive. Macros and the conditional stack are shared by all
// files, while the code page and the open-comment state belong to this call.
void Preprocessor::ProcessFile(const std::string& path, int depth) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CompileError("cannot open '" + path + "'");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  files_read_.push_back(path);
  const auto file = std::make_shared<const std::string>(path);
  // The mark has to go before lines are read, or a '#' on the first line would not be its first
  // character.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  if (bytes.size() >= 2 &&
      ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    throw CompileError(SourceLocation{file, 1},
                       "the file is UTF-16; save it as UTF-8 (with or without a byte-order mark)");
  }
  const bool utf8_file = IsValidUtf8(bytes);
  std::string code_page;  // iconv charset of a file that is not UTF-8, once a pragma names one
  const bool header_only = IsHeaderFile(path);
  const std::string dir = fs::path(path).parent_path().string();
  const std::size_t conditionals_at_start = conditionals_.size();
  bool in_block_comment = false;

  std::size_t pos = 0;
  int line_number = 0;
  // For a last line without a newline, eol becomes the size and pos ends one past it, which makes
  // the next call return false.
  auto next_line = [&](std::string* line) {
    if (pos >= bytes.size()) return false;
    std::size_t eol = bytes.find('\n', pos);
    if (eol == std::string::npos) eol = bytes.size();
    *line = bytes.substr(pos, eol - pos);
    if (!line->empty() && line->back() == '\r') line->pop_back();
    pos = eol + 1;
    ++line_number;
    return true;
  };
  // Runs before comments are stripped, because in some double-byte code pages the second byte of a
  // character can equal a backslash, which StripComments would take for an escape. As a result,
  // non-ASCII text in comments also needs a code page, unless the section is skipped.
  auto decode = [&](std::string* line, const SourceLocation& where) {
    if (utf8_file) return;
    if (std::all_of(line->begin(), line->end(), [](char c) { return (c & 0x80) == 0; })) return;
    if (code_page.empty()) {
      if (!Active()) return;  // skipped text need not be readable
      throw CompileError(where,
                         "the file is not UTF-8 and no #pragma code_page says how to read it");
    }
    std::optional<std::string> converted = ConvertCharset(*line, code_page.c_str(), "UTF-8");
    if (!converted) {
      if (!Active()) return;
      throw CompileError(where, "text is not valid in code page " + code_page);
    }
    *line = *converted;
  };

  std::string line;
  while (next_line(&line)) {
    // Taken before continuation lines are read, so a directive spread over several lines is
    // reported at its first one.
    const SourceLocation where{file, line_number};
    decode(&line, where);
    std::string code = StripComments(line, &in_block_comment);
    std::string_view trimmed = TrimLeft(code);
    if (!trimmed.empty() && trimmed.front() == '#') {
      std::string directive(trimmed);
      // A directive continues on the next line after a trailing backslash.
      while (!directive.empty() && directive.back() == '\\') {
        directive.pop_back();
        std::string more;
        // A backslash on the last line of the file has nothing to join; the directive is used as
        // gathered so far.
        if (!next_line(&more)) break;
        decode(&more, SourceLocation{file, line_number});
        directive += StripComments(more, &in_block_comment);
      }
      Directive(directive, where, dir, depth, utf8_file, &code_page);
      continue;
    }
    // Skipped sections and headers are dropped before Tokenize, so C declarations in a header
    // cannot cause token errors. Directives were handled above, which is how a header still
    // supplies its macros.
    if (!Active() || header_only || Trim(code).empty()) continue;
    std::set<std::string> expanding;
    Expand(Tokenize(code, where), tokens_, expanding, where);
  }
  // Compared with the count at the start, not with zero, because an #include inside an #if begins
  // with conditionals already open.
  if (conditionals_.size() > conditionals_at_start) {
    throw CompileError(conditionals_.back().where, "#if without #endif");
  }
}

// Works in two stages: conditionals come first and run even in skipped text, then the Active()
// test lets the remaining directives act only in live text.
void Preprocessor::Directive(const std::string& text, const SourceLocation& where,
                             const std::string& dir, int depth, bool utf8_file,
                             std::string* code_page) {
  std::string_view rest = TrimLeft(std::string_view(text).substr(1));
  std::size_t n = 0;
  while (n < rest.size() && IsIdentChar(rest[n])) ++n;
  const std::string name(rest.substr(0, n));
  rest = Trim(rest.substr(n));

  // Takes the name off the front of rest and leaves the trimmed remainder there, which #define
  // then uses as the macro body.
  auto read_name = [&](const char* directive) {
    std::size_t k = 0;
    if (!rest.empty() && IsIdentStart(rest[0])) {
      while (k < rest.size() && IsIdentChar(rest[k])) ++k;
    }
    if (k == 0) throw CompileError(where, std::string("#") + directive + " without a name");
    std::string symbol(rest.substr(0, k));
    rest = Trim(rest.substr(k));
    return symbol;
  };

  // Conditionals are tracked even inside skipped sections, so that nesting stays right.
  if (name == "if" || name == "ifdef" || name == "ifndef") {
    // Active() is asked before the push, so it describes the surrounding section. If that one is
    // skipped, the condition is not evaluated and both active and taken stay false.
    Conditional c{Active(), false, false, false, where};
    if (c.enclosing_active) {
      if (name == "if") {
        c.active = EvaluateCondition(std::string(rest), where);
      } else {
        const bool defined = macros_.count(read_name(name.c_str())) > 0;
        c.active = name == "ifdef" ? defined : !defined;
      }
      c.taken = c.active;
    }
    conditionals_.push_back(c);
    return;
  }
  if (name == "elif" || name == "else" || name == "endif") {
    if (conditionals_.empty()) throw CompileError(where, "#" + name + " without #if");
    Conditional& c = conditionals_.back();
    if (name == "endif") {
      conditionals_.pop_back();
      return;
    }
    if (c.seen_else) throw CompileError(where, "#" + name + " after #else");
    if (name == "else") {
      c.seen_else = true;
      c.active = c.enclosing_active && !c.taken;
    } else {
      // The order of the tests matters: once a branch was taken, the expression is not evaluated,
      // so "#elif 1/0" after a true #if raises no error.
      c.active = c.enclosing_active && !c.taken && EvaluateCondition(std::string(rest), where);
    }
    c.taken = c.taken || c.active;
    return;
  }
  // From here on skipped text has no effect: an #error or an unknown directive inside a false #if
  // is ignored.
  if (!Active()) return;

  if (name == "include") {
    // Requires the closing character as well, so the search for it below cannot fail.
    if (rest.size() < 2 || !((rest.front() == '"' && rest.find('"', 1) != std::string_view::npos) ||
                             (rest.front() == '<' && rest.find('>') != std::string_view::npos))) {
      throw CompileError(where, "expected #include \"file\" or #include <file>");
    }
    const char close = rest.front() == '"' ? '"' : '>';
    const std::string file_name(rest.substr(1, rest.find(close, 1) - 1));
    if (IsSystemInclude(file_name)) return;
    const std::string found = FindInclude(file_name, dir);
    if (found.empty()) throw CompileError(where, "cannot find include file '" + file_name + "'");
    if (depth + 1 >= kMaxIncludeDepth) throw CompileError(where, "#include nested too deeply");
    ProcessFile(found, depth + 1);
    return;
  }
  if (name == "define") {
    std::size_t k = 0;
    while (k < rest.size() && IsIdentChar(rest[k])) ++k;
    // A '(' right after the name, without a blank, makes a macro with arguments.
    const bool function_like = k < rest.size() && rest[k] == '(';
    // function_like must be settled before this call, which trims the blank after the name;
    // afterwards "A (1)" and "A(1)" would look the same.
    const std::string symbol = read_name("define");
    Macro macro;
    macro.function_like = function_like;
    // The body of a macro with arguments is not stored. Such a macro can be defined and tested
    // with #ifdef; only its use, in Expand, is an error. Bodies are stored unreplaced, so macros
    // inside them take the value they have at the point of use.
    if (!macro.function_like) macro.body = Tokenize(rest, where);
    macros_[symbol] = std::move(macro);
    return;
  }
  if (name == "undef") {
    macros_.erase(read_name("undef"));
    return;
  }
  if (name == "pragma") {
    if (rest.substr(0, 9) != "code_page") return;  // other pragmas do not concern resources
    std::string_view arg = Trim(rest.substr(9));
    if (arg.size() < 2 || arg.front() != '(' || arg.back() != ')') {
      throw CompileError(where, "expected #pragma code_page(number) or code_page(DEFAULT)");
    }
    arg = Trim(arg.substr(1, arg.size() - 2));
    if (utf8_file) return;  // the text is UTF-8 whatever the pragma says
    if (arg == "DEFAULT") {
      code_page->clear();
      return;
    }
    unsigned number = 0;
    for (char c : arg) {
      if (c < '0' || c > '9') throw CompileError(where, "bad code page '" + std::string(arg) + "'");
      number = number * 10 + static_cast<unsigned>(c - '0');
      // Checked on each digit, so number cannot overflow however many digits follow.
      if (number > 0xFFFF) throw CompileError(where, "bad code page '" + std::string(arg) + "'");
    }
    std::optional<std::string> charset = CharsetForCodePage(number);
    if (!charset) throw CompileError(where, "unknown code page " + std::string(arg));
    *code_page = *charset;
    return;
  }
  if (name == "error") throw CompileError(where, "#error " + std::string(rest));
  if (name == "line" || name == "ident" || name == "warning") return;
  if (name.empty()) return;  // a lone '#' is a null directive
  throw CompileError(where, "unknown directive #" + name);
}

// Works in three steps: resolve "defined", replace macros, evaluate. The first must precede the
// second, or defined(X) with X defined as 1 would turn into defined(1).
bool Preprocessor::EvaluateCondition(const std::string& expression, const SourceLocation& where) {
  std::vector<Token> raw = Tokenize(expression, where);
  // Replace defined(X) and defined X before macro replacement.
  std::vector<Token> resolved;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i].kind == TokenKind::kIdentifier && raw[i].text == "defined") {
      std::size_t j = i + 1;
      const bool paren = j < raw.size() && raw[j].kind == TokenKind::kPunct && raw[j].text == "(";
      if (paren) ++j;
      if (j >= raw.size() || raw[j].kind != TokenKind::kIdentifier) {
        throw CompileError(where, "bad #if expression: 'defined' without a name");
      }
      // Starts as a copy of the name's token to keep its location, then becomes the number 1 or 0.
      Token value = raw[j];
      value.kind = TokenKind::kNumber;
      value.number = macros_.count(raw[j].text) ? 1 : 0;
      value.text = value.number ? "1" : "0";
      if (paren) {
        ++j;
        if (j >= raw.size() || raw[j].text != ")") {
          throw CompileError(where, "bad #if expression: expected ')' after defined(name");
        }
      }
      resolved.push_back(value);
      // Points at the last token consumed, the name or the ')', and the loop's increment moves
      // past it.
      i = j;
      continue;
    }
    resolved.push_back(raw[i]);
  }
  std::vector<Token> expanded;
  std::set<std::string> expanding;
  Expand(resolved, expanded, expanding, where);
  Token end;
  end.where = where;
  // The evaluator relies on this last token to stop.
  expanded.push_back(end);
  return ConditionEvaluator(expanded, where).Evaluate() != 0;
}

// Appends the tokens to out and replaces macros by recursion. The set holds the names being
// replaced, and a name in it is copied as it is: with A defined as B and B as A, the token A goes
// through B and ends as A.
void Preprocessor::Expand(const std::vector<Token>& tokens, std::vector<Token>& out,
                          std::set<std::string>& expanding, const SourceLocation& where) {
  if (expanding.size() > kMaxExpansionDepth) {
    throw CompileError(where, "macro replacement nested too deeply");
  }
  for (const Token& token : tokens) {
    if (token.kind == TokenKind::kIdentifier) {
      auto it = macros_.find(token.text);
      if (it != macros_.end() && !expanding.count(token.text)) {
        if (it->second.function_like) {
          throw CompileError(where, "macro '" + token.text +
                                        "' takes arguments; only macros "
                                        "without arguments are supported");
        }
        // Copied because the locations are rewritten for this use; the stored macro must stay
        // unchanged.
        std::vector<Token> body = it->second.body;
        for (Token& t : body) t.where = where;  // errors point at the use
        expanding.insert(token.text);
        Expand(body, out, expanding, where);
        // Removed again so that a second use beside this one, as in "A A", is replaced too.
        expanding.erase(token.text);
        continue;
      }
    }
    out.push_back(token);
  }
}

}  // namespace refit::platform::rc

// The resource statements of a script (see script_parser.h). One file: every statement
// (DIALOG, DIALOGEX, STRINGTABLE, ICON, VERSIONINFO, ...) is a function of the one parser
// over the token stream, and they share its token and error helpers.
#include "script_parser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "ico_file.h"
#include "text_encoding.h"
#include "win32_styles.h"

namespace refit::platform::rc {

namespace {

namespace fs = std::filesystem;

// A row of the symbol table. The value is signed and wider than a DWORD, so -1 and large unsigned
// constants both fit without changing sign.
struct NamedValue {
  const char* name;
  long long value;
};

// Symbols that resource scripts take from the system's headers.
const NamedValue kBuiltinSymbols[] = {
    {"IDOK", 1},
    {"IDCANCEL", 2},
    {"IDABORT", 3},
    {"IDRETRY", 4},
    {"IDIGNORE", 5},
    {"IDYES", 6},
    {"IDNO", 7},
    {"IDCLOSE", 8},
    {"IDHELP", 9},
    {"IDC_STATIC", -1},
    {"TRUE", 1},
    {"FALSE", 0},
    {"VS_VERSION_INFO", 1},
    {"VS_FFI_FILEFLAGSMASK", 0x3F},
    {"VS_FF_DEBUG", 0x01},
    {"VS_FF_PRERELEASE", 0x02},
    {"VS_FF_PATCHED", 0x04},
    {"VS_FF_PRIVATEBUILD", 0x08},
    {"VS_FF_INFOINFERRED", 0x10},
    {"VS_FF_SPECIALBUILD", 0x20},
    {"VOS_UNKNOWN", 0},
    {"VOS_DOS", 0x10000},
    {"VOS_NT", 0x40000},
    {"VOS__WINDOWS16", 1},
    {"VOS__WINDOWS32", 4},
    {"VOS_DOS_WINDOWS16", 0x10001},
    {"VOS_DOS_WINDOWS32", 0x10004},
    {"VOS_NT_WINDOWS32", 0x40004},
    {"VFT_UNKNOWN", 0},
    {"VFT_APP", 1},
    {"VFT_DLL", 2},
    {"VFT_DRV", 3},
    {"VFT_FONT", 4},
    {"VFT_VXD", 5},
    {"VFT_STATIC_LIB", 7},
    {"VFT2_UNKNOWN", 0},
    {"LANG_NEUTRAL", 0x00},
    {"LANG_CHINESE", 0x04},
    {"LANG_CHINESE_SIMPLIFIED", 0x04},
    {"LANG_ENGLISH", 0x09},
    {"SUBLANG_NEUTRAL", 0x00},
    {"SUBLANG_DEFAULT", 0x01},
    {"SUBLANG_SYS_DEFAULT", 0x02},
    {"SUBLANG_CHINESE_TRADITIONAL", 0x01},
    {"SUBLANG_CHINESE_SIMPLIFIED", 0x02},
    {"SUBLANG_CHINESE_HONGKONG", 0x03},
    {"SUBLANG_CHINESE_SINGAPORE", 0x04},
    {"SUBLANG_CHINESE_MACAU", 0x05},
    {"SUBLANG_ENGLISH_US", 0x01},
    {"SUBLANG_ENGLISH_UK", 0x02},
    {"ANSI_CHARSET", 0},
    {"DEFAULT_CHARSET", 1},
    {"SYMBOL_CHARSET", 2},
    {"SHIFTJIS_CHARSET", 128},
    {"HANGUL_CHARSET", 129},
    {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136},
    {"OEM_CHARSET", 255},
    {"FW_DONTCARE", 0},
    {"FW_THIN", 100},
    {"FW_EXTRALIGHT", 200},
    {"FW_LIGHT", 300},
    {"FW_NORMAL", 400},
    {"FW_MEDIUM", 500},
    {"FW_SEMIBOLD", 600},
    {"FW_BOLD", 700},
    {"FW_EXTRABOLD", 800},
    {"FW_HEAVY", 900},
};

// Control statements and what each writes when the script adds no style of its own.
enum class ControlForm { kText, kNoText, kIcon, kGeneric };

// A row describing one control keyword. `form` decides which fields Control() reads before the
// coordinates, and `class_name` is null for CONTROL alone, since that statement names its own
// class.
struct ControlKind {
  const char* keyword;
  ControlForm form;
  const char* class_name;
  DWORD style;      // besides WS_CHILD | WS_VISIBLE
  DWORD type_mask;  // bits holding the control's type: a type the script names replaces it
};

// The mask matters where types are numbers rather than independent bits. COMBOBOX starts as
// CBS_SIMPLE (1); adding CBS_DROPDOWN (2) to it would give 3, which is CBS_DROPDOWNLIST, so the
// mask clears the 1 first. Rows with a mask of 0 only ever gain bits from the script, unless it
// uses NOT.
const ControlKind kControlKinds[] = {
    {"LTEXT", ControlForm::kText, WC_STATICA, SS_LEFT | WS_GROUP, SS_TYPEMASK},
    {"RTEXT", ControlForm::kText, WC_STATICA, SS_RIGHT | WS_GROUP, SS_TYPEMASK},
    {"CTEXT", ControlForm::kText, WC_STATICA, SS_CENTER | WS_GROUP, SS_TYPEMASK},
    {"PUSHBUTTON", ControlForm::kText, WC_BUTTONA, BS_PUSHBUTTON | WS_TABSTOP, BS_TYPEMASK},
    {"DEFPUSHBUTTON", ControlForm::kText, WC_BUTTONA, BS_DEFPUSHBUTTON | WS_TABSTOP, BS_TYPEMASK},
    {"PUSHBOX", ControlForm::kText, WC_BUTTONA, BS_PUSHBOX | WS_TABSTOP, BS_TYPEMASK},
    {"CHECKBOX", ControlForm::kText, WC_BUTTONA, BS_CHECKBOX | WS_TABSTOP, BS_TYPEMASK},
    {"AUTOCHECKBOX", ControlForm::kText, WC_BUTTONA, BS_AUTOCHECKBOX | WS_TABSTOP, BS_TYPEMASK},
    {"STATE3", ControlForm::kText, WC_BUTTONA, BS_3STATE | WS_TABSTOP, BS_TYPEMASK},
    {"AUTO3STATE", ControlForm::kText, WC_BUTTONA, BS_AUTO3STATE | WS_TABSTOP, BS_TYPEMASK},
    {"RADIOBUTTON", ControlForm::kText, WC_BUTTONA, BS_RADIOBUTTON | WS_TABSTOP, BS_TYPEMASK},
    {"AUTORADIOBUTTON", ControlForm::kText, WC_BUTTONA, BS_AUTORADIOBUTTON | WS_TABSTOP,
     BS_TYPEMASK},
    {"GROUPBOX", ControlForm::kText, WC_BUTTONA, BS_GROUPBOX, BS_TYPEMASK},
    {"EDITTEXT", ControlForm::kNoText, WC_EDITA, ES_LEFT | WS_BORDER | WS_TABSTOP, 0},
    {"LISTBOX", ControlForm::kNoText, WC_LISTBOXA, LBS_NOTIFY | WS_BORDER, 0},
    {"COMBOBOX", ControlForm::kNoText, WC_COMBOBOXA, CBS_SIMPLE | WS_TABSTOP, CBS_DROPDOWNLIST},
    {"SCROLLBAR", ControlForm::kNoText, WC_SCROLLBARA, SBS_HORZ, 0},
    {"ICON", ControlForm::kIcon, WC_STATICA, SS_ICON, SS_TYPEMASK},
    {"CONTROL", ControlForm::kGeneric, nullptr, 0, 0},
};

// Window classes whose spelling in a template is normalised (class names compare without
// regard to case).
const char* const kKnownClasses[] = {
    WC_BUTTONA,        WC_EDITA,          WC_STATICA,        WC_LISTBOXA,
    WC_SCROLLBARA,     WC_COMBOBOXA,      PROGRESS_CLASSA,   WC_TREEVIEWA,
    WC_COMBOBOXEXA,    "SysListView32",   "SysTabControl32", "msctls_trackbar32",
    "msctls_updown32", "msctls_hotkey32", "SysAnimate32",    "SysDateTimePick32",
    "SysMonthCal32",   "SysIPAddress32",  "RichEdit20A",     "RichEdit",
};

// Memory and loading options of 16-bit Windows, accepted and ignored.
const char* const kMemoryOptions[] = {"DISCARDABLE", "MOVEABLE",   "FIXED",  "PURE",     "IMPURE",
                                      "PRELOAD",     "LOADONCALL", "SHARED", "NONSHARED"};

// Resource types the development environment keeps for itself; skipped without a warning.
const char* const kIdeResourceTypes[] = {"TEXTINCLUDE", "DESIGNINFO", "AFX_DIALOG_LAYOUT"};

// The size test must come first, since std::equal is given no end for `b`. The casts keep bytes
// above 0x7F from reaching toupper as negative values, for which its behaviour is undefined.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Packs the sublanguage above the ten bits of the primary language: LANG_ENGLISH (0x09) with
// SUBLANG_ENGLISH_US (0x01) gives 0x0409. The ranges are checked by Language() beforehand, not
// here.
WORD MakeLangId(long long primary, long long sub) {
  return static_cast<WORD>((sub << 10) | primary);
}

// A resource's name: a 16-bit ordinal or a string (stored in capitals, as names compare
// without regard to case).
struct NameOrId {
  // Selects which of the next two fields is meaningful: `name` when true, `id` when false.
  bool is_name = false;
  std::string name;
  long long id = 0;
  SourceLocation where;

  std::string Describe() const { return is_name ? "'" + name + "'" : std::to_string(id); }
};

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const ParseContext& context)
      : t_(tokens), context_(context), language_(context.default_language) {}

  ParseOutput Parse() {
    while (Peek().kind != TokenKind::kEnd) Statement();
    // The result is moved out, so a parser can be run only once.
    return std::move(out_);
  }

 private:
  // --- token access -----------------------------------------------------------------------
  const Token& Peek(std::size_t ahead = 0) const {
    // Clamped to the last token, so looking past the end yields kEnd again instead of reading
    // outside the vector.
    return t_[std::min(pos_ + ahead, t_.size() - 1)];
  }
  // Returns the token just passed. The reference points into the token list and not to the current
  // position, so callers can go on using it after further reads. The last token is never passed,
  // so reading at the end returns it repeatedly; a loop that calls Next() must therefore test for
  // kEnd itself.
  const Token& Next() {
    const Token& t = t_[pos_];
    if (pos_ + 1 < t_.size()) ++pos_;
    return t;
  }
  // Only identifiers count, so a quoted "BEGIN" or "END" stays plain text.
  static bool IsKeyword(const Token& t, const char* keyword) {
    return t.kind == TokenKind::kIdentifier && EqualsNoCase(t.text, keyword);
  }
  static bool IsPunct(const Token& t, const char* punct) {
    return t.kind == TokenKind::kPunct && t.text == punct;
  }
  static bool IsBegin(const Token& t) { return IsKeyword(t, "BEGIN") || IsPunct(t, "{"); }
  static bool IsEndOfBlock(const Token& t) { return IsKeyword(t, "END") || IsPunct(t, "}"); }
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case TokenKind::kEnd:
        return "the end of the file";
      case TokenKind::kString:
        return "string \"" + t.value + "\"";
      default:
        return "'" + t.text + "'";
    }
  }
  // Marked as not returning, which lets functions such as Unary() end in an error without a return
  // value.
  [[noreturn]] void Fail(const Token& at, const std::string& message) const {
    throw CompileError(at.where, message);
  }
  [[noreturn]] void Expected(const std::string& what) const {
    Fail(Peek(), "expected " + what + ", found " + Describe(Peek()));
  }
  void ExpectComma(const char* after) {
    if (!IsPunct(Peek(), ",")) Expected(std::string("',' after ") + after);
    Next();
  }
  // Reports whether an optional field follows. Once the comma has been consumed the field is no
  // longer optional, and the caller has to read it.
  bool AcceptComma() {
    if (!IsPunct(Peek(), ",")) return false;
    Next();
    return true;
  }
  void ExpectBegin(const char* what) {
    if (!IsBegin(Peek())) Expected(std::string("BEGIN or '{' to open ") + what);
    Next();
  }
  void SkipMemoryOptions() {
    while (Peek().kind == TokenKind::kIdentifier &&
           std::any_of(std::begin(kMemoryOptions), std::end(kMemoryOptions),
                       [&](const char* k) { return EqualsNoCase(Peek().text, k); })) {
      Next();
    }
  }

  // --- expressions ------------------------------------------------------------------------
  // Numeric expressions with + - | & ~ unary minus and parentheses, over numbers and symbols.
  long long Expression() {
    // Each level calls the next tighter one, so | binds loosest, then &, then + and - together,
    // then the unary operators. In 1 | 6 & 3 the & is done first, giving 1 | 2 = 3.
    long long v = AndTerm();
    while (IsPunct(Peek(), "|")) {
      Next();
      v |= AndTerm();
    }
    return v;
  }
  long long AndTerm() {
    long long v = Additive();
    while (IsPunct(Peek(), "&")) {
      Next();
      v &= Additive();
    }
    return v;
  }
  long long Additive() {
    // The loop folds from the left, so 10 - 3 - 2 is (10 - 3) - 2 = 5.
    long long v = Unary();
    while (IsPunct(Peek(), "+") || IsPunct(Peek(), "-")) {
      const bool plus = Next().text == "+";
      const long long r = Unary();
      v = plus ? v + r : v - r;
    }
    return v;
  }
  long long Unary() {
    const Token& t = Peek();
    if (IsPunct(t, "-")) {
      Next();
      return -Unary();
    }
    if (IsPunct(t, "+")) {
      Next();
      return Unary();
    }
    if (IsPunct(t, "~")) {
      Next();
      // The complement is taken in 32 bits and then widened. ~0x0F gives 0xFFFFFFF0, which passes
      // the range check of Dword(); a 64-bit complement would give -16 instead.
      return static_cast<long long>(~static_cast<DWORD>(Unary()));
    }
    if (IsPunct(t, "(")) {
      Next();
      // Parentheses restart at the loosest level, so even a | is allowed inside them.
      const long long v = Expression();
      if (!IsPunct(Peek(), ")")) Expected("')'");
      Next();
      return v;
    }
    if (t.kind == TokenKind::kNumber) {
      Next();
      return t.number;
    }
    if (t.kind == TokenKind::kIdentifier) {
      // Tested ahead of the symbol lookup so that a misplaced NOT gets its own message instead of
      // being called an undefined symbol.
      if (IsKeyword(t, "NOT")) Fail(t, "NOT is allowed only in a style");
      if (std::optional<long long> v = BuiltinSymbol(t.text)) {
        Next();
        return *v;
      }
      Fail(t, "undefined symbol '" + t.text + "'");
    }
    Expected("a number or a symbol");
  }

  // A style: terms joined by '|', each adding its bits to `initial`, or, after NOT, removing
  // them. With type_mask, a term that names a type replaces the type bits of `initial`.
  DWORD Style(DWORD initial, DWORD type_mask = 0) {
    // Terms are read with AndTerm() and not Expression(), which would swallow the '|' separators
    // and then meet NOT where it is not allowed. NOT applies to one term only: starting from
    // WS_CHILD | WS_VISIBLE, the style NOT WS_VISIBLE | WS_BORDER ends as WS_CHILD | WS_BORDER.
    DWORD value = initial;
    bool type_named = false;
    while (true) {
      bool negate = false;
      if (IsKeyword(Peek(), "NOT")) {
        Next();
        negate = true;
      }
      const auto term = static_cast<DWORD>(AndTerm());
      if (negate) {
        value &= ~term;
      } else {
        // Only the first term with type bits clears the default type; later ones are added to it.
        // For RTEXT the default is SS_RIGHT (2), and a script naming SS_CENTER (1) must end with
        // 1, where a plain OR would give 3, which is SS_ICON.
        if ((term & type_mask) != 0 && !type_named) {
          value &= ~type_mask;
          type_named = true;
        }
        value |= term;
      }
      if (!IsPunct(Peek(), "|")) return value;
      Next();
    }
  }

  // Returns the value unchanged when lo <= v <= hi, both ends included. Callers save the first
  // token of the expression before evaluating it, so that the error points at the start of the
  // number and not at what follows.
  long long Ranged(long long v, long long lo, long long hi, const Token& at, const char* what) {
    if (v < lo || v > hi) {
      Fail(at, std::string(what) + " " + std::to_string(v) + " is out of range (" +
                   std::to_string(lo) + ".." + std::to_string(hi) + ")");
    }
    return v;
  }
  short Coordinate(const char* what) {
    const Token& at = Peek();
    return static_cast<short>(Ranged(Expression(), -32768, 32767, at, what));
  }
  DWORD Dword(const char* what) {
    const Token& at = Peek();
    // Accepts both signed and unsigned spellings of a 32-bit value: -1 and 0xFFFFFFFF are stored
    // as the same DWORD.
    return static_cast<DWORD>(Ranged(Expression(), -2147483648LL, 0xFFFFFFFFLL, at, what));
  }
  WORD Word(const char* what) {
    const Token& at = Peek();
    return static_cast<WORD>(Ranged(Expression(), 0, 0xFFFF, at, what));
  }

  // --- strings ----------------------------------------------------------------------------
  // One string, with directly following literals joined to it; UTF-8.
  std::string Utf8String(const char* what) {
    if (Peek().kind != TokenKind::kString) Expected(what);
    // Adjacent literals are joined, so "abc" "def" reads as abcdef. A caller that expects two
    // separate strings must have a comma or another token between them.
    std::string value = Next().value;
    while (Peek().kind == TokenKind::kString) value += Next().value;
    return value;
  }
  // A character with no counterpart in the code page is an error at `at`, when Utf8ToAnsi()
  // reports it by returning no value.
  std::string Ansi(const std::string& utf8, const Token& at) {
    std::optional<std::string> ansi = Utf8ToAnsi(utf8);
    if (!ansi) Fail(at, "text cannot be converted to the ANSI code page");
    return *ansi;
  }
  std::string AnsiString(const char* what) {
    // Taken before the string is consumed, so a conversion error points at its first literal.
    const Token& at = Peek();
    return Ansi(Utf8String(what), at);
  }

  // --- names ------------------------------------------------------------------------------
  bool IsUndefinedName(const Token& t) const {
    return t.kind == TokenKind::kIdentifier && !BuiltinSymbol(t.text) && !IsKeyword(t, "NOT");
  }
  NameOrId ResourceNameOrId() {
    NameOrId n;
    n.where = Peek().where;
    if (IsUndefinedName(Peek())) {
      n.is_name = true;
      n.name = Upper(Next().text);
    } else if (Peek().kind == TokenKind::kString) {
      const Token& at = Peek();
      n.is_name = true;
      n.name = Upper(Ansi(Utf8String("a name"), at));
    } else {
      const Token& at = Peek();
      n.id = Ranged(Expression(), 1, 0xFFFF, at, "resource id");
    }
    return n;
  }

  WORD Language() {
    const Token& at = Peek();
    // The limits are the widths of the two packed fields, ten bits and six bits, so the result
    // always fills a WORD without overlap.
    const long long primary = Ranged(Expression(), 0, 0x3FF, at, "primary language");
    ExpectComma("the primary language");
    const Token& sub_at = Peek();
    const long long sub = Ranged(Expression(), 0, 0x3F, sub_at, "sublanguage");
    return MakeLangId(primary, sub);
  }

  // --- statements -------------------------------------------------------------------------
  void Statement() {
    // Statements that start with their own keyword are tried first, since the rest start with a
    // resource name and an unknown word would be accepted as one.
    const Token& t = Peek();
    if (IsKeyword(t, "LANGUAGE")) {
      Next();
      // Stays in force for the resources that follow, until the next LANGUAGE statement at this
      // level.
      language_ = Language();
      return;
    }
    if (IsKeyword(t, "STRINGTABLE")) {
      Next();
      StringTable();
      return;
    }
    if (IsKeyword(t, "VERSION") || IsKeyword(t, "CHARACTERISTICS")) {
      Next();
      Expression();  // tool data; not kept
      return;
    }
    // Rejects tokens that cannot begin a name or a number here, so the message speaks of a
    // statement and not of a missing number.
    if (t.kind != TokenKind::kIdentifier && t.kind != TokenKind::kNumber &&
        t.kind != TokenKind::kString && !IsPunct(t, "(") && !IsPunct(t, "-")) {
      Fail(t, "expected a resource statement, found " + Describe(t));
    }
    const NameOrId name = ResourceNameOrId();
    const Token& type = Peek();
    if (type.kind == TokenKind::kEnd) Fail(type, "resource " + name.Describe() + " has no type");
    if (IsKeyword(type, "DIALOG") || IsKeyword(type, "DIALOGEX")) {
      Next();
      // `type` still refers to the keyword token after Next(), which is why it can be examined
      // again to tell the two forms apart.
      Dialog(name, IsKeyword(type, "DIALOGEX"));
    } else if (IsKeyword(type, "ICON")) {
      Next();
      Icon(name);
    } else if (IsKeyword(type, "VERSIONINFO")) {
      Next();
      VersionInfo(name);
    } else if (type.kind == TokenKind::kIdentifier || type.kind == TokenKind::kNumber) {
      Next();
      SkipResource(name, type);
    } else {
      Fail(type, "expected a resource type after " + name.Describe() + ", found " + Describe(type));
    }
  }

  // A resource of a type the model does not hold: either a file name or a block.
  void SkipResource(const NameOrId& name, const Token& type) {
    const bool ide = std::any_of(std::begin(kIdeResourceTypes), std::end(kIdeResourceTypes),
                                 [&](const char* k) { return IsKeyword(type, k); });
    if (!ide) {
      // The resource is dropped but the parse goes on; the warning is the only trace of it in the
      // output.
      out_.warnings.push_back(type.where.ToString() + ": warning: " + type.text + " resource " +
                              name.Describe() + " is not supported and was skipped");
    }
    SkipMemoryOptions();
    // In the one-line form the file is neither looked for nor opened; reading the string is enough
    // to get past it.
    if (Peek().kind == TokenKind::kString) {
      Utf8String("a file name");
      return;
    }
    // Everything between the type and the block is passed over unread, since the syntax of an
    // unknown type is not known.
    while (!IsBegin(Peek())) {
      if (Peek().kind == TokenKind::kEnd) {
        Fail(type, type.text + " resource " + name.Describe() + " has no BEGIN ... END block");
      }
      Next();
    }
    // The first token is the opening BEGIN, so the depth starts by going to 1. For BEGIN BEGIN END
    // END it runs 1, 2, 1, 0 and the loop stops after the matching END, leaving the next statement
    // untouched.
    int depth = 0;
    do {
      const Token& t = Next();
      // Without this test an unclosed block would loop forever, as Next() keeps returning the
      // final token.
      if (t.kind == TokenKind::kEnd) Fail(type, "BEGIN without END in " + type.text + " resource");
      if (IsBegin(t)) ++depth;
      if (IsEndOfBlock(t)) --depth;
    } while (depth > 0);
  }

  // Identity is the kind, the name and the language together, so one id may appear once per
  // language. Dialog 101 in language 1033 has the key dialog:101:1033; the $ in dialog:$101:1033
  // keeps a dialog named "101" apart from it.
  void CheckDuplicate(const char* kind, const NameOrId& name, WORD language) {
    const std::string key = std::string(kind) + ":" +
                            (name.is_name ? "$" + name.name : std::to_string(name.id)) + ":" +
                            std::to_string(language);
    if (!seen_.insert(key).second) {
      throw CompileError(name.where, std::string("duplicate ") + kind + " " + name.Describe());
    }
  }

  // Reads the position and size, then header statements in any order up to BEGIN, then one control
  // after another up to END. The template is added to the output only when the whole dialog has
  // been read.
  void Dialog(const NameOrId& name, bool extended) {
    const char* keyword = extended ? "DIALOGEX" : "DIALOG";
    res::DialogTemplate d;
    d.extended = extended;
    if (name.is_name) {
      d.name = name.name;
    } else {
      d.id = static_cast<int>(name.id);
    }
    // Starts from the script's current language. A LANGUAGE line in the header replaces it for
    // this dialog only and leaves `language_` as it was.
    d.language = language_;
    SkipMemoryOptions();
    d.x = Coordinate("dialog x");
    ExpectComma("the dialog's x");
    d.y = Coordinate("dialog y");
    ExpectComma("the dialog's y");
    d.cx = Coordinate("dialog width");
    ExpectComma("the dialog's width");
    d.cy = Coordinate("dialog height");
    if (IsPunct(Peek(), ",")) {
      if (!extended) Fail(Peek(), "a help id after the size needs DIALOGEX");
      Next();
      d.help_id = Dword("help id");
    }

    bool has_style = false;
    bool has_caption = false;
    bool has_font = false;
    // When a header statement is repeated, the later one replaces the values it sets.
    while (!IsBegin(Peek())) {
      const Token& t = Peek();
      if (IsKeyword(t, "STYLE")) {
        Next();
        // A dialog's STYLE starts from nothing, unlike a control's, so no default bits are added
        // to what the script writes.
        d.style = Style(0);
        has_style = true;
      } else if (IsKeyword(t, "EXSTYLE")) {
        Next();
        if (IsPunct(Peek(), "=")) Next();
        d.ex_style = Style(0);
      } else if (IsKeyword(t, "CAPTION")) {
        Next();
        d.caption = AnsiString("the caption text in quotes");
        has_caption = true;
      } else if (IsKeyword(t, "CLASS")) {
        Next();
        d.window_class = ClassOrMenuName("a class name in quotes or a number");
      } else if (IsKeyword(t, "MENU")) {
        Next();
        d.menu = ClassOrMenuName("a menu name or number");
      } else if (IsKeyword(t, "FONT")) {
        Next();
        Font(&d);
        has_font = true;
      } else if (IsKeyword(t, "LANGUAGE")) {
        Next();
        d.language = Language();
      } else if (IsKeyword(t, "CHARACTERISTICS") || IsKeyword(t, "VERSION")) {
        Next();
        Expression();
      } else if (t.kind == TokenKind::kEnd) {
        Fail(t, std::string(keyword) + " " + name.Describe() + " has no BEGIN ... END block");
      } else {
        Fail(t, "unknown " + std::string(keyword) + " statement " + Describe(t));
      }
    }
    Next();  // BEGIN
    // Without STYLE a dialog is a pop-up with a border and a system menu; CAPTION adds the
    // title bar. FONT always implies DS_SETFONT.
    if (!has_style) d.style = WS_POPUP | WS_BORDER | WS_SYSMENU | (has_caption ? WS_CAPTION : 0);
    // Applied after the header loop because a STYLE line below FONT assigns the whole style and
    // would wipe the bit out.
    if (has_font) d.style |= DS_SETFONT;

    while (!IsEndOfBlock(Peek())) {
      if (Peek().kind == TokenKind::kEnd) {
        Fail(Peek(), std::string(keyword) + " " + name.Describe() + ": BEGIN without END");
      }
      d.items.push_back(Control(extended));
    }
    Next();  // END
    // Checked only now because the header may have changed the language, which is part of the key.
    CheckDuplicate("dialog", name, d.language);
    out_.module.dialogs.push_back(std::move(d));
  }

  // A quoted name keeps its case, a bare word is put in capitals, and anything else must evaluate
  // to an ordinal from 1 to 65535.
  res::ResourceName ClassOrMenuName(const char* what) {
    res::ResourceName r;
    const Token& at = Peek();
    if (at.kind == TokenKind::kString) {
      r.name = Ansi(Utf8String(what), at);
    } else if (IsUndefinedName(at)) {
      r.name = Upper(Next().text);
    } else {
      r.ordinal = static_cast<WORD>(Ranged(Expression(), 1, 0xFFFF, at, "ordinal"));
    }
    return r;
  }

  void Font(res::DialogTemplate* d) {
    // The point size and typeface are required. Each later field can be read only if the one
    // before it was given; those left out keep the values the template already had.
    d->point_size = Word("font point size");
    ExpectComma("the point size");
    d->typeface = AnsiString("the typeface in quotes");
    if (!IsPunct(Peek(), ",")) return;
    if (!d->extended) {
      Fail(Peek(),
           "FONT in a DIALOG takes a point size and a typeface only; weight, italic "
           "and character set need DIALOGEX");
    }
    Next();
    d->weight = Word("font weight");
    if (!AcceptComma()) return;
    // Any non-zero number means italic.
    d->italic = Expression() != 0;
    if (!AcceptComma()) return;
    const Token& at = Peek();
    d->charset = static_cast<BYTE>(Ranged(Expression(), 0, 255, at, "character set"));
  }

  // Null means the token is no control keyword; Control() turns that into the error.
  const ControlKind* FindControlKind(const Token& t) const {
    for (const ControlKind& k : kControlKinds) {
      if (IsKeyword(t, k.keyword)) return &k;
    }
    return nullptr;
  }

  std::string NormaliseClass(const std::string& name) {
    for (const char* known : kKnownClasses) {
      // Gives the table's spelling, so "BUTTON" and "button" both come out as the text of
      // WC_BUTTONA. A class that is not in the table is returned as written, which lets scripts
      // use classes of their own.
      if (EqualsNoCase(name, known)) return known;
    }
    return name;
  }

  std::string ControlClass() {
    const Token& at = Peek();
    if (at.kind == TokenKind::kString) return NormaliseClass(Ansi(Utf8String("a class"), at));
    if (at.kind == TokenKind::kIdentifier) {
      // Bare keywords are matched before the numeric branch, where they would fail as undefined
      // symbols.
      for (const char* keyword : {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"}) {
        if (IsKeyword(at, keyword)) {
          Next();
          return NormaliseClass(keyword);
        }
      }
    }
    const long long atom = Expression();
    const char* name = ClassNameFromAtom(static_cast<WORD>(atom));
    // The range is tested on the full value because the lookup saw only its low 16 bits: 0x10080
    // would otherwise pass as 0x80.
    if (name == nullptr || atom < 0 || atom > 0xFFFF) {
      Fail(at, "unknown control class " + std::to_string(atom) +
                   "; name the class in quotes or use a predefined class 0x80..0x85");
    }
    return name;
  }

  // Reads the fields in the order text, id, x, y, width, height, style, extended style, help id.
  // EDITTEXT and its like have no text, and CONTROL has its class and style between the id and x.
  // The trailing fields are optional, but only from the right: none can be skipped to reach a
  // later one.
  res::DialogItem Control(bool extended) {
    const Token& statement = Peek();
    const ControlKind* kind = FindControlKind(statement);
    if (kind == nullptr) Fail(statement, "unknown control statement " + Describe(statement));
    Next();
    res::DialogItem item;
    const std::string what = std::string(kind->keyword) + " ";

    // Text (or, for ICON and CONTROL, a resource ordinal or name).
    if (kind->form != ControlForm::kNoText) {
      const Token& at = Peek();
      if (at.kind == TokenKind::kString) {
        item.text = Ansi(Utf8String("text"), at);
      } else if (kind->form == ControlForm::kText) {
        Expected(what + "text in quotes");
      } else if (kind->form == ControlForm::kIcon && IsUndefinedName(at)) {
        item.text = Next().text;  // an icon named by a string
      } else {
        item.text_ordinal = static_cast<WORD>(Ranged(Expression(), 0, 0xFFFF, at, "ordinal"));
      }
      ExpectComma("the control text");
    }
    const Token& id_at = Peek();
    // The plain form stores 16-bit ids and DIALOGEX 32-bit ones, so the accepted ranges differ.
    const long long id =
        extended ? Ranged(Expression(), -2147483648LL, 0xFFFFFFFFLL, id_at, "control id")
                 : Ranged(Expression(), -1, 0xFFFF, id_at, "control id");
    // Both ways of writing "no id" end as -1: 65535 in a DIALOG is the 16-bit form of it, and
    // 0xFFFFFFFF in a DIALOGEX becomes -1 through the 32-bit cast. In a DIALOGEX, 65535 stays
    // 65535.
    item.id = (id == 0xFFFF && !extended) ? -1 : static_cast<int>(static_cast<std::int32_t>(id));

    DWORD defaults = WS_CHILD | WS_VISIBLE | kind->style;
    DWORD type_mask = kind->type_mask;
    if (kind->form == ControlForm::kGeneric) {
      ExpectComma("the control id");
      item.class_name = ControlClass();
      ExpectComma("the class");
      // CONTROL writes its type out itself and has no default one, so no type mask is passed and
      // each term just adds to WS_CHILD | WS_VISIBLE.
      item.style = Style(defaults);
      ExpectComma("the style");
    } else {
      item.class_name = kind->class_name;
      ExpectComma("the control id");
    }
    item.x = Coordinate("x");
    ExpectComma("x");
    item.y = Coordinate("y");
    const bool size_optional = kind->form == ControlForm::kIcon;
    // True when a comma has just been consumed, which means that another field must follow. Every
    // optional field below tests it and then sets it again from the comma after itself.
    bool more = true;
    // ICON may end after y, in which case the width and height are left as the item had them. With
    // a comma after y, both must be given.
    if (size_optional) {
      more = AcceptComma();
    } else {
      ExpectComma("y");
    }
    if (more) {
      item.cx = Coordinate("width");
      ExpectComma("the width");
      item.cy = Coordinate("height");
      more = AcceptComma();
    }
    if (kind->form != ControlForm::kGeneric) {
      // Set first so that a statement without a style field keeps the defaults. CONTROL is left
      // out because its style was read before the coordinates.
      item.style = defaults;
      if (more) {
        item.style = Style(defaults, type_mask);
        more = AcceptComma();
      }
    }
    if (more) {
      item.ex_style = Style(0);
      more = AcceptComma();
    }
    if (more) {
      if (!extended) Fail(Peek(), "a help id on a control needs DIALOGEX");
      item.help_id = Dword("help id");
    }
    if (IsPunct(Peek(), ",")) Fail(Peek(), "too many fields in " + what + "statement");
    // Caught here for the sake of the message; otherwise the block's opening token would be
    // reported as an unknown control.
    if (extended && IsBegin(Peek())) {
      Fail(Peek(), "control creation data (a block after a control) is not supported");
    }
    return item;
  }

  void StringTable() {
    SkipMemoryOptions();
    // A local copy, so that a LANGUAGE line inside the table's header does not affect the
    // resources after it.
    WORD language = language_;
    while (!IsBegin(Peek())) {
      if (IsKeyword(Peek(), "LANGUAGE")) {
        Next();
        language = Language();
      } else if (IsKeyword(Peek(), "CHARACTERISTICS") || IsKeyword(Peek(), "VERSION")) {
        Next();
        Expression();
      } else {
        Expected("BEGIN or '{' to open STRINGTABLE");
      }
    }
    Next();
    while (!IsEndOfBlock(Peek())) {
      if (Peek().kind == TokenKind::kEnd) Fail(Peek(), "STRINGTABLE: BEGIN without END");
      const Token& at = Peek();
      res::StringEntry entry;
      entry.id = static_cast<UINT>(Ranged(Expression(), 0, 0xFFFF, at, "string id"));
      entry.language = language;
      // The comma between id and text is optional, so 5, "abc" and 5 "abc" read the same.
      AcceptComma();
      entry.text = AnsiString("the string in quotes");
      // Wraps the number for CheckDuplicate(), whose set lasts for the whole script. The same id
      // is thus refused in a second STRINGTABLE of the same language as well as within one table.
      NameOrId key;
      key.id = entry.id;
      key.where = at.where;
      CheckDuplicate("string", key, language);
      out_.module.strings.push_back(std::move(entry));
    }
    Next();
  }

  std::string FindResourceFile(const std::string& name, const SourceLocation& where) {
    std::string path = name;
    // Scripts write Windows separators; forward slashes are understood by std::filesystem on every
    // platform.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string> dirs;
    if (fs::path(path).is_absolute()) {
      // The empty entry stands for "no directory": the path is then tried as it is.
      dirs.push_back("");
    } else {
      // The first hit wins, so the order sets the precedence: the directory of the file holding
      // the statement, then the script's directory, then the include directories as listed.
      if (where.file) dirs.push_back(fs::path(*where.file).parent_path().string());
      dirs.push_back(context_.script_dir);
      dirs.insert(dirs.end(), context_.include_dirs.begin(), context_.include_dirs.end());
    }
    for (const std::string& d : dirs) {
      const fs::path candidate = d.empty() ? fs::path(path) : fs::path(d) / path;
      std::error_code ec;
      // The error_code overload makes an inaccessible candidate count as absent instead of
      // throwing, so the search goes on to the next directory.
      if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    }
    throw CompileError(where, "cannot find icon file '" + name + "'");
  }

  void Icon(const NameOrId& name) {
    // The options stand between ICON and the file name and are dropped. The file is then read
    // whole, and one of its images is chosen to fill the decoded fields, while the complete file
    // is kept in `ico_bytes`.
    SkipMemoryOptions();
    const Token& at = Peek();
    const std::string file_name = Utf8String("the icon's file name in quotes");
    const std::string path = FindResourceFile(file_name, at.where);
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(at, "cannot read icon file '" + path + "'");
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out_.files_read.push_back(path);
    std::string error;
    std::optional<std::vector<IcoImage>> images = ParseIco(bytes, &error);
    if (!images) Fail(at, "icon file '" + path + "': " + error);
    // Points into `images`, which therefore has to outlive the copies of the palette, pixels and
    // mask made below.
    const IcoImage* image = ChooseIconImage(*images);
    if (image == nullptr) {
      Fail(at, "icon file '" + path + "' has no 1-, 4- or 8-bit uncompressed image (" +
                   images->front().not_decoded_why + ")");
    }
    res::IconResource icon;
    if (name.is_name) {
      icon.name = name.name;
    } else {
      icon.id = static_cast<int>(name.id);
    }
    icon.language = language_;
    icon.width = image->width;
    icon.height = image->height;
    icon.bit_count = image->bit_count;
    icon.palette = image->palette;
    icon.pixels = image->pixels;
    icon.mask = image->mask;
    // The buffer is given away here, after its last use by the parser.
    icon.ico_bytes = std::move(bytes);
    CheckDuplicate("icon", name, language_);
    out_.module.icons.push_back(std::move(icon));
  }

  void VersionNumbers(DWORD* ms, DWORD* ls) {
    // Parts left out stay 0. FILEVERSION 1,2,3,4 gives ms = 0x00010002 and ls = 0x00030004, while
    // 1,2 gives the same ms and ls = 0.
    WORD parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      parts[i] = Word("version number part");
      if (!AcceptComma()) break;
      // Reached only when a comma follows the fourth part.
      if (i == 3) Fail(Peek(), "a version has at most four parts");
    }
    *ms = (static_cast<DWORD>(parts[0]) << 16) | parts[1];
    *ls = (static_cast<DWORD>(parts[2]) << 16) | parts[3];
  }

  void VersionInfo(const NameOrId& name) {
    // A module holds one version resource whatever its name or language, so this test takes the
    // place of CheckDuplicate().
    if (out_.module.version) throw CompileError(name.where, "a second VERSIONINFO resource");
    res::VersionInfo v;
    v.language = language_;
    SkipMemoryOptions();
    // The fixed numeric fields come in any order before the block; those the script omits keep the
    // defaults of VersionInfo.
    while (!IsBegin(Peek())) {
      const Token& t = Peek();
      if (IsKeyword(t, "FILEVERSION")) {
        Next();
        VersionNumbers(&v.file_version_ms, &v.file_version_ls);
      } else if (IsKeyword(t, "PRODUCTVERSION")) {
        Next();
        VersionNumbers(&v.product_version_ms, &v.product_version_ls);
      } else if (IsKeyword(t, "FILEFLAGSMASK")) {
        Next();
        v.file_flags_mask = Dword("file flags mask");
      } else if (IsKeyword(t, "FILEFLAGS")) {
        Next();
        v.file_flags = Dword("file flags");
      } else if (IsKeyword(t, "FILEOS")) {
        Next();
        v.file_os = Dword("file OS");
      } else if (IsKeyword(t, "FILETYPE")) {
        Next();
        v.file_type = Dword("file type");
      } else if (IsKeyword(t, "FILESUBTYPE")) {
        Next();
        v.file_subtype = Dword("file subtype");
      } else if (t.kind == TokenKind::kEnd) {
        Fail(t, "VERSIONINFO has no BEGIN ... END block");
      } else {
        Fail(t, "unknown VERSIONINFO statement " + Describe(t));
      }
    }
    Next();
    while (!IsEndOfBlock(Peek())) {
      if (!IsKeyword(Peek(), "BLOCK"))
        Expected("BLOCK \"StringFileInfo\" or BLOCK \"VarFileInfo\"");
      Next();
      const Token& at = Peek();
      const std::string block = Utf8String("the block name in quotes");
      // Block names are compared exactly, including case, unlike the keywords of the script.
      if (block == "StringFileInfo") {
        StringFileInfo(&v);
      } else if (block == "VarFileInfo") {
        VarFileInfo(&v);
      } else {
        Fail(at, "unknown version block \"" + block + "\"");
      }
    }
    Next();
    // Stored only after the closing END, so the duplicate test above sees a complete resource or
    // none.
    out_.module.version = std::move(v);
  }

  // Reads any number of string tables, each a nested BLOCK holding VALUE lines, and appends them
  // to `v` in script order.
  void StringFileInfo(res::VersionInfo* v) {
    ExpectBegin("the StringFileInfo block");
    while (!IsEndOfBlock(Peek())) {
      if (!IsKeyword(Peek(), "BLOCK")) Expected("BLOCK \"<language><code page>\"");
      Next();
      const Token& at = Peek();
      res::VersionStringTable table;
      table.block_key = Utf8String("the string table's key in quotes");
      unsigned long value = 0;
      bool hex = table.block_key.size() == 8;
      // Every character is checked before the conversion, because std::stoul would also accept a
      // sign, leading blanks or an 0x prefix, and would stop quietly at the first bad digit.
      for (char c : table.block_key) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) hex = false;
      }
      if (!hex) {
        Fail(at, "string table key \"" + table.block_key +
                     "\" is not 8 hex digits of language and code page");
      }
      value = std::stoul(table.block_key, nullptr, 16);
      // The first four digits are the language and the last four the code page: "040904B0" gives
      // 0x0409 and 0x04B0, which is 1200.
      table.language = static_cast<WORD>(value >> 16);
      table.codepage = static_cast<WORD>(value & 0xFFFF);
      ExpectBegin("the string table");
      while (!IsEndOfBlock(Peek())) {
        if (!IsKeyword(Peek(), "VALUE")) Expected("VALUE \"name\", \"text\"");
        Next();
        res::VersionString s;
        s.key = Utf8String("the value's name in quotes");
        ExpectComma("the value's name");
        const Token& value_at = Peek();
        std::string text = Utf8String("the value's text in quotes");
        // Scripts end the texts with an explicit "\0"; the terminator is not part of the text.
        while (!text.empty() && text.back() == '\0') text.pop_back();
        // Both encodings are made from the same trimmed UTF-8 text, so the ANSI and UTF-16 values
        // agree.
        s.value = Ansi(text, value_at);
        std::optional<std::u16string> utf16 = Utf8ToUtf16(text);
        if (!utf16) Fail(value_at, "text is not valid Unicode");
        s.value_utf16 = *utf16;
        if (IsPunct(Peek(), ",")) Fail(Peek(), "a string value takes one text");
        table.strings.push_back(std::move(s));
      }
      Next();
      v->string_tables.push_back(std::move(table));
    }
    Next();
  }

  // Reads the language and code page pairs of the Translation value, the only one accepted. They
  // are collected in script order and are not compared with the keys of the string tables.
  void VarFileInfo(res::VersionInfo* v) {
    ExpectBegin("the VarFileInfo block");
    while (!IsEndOfBlock(Peek())) {
      if (!IsKeyword(Peek(), "VALUE")) Expected("VALUE \"Translation\", language, code page");
      Next();
      const Token& at = Peek();
      const std::string key = Utf8String("the value's name in quotes");
      if (key != "Translation") Fail(at, "unknown VarFileInfo value \"" + key + "\"");
      // The body runs at least once, so Translation needs at least one pair. After that a comma
      // promises another full pair: 0x409, 1200, 0x804 fails for want of a second code page.
      do {
        ExpectComma(v->translations.empty() ? "\"Translation\"" : "the previous number");
        const WORD language = Word("language");
        ExpectComma("the language");
        const WORD codepage = Word("code page");
        v->translations.emplace_back(language, codepage);
      } while (IsPunct(Peek(), ","));
    }
    Next();
  }

  // Held by reference, like the context below, so both must outlive the parser.
  const std::vector<Token>& t_;
  const ParseContext& context_;
  // Index of the next unread token; it never goes beyond the last one.
  std::size_t pos_ = 0;
  // The language given to resources that do not set their own. It starts as the context's default
  // and is changed by Statement() alone.
  WORD language_;
  ParseOutput out_;
  // Keys of the dialogs, icons and strings accepted so far, as built by CheckDuplicate().
  std::set<std::string> seen_;
};

}  // namespace

// Style names are looked up first and win over the table. The table is matched with regard to
// case, so "idok" is no symbol here. An empty result is not an error in itself: Unary() rejects
// the word, while IsUndefinedName() lets it serve as a resource name.
std::optional<long long> BuiltinSymbol(const std::string& name) {
  if (std::optional<DWORD> style = LookupStyleName(name)) return *style;
  for (const NamedValue& v : kBuiltinSymbols) {
    if (name == v.name) return v.value;
  }
  return std::nullopt;
}

// Each call makes a new parser, so the language and the duplicate keys do not carry over between
// scripts.
ParseOutput ParseScript(const std::vector<Token>& tokens, const ParseContext& context) {
  return Parser(tokens, context).Parse();
}

}  // namespace refit::platform::rc

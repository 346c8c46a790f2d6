// The resource compiler on small scripts: statement defaults, style expressions, the
// preprocessor, code pages, icons, skipped resources, and the errors for malformed input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rc_compiler.h"
#include "rc_error.h"
#include "rc_test_util.h"

namespace refit::platform::rc {
namespace {

using testing::Gbk;
using testing::ReadFile;
using testing::RunTool;
using testing::ScratchDir;

// The text is always stored as script.rc, the name that the tests expect in errors, warnings and
// dependencies. The caller owns the directory, so it can put headers or icons beside the script
// before compiling.
CompiledScript Compile(const ScratchDir& dir, const std::string& text,
                       const CompileOptions& options = {}) {
  return CompileScript(dir.Write("script.rc", text), options);
}

// The one control of a dialog holding `statement` alone.
res::DialogItem OneControl(const std::string& statement, bool extended = false) {
  ScratchDir dir;
  // The #define lets a statement use IDC_BASE in its id. The dialog's own id is 1, and DIALOGEX is
  // chosen for statements that carry a help id.
  const CompiledScript compiled =
      Compile(dir, std::string("#define IDC_BASE 100\n1 ") + (extended ? "DIALOGEX" : "DIALOG") +
                       " 0, 0, 100, 100\nBEGIN\n  " + statement + "\nEND\n");
  // The gtest ASSERT macros work only in functions returning void. This one returns a control, so
  // it throws, and gtest reports the exception as a failure of the calling test.
  if (compiled.module.dialogs.size() != 1 || compiled.module.dialogs[0].items.size() != 1) {
    throw std::runtime_error("expected one dialog with one control");
  }
  return compiled.module.dialogs[0].items[0];
}

// The style is the complete expected value, defaults included, not just the bits that the
// statement adds.
struct ControlCase {
  const char* statement;
  const char* class_name;
  DWORD style;
};

// NOT and ~ differ in reach. NOT takes a bit out of the defaults too: NOT WS_VISIBLE turns
// 0x50000000 into 0x40000000. The ~ operator works only inside the script's own expression:
// (SS_ICON + 1) & ~WS_VISIBLE is 4, and joining the defaults still gives the visible 0x50000004.
TEST(RcCompiler, ControlStatementsWriteTheirDefaultStyles) {
  // The high digits are window styles. 0x50000000 is WS_CHILD | WS_VISIBLE, 0x00020000 is
  // WS_GROUP, 0x00010000 is WS_TABSTOP and 0x00800000 is WS_BORDER, so EDITTEXT starts as
  // 0x50810000. The low bits hold the control type, which is a number and not a set of flags:
  // COMBOBOX defaults to 1, and CBS_DROPDOWN (2) must replace it. Joining the two would give 3,
  // which is CBS_DROPDOWNLIST.
  const ControlCase cases[] = {
      {"LTEXT \"a\", 1, 0, 0, 10, 10", "Static", 0x50020000},
      {"RTEXT \"a\", 1, 0, 0, 10, 10", "Static", 0x50020002},
      {"CTEXT \"a\", 1, 0, 0, 10, 10", "Static", 0x50020001},
      {"PUSHBUTTON \"a\", 1, 0, 0, 10, 10", "Button", 0x50010000},
      {"DEFPUSHBUTTON \"a\", 1, 0, 0, 10, 10", "Button", 0x50010001},
      {"PUSHBOX \"a\", 1, 0, 0, 10, 10", "Button", 0x5001000A},
      {"CHECKBOX \"a\", 1, 0, 0, 10, 10", "Button", 0x50010002},
      {"AUTOCHECKBOX \"a\", 1, 0, 0, 10, 10", "Button", 0x50010003},
      {"STATE3 \"a\", 1, 0, 0, 10, 10", "Button", 0x50010005},
      {"AUTO3STATE \"a\", 1, 0, 0, 10, 10", "Button", 0x50010006},
      {"RADIOBUTTON \"a\", 1, 0, 0, 10, 10", "Button", 0x50010004},
      {"AUTORADIOBUTTON \"a\", 1, 0, 0, 10, 10", "Button", 0x50010009},
      {"GROUPBOX \"a\", 1, 0, 0, 10, 10", "Button", 0x50000007},
      {"EDITTEXT 1, 0, 0, 10, 10", "Edit", 0x50810000},
      {"LISTBOX 1, 0, 0, 10, 10", "ListBox", 0x50800001},
      {"COMBOBOX 1, 0, 0, 10, 10", "ComboBox", 0x50010001},
      {"SCROLLBAR 1, 0, 0, 10, 10", "ScrollBar", 0x50000000},
      {"ICON 128, 1, 0, 0", "Static", 0x50000003},
      {"CONTROL \"a\", 1, \"Button\", BS_AUTOCHECKBOX, 0, 0, 10, 10", "Button", 0x50000003},
      // Styles the script adds are joined to the defaults; NOT removes bits.
      {"LTEXT \"a\", 1, 0, 0, 10, 10, SS_NOPREFIX", "Static", 0x50020080},
      {"LTEXT \"a\", 1, 0, 0, 10, 10, NOT WS_GROUP | SS_NOPREFIX", "Static", 0x50000080},
      {"PUSHBUTTON \"a\", 1, 0, 0, 10, 10, NOT WS_TABSTOP", "Button", 0x50000000},
      {"DEFPUSHBUTTON \"a\", 1, 0, 0, 10, 10, WS_DISABLED", "Button", 0x58010001},
      {"EDITTEXT 1, 0, 0, 10, 10, ES_AUTOHSCROLL | NOT WS_BORDER", "Edit", 0x50010080},
      {"CONTROL \"a\", 1, \"Static\", NOT WS_VISIBLE, 0, 0, 10, 10", "Static", 0x40000000},
      {"CONTROL \"a\", 1, \"Static\", SS_LEFT | NOT WS_VISIBLE | WS_BORDER, 0, 0, 10, 10", "Static",
       0x40800000},
      // A type the script names replaces the statement's default type.
      {"COMBOBOX 1, 0, 0, 10, 10, CBS_DROPDOWN | WS_VSCROLL", "ComboBox", 0x50210002},
      {"COMBOBOX 1, 0, 0, 10, 10, CBS_DROPDOWNLIST | CBS_SORT", "ComboBox", 0x50010103},
      {"ICON 128, 1, 0, 0, 20, 20, SS_CENTERIMAGE", "Static", 0x50000203},
      // Class names: quoted in any case, keyword, or atom.
      {"CONTROL \"a\", 1, \"bUtToN\", BS_PUSHBUTTON, 0, 0, 10, 10", "Button", 0x50000000},
      {"CONTROL \"a\", 1, EDIT, ES_LEFT, 0, 0, 10, 10", "Edit", 0x50000000},
      {"CONTROL \"a\", 1, 0x0082, SS_RIGHT, 0, 0, 10, 10", "Static", 0x50000002},
      {"CONTROL \"a\", 1, \"msctls_progress32\", WS_BORDER, 0, 0, 10, 10", "msctls_progress32",
       0x50800000},
      // Expressions: parentheses, + and -, ~ and &.
      {"CONTROL \"a\", 1, \"Static\", (SS_ICON + 1) & ~WS_VISIBLE, 0, 0, 10, 10", "Static",
       0x50000004},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.statement);
    const res::DialogItem item = OneControl(c.statement);
    // Standard classes are stored under one spelling: "bUtToN" becomes Button, the keyword EDIT
    // becomes Edit and the atom 0x0082 becomes Static. Another class, such as msctls_progress32,
    // keeps the name the script gives.
    EXPECT_EQ(item.class_name, c.class_name);
    // gtest prints the two numbers in decimal, so the actual style is repeated in hex to compare
    // with the table.
    EXPECT_EQ(item.style, c.style) << std::hex << item.style;
  }
}

TEST(RcCompiler, ControlFieldsAndIds) {
  // The id is an expression: IDC_BASE is 100 in OneControl's script, so the result is 102.
  // Coordinates are signed, and -4 must survive.
  const res::DialogItem push = OneControl("PUSHBUTTON \"&Go\", IDC_BASE + 2, 3, -4, 50, 14");
  EXPECT_EQ(push.id, 102);
  EXPECT_EQ(push.text, "&Go");
  EXPECT_EQ(push.x, 3);
  EXPECT_EQ(push.y, -4);
  EXPECT_EQ(push.cx, 50);
  EXPECT_EQ(push.cy, 14);

  // The script does not define IDC_STATIC, so the compiler has to know it by itself.
  const res::DialogItem stat = OneControl("LTEXT \"x\", IDC_STATIC, 0, 0, 1, 1");
  EXPECT_EQ(stat.id, -1);
  const res::DialogItem word = OneControl("LTEXT \"x\", 0xFFFF, 0, 0, 1, 1");
  EXPECT_EQ(word.id, -1);  // a classic template's 16-bit id 0xFFFF is IDC_STATIC

  // IDR_APP is not defined either, but here an unknown word is a resource name and no error,
  // unlike an unknown word used as a control id. The statement gives no size, so the width stays
  // 0.
  const res::DialogItem icon = OneControl("ICON IDR_APP, -1, 5, 6");
  EXPECT_EQ(icon.text, "IDR_APP");  // an icon named by a string
  EXPECT_FALSE(icon.text_ordinal.has_value());
  EXPECT_EQ(icon.cx, 0);

  // After the size come style, extended style and help id, in that order. ES_NUMBER (0x2000) joins
  // the edit default 0x50810000 to give 0x50812000.
  const res::DialogItem ex =
      OneControl("EDITTEXT 7, 1, 2, 3, 4, ES_NUMBER, WS_EX_CLIENTEDGE, 77", true);
  EXPECT_EQ(ex.style, 0x50812000u);
  EXPECT_EQ(ex.ex_style, 0x00000200u);
  EXPECT_EQ(ex.help_id, 77u);

  // CONTROL has its style before the coordinates, so only the extended style and help id follow
  // the size. A number in place of the text is kept as an ordinal.
  const res::DialogItem generic =
      OneControl("CONTROL 128, 9, \"Static\", SS_ICON, 1, 2, 3, 4, WS_EX_STATICEDGE, 5", true);
  ASSERT_TRUE(generic.text_ordinal.has_value());
  EXPECT_EQ(*generic.text_ordinal, 128);
  EXPECT_EQ(generic.ex_style, 0x00020000u);
  EXPECT_EQ(generic.help_id, 5u);
}

// The header is everything above BEGIN. The test adds an empty body to it.
struct DialogCase {
  const char* header;
  DWORD style;
};

// The default 0x80880000 is WS_POPUP | WS_BORDER | WS_SYSMENU, and CAPTION raises it to 0x80C80000
// because WS_CAPTION is 0x00C00000. Once STYLE is given, CAPTION adds nothing: WS_CHILD stays
// 0x40000000. FONT still adds DS_SETFONT (0x40) in both cases, which is why the last row ends in
// C0: DS_MODALFRAME (0x80) plus 0x40.
TEST(RcCompiler, DialogStyles) {
  const DialogCase cases[] = {
      // Without STYLE: a pop-up with border and system menu; CAPTION adds the title bar.
      {"1 DIALOG 0, 0, 10, 10\n", 0x80880000},
      {"1 DIALOG 0, 0, 10, 10\nCAPTION \"t\"\n", 0x80C80000},
      {"1 DIALOGEX 0, 0, 10, 10\nCAPTION \"t\"\n", 0x80C80000},
      // STYLE gives the style as it stands; FONT adds DS_SETFONT.
      {"1 DIALOG 0, 0, 10, 10\nSTYLE WS_CHILD\n", 0x40000000},
      {"1 DIALOG 0, 0, 10, 10\nSTYLE WS_CHILD\nCAPTION \"t\"\n", 0x40000000},
      {"1 DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP\nFONT 8, \"x\"\n", 0x80000040},
      {"1 DIALOG 0, 0, 10, 10\nFONT 8, \"x\"\n", 0x80880040},
      {"1 DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP | WS_VISIBLE | NOT WS_VISIBLE\n", 0x80000000},
      {"1 DIALOG DISCARDABLE 0, 0, 10, 10\nSTYLE DS_MODALFRAME | WS_POPUP | WS_VISIBLE | "
       "WS_CAPTION | WS_SYSMENU\nFONT 9, \"x\"\n",
       0x90C800C0},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.header);
    ScratchDir dir;
    const CompiledScript compiled = Compile(dir, std::string(c.header) + "BEGIN\nEND\n");
    ASSERT_EQ(compiled.module.dialogs.size(), 1u);
    EXPECT_EQ(compiled.module.dialogs[0].style, c.style)
        << std::hex << compiled.module.dialogs[0].style;
  }
}

// NAMED is not a defined symbol, so it becomes the dialog's name and the id stays 0. The fifth
// number, 99, is a help id, which only DIALOGEX accepts, as are the weight, italic and charset
// after the typeface. The equals sign after EXSTYLE is optional syntax, and braces stand for BEGIN
// and END.
TEST(RcCompiler, DialogOptionalStatements) {
  ScratchDir dir;
  const CompiledScript compiled =
      Compile(dir,
              "NAMED DIALOGEX 1, 2, 30, 40, 99\n"
              "STYLE WS_POPUP\n"
              "EXSTYLE = WS_EX_TOOLWINDOW | WS_EX_TOPMOST\n"
              "CAPTION \"Cap\"\n"
              "CLASS \"MyClass\"\n"
              "MENU 5\n"
              "LANGUAGE LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED\n"
              "FONT 8, \"MS Shell Dlg\", FW_BOLD, TRUE, GB2312_CHARSET\n"
              "{\n}\n");
  ASSERT_EQ(compiled.module.dialogs.size(), 1u);
  const res::DialogTemplate& d = compiled.module.dialogs[0];
  EXPECT_EQ(d.id, 0);
  EXPECT_EQ(d.name, "NAMED");
  EXPECT_EQ(d.help_id, 99u);
  EXPECT_EQ(d.x, 1);
  EXPECT_EQ(d.cy, 40);
  // WS_EX_TOOLWINDOW is 0x80 and WS_EX_TOPMOST is 8.
  EXPECT_EQ(d.ex_style, 0x00000088u);
  EXPECT_EQ(d.caption, "Cap");
  // Class and menu may each be a name or a number. Here the class is given as text and the menu as
  // the ordinal 5.
  EXPECT_EQ(d.window_class.name, "MyClass");
  EXPECT_EQ(d.menu.ordinal, 5);
  // A language id holds the sublanguage above ten bits of primary language: (2 << 10) | 4 is
  // 0x0804.
  EXPECT_EQ(d.language, 0x0804);
  EXPECT_EQ(d.point_size, 8);
  EXPECT_EQ(d.typeface, "MS Shell Dlg");
  EXPECT_EQ(d.weight, 700);
  EXPECT_TRUE(d.italic);
  EXPECT_EQ(d.charset, 134);
  EXPECT_EQ(d.style, 0x80000040u);
}

struct PreprocessorCase {
  const char* name;
  const char* script;  // defines string 1
  const char* expected;
};

// Conditional branches are told apart by the text they give to string 1, so each script shows in
// its result which lines were kept.
TEST(RcCompiler, Preprocessor) {
  // In the nested case the inner #endif must close the inner #if even though both are skipped, or
  // the #else would pair with the wrong one. The skipped "@@@" must not be read as tokens, since
  // '@' is an error in live text. The comment case ends with comment marks inside a string, where
  // they are plain text. The named system headers do not exist in the scratch directory, so a
  // search for them would fail.
  const PreprocessorCase cases[] = {
      {"ifdef",
       "#define A\n#ifdef A\nSTRINGTABLE { 1 \"yes\" }\n#else\nSTRINGTABLE { 1 \"no\" }\n#endif\n",
       "yes"},
      {"ifndef", "#ifndef A\nSTRINGTABLE { 1 \"yes\" }\n#endif\n", "yes"},
      {"if 0 elif else",
       "#if 0\nSTRINGTABLE { 1 \"a\" }\n#elif 1\nSTRINGTABLE { 1 \"b\" }\n#else\nSTRINGTABLE { 1 "
       "\"c\" }\n#endif\n",
       "b"},
      {"only the first true branch",
       "#if 1\nSTRINGTABLE { 1 \"a\" }\n#elif 1\nSTRINGTABLE { 1 \"b\" }\n#endif\n", "a"},
      {"defined and operators",
       "#define X 3\n#if !defined(AFX_RESOURCE_DLL) || defined(AFX_TARG_CHS)\n#if X > 2 && defined "
       "X\nSTRINGTABLE { 1 \"ok\" }\n#endif\n#endif\n",
       "ok"},
      {"nested skip with unreadable text",
       "#if 0\n#if 1\n@@@ not resource text\n#endif\n#else\nSTRINGTABLE { 1 \"ok\" }\n#endif\n",
       "ok"},
      {"undef",
       "#define A\n#undef A\n#ifdef A\nSTRINGTABLE { 1 \"no\" }\n#else\nSTRINGTABLE { 1 \"yes\" "
       "}\n#endif\n",
       "yes"},
      {"string macro", "#define TEXT \"hi\"\nSTRINGTABLE { 1 TEXT }\n", "hi"},
      {"macro of macros", "#define BASE 1\n#define ID (BASE + 0)\nSTRINGTABLE { ID \"x\" }\n", "x"},
      {"comments",
       "/* a comment\n   over lines */ STRINGTABLE // to the end\n{ 1 /* inline */ "
       "\"http://x/*y*/\" }\n",
       "http://x/*y*/"},
      {"continued directive", "#define LONG \\\n  \"joined\"\nSTRINGTABLE { 1 LONG }\n", "joined"},
      {"built-in symbols", "#ifdef RC_INVOKED\nSTRINGTABLE { 1 \"rc\" }\n#endif\n", "rc"},
      {"system headers need no file",
       "#include <windows.h>\n#include \"afxres.h\"\n#include \"l.chs\\afxres.rc\"\nSTRINGTABLE { "
       "1 \"ok\" }\n",
       "ok"},
  };
  for (const PreprocessorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const CompiledScript compiled = Compile(dir, c.script);
    // Keeping both branches would define string 1 twice and keeping neither would leave no string,
    // so one entry means that one branch was taken.
    ASSERT_EQ(compiled.module.strings.size(), 1u);
    EXPECT_EQ(compiled.module.strings[0].text, c.expected);
  }
}

// Macros are shared across included files: more.rc2 uses IDS_ONE, which ids.h defined before it.
// Declarations in the .h file are dropped while the .rc2 file is read as resource text, so the two
// kinds of file are treated differently.
TEST(RcCompiler, IncludesWithGuardsAndCommandLineDefines) {
  ScratchDir dir;
  dir.Write("inc/ids.h",
            "#ifndef IDS_H\n#define IDS_H\n#define IDS_ONE 11\n"
            "int not_resource_text(void);  // C text in a header is ignored\n#endif\n");
  dir.Write("more.rc2", "STRINGTABLE { IDS_ONE \"one\" }\n");
  CompileOptions options;
  // ids.h lies in a subdirectory and is found only through this search path. more.rc2 lies beside
  // the script and needs none.
  options.include_dirs.push_back((dir.path() / "inc").string());
  // A command-line define is text, yet #if must compare it as a number for FLAVOUR == 2 to hold.
  options.defines = {{"FLAVOUR", "2"}};
  const CompiledScript compiled = Compile(dir,
                                          "#include \"ids.h\"\n#include \"ids.h\"\n"
                                          "#include \"more.rc2\"\n"
                                          "#if FLAVOUR == 2\nSTRINGTABLE { 12 \"two\" }\n#endif\n",
                                          options);
  ASSERT_EQ(compiled.module.strings.size(), 2u);
  EXPECT_EQ(compiled.module.strings[0].id, 11u);
  EXPECT_EQ(compiled.module.strings[1].text, "two");
  // The module is named after the script file without its extension.
  EXPECT_EQ(compiled.module.name, "script");
  // The script and the included files, each once, are dependencies.
  ASSERT_EQ(compiled.dependencies.size(), 3u);
  // The script comes first and the others follow in the order of their first inclusion.
  EXPECT_EQ(std::filesystem::path(compiled.dependencies[0]).filename(), "script.rc");
  EXPECT_EQ(std::filesystem::path(compiled.dependencies[1]).filename(), "ids.h");
  EXPECT_EQ(std::filesystem::path(compiled.dependencies.back()).filename(), "more.rc2");
}

TEST(RcCompiler, TextsBecomeAnsiWhateverTheScriptsEncoding) {
  // Bytes are compared, so one expected value proves that the same words end up in GBK from either
  // source encoding.
  const std::string expected = Gbk("确定 雁丘");
  {
    ScratchDir dir;  // UTF-8 with a byte-order mark and a UTF-8 code page pragma
    EXPECT_EQ(
        Compile(dir, "\xEF\xBB\xBF#pragma code_page(65001)\nSTRINGTABLE { 1 \"确定 雁丘\" }\n")
            .module.strings[0]
            .text,
        expected);
  }
  {
    ScratchDir dir;  // a UTF-8 file keeps UTF-8 even where a pragma names another code page
    EXPECT_EQ(Compile(dir, "#pragma code_page(936)\nSTRINGTABLE { 1 \"确定 雁丘\" }\n")
                  .module.strings[0]
                  .text,
              expected);
  }
  {
    ScratchDir dir;  // a GBK file read through its pragma
    EXPECT_EQ(
        Compile(dir, "#pragma code_page(936)\nSTRINGTABLE { 1 \"" + Gbk("确定 雁丘") + "\" }\n")
            .module.strings[0]
            .text,
        expected);
  }
  {
    ScratchDir dir;  // a character outside GBK is spelled in GB18030's four-byte form
    EXPECT_EQ(Compile(dir, "STRINGTABLE { 1 \"😀\" }\n").module.strings[0].text, Gbk("😀"));
  }
}

// The literals are escaped twice: "\\t" here is a backslash and a t in the script, which the
// compiler turns into a tab. A doubled quote stands for one quote, and neighbouring literals are
// joined. \101 is octal for 65, 'A', and \x42 is 66, 'B'. In an L string the escape is a whole
// UTF-16 unit, converted to GBK afterwards.
TEST(RcCompiler, StringLiterals) {
  struct {
    const char* literal;
    std::string expected;
  } const cases[] = {
      {"\"a\"\"b\"", "a\"b"},    {"\"tab\\tnew\\nslash\\\\quote\\\"\"", "tab\tnew\nslash\\quote\""},
      {"\"\\101\\x42\"", "AB"},  {"L\"\\x4E2D\"", Gbk("中")},
      {"\"ab\" \"cd\"", "abcd"}, {"\"\"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    ScratchDir dir;
    // The comma after the id is optional. This test writes it, while the other string tables leave
    // it out.
    const CompiledScript compiled =
        Compile(dir, std::string("STRINGTABLE\nBEGIN\n1, ") + c.literal + "\nEND\n");
    EXPECT_EQ(compiled.module.strings[0].text, c.expected);
  }
}

TEST(RcCompiler, IconFilesRelativeToTheScript) {
  ScratchDir dir;
  const std::string ico = ReadFile(REFIT_RC_BUILT_ICON);
  // The icon is put below the script's directory, so it is found only if the path is resolved from
  // there and not from the working directory.
  dir.Write("res/app.ico", ico);
  // The LANGUAGE line applies to the resources after it. Four backslashes here are two in the
  // script and one in the path, which must work as a directory separator like the forward slash
  // above.
  const CompiledScript compiled = Compile(dir,
                                          "LANGUAGE 4, 2\n"
                                          "128 ICON \"res/app.ico\"\n"
                                          "IDR_SECOND ICON DISCARDABLE \"res\\\\app.ico\"\n");
  ASSERT_EQ(compiled.module.icons.size(), 2u);
  const res::IconResource& first = compiled.module.icons[0];
  EXPECT_EQ(first.id, 128);
  EXPECT_EQ(first.language, 0x0804);
  EXPECT_EQ(first.width, 32);
  EXPECT_EQ(first.bit_count, 4);
  // The icon keeps the file's exact bytes as well as its decoded pixels.
  EXPECT_EQ(std::string(first.ico_bytes.begin(), first.ico_bytes.end()), ico);
  EXPECT_EQ(compiled.module.icons[1].name, "IDR_SECOND");
  EXPECT_EQ(compiled.module.icons[1].pixels, first.pixels);
  // Icon files count as dependencies too, so a changed icon can cause a rebuild.
  EXPECT_EQ(std::filesystem::path(compiled.dependencies.back()).filename(), "app.ico");
}

// Skipping a block means counting nested BEGIN and END pairs: the menu's first END closes only the
// pop-up. Dialog 7 comes last to show that reading resumes at the right place. The bitmap file
// does not exist, so a skipped resource must not open its file.
TEST(RcCompiler, ResourcesWithoutAModelAreSkippedWithAWarning) {
  ScratchDir dir;
  const CompiledScript compiled = Compile(dir,
                                          "IDR_MENU MENU DISCARDABLE\nBEGIN\n"
                                          "  POPUP \"&File\"\n  BEGIN\n    MENUITEM \"E&xit\", 1\n"
                                          "  END\nEND\n"
                                          "IDB_X BITMAP \"x.bmp\"\n"
                                          "1 TEXTINCLUDE\nBEGIN\n  \"resource.h\\0\"\nEND\n"
                                          "7 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n");
  ASSERT_EQ(compiled.module.dialogs.size(), 1u);
  EXPECT_EQ(compiled.module.dialogs[0].id, 7);
  // Three resources are skipped but two warnings are given, because TEXTINCLUDE is passed over
  // silently.
  ASSERT_EQ(compiled.warnings.size(), 2u);
  EXPECT_NE(compiled.warnings[0].find("script.rc:1: warning: MENU resource 'IDR_MENU'"),
            std::string::npos)
      << compiled.warnings[0];
  EXPECT_NE(compiled.warnings[1].find("script.rc:8: warning: BITMAP"), std::string::npos)
      << compiled.warnings[1];
}

TEST(RcCompiler, VersionNumbersAndTranslations) {
  ScratchDir dir;
  const CompiledScript compiled = Compile(dir,
                                          "1 VERSIONINFO\n"
                                          " FILEVERSION 1,1\n"
                                          " PRODUCTVERSION 2,3,4,65535\n"
                                          " FILEFLAGS VS_FF_DEBUG | VS_FF_PATCHED\n"
                                          " FILEOS VOS_NT_WINDOWS32\n"
                                          " FILETYPE VFT_APP\n"
                                          "BEGIN\n"
                                          "  BLOCK \"StringFileInfo\" BEGIN\n"
                                          "    BLOCK \"040904b0\" BEGIN\n"
                                          "      VALUE \"FileVersion\", \"1.1\"\n"
                                          "    END\n"
                                          "  END\n"
                                          "  BLOCK \"VarFileInfo\" BEGIN\n"
                                          "    VALUE \"Translation\", 0x409, 1200, 0x804, 936\n"
                                          "  END\n"
                                          "END\n");
  ASSERT_TRUE(compiled.module.version.has_value());
  const res::VersionInfo& v = *compiled.module.version;
  // Two 16-bit parts share each number, so 1,1 gives 0x00010001, and the parts left out are zero.
  // In the product version, 4 and 65535 pack to 0x0004FFFF.
  EXPECT_EQ(v.file_version_ms, 0x00010001u);
  EXPECT_EQ(v.file_version_ls, 0u);
  EXPECT_EQ(v.product_version_ms, 0x00020003u);
  EXPECT_EQ(v.product_version_ls, 0x0004FFFFu);
  // VS_FF_DEBUG is 1 and VS_FF_PATCHED is 4.
  EXPECT_EQ(v.file_flags, 5u);
  EXPECT_EQ(v.file_os, 0x40004u);
  EXPECT_EQ(v.file_type, 1u);
  ASSERT_EQ(v.string_tables.size(), 1u);
  // Both numbers come from the block key "040904b0", whose hex digits may be lower case: 0x0409,
  // and 0x04b0, which is 1200.
  EXPECT_EQ(v.string_tables[0].language, 0x0409);
  EXPECT_EQ(v.string_tables[0].codepage, 1200);
  EXPECT_EQ(v.string_tables[0].strings[0].value, "1.1");
  // Translation pairs are read from their own VALUE and need not match the string tables: there
  // are two pairs here and one table.
  const std::vector<std::pair<WORD, WORD>> translations = {{0x409, 1200}, {0x804, 936}};
  EXPECT_EQ(v.translations, translations);
}

// The script is a std::string because some cases are built from converted text and one holds zero
// bytes, which would cut a C string short.
struct MalformedCase {
  const char* name;
  std::string script;   // script.rc
  const char* file;     // file the error names
  int line;             // line the error names
  const char* message;  // part of the message
};

TEST(RcCompiler, MalformedInputIsReportedWithFileAndLine) {
  // The UTF-16 case passes its length, 6, because the text contains zero bytes. Its literal is
  // split after \xFE, or the digit 1 would be read as part of the hex escape. The class atom 0x99
  // appears in its message in decimal, as 153.
  const MalformedCase cases[] = {
      {"dialog size incomplete", "1 DIALOG 0, 0, 10\nBEGIN\nEND\n", "script.rc", 2,
       "expected ',' after the dialog's width, found 'BEGIN'"},
      {"unterminated string", "STRINGTABLE\nBEGIN\n1 \"open\nEND\n", "script.rc", 3,
       "unterminated string literal"},
      {"undefined id", "1 DIALOG 0,0,1,1\nBEGIN\n  LTEXT \"a\", IDC_NOPE, 0, 0, 1, 1\nEND\n",
       "script.rc", 3, "undefined symbol 'IDC_NOPE'"},
      {"unknown control", "1 DIALOG 0,0,1,1\nBEGIN\n  BUTTON \"a\", 1, 0, 0, 1, 1\nEND\n",
       "script.rc", 3, "unknown control statement 'BUTTON'"},
      {"missing text", "1 DIALOG 0,0,1,1\nBEGIN\n  LTEXT 1, 0, 0, 1, 1\nEND\n", "script.rc", 3,
       "expected LTEXT text in quotes"},
      {"too many fields",
       "1 DIALOG 0,0,1,1\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 1, 1, 0, 0, 0, 0\nEND\n", "script.rc", 3,
       "a help id on a control needs DIALOGEX"},
      {"if without endif", "\n#ifdef X\nSTRINGTABLE { 1 \"a\" }\n", "script.rc", 2,
       "#if without #endif"},
      {"endif without if", "#endif\n", "script.rc", 1, "#endif without #if"},
      {"else twice", "#if 1\n#else\n#else\n#endif\n", "script.rc", 3, "#else after #else"},
      {"bad if", "#if 1 +\n#endif\n", "script.rc", 1, "bad #if expression: missing operand"},
      {"missing include", "\n#include \"missing.h\"\n", "script.rc", 2,
       "cannot find include file 'missing.h'"},
      {"unknown directive", "#frobnicate\n", "script.rc", 1, "unknown directive #frobnicate"},
      {"#error", "#error stop here\n", "script.rc", 1, "#error stop here"},
      {"missing icon", "128 ICON \"nope.ico\"\n", "script.rc", 1,
       "cannot find icon file 'nope.ico'"},
      {"not an icon", "128 ICON \"fake.ico\"\n", "script.rc", 1, "not an icon file"},
      {"duplicate dialog", "1 DIALOG 0,0,1,1 {}\n1 DIALOG 0,0,1,1 {}\n", "script.rc", 2,
       "duplicate dialog 1"},
      {"duplicate string", "STRINGTABLE {\n 1 \"a\"\n 1 \"b\"\n}\n", "script.rc", 3,
       "duplicate string 1"},
      {"coordinate out of range", "1 DIALOG 0, 0, 70000, 1 {}\n", "script.rc", 1,
       "dialog width 70000 is out of range"},
      {"NOT outside a style", "1 DIALOG 0,0,1,1\nBEGIN\n LTEXT \"a\", NOT 1, 0,0,1,1\nEND\n",
       "script.rc", 3, "NOT is allowed only in a style"},
      {"macro with arguments", "#define ID(x) (x)\nSTRINGTABLE { ID(1) \"a\" }\n", "script.rc", 2,
       "macro 'ID' takes arguments"},
      {"help id on DIALOG", "1 DIALOG 0, 0, 1, 1, 5 {}\n", "script.rc", 1,
       "a help id after the size needs DIALOGEX"},
      {"font weight on DIALOG", "1 DIALOG 0, 0, 1, 1\nFONT 8, \"x\", 400\n{}\n", "script.rc", 2,
       "need DIALOGEX"},
      {"dialog without end", "1 DIALOG 0,0,1,1\nBEGIN\n LTEXT \"a\", 1, 0,0,1,1\n", "script.rc", 3,
       "BEGIN without END"},
      {"unknown dialog statement", "1 DIALOG 0,0,1,1\nTITLE \"x\"\n{}\n", "script.rc", 2,
       "unknown DIALOG statement 'TITLE'"},
      {"bad version key",
       "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"0804\"\n  BEGIN\n  "
       "END\n END\nEND\n",
       "script.rc", 5, "is not 8 hex digits"},
      {"version of five parts", "1 VERSIONINFO\n FILEVERSION 1,2,3,4,5\nBEGIN\nEND\n", "script.rc",
       2, "at most four parts"},
      {"second VERSIONINFO", "1 VERSIONINFO {}\n2 VERSIONINFO {}\n", "script.rc", 2,
       "a second VERSIONINFO"},
      {"not UTF-8 and no pragma", "STRINGTABLE { 1 \"" + Gbk("确定") + "\" }\n", "script.rc", 1,
       "not UTF-8 and no #pragma code_page"},
      {"unknown code page", "#pragma code_page(99999)\nSTRINGTABLE { 1 \"" + Gbk("确定") + "\" }\n",
       "script.rc", 1, "bad code page"},
      {"high escape in narrow string", "STRINGTABLE { 1 \"\\xFF\" }\n", "script.rc", 1,
       "escape for a byte above 0x7F"},
      {"stray character", "1 DIALOG 0,0,1,1 @ {}\n", "script.rc", 1, "unexpected character '@'"},
      {"text outside a string", "1 DIALOG 0,0,1,1 {\n LTEXT 确定, 1, 0,0,1,1\n}\n", "script.rc", 2,
       "non-ASCII text outside a string"},
      {"error in an included header", "#include \"bad.h\"\n", "bad.h", 3, "#if without #endif"},
      {"missing resource type", "1\n", "script.rc", 1, "has no type"},
      {"block of unknown resource never opened", "1 MYTYPE 5, 6\n", "script.rc", 1,
       "has no BEGIN ... END block"},
      {"bad class atom", "1 DIALOG 0,0,1,1 {\n CONTROL \"\", 1, 0x99, 0, 0,0,1,1\n}\n", "script.rc",
       2, "unknown control class 153"},
      {"UTF-16 file",
       std::string("\xFF\xFE"
                   "1\0 \0",
                   6),
       "script.rc", 1, "the file is UTF-16"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // This file must exist so that its case fails on the contents. nope.ico and missing.h are
    // never written, so those cases fail on the search.
    dir.Write("fake.ico", "this is text, not an icon");
    dir.Write("bad.h", "#define A 1\n\n#ifdef A\n");
    try {
      Compile(dir, c.script);
      // This failure does not stop the loop, so the remaining cases still run. An exception of
      // another type is not caught below and fails the test.
      ADD_FAILURE() << "no error";
    } catch (const CompileError& e) {
      // The file is a pointer that is dereferenced next, so a null one has to end the test here.
      ASSERT_TRUE(e.where().file != nullptr) << e.what();
      EXPECT_EQ(std::filesystem::path(*e.where().file).filename(), c.file) << e.what();
      EXPECT_EQ(e.where().line, c.line) << e.what();
      // Only part of the message is compared. The full text with place and ": error: " is in
      // what(), in the form the tool prints.
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(": error: "), std::string::npos);
    }
  }
}

TEST(RcCompiler, ToolWritesSourceAndDepfile) {
  ScratchDir dir;
  const std::string script = dir.Write("prog.rc", "STRINGTABLE { 101 \"关于 name(&A)...\" }\n");
  const std::string out = (dir.path() / "prog_rc.cpp").string();
  const std::string dep = (dir.path() / "prog_rc.d").string();
  const testing::ToolRun run = RunTool(
      std::string(REFIT_RC_EXE) + " --depfile '" + dep + "' -o '" + out + "' '" + script + "'",
      dir);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const std::string source = ReadFile(out);
  EXPECT_NE(source.find("RegisterModule(&kModule)"), std::string::npos);
  // The function name comes from the script, prog.rc, and not from the output file, prog_rc.cpp.
  EXPECT_NE(source.find("RefitResources_prog()"), std::string::npos);
  // An octal escape ends after three digits at most, so the text that follows cannot be read as
  // part of it.
  EXPECT_NE(source.find("\\271\\330\\323\\332 name(&A)..."), std::string::npos);  // GBK octal
  const std::string depfile = ReadFile(dep);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // rule's target is the output path.
  EXPECT_EQ(depfile.rfind(out + ":", 0), 0u) << depfile;
  EXPECT_NE(depfile.find("prog.rc"), std::string::npos);
}

TEST(RcCompiler, ToolFailsWithFileLineAndWritesNothing) {
  ScratchDir dir;
  const std::string script = dir.Write("bad.rc", "// ok\n1 DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT\n");
  const std::string out = (dir.path() / "bad_rc.cpp").string();
  const testing::ToolRun run =
      RunTool(std::string(REFIT_RC_EXE) + " -o '" + out + "' '" + script + "'", dir);
  // Exit status 1 means that the script could not be read or compiled, and 2 means that the
  // command line was wrong.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderr_text.find("bad.rc:4: error: expected LTEXT text in quotes"),
            std::string::npos)
      << run.stderr_text;
  // A failed run leaves neither the output nor its temporary file, so a build cannot mistake a
  // partial result for a finished one.
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));

  EXPECT_EQ(RunTool(REFIT_RC_EXE, dir).status, 2);                         // no script
  EXPECT_EQ(RunTool(std::string(REFIT_RC_EXE) + " x.rc", dir).status, 2);  // no -o
  EXPECT_EQ(RunTool(std::string(REFIT_RC_EXE) + " --bogus -o o x.rc", dir).status, 2);
  // This command line is well formed and only the script is absent, so the status is 1, not 2.
  const testing::ToolRun missing = RunTool(
      std::string(REFIT_RC_EXE) + " -o '" + out + "' '" + dir.path().string() + "/no.rc'", dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.stderr_text.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace refit::platform::rc

// The registry over hive files in both export formats, the Win32 buffer rules, and the font
// list that fontconfig supplies when no hive has it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "standin_system.h"
#include "win32_system.h"

namespace {

using refit::standin::RootBuilder;
using refit::standin::Utf8ToAnsi;

// Each test describes a machine with a RootBuilder (drives, settings, hive texts), calls Activate,
// and then reads the registry through the Win32 calls. The hive text has to be added before
// Activate. For whole keys, ValuesOf opens a path under HKEY_LOCAL_MACHINE, AllValues enumerates
// it, and the resulting list is compared with the expected one, order included. The tests of
// buffer sizes and handles call the API directly, because there the return codes and the in/out
// lengths are the point.
constexpr char kNtFonts[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr char k9xFonts[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts";

// The data are the raw bytes as the API returns them, so a string's terminating NUL counts in the
// comparison. The defaulted operator== lets gtest compare whole vectors.
struct Value {
  std::string name;
  DWORD type;
  std::string data;
  bool operator==(const Value&) const = default;
};

// Walks the indices from 0 until ERROR_NO_MORE_ITEMS. Any other error is recorded as a failure and
// ends the loop too, since a call that kept failing would never reach the end of the list.
std::vector<Value> AllValues(HKEY key) {
  std::vector<Value> values;
  for (DWORD i = 0;; ++i) {
    char name[512];
    // Both lengths are in/out: capacity going in, actual size coming out. They are set anew in
    // each round, or a short value would shrink the buffer offered to the next one.
    DWORD name_len = sizeof name;
    BYTE data[2048];
    DWORD data_size = sizeof data;
    DWORD type = 0;
    LSTATUS r = RegEnumValueA(key, i, name, &name_len, nullptr, &type, data, &data_size);
    if (r == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS)) break;
    EXPECT_EQ(r, 0) << "index " << i;
    if (r != 0) break;
    // The name length comes back without the NUL, whereas the data size of a string includes it.
    EXPECT_EQ(name_len, std::strlen(name));
    // Built from pointer and size, so NULs inside or at the end of the data survive.
    values.push_back({name, type, std::string(reinterpret_cast<char*>(data), data_size)});
  }
  return values;
}

// A key that cannot be opened gives an empty list, the same as a key without values. Tests that
// must tell these apart call RegOpenKeyA themselves.
std::vector<Value> ValuesOf(const char* key_path) {
  HKEY key = nullptr;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, key_path, &key) != 0) return {};
  std::vector<Value> v = AllValues(key);
  EXPECT_EQ(RegCloseKey(key), 0);
  return v;
}

// Expected REG_SZ data: the text plus one NUL byte, so Sz("1") is two bytes long.
std::string Sz(const std::string& s) {
  return s + std::string(1, '\0');
}

// The body shared by all formats, without a header line. Backslashes are escaped twice, once for
// C++ and once for the hive: four here are two in the file and one in the value. "Bytes" continues
// over a line end, and "Gone" is set and then deleted, so it must be missing from the expected
// list.
const std::string kHiveBody =
    "; a comment\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n"
    "\"雁丘 宋体 (TrueType)\"=\"yqsong.ttf\"\n"
    "\"Quoted \\\"x\\\" (TrueType)\"=\"D:\\\\fonts\\\\q.ttf\"\n"
    "@=\"default\"\n"
    "\"Count\"=dword:0000002a\n"
    "\"Bytes\"=hex:01,02,\\\n"
    "  ff\n"
    "\"Gone\"=\"soon\"\n"
    "\"Gone\"=-\n"
    "\n"
    "[hklm\\SOFTWARE\\Test]\n"
    "\"Empty\"=\"\"\n";

TEST(SystemRegistry, ReadsBothExportFormatsAlike) {
  // In the order of the lines in the body. The dword 0000002a is stored little-endian, so its
  // first byte is 2a, and the binary value has no NUL added.
  const std::vector<Value> expected = {
      {Utf8ToAnsi("雁丘 宋体 (TrueType)"), REG_SZ, Sz("yqsong.ttf")},
      {"Quoted \"x\" (TrueType)", REG_SZ, Sz("D:\\fonts\\q.ttf")},
      {"", REG_SZ, Sz("default")},
      {"Count", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {"Bytes", REG_BINARY, "\x01\x02\xFF"},
  };
  // The UTF-16 row passes the bare body to AddHiveUtf16, while the other rows carry their own
  // header line.
  const struct {
    const char* format;
    std::string bytes;
    bool utf16;
  } hives[] = {
      {"REGEDIT4 in the code page", "REGEDIT4\r\n\r\n" + Utf8ToAnsi(kHiveBody), false},
      {"REGEDIT4 in UTF-8", "REGEDIT4\n\n" + kHiveBody, false},
      {"version 5 in UTF-16LE", kHiveBody, true},
      {"version 5 in UTF-8 with BOM",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n" + kHiveBody, false},
  };
  for (const auto& h : hives) {
    SCOPED_TRACE(h.format);
    RootBuilder root;
    root.AddDrive('C');
    if (h.utf16) {
      root.AddHiveUtf16("system.reg", h.bytes);
    } else {
      root.AddHive("system.reg", h.bytes);
    }
    root.Activate();
    EXPECT_EQ(ValuesOf(kNtFonts), expected);
    // The body spells this key [hklm\SOFTWARE\Test], so this checks the short root name and the
    // lookup without regard to case. An empty string is still one byte of data, the NUL.
    EXPECT_EQ(ValuesOf("software\\TEST"), (std::vector<Value>{{"Empty", REG_SZ, Sz("")}}));
    EXPECT_TRUE(refit::standin::RegistryErrors().empty());
  }
}

// In version 5 the hex bytes of string types are UTF-16LE and reach the A functions converted to
// the code page. The ten bytes of "M" are five units, a, NUL, U+96C1, NUL, NUL, and come back as
// six bytes because U+96C1 becomes D1 E3. "Q" is a number and keeps its eight bytes unchanged.
TEST(SystemRegistry, StringTypesInHexFollowTheFormatsEncoding) {
  RootBuilder root;
  root.AddDrive('C');
  // "%W%\x" as REG_EXPAND_SZ and "a","雁" as REG_MULTI_SZ, in UTF-16LE.
  root.AddHiveUtf16("v5.reg",
                    "[HKEY_LOCAL_MACHINE\\K]\n"
                    "\"E\"=hex(2):25,00,57,00,25,00,5c,00,78,00,00,00\n"
                    "\"M\"=hex(7):61,00,00,00,c1,96,00,00,00,00\n"
                    "\"Q\"=hex(b):01,00,00,00,00,00,00,00\n");
  // In REGEDIT4 the hex bytes are already single-byte text: 25,57,25,00 is "%W%" and its NUL.
  root.AddHive("v4.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K4]\n\"E\"=hex(2):25,57,25,00\n");
  root.Activate();
  EXPECT_EQ(ValuesOf("K"), (std::vector<Value>{
                               {"E", REG_EXPAND_SZ, Sz("%W%\\x")},
                               {"M", REG_MULTI_SZ, std::string("a\0\xD1\xE3\0\0", 6)},
                               {"Q", REG_QWORD, std::string("\x01\0\0\0\0\0\0\0", 8)},
                           }));
  EXPECT_EQ(ValuesOf("K4"), (std::vector<Value>{{"E", REG_EXPAND_SZ, Sz("%W%")}}));
}

TEST(SystemRegistry, BufferSizesFollowWin32) {
  RootBuilder root;
  root.AddDrive('C');
  // Lengths on either side of a 100-byte buffer: 99 characters and the NUL just fit, 100
  // characters do not. The values are later addressed by index in file order: 0 is name99, 1 is
  // "short", 2 is name100.
  const std::string name99(99, 'n'), name100(100, 'm');
  const std::string data99(99, 'd'), data100(100, 'e');
  root.AddHive("fonts.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + std::string(kNtFonts) + "]\n\"" +
                                name99 + "\"=\"" + data99 + "\"\n\"short\"=\"" + data100 +
                                "\"\n\"" + name100 + "\"=\"x\"\n");
  root.Activate();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, kNtFonts, &key), 0);

  // The calls as the installed-font pass makes them: 100-byte buffers, no type, no data.
  char name[100];
  // On input the length counts room for the NUL, on output it does not: 100 goes in and 99 comes
  // back.
  DWORD len = 100;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(len, 99u);
  EXPECT_EQ(std::string(name), name99);
  BYTE data[100];
  DWORD size = 100;
  ASSERT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, data, &size), 0);
  EXPECT_EQ(size, 100u) << "99 bytes and the NUL fit exactly";

  len = 100;
  ASSERT_EQ(RegEnumValueA(key, 1, name, &len, nullptr, nullptr, nullptr, nullptr), 0);
  size = 100;
  // The data need 100 characters plus the NUL, one byte more than offered. The upper-case spelling
  // also shows that value names are found without regard to case.
  EXPECT_EQ(RegQueryValueExA(key, "SHORT", nullptr, nullptr, data, &size),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 101u) << "the size needed comes back";
  // With a null data pointer the call is a size query and succeeds even though the given size is
  // 0.
  size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "short", nullptr, nullptr, nullptr, &size), 0);
  EXPECT_EQ(size, 101u);

  len = 100;
  // Unlike the data size above, a name that does not fit does not report the length needed, so a
  // caller has to enlarge the buffer on its own.
  EXPECT_EQ(RegEnumValueA(key, 2, name, &len, nullptr, nullptr, nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(len, 100u) << "the length is left as it was";
  char name101[101];  // room for the 100 characters and the NUL
  len = 101;
  EXPECT_EQ(RegEnumValueA(key, 2, name101, &len, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(name101), name100);
  len = 100;
  EXPECT_EQ(RegEnumValueA(key, 3, name, &len, nullptr, nullptr, nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS));
  // Enumerated data that do not fit.
  len = 100;
  size = 10;
  DWORD type = 0;
  // The name fits and the data do not: the call fails, yet the type and the needed size of 100 are
  // still filled in.
  EXPECT_EQ(RegEnumValueA(key, 0, name, &len, nullptr, &type, data, &size),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(type, REG_SZ);

  EXPECT_EQ(RegQueryValueExA(key, "absent", nullptr, nullptr, data, &size),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegCloseKey(key), 0);
  // Closing invalidates the handle value, so a second close and an enumeration are both refused
  // with an error code.
  EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(RegEnumValueA(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
}

TEST(SystemRegistry, KeysOpenWithoutRegardToCase) {
  RootBuilder root;
  root.AddDrive('C');
  // Turns off the fontconfig list, which would otherwise create the font key that is expected to
  // be absent below.
  root.SetSetting("font_list = none");
  root.AddHive("a.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\A\\B]\n\"v\"=\"1\"\n");
  root.Activate();
  HKEY a = nullptr, b = nullptr, same = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\a", &a), 0);
  ASSERT_EQ(RegOpenKeyA(a, "b", &b), 0);
  EXPECT_EQ(ValuesOf("software\\A\\b"), (std::vector<Value>{{"v", REG_SZ, Sz("1")}}));
  // A null subkey hands back the same handle, not a second one, so b and same are closed by a
  // single RegCloseKey.
  ASSERT_EQ(RegOpenKeyA(b, nullptr, &same), 0);
  EXPECT_EQ(same, b);
  char sub[8];
  // The key was opened as "b", but enumeration returns the spelling stored in the hive.
  EXPECT_EQ(RegEnumKeyA(a, 0, sub, sizeof sub), 0);
  EXPECT_STREQ(sub, "B");
  HKEY none = nullptr;
  EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\C", &none),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, kNtFonts, &none),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND))
      << "font_list = none: no font list key without a hive";
  RegCloseKey(b);
  RegCloseKey(a);
}

TEST(SystemRegistry, MalformedLinesAreReportedAndSkipped) {
  RootBuilder root;
  root.AddDrive('C');
  root.AddHive("bad.reg",
               "REGEDIT4\n"
               "\"orphan\"=\"no key yet\"\n"
               "[HKEY_NOWHERE\\X]\n"
               "[HKEY_LOCAL_MACHINE\\Good]\n"
               "\"ok\"=\"1\"\n"
               "\"bad dword\"=dword:xyz\n"
               "\"open=\"1\"\n"
               "\"weird\"=unknown:1\n"
               "[HKEY_LOCAL_MACHINE\\Unclosed\n");
  root.AddHive("junk.reg", "not a registry file\n");
  root.Activate();
  EXPECT_EQ(ValuesOf("Good"), (std::vector<Value>{{"ok", REG_SZ, Sz("1")}}));
  const std::vector<std::string> errors = refit::standin::RegistryErrors();
  const std::vector<std::string> expected_starts = {
      "registry/bad.reg: line 2:", "registry/bad.reg: line 3:", "registry/bad.reg: line 6:",
      "registry/bad.reg: line 7:", "registry/bad.reg: line 8:", "registry/bad.reg: line 9:",
      "registry/junk.reg: line 1:"};
  // Stops the test on a different count, since the loop below indexes both lists together.
  ASSERT_EQ(errors.size(), expected_starts.size()) << testing::PrintToString(errors);
  for (std::size_t i = 0; i < errors.size(); ++i) {
    // rfind from position 0 is a prefix test, so the wording after the line number may change
    // freely.
    EXPECT_EQ(errors[i].rfind(expected_starts[i], 0), 0u) << errors[i];
  }
}

// Without a hive, both font list keys list the host's TrueType fonts as fontconfig reports
// them, named "<family> (TrueType)", with full paths through the drive map.
TEST(SystemRegistry, FontListFallsBackToFontconfig) {
  RootBuilder root;
  // With the host's root as drive C, every font file has a path on a drive.
  root.AddDrive('C', refit::standin::DriveType::kFixed, "/");
  root.Activate();
  const std::vector<Value> nt = ValuesOf(kNtFonts);
  const std::vector<Value> win9x = ValuesOf(k9xFonts);
  EXPECT_EQ(nt, win9x);
  if (nt.empty()) GTEST_SKIP() << "fontconfig knows no TrueType font on this host";
  std::vector<std::string> names;
  for (const Value& v : nt) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(v.type, REG_SZ);
    // The suffix has 11 characters, so 12 leaves at least one for the family and keeps the substr
    // below in range.
    ASSERT_GE(v.name.size(), 12u);
    EXPECT_EQ(v.name.substr(v.name.size() - 11), " (TrueType)");
    names.push_back(v.name);
    ASSERT_EQ(v.data.back(), '\0');
    const std::string path = v.data.substr(0, v.data.size() - 1);
    EXPECT_EQ(path.rfind("C:\\", 0), 0u);
    EXPECT_EQ(path.find('/'), std::string::npos);
    // The path names an existing file through the drive map.
    std::optional<refit::standin::HostPath> host = refit::standin::MapToHost(path);
    ASSERT_TRUE(host.has_value());
    EXPECT_TRUE(host->exists);
    // Mapping to the host and back must give the same spelling.
    EXPECT_EQ(refit::standin::MapFromHost(host->host), path);
  }
  // Sorting puts equal names side by side, which is what adjacent_find looks for.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "names are unique";

  // Another drive map spells the same files with that drive, and leaves out the fonts that
  // no drive holds.
  std::size_t under_fonts = 0;
  for (const Value& v : nt) {
    if (v.data.rfind("C:\\usr\\share\\fonts\\", 0) == 0) ++under_fonts;
  }
  RootBuilder other;
  other.AddDrive('C');
  other.AddDrive('F', refit::standin::DriveType::kFixed, "/usr/share/fonts");
  other.Activate();
  const std::vector<Value> on_f = ValuesOf(kNtFonts);
  EXPECT_EQ(on_f.size(), under_fonts);
  for (const Value& v : on_f) EXPECT_EQ(v.data.rfind("F:\\", 0), 0u) << v.data;
}

// The hive's list is not merged with the host's fonts, although drive C could reach them, and the
// bare file name stays as written, without a path.
TEST(SystemRegistry, AHiveFontListReplacesTheFallback) {
  RootBuilder root;
  root.AddDrive('C', refit::standin::DriveType::kFixed, "/");
  root.AddHive("fonts.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + std::string(k9xFonts) +
                                "]\n\"Only (TrueType)\"=\"only.ttf\"\n");
  root.Activate();
  EXPECT_EQ(ValuesOf(k9xFonts), (std::vector<Value>{{"Only (TrueType)", REG_SZ, Sz("only.ttf")}}));
}

}  // namespace

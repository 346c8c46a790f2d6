// Drives, the Windows directory and the version the stand-in system reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "standin_system.h"
#include "win32_system.h"

namespace {

using refit::standin::DriveType;
using refit::standin::RootBuilder;

// Checks what the Win32 calls report about a system described by settings. RootBuilder collects
// drives and setting lines, Activate() puts them into force, and the calls made afterwards must
// answer accordingly; so all setup has to come before Activate(). Other tests pass settings text
// straight to ParseSettings() and compare the result and the error list. The call observer and the
// environment variables outlast a single call, so the tests that change them put them back at
// their end.
TEST(SystemDrives, ListsPresentDrivesWithTheirTypes) {
  RootBuilder root;
  root.AddDrive('a', DriveType::kRemovable, "", /*has_media=*/false);
  root.AddDrive('C');
  root.AddDrive('D', DriveType::kCdrom);
  root.AddDrive('E', DriveType::kAbsent);
  root.AddDrive('R', DriveType::kRemote);
  root.AddDrive('Z', DriveType::kRamdisk);
  root.Activate();

  // The size protocol the drive list relies on: ask with 0, then read with that size.
  const DWORD n = GetLogicalDriveStringsA(0, nullptr);
  // Five present drives take 4 bytes each, as in "A:\" and its NUL, plus one closing NUL: 21. The
  // absent drive E is not counted.
  EXPECT_EQ(n, 5u * 4 + 1);
  // Filled with 0x7F so that a NUL the call failed to write cannot pass for one that it did.
  std::string buf(n + 1, '\x7F');
  // On success the count leaves out the closing NUL, 20 here, while the size query and the
  // too-small case return 21.
  EXPECT_EQ(GetLogicalDriveStringsA(n, buf.data()), n - 1);
  // The explicit length n is needed because the text contains NULs and would otherwise end after
  // "A:\".
  EXPECT_EQ(buf.substr(0, n), std::string("A:\\\0C:\\\0D:\\\0R:\\\0Z:\\\0\0", n));
  EXPECT_EQ(GetLogicalDriveStringsA(n - 1, buf.data()), n) << "too small: the size needed";
  // The bit number is the letter's distance from 'A': C is bit 2, R is bit 17, Z is bit 25.
  EXPECT_EQ(GetLogicalDrives(), (1u << 0) | (1u << 2) | (1u << 3) | (1u << 17) | (1u << 25));

  const struct {
    const char* root;
    UINT type;
  } cases[] = {
      {"A:\\", DRIVE_REMOVABLE}, {"c:\\", DRIVE_FIXED},       {"C:/", DRIVE_FIXED},
      {"D:\\", DRIVE_CDROM},     {"E:\\", DRIVE_NO_ROOT_DIR}, {"R:\\", DRIVE_REMOTE},
      {"Z:\\", DRIVE_RAMDISK},   {"Q:\\", DRIVE_NO_ROOT_DIR}, {"C:\\Windows\\", DRIVE_NO_ROOT_DIR},
      {nullptr, DRIVE_FIXED},  // the current directory's drive
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetDriveTypeA(c.root), c.type) << (c.root ? c.root : "null");

  // A drive without media is listed but not ready; an absent one is not there at all.
  WIN32_FIND_DATAA data;
  // Three ways to find nothing, told apart by the last error, which has to be read before another
  // call can replace it.
  EXPECT_EQ(FindFirstFileA("A:\\*.*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(FindFirstFileA("E:\\*.*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA("D:\\*.*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << "an empty CD is still a folder";
}

TEST(SystemDrives, DefaultSettingsMapDriveCToTheHostRoot) {
  std::vector<std::string> errors;
  // The second argument is the folder that relative host folders are resolved against; the default
  // drive's "/" is absolute and stays as it is.
  const refit::standin::Settings s =
      refit::standin::ParseSettings(refit::standin::DefaultSettingsText(), "/r", &errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(s.drives.size(), 1u);
  EXPECT_EQ(s.drives[0].letter, 'C');
  EXPECT_EQ(s.drives[0].host_folder, "/");
  EXPECT_EQ(s.windows_directory, "C:\\WINDOWS");
  EXPECT_EQ(s.version.platform_id, 2u);

  // Good and bad lines are mixed: a bad line is reported with its number, counted from one, and
  // the lines around it still take effect. The floppy line yields no drive, so D alone remains,
  // with "cd" resolved to /r/cd. The label finds its drive although one line writes d: and the
  // other D.
  const refit::standin::Settings t = refit::standin::ParseSettings(
      "drive d: = cdrom cd\nlabel D = 光盘\nbogus\ndrive 1 = fixed /\ndrive C = floppy\n"
      "colour = red\nplatform = x\n",
      "/r", &errors);
  ASSERT_EQ(t.drives.size(), 1u);
  EXPECT_EQ(t.drives[0].host_folder, "/r/cd");
  // The label is given in UTF-8 and kept as GBK bytes.
  EXPECT_EQ(t.drives[0].label, "\xB9\xE2\xC5\xCC");
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "line 3: expected KEY = VALUE", "line 4: bad drive letter '1'",
                        "line 5: unknown drive type 'floppy'", "line 6: unknown setting 'colour'",
                        "line 7: platform must be a number"}));
}

TEST(SystemDrives, SettingsFileProblemsAreKeptAndHarmless) {
  RootBuilder root;
  root.AddDrive('C');
  root.SetSetting("current_directory = fonts");
  root.SetSetting("version_query = sometimes");
  root.Activate();
  EXPECT_EQ(refit::standin::SettingsErrors(),
            (std::vector<std::string>{
                "line 4: version_query must be ok, fails_extended or fails",
                "current_directory must be an absolute path such as C:\\: 'fonts'"}));
  char buf[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, buf);
  EXPECT_STREQ(buf, "C:\\");
  OSVERSIONINFOEXA v{};
  v.dwOSVersionInfoSize = sizeof v;
  EXPECT_TRUE(GetVersionExA(&v));
}

TEST(SystemDrives, WindowsDirectoryComesWithoutTrailingBackslash) {
  // A trailing backslash is dropped except at a drive root, where "C:" without it would mean
  // something else.
  const struct {
    const char* setting;
    const char* windows;
  } cases[] = {{"windows = C:\\WINDOWS", "C:\\WINDOWS"},
               {"windows = D:\\WinNT\\", "D:\\WinNT"},
               {"windows = C:\\", "C:\\"}};
  for (const auto& c : cases) {
    RootBuilder root;
    // Drive C is the sole drive added, so the D:\WinNT case also shows that the Windows directory
    // need not lie on a present drive.
    root.AddDrive('C');
    root.SetSetting(c.setting);
    root.Activate();
    char buf[260];
    ASSERT_EQ(GetWindowsDirectoryA(buf, 260), std::strlen(c.windows));
    EXPECT_STREQ(buf, c.windows);
    // A buffer that is too small yields the size needed including the NUL: 11 for C:\WINDOWS,
    // against 10 on success.
    EXPECT_EQ(GetWindowsDirectoryA(buf, 2), std::strlen(c.windows) + 1);
  }
}

TEST(SystemVersion, ReportsTheRootsVersionForBothRecordSizes) {
  // An empty settings list shows the defaults. Platform 1 alone changes the version to 4.10 and
  // refuses the extended record, unless version_query = ok follows. Its build number also carries
  // the version in the high word: 0x040A08AE is 4, 10 and 0x08AE = 2222.
  const struct {
    std::vector<const char*> settings;
    bool extended_ok, plain_ok;
    DWORD platform, major, minor, build;
    const char* csd;
  } cases[] = {
      {{}, true, true, 2, 5, 0, 2195, "Service Pack 4"},
      {{"platform = 1"}, false, true, 1, 4, 10, 0x040A08AE, " A"},
      {{"platform = 1", "version_query = ok"}, true, true, 1, 4, 10, 0x040A08AE, " A"},
      {{"platform = 3", "version = 6.1.7601", "csd = "}, true, true, 3, 6, 1, 7601, ""},
      {{"version = 5.2.3790", "version_query = fails_extended"},
       false,
       true,
       2,
       5,
       2,
       3790,
       "Service Pack 4"},
      {{"version_query = fails"}, false, false, 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    RootBuilder root;
    root.AddDrive('C');
    std::string trace;
    for (const char* s : c.settings) {
      root.SetSetting(s);
      trace += std::string(s) + "; ";
    }
    SCOPED_TRACE(trace);
    root.Activate();
    OSVERSIONINFOEXA ex;
    std::memset(&ex, 0, sizeof ex);
    // The size field tells the call which record it was given, so it must be set after the memset
    // and before the call.
    ex.dwOSVersionInfoSize = sizeof ex;
    EXPECT_EQ(GetVersionExA(&ex) != FALSE, c.extended_ok);
    OSVERSIONINFOA plain;
    std::memset(&plain, 0, sizeof plain);
    // The plain record's size: five DWORDs make 20 bytes, plus 128 characters of text.
    plain.dwOSVersionInfoSize = 148;
    ASSERT_EQ(GetVersionExA(&plain) != FALSE, c.plain_ok);
    // A refused query fills in nothing worth comparing.
    if (!c.plain_ok) continue;
    EXPECT_EQ(plain.dwPlatformId, c.platform);
    EXPECT_EQ(plain.dwMajorVersion, c.major);
    EXPECT_EQ(plain.dwMinorVersion, c.minor);
    EXPECT_EQ(plain.dwBuildNumber, c.build);
    EXPECT_STREQ(plain.szCSDVersion, c.csd);
    if (c.extended_ok) {
      EXPECT_EQ(ex.dwPlatformId, c.platform);
      EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    }
  }
  // Any other record size is refused.
  OSVERSIONINFOA odd{};
  odd.dwOSVersionInfoSize = 100;
  EXPECT_FALSE(GetVersionExA(&odd));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(SystemVersion, ObserverSeesCallsInOrder) {
  RootBuilder root;
  root.AddDrive('C');
  root.Activate();
  std::vector<std::string> calls;
  // The lambda holds calls by reference, so the observer has to be removed before that vector goes
  // out of scope.
  refit::standin::SetCallObserver([&](std::string_view call, std::string_view arg) {
    calls.push_back(std::string(call) + "(" + std::string(arg) + ")");
  });
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = 148;
  GetVersionExA(&v);
  // The result is ignored: the test creates no such file, and the call is recorded all the same.
  SetFileAttributesA("C:\\x.ttf", FILE_ATTRIBUTE_NORMAL);
  GetDriveTypeA("C:\\");
  refit::standin::SetCallObserver(nullptr);
  // Made after the observer was removed, so it must not appear in the list below.
  GetDriveTypeA("C:\\");
  EXPECT_EQ(calls, (std::vector<std::string>{"GetVersionExA()", "SetFileAttributesA(C:\\x.ttf)",
                                             "GetDriveTypeA(C:\\)"}));
}

}  // namespace

namespace {

// The root comes from TTFREFIT_ROOT, else a per-user folder created with default settings.
TEST(SystemRoot, ComesFromTheEnvironmentOrThePerUserFolder) {
  RootBuilder scratch;  // a place for the folders this test makes; removed with it
  // The values are copied into strings because the pointer from getenv may not survive the changes
  // to the environment below; the null check covers a variable that is not set.
  const std::string saved_root = std::getenv("TTFREFIT_ROOT") ? std::getenv("TTFREFIT_ROOT") : "";
  const std::string saved_xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";

  ::unsetenv("TTFREFIT_ROOT");
  ::setenv("XDG_DATA_HOME", (scratch.root() + "/data").c_str(), 1);
  // An empty root makes the system choose again from the environment, so this has to come after
  // the variables are changed.
  refit::standin::SetRoot("");
  const std::string per_user = scratch.root() + "/data/ttfrefit/root";
  EXPECT_EQ(refit::standin::Root(), per_user);
  std::ifstream settings(per_user + "/standin.conf");
  ASSERT_TRUE(settings.good()) << "the per-user root is created with its settings file";
  std::stringstream text;
  text << settings.rdbuf();
  EXPECT_EQ(text.str(), refit::standin::DefaultSettingsText());
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
  // The new per-user root uses the default settings, in which C is the host's "/".
  EXPECT_EQ(refit::standin::MapToHost("C:\\")->host, "/");

  ::setenv("TTFREFIT_ROOT", (scratch.root() + "/explicit").c_str(), 1);
  refit::standin::SetRoot("");
  EXPECT_EQ(refit::standin::Root(), scratch.root() + "/explicit");
  struct stat st;
  EXPECT_EQ(::stat((scratch.root() + "/explicit").c_str(), &st), 0);
  // The named folder itself is created, but no settings file is written into it, unlike in the
  // per-user case above.
  EXPECT_NE(::stat((scratch.root() + "/explicit/standin.conf").c_str(), &st), 0)
      << "a root named by the environment is used as it is";
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED) << "without settings, the defaults hold";

  // Puts the environment back for tests that run later in the same process; an empty saved value
  // stands for a variable that was not set.
  if (saved_root.empty()) {
    ::unsetenv("TTFREFIT_ROOT");
  } else {
    ::setenv("TTFREFIT_ROOT", saved_root.c_str(), 1);
  }
  if (saved_xdg.empty()) {
    ::unsetenv("XDG_DATA_HOME");
  } else {
    ::setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  }
}

}  // namespace

// Covers the sync setting: off by default, its value read without regard to case, and the last of
// several lines wins. An unknown value is reported and leaves it off.
TEST(SystemSettings, SyncSaysWhetherTheDialogProgramsFlushTheirRepairs) {
  std::vector<std::string> errors;
  EXPECT_FALSE(refit::standin::ParseSettings(refit::standin::DefaultSettingsText(), "/r", &errors)
                   .sync_repairs);
  EXPECT_TRUE(refit::standin::ParseSettings("sync = yes\n", "/r", &errors).sync_repairs);
  EXPECT_TRUE(refit::standin::ParseSettings("sync = YES\n", "/r", &errors).sync_repairs);
  EXPECT_FALSE(
      refit::standin::ParseSettings("sync = yes\nsync = no\n", "/r", &errors).sync_repairs);
  // Checked before the bad value is parsed, so the list compared at the end can hold just that one
  // error.
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(refit::standin::ParseSettings("sync = maybe\n", "/r", &errors).sync_repairs);
  EXPECT_EQ(errors, std::vector<std::string>{"line 1: sync must be yes or no"});
}

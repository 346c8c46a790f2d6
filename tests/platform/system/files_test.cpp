// File search over a real folder, CFileFind, the null device, and file attributes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "afx_file_find.h"
#include "standin_system.h"
#include "win32_system.h"

namespace {

using refit::standin::DriveType;
using refit::standin::RootBuilder;
using refit::standin::Utf8ToAnsi;

std::vector<std::string> FindAll(const std::string& pattern, DWORD* error = nullptr) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  do {
    names.push_back(data.cFileName);
  } while (FindNextFileA(h, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  return names;
}

class SystemFind : public testing::Test {
 protected:
  void SetUp() override {
    c_ = root_.AddDrive('C');
    root_.AddDrive('A', DriveType::kRemovable, "", /*has_media=*/false);
    root_.AddFile("C:/fonts/x.TTF", "x");
    root_.AddFile("C:/fonts/b.ttf", "b");
    root_.AddFile("C:/fonts/notes.txt", "");
    root_.AddFile("C:/fonts/.hidden.ttf", "");
    root_.AddFile("C:/fonts/Sub/deep.ttf", "");
    root_.AddFile("C:/fonts/old.ttf.bak", "");
    root_.AddFolder("C:/empty");
    root_.Activate();
  }

  RootBuilder root_;
  std::string c_;
};

TEST_F(SystemFind, MatchesFolderEntriesWithoutCase) {
  const struct {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"C:\\fonts\\*.ttf", {".hidden.ttf", "b.ttf", "x.TTF"}},
      {"c:\\FONTS\\*.TTF", {".hidden.ttf", "b.ttf", "x.TTF"}},
      {"C:/fonts/*.*",
       {".", "..", ".hidden.ttf", "b.ttf", "notes.txt", "old.ttf.bak", "Sub", "x.TTF"}},
      {"C:\\fonts\\s*", {"Sub"}},
      {"C:\\fonts\\X.ttf", {"x.TTF"}},
      {"C:\\*", {"empty", "fonts"}},  // a drive's root has no "." and ".."
      {"C:\\empty\\*.*", {".", ".."}},
      {"C:\\fonts\\nul", {"nul"}},
      {"C:\\NUL", {"NUL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FindAll(c.pattern), c.names);
  }
}

// A folder lists its entries in the order of their upper-cased names, byte order of the names
// breaking ties, whatever the host's order: names alike in their first eight bytes or more,
// a name that begins another, names differing only in case, and a name that is not ASCII.
TEST_F(SystemFind, ListsByUpperCasedNameThenByBytes) {
  const std::string yan = Utf8ToAnsi("雁丘");
  for (const char* name : {"longprefix_b2", "_x", "longprefix_A", "long", "LONGPREFIX_a", "Z",
                           "longprefi", "雁丘", "Long", "longprefix_b"}) {
    root_.AddFolder(std::string("C:/order/") + name);
  }
  EXPECT_EQ(
      FindAll("C:\\order\\*"),
      (std::vector<std::string>{".", "..", "Long", "long", "longprefi", "LONGPREFIX_a",
                                "longprefix_A", "longprefix_b", "longprefix_b2", "Z", "_x", yan}));
}

TEST_F(SystemFind, FailuresSayWhy) {
  const struct {
    const char* pattern;
    DWORD error;
  } cases[] = {
      {"C:\\fonts\\*.otf", ERROR_FILE_NOT_FOUND},
      {"C:\\empty\\*.ttf", ERROR_FILE_NOT_FOUND},
      {"C:\\missing\\*.*", ERROR_PATH_NOT_FOUND},
      {"C:\\missing\\nul", ERROR_PATH_NOT_FOUND},  // nul answers only in existing folders
      {"C:\\fonts\\x.TTF\\nul", ERROR_PATH_NOT_FOUND},
      {"A:\\*.*", ERROR_NOT_READY},  // removable drive without media
      {"A:\\nul", ERROR_NOT_READY},
      {"Q:\\*.*", ERROR_PATH_NOT_FOUND},
      {"C:\\fonts\\", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    DWORD error = 0;
    EXPECT_TRUE(FindAll(c.pattern, &error).empty());
    EXPECT_EQ(error, c.error);
  }
  WIN32_FIND_DATAA data;
  EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(&data)));
}

TEST_F(SystemFind, RelativePatternsUseTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\fonts"));
  EXPECT_EQ(FindAll("*.ttf"), (std::vector<std::string>{".hidden.ttf", "b.ttf", "x.TTF"}));
  EXPECT_EQ(FindAll("Sub\\*.ttf"), std::vector<std::string>{"deep.ttf"});
  EXPECT_EQ(FindAll("C:*.txt"), std::vector<std::string>{"notes.txt"});
}

TEST_F(SystemFind, FindDataCarriesAttributesSizeAndTime) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA("C:\\fonts\\b.ttf", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 1u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  // Seconds since 1601 put any file written now well after 2020 (13.2e9 s).
  const std::uint64_t t = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
  EXPECT_GT(t / 10000000ull, 13200000000ull);
  FindClose(h);
  h = FindFirstFileA("C:\\fonts\\Sub", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

TEST_F(SystemFind, CFileFindVisitsEveryEntryTheLastIncluded) {
  CFileFind finder;
  std::vector<std::string> paths, dots, folders;
  BOOL more = finder.FindFile("c:\\fonts\\*.*");
  ASSERT_TRUE(more);
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots()) {
      dots.push_back(std::string(finder.GetFileName()));
      continue;
    }
    paths.push_back(std::string(finder.GetFilePath()));
    if (finder.IsDirectory()) folders.push_back(std::string(finder.GetFileName()));
  }
  EXPECT_EQ(dots, (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(folders, std::vector<std::string>{"Sub"});
  EXPECT_EQ(paths, (std::vector<std::string>{"c:\\fonts\\.hidden.ttf", "c:\\fonts\\b.ttf",
                                             "c:\\fonts\\notes.txt", "c:\\fonts\\old.ttf.bak",
                                             "c:\\fonts\\Sub", "c:\\fonts\\x.TTF"}));
  EXPECT_FALSE(finder.FindNextFile());

  // A drive root keeps its backslash once; the null device answers for existing folders.
  ASSERT_TRUE(finder.FindFile("c:\\*.*"));
  finder.FindNextFile();
  EXPECT_STREQ(finder.GetFilePath(), "c:\\empty");
  EXPECT_STREQ(finder.GetRoot(), "c:\\");
  EXPECT_TRUE(finder.FindFile("C:\\FONTS\\SUB\\nul"));
  EXPECT_FALSE(finder.FindFile("C:\\FONTS\\NONE\\nul"));
  EXPECT_FALSE(finder.FindFile("A:\\nul"));
  ASSERT_TRUE(finder.FindFile("C:\\fonts\\Sub\\*.ttf"));
  EXPECT_FALSE(finder.FindNextFile()) << "the only match is the last one";
  EXPECT_STREQ(finder.GetFileName(), "deep.ttf");
  EXPECT_STREQ(finder.GetFileTitle(), "deep");
}

// Names GBK cannot spell, and names that are not UTF-8 at all, are found, listed and opened
// through the names the search gives back.
TEST_F(SystemFind, EveryHostNameIsFoundAndOpened) {
  const std::string names[] = {
      "한글.ttf",       "\U0001F600.ttf", "雁丘.ttf", "\xE9t\xE9.ttf", std::string("\xFF\xFE.ttf"),
      "back\\slash.ttf"};
  root_.AddFolder("C:/intl");
  for (const std::string& n : names) {
    std::ofstream(c_ + "/intl/" + n, std::ios::binary) << n;  // the builder would split at '\\'
  }
  std::vector<std::string> found = FindAll("C:\\intl\\*.ttf");
  ASSERT_EQ(found.size(), std::size(names));
  for (const std::string& n : names) {
    SCOPED_TRACE(testing::PrintToString(n));
    const std::string ansi = refit::standin::HostNameToAnsi(n);
    EXPECT_NE(std::find(found.begin(), found.end(), ansi), found.end());
    EXPECT_EQ(CString(ansi.c_str()).Find('\\'), -1) << "the name stays one path component";
    std::FILE* f = refit::standin::OpenStandInFile(("C:\\intl\\" + ansi).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    const std::size_t got = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, got), n);
    EXPECT_EQ(GetFileAttributesA(("C:\\intl\\" + ansi).c_str()), FILE_ATTRIBUTE_ARCHIVE);
  }
}

// Whether a search of `folder` for "*.*" lists a directory other than "." and "..": what
// HasSubfolder must answer without listing and describing every entry.
bool SearchListsASubfolder(const std::string& folder) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA((folder + "\\*.*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    const std::string name = data.cFileName;
    found |= (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..";
  } while (FindNextFileA(h, &data));
  FindClose(h);
  return found;
}

TEST_F(SystemFind, HasSubfolderAnswersAsTheSearchWould) {
  root_.AddFolder("C:/h/empty");
  root_.AddFile("C:/h/files/a.ttf", "a");
  root_.AddFolder("C:/h/sub/inner");
  root_.AddFolder("C:/h/hidden/.inner");
  root_.AddFolder("C:/h/target");
  root_.AddFolder("C:/h/folder_link");
  root_.AddFolder("C:/h/file_link");
  root_.AddFolder("C:/h/dangling");
  ASSERT_EQ(::symlink("../target", (c_ + "/h/folder_link/l").c_str()), 0);
  ASSERT_EQ(::symlink("../files/a.ttf", (c_ + "/h/file_link/l").c_str()), 0);
  ASSERT_EQ(::symlink("../nowhere", (c_ + "/h/dangling/l").c_str()), 0);
  // One folder among more files than one read of the entries takes (about 32 KiB of them),
  // wherever the host lists it.
  for (int i = 0; i < 1500; ++i) {
    root_.AddFile("C:/h/crowded/file_with_a_rather_long_name_" + std::to_string(i) + ".ttf");
  }
  root_.AddFolder("C:/h/crowded/the_folder");
  const struct {
    const char* path;
    bool has;
  } cases[] = {
      {"C:\\h\\empty", false},
      {"C:\\h\\files", false},
      {"C:\\h\\sub", true},
      {"C:\\h\\sub\\", true},
      {"c:\\H\\SUB", true},  // spelt otherwise than on disk
      {"C:\\h\\hidden", true},
      {"C:\\h\\folder_link", true},  // a link counts as what it leads to
      {"C:\\h\\file_link", false},
      {"C:\\h\\dangling", false},
      {"C:\\h\\crowded", true},
      {"C:\\h\\sub\\inner", false},
      {"C:\\", true},
      {"C:\\empty", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SearchListsASubfolder(c.path), c.has) << "the test's own expectation";
    EXPECT_EQ(refit::standin::HasSubfolder(c.path), std::optional<bool>(c.has));
  }
  const struct {
    const char* path;
    DWORD error;
  } failures[] = {
      {"C:\\h\\missing", ERROR_PATH_NOT_FOUND}, {"C:\\h\\files\\a.ttf", ERROR_PATH_NOT_FOUND},
      {"C:\\h\\nul", ERROR_PATH_NOT_FOUND},     {"A:\\", ERROR_NOT_READY},
      {"Q:\\", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.path);
    SetLastError(0);
    EXPECT_EQ(refit::standin::HasSubfolder(f.path), std::nullopt);
    EXPECT_EQ(GetLastError(), f.error);
  }
}

// A tree asks about the subfolders of one folder one after the other. Every answer follows the
// disk as it stands when asked: folders made or removed below, the folder itself removed and
// made anew or renamed and replaced, another root taking the drive over. Names with a trail
// byte of 0x5C, and spellings other than the disk's, are asked about between the others.
TEST_F(SystemFind, HasSubfolderFollowsTheDiskFromQuestionToQuestion) {
  namespace fs = std::filesystem;
  const std::string trail = Utf8ToAnsi("乗誠");  // both end in the byte 0x5C
  const std::string p = c_ + "/p";
  auto make = [&](const std::string& folder, bool with_inner) {
    fs::create_directories(p + "/" + folder + (with_inner ? "/inner" : ""));
  };
  auto expect = [&](const char* stage, const std::vector<std::pair<std::string, bool>>& cases) {
    SCOPED_TRACE(stage);
    // Twice round, so each path is asked about again after its siblings.
    for (int round = 0; round < 2; ++round) {
      for (const auto& [path, has] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SearchListsASubfolder(path), has) << "the test's own expectation";
        EXPECT_EQ(refit::standin::HasSubfolder(path), std::optional<bool>(has));
      }
    }
  };
  make("a", false);
  make("b", true);
  make("乗誠", true);
  expect("as made", {{"C:\\p\\a", false},
                     {"C:\\p\\b\\", true},
                     {"C:\\p\\" + trail, true},
                     {"c:\\P\\B", true},
                     {"C:\\p\\" + trail + "\\inner", false},
                     {"C:\\p\\b\\inner", false},
                     {"C:\\p\\a", false}});
  make("a", true);
  fs::remove(p + "/b/inner");
  expect("changed below", {{"C:\\p\\a", true}, {"C:\\p\\b", false}, {"C:\\p\\" + trail, true}});
  fs::rename(p, c_ + "/p_old");
  make("a", false);
  make("b", true);
  // A folder opened once stands for its path for a moment only.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  expect("renamed and replaced", {{"C:\\p\\a", false}, {"C:\\p\\b", true}});
  fs::remove_all(p);
  make("a", true);
  make("b", false);
  expect("removed and made anew", {{"C:\\p\\a", true}, {"C:\\p\\b", false}});
  EXPECT_EQ(refit::standin::HasSubfolder("C:\\p\\" + trail), std::nullopt) << "removed";
  {
    RootBuilder other;
    other.AddDrive('C');
    other.AddFolder("C:/p/a");
    other.AddFolder("C:/p/b/inner");
    other.Activate();
    expect("another root", {{"C:\\p\\a", false}, {"C:\\p\\b", true}});
  }
  root_.Activate();
  expect("the first root again", {{"C:\\p\\a", true}, {"C:\\p\\b", false}});
}

class SystemAttributes : public SystemFind {};

TEST_F(SystemAttributes, MapHostModesAndNames) {
  ASSERT_EQ(::chmod((c_ + "/fonts/b.ttf").c_str(), 0444), 0);
  const struct {
    const char* path;
    DWORD attributes;
  } cases[] = {
      {"C:\\fonts\\x.ttf", FILE_ATTRIBUTE_ARCHIVE},
      {"C:\\fonts\\b.ttf", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
      {"C:\\fonts\\.hidden.ttf", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
      {"C:\\fonts\\sub", FILE_ATTRIBUTE_DIRECTORY},
      {"C:\\", FILE_ATTRIBUTE_DIRECTORY},
      {"C:\\fonts\\missing", INVALID_FILE_ATTRIBUTES},
      {"A:\\x", INVALID_FILE_ATTRIBUTES},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileAttributesA(c.path), c.attributes) << c.path;
}

TEST_F(SystemAttributes, NormalMakesAReadOnlyFileWritable) {
  const std::string host = c_ + "/fonts/b.ttf";
  ASSERT_EQ(::chmod(host.c_str(), 0444), 0);
  EXPECT_TRUE(SetFileAttributesA("c:\\FONTS\\B.TTF", FILE_ATTRIBUTE_NORMAL));
  struct stat st;
  ASSERT_EQ(::stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "the owner gets write permission, nothing else changes";
  EXPECT_EQ(GetFileAttributesA("C:\\fonts\\b.ttf"), FILE_ATTRIBUTE_ARCHIVE);
  // The file can be opened for update now, as the repair does.
  std::FILE* f = refit::standin::OpenStandInFile("C:\\fonts\\b.ttf", "r+b");
  ASSERT_NE(f, nullptr);
  std::fclose(f);

  EXPECT_TRUE(
      SetFileAttributesA("C:\\fonts\\b.ttf", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(::stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(GetFileAttributesA("C:\\fonts\\b.ttf"),
            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  // A read-only file is not opened for writing, also when the superuser runs the program; it
  // still opens for reading.
  for (const char* mode : {"r+b", "wb", "ab"}) {
    EXPECT_EQ(refit::standin::OpenStandInFile("C:\\fonts\\b.ttf", mode), nullptr) << mode;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << mode;
  }
  std::FILE* reading = refit::standin::OpenStandInFile("C:\\fonts\\b.ttf", "rb");
  ASSERT_NE(reading, nullptr);
  std::fclose(reading);

  EXPECT_FALSE(SetFileAttributesA("C:\\fonts\\missing.ttf", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(SetFileAttributesA("A:\\x.ttf", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
}

}  // namespace

namespace {

// The whole file, or "" when it cannot be read.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// While a search is open, an entry it listed is opened (and its attributes set) relative to
// the searched folder, not through a link, and only while it is the file the search saw; a
// path no open search listed is opened as before, a link followed.
TEST_F(SystemFind, EntriesAreOpenedAsTheSearchListedThem) {
  const std::string shared = root_.AddFile("C:/shared/aa.ttf", "aa");
  root_.AddFile("C:/shared/mm.ttf", "mm");
  root_.AddFile("C:/shared/zz.ttf", "zz");
  const std::string folder = shared.substr(0, shared.rfind('/'));
  const std::string outside = c_ + "/system.ttf";
  { std::ofstream(outside, std::ios::binary) << "root's font"; }
  ASSERT_EQ(::chmod(outside.c_str(), 0444), 0);

  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA("C:\\shared\\*.ttf", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // After the listing: zz.ttf becomes a link to a font outside, another file replaces mm.ttf.
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/link").c_str()), 0);
  ASSERT_EQ(::rename((folder + "/link").c_str(), (folder + "/zz.ttf").c_str()), 0);
  { std::ofstream(folder + "/new", std::ios::binary) << "other"; }
  ASSERT_EQ(::rename((folder + "/new").c_str(), (folder + "/mm.ttf").c_str()), 0);

  const struct {
    const char* path;
    int error;             // 0: opened
    const char* contents;  // when opened
  } cases[] = {
      {"C:\\shared\\aa.ttf", 0, "aa"},
      {"C:\\shared\\mm.ttf", ESTALE, ""},
      {"C:\\shared\\zz.ttf", ESTALE, ""},  // a link now: not the file listed
      // Spelt otherwise than the search's folder: a path as any other, opened by its path.
      {"c:/shared/../shared/mm.ttf", 0, "other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    for (const char* mode : {"rb", "r+b"}) {
      errno = 0;
      std::FILE* f = refit::standin::OpenStandInFile(c.path, mode);
      if (c.error == 0) {
        ASSERT_NE(f, nullptr) << std::strerror(errno);
        char bytes[8] = {};
        EXPECT_GT(std::fread(bytes, 1, sizeof bytes - 1, f), 0u);
        EXPECT_STREQ(bytes, c.contents);
        std::fclose(f);
      } else {
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(errno, c.error);
      }
    }
  }
  // The listed files are gone from zz.ttf and mm.ttf: the font the link leads to keeps its
  // mode, and so does the file put in place.
  for (const char* path : {"C:\\shared\\zz.ttf", "C:\\shared\\mm.ttf"}) {
    EXPECT_FALSE(SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(ModeOf(outside), 0444u);
  EXPECT_FALSE(SetFileAttributesA("C:\\shared\\mm.ttf", FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(ModeOf(folder + "/mm.ttf") & 0200, 0u);
  EXPECT_TRUE(SetFileAttributesA("C:\\shared\\aa.ttf", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ModeOf(shared) & 0222, 0u);
  EXPECT_EQ(Contents(outside), "root's font");
  EXPECT_TRUE(FindClose(h));

  // A link the search listed as a link: its attributes are its own, and it is not opened.
  h = FindFirstFileA("C:\\shared\\zz.ttf", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileAttributesA("C:\\shared\\zz.ttf", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(ModeOf(outside), 0444u);
  errno = 0;
  EXPECT_EQ(refit::standin::OpenStandInFile("C:\\shared\\zz.ttf", "rb"), nullptr);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_TRUE(FindClose(h));

  // Once the search is closed the path is taken as named: the link is followed.
  std::FILE* f = refit::standin::OpenStandInFile("C:\\shared\\zz.ttf", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

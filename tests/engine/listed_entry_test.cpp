// A font named by a folder listing: opened relative to the listed folder, without following a
// link unless asked, and only when it is the file the listing saw; the check before the first
// write looks at the same entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/font_repair.h"
#include "tests/support/font_builder.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

using engine::FailureKind;
using engine::ListedEntry;
using engine::RebaseEngine;

// A font every repair writes: stringOffset off by 4 and every checksum wrong.
std::string FontNeedingRepair() {
  FontOptions options;
  options.checksums = Checksums::kWrong;
  options.string_offset = static_cast<std::uint16_t>(BuildFont(options).storage_start + 4);
  return BuildFont(options).bytes;
}

// A shared folder with the entry zz.ttf, a font outside it that a link can lead to, and the
// listed folder's descriptor.
class ListedFolder {
 public:
  ListedFolder() {
    EXPECT_EQ(::mkdir(dir_.File("shared").c_str(), 0777), 0);
    EXPECT_EQ(::mkdir(dir_.File("outside").c_str(), 0755), 0);
    WriteFontFile(entry(), font_);
    WriteFontFile(outside(), font_);
    fd_ = ::open(dir_.File("shared").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
  }
  ~ListedFolder() { ::close(fd_); }

  // The entry as a listing sees it: its own status, or with `follow` its target's.
  ListedEntry List(bool follow) const {
    struct stat status {};
    EXPECT_EQ(::fstatat(fd_, "zz.ttf", &status, follow ? 0 : AT_SYMLINK_NOFOLLOW), 0);
    return ListedEntry{fd_, "zz.ttf", static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino), follow};
  }
  std::string entry() const { return dir_.File("shared/zz.ttf"); }
  std::string outside() const { return dir_.File("outside/root.ttf"); }
  const std::string& font() const { return font_; }
  std::string File(const char* name) const { return dir_.File(name); }

 private:
  ScratchDir dir_;
  std::string font_ = FontNeedingRepair();
  int fd_ = -1;
};

enum class Change {
  kNone,           // the entry is as listed
  kLinkToOutside,  // replaced by a link to the font outside
  kOtherFile,      // another file renamed over it
  kRemoved,        // gone
  kListedLink,     // a link to the font outside when listed, and still
  kReadOnly,       // as listed, without its owner's write bit
};

struct ListedCase {
  const char* label;
  Change change;
  bool follow;
  bool dry_run;
  bool ok;
  FailureKind failure;
  const char* error;    // part of the reason, when it fails
  bool entry_repaired;  // the file at the entry (or the outside font, through a followed link)
};

void PrintTo(const ListedCase& c, std::ostream* out) {
  *out << c.label;
}

class EngineListedEntry : public ::testing::TestWithParam<ListedCase> {};

TEST_P(EngineListedEntry, OpensOnlyTheFileTheListingSaw) {
  const ListedCase& c = GetParam();
  ListedFolder folder;
  if (c.change == Change::kListedLink) {
    ASSERT_EQ(::unlink(folder.entry().c_str()), 0);
    ASSERT_EQ(::symlink(folder.outside().c_str(), folder.entry().c_str()), 0);
  }
  if (c.change == Change::kReadOnly) {
    ASSERT_EQ(::chmod(folder.entry().c_str(), 0444), 0);
  }
  const ListedEntry entry = folder.List(c.follow);
  // What happens between the listing and the repair.
  const std::string other = folder.File("shared/other.ttf");
  switch (c.change) {
    case Change::kLinkToOutside:
      ASSERT_EQ(::symlink(folder.outside().c_str(), folder.File("shared/link").c_str()), 0);
      ASSERT_EQ(::rename(folder.File("shared/link").c_str(), folder.entry().c_str()), 0);
      break;
    case Change::kOtherFile:
      WriteFontFile(other, folder.font());
      ASSERT_EQ(::rename(other.c_str(), folder.entry().c_str()), 0);
      break;
    case Change::kRemoved:
      ASSERT_EQ(::unlink(folder.entry().c_str()), 0);
      break;
    default:
      break;
  }
  const bool entry_is_file = c.change != Change::kLinkToOutside && c.change != Change::kListedLink;
  const std::string entry_before = entry_is_file ? ReadFileBytes(folder.entry()) : "";

  RebaseEngine engine;
  std::string console;
  engine.SetConsole([&console](std::string_view text) { console += text; });
  const engine::RepairOutcome outcome = c.dry_run ? engine.CheckFont(folder.entry(), entry)
                                                  : engine.RepairFont(folder.entry(), entry);
  EXPECT_EQ(outcome.ok, c.ok) << outcome.error;
  EXPECT_EQ(outcome.failure, c.failure) << outcome.error;
  if (!c.ok) {
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    EXPECT_FALSE(outcome.bytes_changed);
    EXPECT_EQ(console, "The file 'data2' was not opened\n");
  }
  // Through a followed link the outside font is the listed file; otherwise it is never touched.
  const bool outside_is_entry = c.change == Change::kListedLink && c.follow;
  EXPECT_EQ(ReadFileBytes(folder.outside()) != folder.font(), outside_is_entry && c.entry_repaired)
      << "the font outside the folder";
  if (entry_is_file && c.change != Change::kRemoved) {
    EXPECT_EQ(ReadFileBytes(folder.entry()) != entry_before, c.entry_repaired);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineListedEntry,
    ::testing::Values(
        ListedCase{"as listed", Change::kNone, false, false, true, FailureKind::kNone, "", true},
        ListedCase{"as listed, checked", Change::kNone, false, true, true, FailureKind::kNone, "",
                   false},
        ListedCase{"link swapped in", Change::kLinkToOutside, false, false, false,
                   FailureKind::kChangedDuringRepair,
                   "changed after the listing: it is now a symbolic link, which is not followed",
                   false},
        ListedCase{"link swapped in, checked", Change::kLinkToOutside, false, true, false,
                   FailureKind::kChangedDuringRepair, "it is now a symbolic link", false},
        // Links followed: the link leads elsewhere than the file the listing saw.
        ListedCase{"link swapped in, links followed", Change::kLinkToOutside, true, false, false,
                   FailureKind::kChangedDuringRepair,
                   "the folder's entry changed after the listing: it is no longer the file", false},
        ListedCase{"other file renamed over it", Change::kOtherFile, false, false, false,
                   FailureKind::kChangedDuringRepair, "changed after the listing", false},
        ListedCase{"removed", Change::kRemoved, false, false, false, FailureKind::kCannotOpen,
                   "No such file or directory", false},
        ListedCase{"listed link, not followed", Change::kListedLink, false, false, false,
                   FailureKind::kNotRegularFile,
                   "the folder's entry is a symbolic link, which is not followed", false},
        ListedCase{"listed link, followed", Change::kListedLink, true, false, true,
                   FailureKind::kNone, "", true},
        ListedCase{"read-only", Change::kReadOnly, false, false, false, FailureKind::kReadOnly,
                   "Permission denied", false},
        ListedCase{"read-only, checked", Change::kReadOnly, false, true, true, FailureKind::kNone,
                   "", false}));

// Listings of what is no entry of the folder, or not a file: refused before anything is read.
TEST(EngineListedEntryNames, WhatIsNoFileOfTheFolderIsRefused) {
  ListedFolder folder;
  ASSERT_EQ(::mkdir(folder.File("shared/sub").c_str(), 0755), 0);
  WriteFontFile(folder.File("shared/sub/zz.ttf"), folder.font());
  ListedEntry listed = folder.List(false);
  struct stat sub {};
  ASSERT_EQ(::stat(folder.File("shared/sub").c_str(), &sub), 0);
  struct Case {
    const char* label;
    std::string name;
    bool is_sub;  // the listing's identity is the subfolder's
    bool dry_run;
    FailureKind failure;
    const char* error;
  };
  const Case cases[] = {
      {"the folder itself", ".", true, false, FailureKind::kCannotOpen, "Invalid argument"},
      {"the folder above", "..", false, true, FailureKind::kCannotOpen, "Invalid argument"},
      {"no name", "", false, false, FailureKind::kCannotOpen, "Invalid argument"},
      {"a path into a subfolder", "sub/zz.ttf", false, false, FailureKind::kCannotOpen,
       "Invalid argument"},
      {"a subfolder", "sub", true, false, FailureKind::kNotRegularFile, "Is a directory"},
      {"a subfolder, checked", "sub", true, true, FailureKind::kNotRegularFile, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ListedEntry entry = listed;
    entry.name = c.name;
    if (c.is_sub) {
      entry.device = static_cast<std::uint64_t>(sub.st_dev);
      entry.inode = static_cast<std::uint64_t>(sub.st_ino);
    }
    RebaseEngine engine;
    const engine::RepairOutcome outcome =
        c.dry_run ? engine.CheckFont(folder.File("shared/") + c.name, entry)
                  : engine.RepairFont(folder.File("shared/") + c.name, entry);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(outcome.failure, c.failure) << outcome.error;
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    EXPECT_EQ(ReadFileBytes(folder.entry()), folder.font());
    EXPECT_EQ(ReadFileBytes(folder.File("shared/sub/zz.ttf")), folder.font());
  }
}

// The entry named by a path relative to the working folder: repaired as by its full path.
TEST(EngineListedEntryNames, ARelativePathToTheEntryServesAsItsFullPath) {
  ListedFolder folder;
  const ListedEntry entry = folder.List(false);
  const int working = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(working, 0);
  ASSERT_EQ(::chdir(folder.File("shared").c_str()), 0);
  RebaseEngine engine;
  const engine::RepairOutcome checked = engine.CheckFont("zz.ttf", entry);
  const engine::RepairOutcome outcome = engine.RepairFont("zz.ttf", entry);
  ASSERT_EQ(::fchdir(working), 0);
  ::close(working);
  EXPECT_TRUE(checked.ok) << checked.error;
  EXPECT_TRUE(checked.bytes_changed);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.bytes_changed);
  const std::string repaired = ReadFileBytes(folder.entry());
  EXPECT_NE(repaired, folder.font());
  // As a repair by the full path leaves it.
  const std::string reference = folder.File("outside/reference.ttf");
  WriteFontFile(reference, folder.font());
  ASSERT_TRUE(RebaseEngine().RepairFont(reference).ok);
  EXPECT_EQ(ReadFileBytes(reference), repaired);
}

// A link put in place of the entry while the repair waits for the file's lock, leading to the
// same file moved out of the folder: the entry no longer names the file, so nothing is written
// (a path check that follows the link would find the same inode and write).
TEST(EngineListedEntryRace, AnEntryReplacedDuringTheRepairFailsItUntouched) {
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "links followed" : "links not followed");
    ListedFolder folder;
    const ListedEntry entry = folder.List(follow);
    const int holder = ::open(folder.entry().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);

    engine::RepairOutcome outcome;
    std::thread repair([&] {
      RebaseEngine engine;
      engine.SetLockWait(std::chrono::seconds(10));
      outcome = engine.RepairFont(folder.entry(), entry);
    });
    // The engine has the file open (it waits for the lock) once a second descriptor of it is
    // there besides the holder's.
    struct stat held {};
    ASSERT_EQ(::fstat(holder, &held), 0);
    for (int tries = 0; tries < 500 && held.st_nlink > 0; ++tries) {
      int open_count = 0;
      for (int fd = 3; fd < 256; ++fd) {
        struct stat status {};
        if (fd != holder && ::fstat(fd, &status) == 0 && status.st_ino == held.st_ino &&
            status.st_dev == held.st_dev) {
          ++open_count;
        }
      }
      if (open_count > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string moved = folder.File("outside/moved.ttf");
    ASSERT_EQ(::rename(folder.entry().c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(moved.c_str(), folder.entry().c_str()), 0);
    ::close(holder);  // lets go of the lock
    repair.join();

    if (follow) {
      // Links followed: the entry still leads to the file, which the listing saw.
      EXPECT_TRUE(outcome.ok) << outcome.error;
      EXPECT_NE(ReadFileBytes(moved), folder.font());
    } else {
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(outcome.failure, FailureKind::kChangedDuringRepair);
      EXPECT_NE(outcome.error.find("the folder's entry was replaced or removed during the repair"),
                std::string::npos)
          << outcome.error;
      EXPECT_FALSE(outcome.bytes_changed);
      EXPECT_EQ(ReadFileBytes(moved), folder.font());
    }
  }
}

}  // namespace
}  // namespace refit::test

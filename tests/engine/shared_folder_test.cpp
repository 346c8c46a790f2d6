// Repairs in folders that other users can write: what a second user plants where records are
// looked for (a forged record, a link, a file replacing a record) is never applied and never
// stops a repair for good; a record, whoever wrote it, puts bytes back only where a repair
// writes; a record lost to a power loss is settled by the font's own sums; killed runs' record
// files do not pile up; the messages say where records could not go; and where a call that
// recovery or forgetting makes fails, the report says so and the next repair ends as it should.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "engine/commit_journal.h"
#include "engine/font_repair.h"
#include "tests/engine/commit_subjects.h"
#include "tests/support/coverage_flush.h"
#include "tests/support/font_builder.h"
#include "tests/support/sfnt_reader.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

using engine::FailureKind;
using engine::RepairOutcome;

constexpr uid_t kOtherUser = 65534;  // nobody

std::string Contains(const std::string& text, const std::string& part) {
  return text.find(part) == std::string::npos ? "\"" + part + "\" not in: " + text : "";
}

RepairOutcome Repair(const std::string& path, bool check = false,
                     const engine::WriteProbe& probe = nullptr) {
  engine::RebaseEngine repair;
  repair.SetWriteProbe(probe);
  repair.SetLockWait(std::chrono::milliseconds(200));
  return check ? repair.CheckFont(path) : repair.RepairFont(path);
}

// Runs `body` in a child process; its text comes back through a pipe.
std::string InChild(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const std::string text = body();
    (void)!::write(pipe_fds[1], text.data(), text.size());
    FlushAndExit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
}

// Runs `body` in a child process as `user`; its text comes back. A note when the child could
// not become that user.
std::string AsUser(uid_t user, const std::function<std::string()>& body) {
  return InChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
        ::setresuid(user, user, user) != 0) {
      return "cannot become user " + std::to_string(user);
    }
    return body();
  });
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? resolved : path;
}

std::string Attribute(const std::string& path) {
  char value[4096];
  const ssize_t length = ::getxattr(path.c_str(), engine::kRecordAttribute, value, sizeof value);
  return length < 0 ? "" : std::string(value, static_cast<std::size_t>(length));
}

void SetAttribute(const std::string& path, const std::string& value) {
  ASSERT_EQ(::setxattr(path.c_str(), engine::kRecordAttribute, value.data(), value.size(), 0), 0)
      << std::strerror(errno);
}

engine::FileIdentity IdentityOf(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size)};
}

// A font that needs the repair, its sums right (so that it is whole as it stands) or wrong. Its
// repair is more than one positioned write, so that its commit takes a record.
std::string FontNeedingRepair(Checksums checksums = Checksums::kWrong) {
  FontOptions options;
  options.storage_gap = 4;
  options.checksums = checksums;
  options.maxp_num_glyphs = 1;
  options.is_fixed_pitch = 1;
  return BuildFont(AcrossPages(options)).bytes;
}

// The font as an uninterrupted repair leaves it.
std::string Repaired(const std::string& bytes, const std::string& scratch_path) {
  WriteFontFile(scratch_path, bytes);
  const RepairOutcome outcome = Repair(scratch_path);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  const std::string repaired = ReadFileBytes(scratch_path);
  std::remove(scratch_path.c_str());
  return repaired;
}

// The font `before` with the first byte of its repair to `after` written.
std::string HalfWritten(std::string before, const std::string& after) {
  const std::size_t first = DifferingBytes(before, after)[0];
  before[first] = after[first];
  return before;
}

// A record of the repair from `before` to `after` for the font at `path`, half of it written.
engine::JournalRecord RecordOf(const std::string& path, const std::string& before,
                               const std::string& after) {
  engine::JournalRecord record;
  record.identity = IdentityOf(path);
  record.font_path = RealPath(path);
  for (std::size_t at : DifferingBytes(before, after)) {
    record.runs.push_back({at, before.substr(at, 1), after.substr(at, 1)});
  }
  return record;
}

// A ramfs folder (no extended attributes: records are files found by their names) and a tmpfs
// folder (the suite's usual kind, with attributes), both writable by everyone, and the state
// folder in a scratch folder of this user's.
class SharedFolder : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    ramfs_ = ::mount("ramfs", ram_.path().c_str(), "ramfs", 0, nullptr) == 0;
    tmpfs_ = ::mount("tmpfs", tmp_.path().c_str(), "tmpfs", 0, "size=8m") == 0;
    if (!ramfs_ || !tmpfs_ || ::geteuid() != 0) {
      GTEST_SKIP() << "needs root and ramfs and tmpfs mounts (" << std::strerror(errno) << ")";
    }
    for (const ScratchDir* dir : {&ram_, &tmp_}) ::chmod(dir->path().c_str(), 0777);
    if (AsUser(kOtherUser, [] { return std::string("ok"); }) != "ok") {
      GTEST_SKIP() << "cannot run a child as user " << kOtherUser;
    }
  }
  void TearDown() override {
    if (ramfs_) ::umount2(ram_.path().c_str(), MNT_DETACH);
    if (tmpfs_) ::umount2(tmp_.path().c_str(), MNT_DETACH);
    ::unsetenv("XDG_STATE_HOME");
  }

  ScratchDir state_;
  ScratchDir ram_;
  ScratchDir tmp_;
  ScratchDir scratch_;
  bool ramfs_ = false;
  bool tmpfs_ = false;
};

// A child process that holds a write lock on `path`, as a live repair holds its record file,
// until it is killed; -1 when it could not take the lock.
pid_t HoldWriteLock(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) (void)!::write(ready[1], "x", 1);
    ::close(ready[1]);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte;
  const bool held = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!held) {
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    return -1;
  }
  return holder;
}

// Writes `bytes` to `path` as the other user, mode 0644.
std::string PlantFile(const std::string& path, const std::string& bytes) {
  return AsUser(kOtherUser, [&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return std::string("open: ") + std::strerror(errno);
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return std::string(ok ? "ok" : "write failed");
  });
}

TEST_F(SharedFolder, WhatAnotherUserPlantsAtTheRecordsNameIsPassedOver) {
  const std::string font = FontNeedingRepair();
  const std::string repaired = Repaired(font, scratch_.File("reference.ttf"));
  const std::string decoy = scratch_.File("decoy.ttf");
  WriteFontFile(decoy, font);
  struct Case {
    const char* label;
    std::function<std::string(const std::string& path, const std::string& record)> plant;
  };
  const Case cases[] = {
      {"a forged record",
       [&](const std::string& path, const std::string& record_path) {
         // Every run claims the font holds its "after" bytes, so a roll back would write the
         // attacker's "before" bytes: 160 of them over the naming strings.
         engine::JournalRecord forged;
         forged.identity = IdentityOf(path);
         forged.font_path = RealPath(path);
         const std::size_t at = font.size() - 200;
         forged.runs.push_back({at, std::string(160, 'X'), font.substr(at, 160)});
         return PlantFile(record_path, engine::EncodeJournal(forged));
       }},
      {"a link to another font",
       [&](const std::string&, const std::string& record_path) {
         return AsUser(kOtherUser, [&] {
           return std::string(::symlink(decoy.c_str(), record_path.c_str()) == 0 ? "ok" : "no");
         });
       }},
      {"a FIFO", [&](const std::string&, const std::string& record_path) {
         return AsUser(kOtherUser, [&] {
           return std::string(::mkfifo(record_path.c_str(), 0644) == 0 ? "ok" : "no");
         });
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = ram_.File("font.ttf");
    WriteFontFile(path, font);
    const std::string record_path = engine::JournalBesideFont(RealPath(path));
    ASSERT_EQ(c.plant(path, record_path), "ok");
    // Twice: the first repair does not make the second one fail.
    for (int round = 0; round < 2; ++round) {
      const RepairOutcome outcome = Repair(path);
      ASSERT_TRUE(outcome.ok) << outcome.error;
      EXPECT_FALSE(outcome.recovered);
      EXPECT_EQ(Contains(outcome.recovery, "passed over " + record_path), "");
      EXPECT_TRUE(ReadFileBytes(path) == repaired);
    }
    struct stat planted {};
    ASSERT_EQ(::lstat(record_path.c_str(), &planted), 0) << "the other user's file stays";
    EXPECT_EQ(planted.st_uid, kOtherUser);
    EXPECT_TRUE(ReadFileBytes(decoy) == font);
    EXPECT_FALSE(FileExists(engine::JournalInStateFolder(RealPath(path))));
    std::remove(record_path.c_str());
    std::remove(path.c_str());
  }
}

TEST_F(SharedFolder, AnotherUsersFileAtTheRecordsNameIsNotRemovedByACommit) {
  // With attributes, where the thread's record file fails (step 0), a commit makes a record file
  // of the font's own and replaces a leftover of its own there; another user's file stays, and
  // the record goes to the state folder.
  const std::string font = FontNeedingRepair();
  const std::string repaired = Repaired(font, scratch_.File("reference.ttf"));
  const std::string path = tmp_.File("font.ttf");
  WriteFontFile(path, font);
  const std::string beside = engine::JournalBesideFont(RealPath(path));
  ASSERT_EQ(PlantFile(beside, "not a record"), "ok");
  std::string named;  // what the font's attribute named during the commit
  const RepairOutcome outcome = Repair(path, false, [&](unsigned step) {
    if (!Attribute(path).empty()) named = Attribute(path);
    return step != 0;
  });
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(named, engine::JournalInStateFolder(RealPath(path)));
  EXPECT_TRUE(ReadFileBytes(path) == repaired);
  EXPECT_EQ(ReadFileBytes(beside), "not a record");
  EXPECT_EQ(Attribute(path), "");
}

TEST_F(SharedFolder, ARecordOfOursThatOthersCouldHaveChangedIsNotApplied) {
  const std::string font = FontNeedingRepair();
  const std::string repaired = Repaired(font, scratch_.File("reference.ttf"));
  const std::string path = ram_.File("font.ttf");
  const std::string half = HalfWritten(font, repaired);
  struct Case {
    const char* label;
    std::function<void(const std::string& record_path)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"writable by others", [](const std::string& p) { ::chmod(p.c_str(), 0666); },
       "others may write it"},
      {"writable by its group", [](const std::string& p) { ::chmod(p.c_str(), 0620); },
       "others may write it"},
      {"a second link",
       [&](const std::string& p) { ASSERT_EQ(::link(p.c_str(), ram_.File("x").c_str()), 0); },
       "2 links"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFontFile(path, half);
    const std::string record_path = engine::JournalBesideFont(RealPath(path));
    WriteFontFile(record_path, engine::EncodeJournal(RecordOf(path, font, repaired)));
    ::chmod(record_path.c_str(), 0600);
    c.spoil(record_path);
    for (bool check : {true, false}) {
      const RepairOutcome outcome = Repair(path, check);
      EXPECT_FALSE(outcome.ok);
      EXPECT_FALSE(outcome.bytes_changed);
      EXPECT_EQ(outcome.failure, FailureKind::kChangedDuringRepair);
      EXPECT_EQ(Contains(outcome.error, record_path), "");
      EXPECT_EQ(Contains(outcome.error, c.reason), "");
      EXPECT_TRUE(ReadFileBytes(path) == half);
    }
    EXPECT_TRUE(FileExists(record_path));
    std::remove(record_path.c_str());
    std::remove(ram_.File("x").c_str());
  }
}

// Where a record aims outside the fields a repair writes: the table directory's offsets and
// lengths, the tables' other fields, the naming strings, the glyphs, and runs that reach past a
// field's end. Each is refused with the font untouched; a run on a field itself is applied.
TEST_F(SharedFolder, ARecordPutsBytesBackOnlyWhereARepairWrites) {
  const std::string font = FontNeedingRepair();
  const std::string repaired = Repaired(font, scratch_.File("reference.ttf"));
  const SfntView view = ReadSfnt(repaired);
  auto table = [&](const char* tag) -> std::size_t {
    const DirectoryEntry* entry = view.Find(tag);
    EXPECT_NE(entry, nullptr) << tag;
    return entry == nullptr ? 0 : entry->offset;
  };
  auto record_at = [&](const char* tag) -> std::size_t {
    for (std::size_t k = 0; k < view.directory.size(); ++k) {
      if (view.directory[k].tag == tag) return 12 + 16 * k;
    }
    ADD_FAILURE() << tag;
    return 0;
  };
  struct Case {
    const char* label;
    std::size_t position;
    std::size_t size;
    bool applied;
  };
  const Case cases[] = {
      {"the sfnt version", 0, 4, false},
      {"numTables", 4, 2, false},
      {"a directory tag", record_at("name"), 4, false},
      {"a directory offset", record_at("glyf") + 8, 4, false},
      {"a directory length", record_at("loca") + 12, 4, false},
      {"head.magicNumber", table("head") + 12, 4, false},
      {"past checkSumAdjustment's end", table("head") + 10, 4, false},
      {"maxp.maxPoints", table("maxp") + 6, 2, false},
      {"post.underlinePosition", table("post") + 8, 2, false},
      {"the naming table's count", table("name") + 2, 2, false},
      {"a name record's nameID", table("name") + 6 + 6, 2, false},
      {"a name record's length", table("name") + 6 + 8, 2, false},
      {"the naming strings", table("name") + view.string_offset, 8, false},
      {"the glyphs", table("glyf"), 16, false},
      {"loca", table("loca"), 4, false},
      {"a directory checksum", record_at("glyf") + 4, 4, true},
      {"maxp.numGlyphs", table("maxp") + 4, 2, true},
      {"a name record's offset", table("name") + 6 + 10, 2, true},
  };
  for (bool attributes : {true, false}) {
    const std::string path = (attributes ? tmp_ : ram_).File("font.ttf");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (attributes ? " (attribute)" : " (by name)"));
      WriteFontFile(path, repaired);
      engine::JournalRecord record;
      record.identity = IdentityOf(path);
      record.font_path = RealPath(path);
      // Claims the font holds its "after" bytes (it does) and would put back others.
      std::string before = repaired.substr(c.position, c.size);
      for (char& byte : before) byte = static_cast<char>(byte ^ 0x5A);
      record.runs.push_back({c.position, before, repaired.substr(c.position, c.size)});
      const std::string record_path = engine::JournalBesideFont(RealPath(path));
      WriteFontFile(record_path, engine::EncodeJournal(record));
      ::chmod(record_path.c_str(), 0600);
      if (attributes) SetAttribute(path, record_path.substr(record_path.rfind('/') + 1));
      const RepairOutcome outcome = Repair(path);
      if (c.applied) {
        EXPECT_TRUE(outcome.recovered) << outcome.error;
        EXPECT_FALSE(FileExists(record_path));
      } else {
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(Contains(outcome.error, "outside the fields a repair writes"), "");
        EXPECT_TRUE(ReadFileBytes(path) == repaired);
        EXPECT_TRUE(FileExists(record_path));
      }
      if (attributes) ::removexattr(path.c_str(), engine::kRecordAttribute);
      std::remove(record_path.c_str());
    }
  }
}

// A record lost to a power loss (the attribute reached the disk, the record did not, or not
// whole) or replaced by another user: the font's own sums settle it.
TEST_F(SharedFolder, ALostRecordIsSettledByTheFontsOwnSums) {
  struct Case {
    const char* label;
    // Leaves the record file that the attribute `name` names; true when it should be there.
    std::function<void(const std::string& record_path)> leave;
  };
  const std::string half_record = "TTFREFITJ1\n";
  const Case cases[] = {
      {"missing", [](const std::string&) {}},
      {"cut short",
       [&](const std::string& p) {
         WriteFontFile(p, half_record);
         ::chmod(p.c_str(), 0600);
       }},
      {"replaced by another user's file",
       [&](const std::string& p) { ASSERT_EQ(PlantFile(p, half_record), "ok"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = ".ttfrefit-records-00000000abcd";
    const std::string path = tmp_.File("font.ttf");
    const std::string record_path = RealPath(tmp_.path()) + "/" + name;

    // Whole by its sums (before the repair here): the stale attribute goes, the repair goes on.
    const std::string whole = FontNeedingRepair(Checksums::kRight);
    const std::string repaired = Repaired(whole, scratch_.File("reference.ttf"));
    WriteFontFile(path, whole);
    SetAttribute(path, name);
    c.leave(record_path);
    RepairOutcome outcome = Repair(path, /*check=*/true);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Contains(outcome.recovery, "own sums show it whole"), "");
    EXPECT_EQ(Attribute(path), name) << "a check changes nothing";
    outcome = Repair(path);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(outcome.recovered);
    EXPECT_EQ(Contains(engine::DescribeOutcome(outcome), "dropped the stale attribute"), "");
    EXPECT_EQ(Attribute(path), "");
    EXPECT_TRUE(ReadFileBytes(path) == repaired);

    // Not whole by its sums: left alone, with what is known and the command that settles it.
    const std::string unknown = FontNeedingRepair(Checksums::kWrong);
    WriteFontFile(path, unknown);
    SetAttribute(path, name);
    c.leave(record_path);
    outcome = Repair(path);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.bytes_changed);
    EXPECT_EQ(Contains(outcome.error, "fontrefit --forget-record"), "");
    EXPECT_EQ(Contains(outcome.error, "is wrong"), "");
    EXPECT_TRUE(ReadFileBytes(path) == unknown);
    EXPECT_EQ(Attribute(path), name);
    engine::RebaseEngine forget;
    outcome = forget.ForgetRecord(path);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Contains(outcome.recovery, "forgot the record"), "");
    EXPECT_EQ(Attribute(path), "");
    EXPECT_TRUE(ReadFileBytes(path) == unknown);
    EXPECT_TRUE(Repair(path).ok);
    // Another user's file is never removed.
    struct stat planted {};
    if (::lstat(record_path.c_str(), &planted) == 0) {
      EXPECT_EQ(planted.st_uid, kOtherUser);
      std::remove(record_path.c_str());
    }
  }
}

// The bytes with every table checksum and head.checkSumAdjustment made right again.
std::string WithRightSums(std::string bytes) {
  const SfntView view = ReadSfnt(bytes);
  auto store32 = [&bytes](std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (24 - 8 * k));
  };
  const DirectoryEntry* head = view.Find("head");
  if (head != nullptr) store32(head->offset + 8, 0);
  for (std::size_t k = 0; k < view.directory.size(); ++k) {
    const DirectoryEntry& entry = view.directory[k];
    store32(12 + 16 * k + 4, WordSum(bytes, entry.offset, entry.length));
  }
  if (head != nullptr) store32(head->offset + 8, 0xB1B0AFBAu - WordSum(bytes, 0, bytes.size()));
  return bytes;
}

// A stale attribute (its record missing) over a font whose own sums do not show it whole, in
// each way they can fail: the font is left alone, and the message says what is wrong with it.
TEST_F(SharedFolder, AStaleAttributeOverAFontNotWholeByItsSumsLeavesItAlone) {
  const std::string whole = FontNeedingRepair(Checksums::kRight);
  const SfntView view = ReadSfnt(whole);
  const std::size_t head = view.Find("head")->offset;
  const std::size_t name = view.Find("name")->offset;
  struct Case {
    const char* label;
    std::function<std::string(std::string)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"no font header",
       [&](std::string bytes) {
         for (std::size_t k = 0; k < view.directory.size(); ++k) {
           if (view.directory[k].tag == "head") bytes.replace(12 + 16 * k, 4, "hexd");
         }
         return bytes;
       },
       "it has no font header to check its sum against"},
      {"a table cut short", [](std::string bytes) { return bytes.substr(0, bytes.size() - 6); },
       "runs past the end of the file"},
      {"a table's checksum wrong",
       [&](std::string bytes) {
         bytes[name + 6 + 12 * 0 + 4] ^= 1;  // the first record's languageID
         return bytes;
       },
       "the checksum of table 'name' is wrong"},
      {"checkSumAdjustment wrong",
       [&](std::string bytes) {
         bytes[head + 11] ^= 1;
         return bytes;
       },
       "checkSumAdjustment is wrong"},
      {"more name records than the naming table holds",
       [&](std::string bytes) {
         bytes[name + 2] = '\x7F';
         return WithRightSums(bytes);
       },
       "the naming table does not hold its records"},
      {"a name record's string outside the naming table",
       [&](std::string bytes) {
         bytes[name + 6 + 10] = '\x7F';  // the first record's offset
         return WithRightSums(bytes);
       },
       "name record 0's string lies outside the naming table"},
  };
  const std::string attribute = ".ttfrefit-records-00000000abcd";  // names no file
  const std::string path = tmp_.File("font.ttf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string spoilt = c.spoil(whole);
    ASSERT_NE(spoilt, whole);
    WriteFontFile(path, spoilt);
    SetAttribute(path, attribute);
    for (bool check : {true, false}) {
      const RepairOutcome outcome = Repair(path, check);
      EXPECT_FALSE(outcome.ok);
      EXPECT_FALSE(outcome.bytes_changed);
      EXPECT_EQ(outcome.failure, FailureKind::kChangedDuringRepair);
      EXPECT_EQ(Contains(outcome.error, "is missing"), "");
      EXPECT_EQ(Contains(outcome.error, c.reason), "");
      EXPECT_EQ(Contains(outcome.error, "fontrefit --forget-record"), "");
    }
    EXPECT_TRUE(ReadFileBytes(path) == spoilt);
    EXPECT_EQ(Attribute(path), attribute);
    ::removexattr(path.c_str(), engine::kRecordAttribute);
  }
}

// A record file that the font's attribute names but that is not a record of ours as it stands:
// never applied, the font left alone, and the reason names the record.
TEST_F(SharedFolder, ARecordTheAttributeNamesIsAppliedOnlyWhenOurs) {
  const std::string font = FontNeedingRepair();
  const std::string repaired = Repaired(font, scratch_.File("reference.ttf"));
  const std::string path = tmp_.File("font.ttf");
  const std::string elsewhere = tmp_.File("records");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  constexpr uid_t kNoSuchUser = 54321;  // no entry in the user database
  struct Case {
    const char* label;
    uid_t font_owner;
    bool full_path;  // the attribute names the record by its full path, as in a state folder
    std::function<void(const std::string& record_path)> make;
    FailureKind kind;
    const char* reason;
  };
  auto owned_by = [](uid_t user) {
    return [user](const std::string& p) { ASSERT_EQ(::chown(p.c_str(), user, user), 0); };
  };
  const Case cases[] = {
      {"the font owner's, outside that owner's state folder", kOtherUser, true,
       owned_by(kOtherUser), FailureKind::kChangedDuringRepair,
       "it is not in its owner's state folder"},
      {"the font owner's, an owner the user database does not know", kNoSuchUser, true,
       owned_by(kNoSuchUser), FailureKind::kChangedDuringRepair,
       "it is not in its owner's state folder"},
      {"writable by its group", 0, false, [](const std::string& p) { ::chmod(p.c_str(), 0660); },
       FailureKind::kChangedDuringRepair, "others may write it (mode 0660)"},
      {"far larger than a record", 0, false,
       [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), off_t{300} << 20), 0); },
       FailureKind::kChangedDuringRepair, "bytes, far more than a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFontFile(path, font);
    ASSERT_EQ(::chown(path.c_str(), c.font_owner, c.font_owner), 0);
    const std::string record_path = c.full_path ? RealPath(elsewhere) + "/.font.ttf.refit-journal"
                                                : engine::JournalBesideFont(RealPath(path));
    WriteFontFile(record_path, engine::EncodeJournal(RecordOf(path, font, repaired)));
    ::chmod(record_path.c_str(), 0600);
    c.make(record_path);
    SetAttribute(path, c.full_path ? record_path : record_path.substr(record_path.rfind('/') + 1));
    for (bool check : {true, false}) {
      const RepairOutcome outcome = Repair(path, check);
      EXPECT_FALSE(outcome.ok);
      EXPECT_FALSE(outcome.bytes_changed);
      EXPECT_EQ(outcome.failure, c.kind);
      EXPECT_EQ(Contains(outcome.error, record_path + ", that the file's attribute"), "");
      EXPECT_EQ(Contains(outcome.error, c.reason), "");
      EXPECT_EQ(Contains(outcome.error, "the file was left alone"), "");
    }
    EXPECT_TRUE(ReadFileBytes(path) == font);
    EXPECT_TRUE(FileExists(record_path));
    ::removexattr(path.c_str(), engine::kRecordAttribute);
    std::remove(record_path.c_str());
  }

  // A full path that no file system can look up, and a record over bytes that are no font.
  WriteFontFile(path, font);
  const std::string unreadable = "/" + std::string(300, 'a') + ".refit-journal";
  SetAttribute(path, unreadable);
  RepairOutcome outcome = Repair(path);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.failure, FailureKind::kCannotOpen);
  EXPECT_EQ(
      Contains(outcome.error, "cannot read the record of an interrupted repair, " + unreadable),
      "");
  EXPECT_EQ(Contains(outcome.error, "File name too long"), "");
  EXPECT_TRUE(ReadFileBytes(path) == font);
  ::removexattr(path.c_str(), engine::kRecordAttribute);

  const std::string no_font(64, 'Z');
  WriteFontFile(path, no_font);
  engine::JournalRecord record;
  record.identity = IdentityOf(path);
  record.font_path = RealPath(path);
  record.runs.push_back({20, "AB", "ZZ"});
  const std::string record_path = engine::JournalBesideFont(RealPath(path));
  WriteFontFile(record_path, engine::EncodeJournal(record));
  ::chmod(record_path.c_str(), 0600);
  SetAttribute(path, record_path.substr(record_path.rfind('/') + 1));
  outcome = Repair(path);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.failure, FailureKind::kChangedDuringRepair);
  EXPECT_EQ(Contains(outcome.error, "cannot be checked against the font"), "");
  EXPECT_TRUE(ReadFileBytes(path) == no_font);
  EXPECT_TRUE(FileExists(record_path));
}

// fontrefit --forget-record: the font is taken as it is; only records of ours are removed, and
// never one that a live process holds.
TEST_F(SharedFolder, ForgettingARecordRemovesOnlyRecordsOfOurs) {
  const std::string font = FontNeedingRepair();
  auto forget = [](const std::string& path) {
    engine::RebaseEngine engine;
    return engine.ForgetRecord(path);
  };
  // Without attributes: the records found by name, beside the font and in the state folder.
  {
    const std::string path = ram_.File("font.ttf");
    WriteFontFile(path, font);
    const std::string beside = engine::JournalBesideFont(RealPath(path));
    const std::string state = engine::JournalInStateFolder(RealPath(path));
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(state).parent_path()) ||
                std::filesystem::is_directory(std::filesystem::path(state).parent_path()));
    for (const std::string& record : {beside, state}) {
      WriteFontFile(record, "TTFREFITJ1\n");
      ::chmod(record.c_str(), 0600);
    }
    RepairOutcome outcome = forget(path);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Contains(outcome.recovery, "forgot the record of an interrupted repair (" + beside +
                                             ", " + state + ")"),
              "");
    EXPECT_FALSE(FileExists(beside));
    EXPECT_FALSE(FileExists(state));
    EXPECT_TRUE(ReadFileBytes(path) == font);

    // Another user's file at the record's name is not ours to forget.
    ASSERT_EQ(PlantFile(beside, "TTFREFITJ1\n"), "ok");
    outcome = forget(path);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Contains(outcome.recovery, "nothing to forget"), "");
    EXPECT_TRUE(FileExists(beside));
    std::remove(beside.c_str());
  }
  // With attributes: the attribute goes; the record file it names only when no one holds it.
  const std::string path = tmp_.File("font.ttf");
  WriteFontFile(path, font);
  const std::string held = ".ttfrefit-records-0000000000aa";
  WriteFontFile(tmp_.File(held), "TTFREFITJ1\n");
  ::chmod(tmp_.File(held).c_str(), 0600);
  const pid_t holder = HoldWriteLock(tmp_.File(held));
  ASSERT_GT(holder, 0);
  SetAttribute(path, held);
  RepairOutcome outcome = forget(path);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(Contains(outcome.recovery, "(" + RealPath(tmp_.File(held)) + ")"), "");
  EXPECT_EQ(Attribute(path), "");
  EXPECT_TRUE(FileExists(tmp_.File(held))) << "a record file in use stays";

  SetAttribute(path, "no record at all");
  outcome = forget(path);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(Contains(outcome.recovery, "(\"no record at all\")"), "");
  EXPECT_EQ(Attribute(path), "");

  outcome = forget(path);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(Contains(outcome.recovery, "nothing to forget"), "");
  EXPECT_TRUE(ReadFileBytes(path) == font);
}

TEST_F(SharedFolder, RecordFilesOfKilledRunsAreRemovedByTheNextRunInTheFolder) {
  const std::string font = FontNeedingRepair();
  // Killed after the record was written (step 0) and before the font named it (step 1): the
  // record file is a leftover. Killed after the font named it (step 2): it is the font's record.
  auto killed_at = [&](const std::string& path, unsigned step) {
    WriteFontFile(path, font);
    const pid_t pid = ::fork();
    if (pid == 0) {
      Repair(path, false, [step](unsigned at) {
        if (at == step) FlushAndKill();
        return true;
      });
      FlushAndExit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
  };
  auto record_files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) {
      const std::string name = entry.path().filename();
      if (name.rfind(".ttfrefit-records-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  // Each killed run's first commit removes the leftover of the one before: they do not pile up.
  for (int i = 0; i < 5; ++i) {
    killed_at(tmp_.File("left" + std::to_string(i) + ".ttf"), 1);
    EXPECT_EQ(record_files().size(), 1u);
  }
  killed_at(tmp_.File("named.ttf"), 2);
  const std::string named = Attribute(tmp_.File("named.ttf"));
  ASSERT_FALSE(named.empty());
  ASSERT_EQ(record_files(), std::vector<std::string>{named});
  // One in use by a live process, and one of another user's, stay too.
  const std::string in_use = ".ttfrefit-records-0000000000aa";
  WriteFontFile(tmp_.File(in_use), "");
  ::chmod(tmp_.File(in_use).c_str(), 0600);
  const pid_t holder = HoldWriteLock(tmp_.File(in_use));
  ASSERT_GT(holder, 0);
  const std::string others = ".ttfrefit-records-0000000000bb";
  ASSERT_EQ(PlantFile(tmp_.File(others), ""), "ok");

  killed_at(tmp_.File("left5.ttf"), 1);
  ASSERT_EQ(record_files().size(), 4u);
  // Nor do names of ours that are not a lone regular file of a record's size.
  const std::string folder_named = ".ttfrefit-records-0000000000cc";
  const std::string fifo_named = ".ttfrefit-records-0000000000dd";
  const std::string linked = ".ttfrefit-records-0000000000ee";
  const std::string large = ".ttfrefit-records-0000000000ff";
  ASSERT_EQ(::mkdir(tmp_.File(folder_named).c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(tmp_.File(fifo_named).c_str(), 0600), 0);
  WriteFontFile(tmp_.File(linked), "");
  ::chmod(tmp_.File(linked).c_str(), 0600);
  ASSERT_EQ(::link(tmp_.File(linked).c_str(), tmp_.File("second-link").c_str()), 0);
  WriteFontFile(tmp_.File(large), "");
  ::chmod(tmp_.File(large).c_str(), 0600);
  ASSERT_EQ(::truncate(tmp_.File(large).c_str(), 2 << 20), 0);
  const std::string path = tmp_.File("next.ttf");
  WriteFontFile(path, font);
  // On a thread of its own, whose record file goes when it ends.
  std::thread([&] { EXPECT_TRUE(Repair(path).ok); }).join();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  std::vector<std::string> expected = {named,      in_use, others, folder_named,
                                       fifo_named, linked, large};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(record_files(), expected);
  // The named one is the font's record: its repair rolls back and removes it.
  const RepairOutcome outcome = Repair(tmp_.File("named.ttf"));
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.recovered);
  EXPECT_FALSE(FileExists(tmp_.File(named)));
}

TEST_F(SharedFolder, MessagesSayWhatStoppedTheRepair) {
  const std::string font = FontNeedingRepair();
  // A read-only mount: the font is read-only, not "cannot open".
  {
    const std::string path = tmp_.File("font.ttf");
    WriteFontFile(path, font);
    ASSERT_EQ(::mount(nullptr, tmp_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const RepairOutcome outcome = Repair(path);
    ::mount(nullptr, tmp_.path().c_str(), nullptr, MS_REMOUNT, nullptr);
    EXPECT_EQ(outcome.failure, FailureKind::kReadOnly);
    EXPECT_EQ(Contains(outcome.error, "Read-only file system"), "");
    EXPECT_TRUE(ReadFileBytes(path) == font);
  }
  // No place takes the record: each place tried, and why it failed.
  {
    const std::string folder = scratch_.File("closed");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ::chmod(scratch_.path().c_str(), 0755);
    const std::string path = folder + "/font.ttf";
    WriteFontFile(path, font);
    ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
    const std::string state = scratch_.File("state");
    ASSERT_EQ(::mkdir(state.c_str(), 0755), 0);
    for (const bool with_state : {true, false}) {
      SCOPED_TRACE(with_state ? "a state folder it cannot write" : "no state folder");
      const std::string error = AsUser(kOtherUser, [&] {
        if (with_state) {
          ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        } else {
          ::unsetenv("XDG_STATE_HOME");
          ::unsetenv("HOME");
        }
        const RepairOutcome outcome = Repair(path);
        return outcome.ok ? std::string("repaired") : outcome.error;
      });
      EXPECT_EQ(Contains(error, "cannot make the record"), "");
      EXPECT_EQ(Contains(error, folder + "/.ttfrefit-records-...: Permission denied"), "");
      EXPECT_EQ(Contains(error, folder + "/.font.ttf.refit-journal: Permission denied"), "");
      EXPECT_EQ(Contains(error, with_state ? state + "/ttfrefit/" : "no state folder"), "");
      EXPECT_EQ(Contains(error, "nothing was written"), "");
      EXPECT_TRUE(ReadFileBytes(path) == font);
    }
  }
  // A file system with no room for another file, and no state folder: each place and why, and
  // a second repair in the folder is told the same.
  {
    ScratchDir full;
    ASSERT_EQ(::mount("tmpfs", full.path().c_str(), "tmpfs", 0, "size=1m,nr_inodes=2"), 0)
        << std::strerror(errno);
    const std::string path = full.File("font.ttf");
    WriteFontFile(path, font);
    const char* home = std::getenv("HOME");
    const std::string saved_home = home != nullptr ? home : "";
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("HOME");
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first repair" : "second repair");
      const RepairOutcome outcome = Repair(path);
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(Contains(outcome.error,
                         RealPath(full.path()) + "/.ttfrefit-records-...: No space left on device"),
                "");
      EXPECT_EQ(Contains(outcome.error, RealPath(full.path()) +
                                            "/.font.ttf.refit-journal: No space left on device"),
                "");
      EXPECT_EQ(Contains(outcome.error, "no state folder (neither XDG_STATE_HOME nor HOME"), "");
      EXPECT_EQ(Contains(outcome.error, "nothing was written"), "");
      EXPECT_TRUE(ReadFileBytes(path) == font);
    }
    if (home != nullptr) ::setenv("HOME", saved_home.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    ::umount2(full.path().c_str(), MNT_DETACH);
  }
}

// Without attributes: another user's file beside the font is passed over, and the record of
// ours in the state folder is still found and applied; the report says both.
TEST_F(SharedFolder, ARecordOfOursIsFoundPastAFileNotOurs) {
  const std::string font = FontNeedingRepair();
  const std::string repaired = Repaired(font, scratch_.File("reference.ttf"));
  const std::string path = ram_.File("font.ttf");
  const std::string half = HalfWritten(font, repaired);
  WriteFontFile(path, half);
  const std::string beside = engine::JournalBesideFont(RealPath(path));
  const std::string state = engine::JournalInStateFolder(RealPath(path));
  std::filesystem::create_directories(std::filesystem::path(state).parent_path());
  WriteFontFile(state, engine::EncodeJournal(RecordOf(path, font, repaired)));
  ::chmod(state.c_str(), 0600);
  ASSERT_EQ(PlantFile(beside, "not a record"), "ok");
  const RepairOutcome outcome = Repair(path);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.recovered);
  EXPECT_EQ(Contains(outcome.recovery, "passed over " + beside), "");
  EXPECT_EQ(Contains(outcome.recovery, "; recovered from an interrupted repair"), "");
  EXPECT_EQ(Contains(outcome.recovery, "(record " + state + ")"), "");
  EXPECT_TRUE(ReadFileBytes(path) == repaired);
  EXPECT_FALSE(FileExists(state));
  EXPECT_EQ(ReadFileBytes(beside), "not a record");
}

// Runs `body` in a child process in which the system calls `calls` fail with EIO (a seccomp
// filter); its text comes back.
std::string WithFailingCalls(std::initializer_list<long> calls,
                             const std::function<std::string()>& body) {
#if defined(__x86_64__)
  constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
  return "no seccomp filter for this architecture";
#endif
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr))};
  for (long call : calls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return InChild([&] {
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                   ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0
               ? body()
               : std::string("cannot install the filter");
  });
}

// What recovery or forgetting does when a call of its own fails: the report says which and what
// the font then holds, nothing is written that was not computed, and the next repair (without
// the failure) ends where an uninterrupted one ends.
TEST_F(SharedFolder, AFailedCallOfRecoveryIsReportedAndTheNextRepairEndsWell) {
  const std::string font = FontNeedingRepair();
  const std::string whole = FontNeedingRepair(Checksums::kRight);
  const std::string repaired = Repaired(font, scratch_.File("reference.ttf"));
  const std::string whole_repaired = Repaired(whole, scratch_.File("reference.ttf"));
  const std::string half = HalfWritten(font, repaired);
  enum class Call { kRepair, kDurableRepair, kForget };
  struct Case {
    const char* label;
    bool attributes;
    // Leaves the font and its record at `path`; returns the font as left.
    std::function<std::string(const std::string& path)> leave;
    std::initializer_list<long> failing;
    Call call;
    unsigned failing_step;  // a commit step that fails too (~0u: none)
    const char* error;
    const char* left_as;  // "before": the font as before the interrupted repair; "left": as left
    const std::string* then;  // what the next repair ends with
  };
  // A half-written font and the record of its repair, named by the attribute (or by its name).
  auto half_with_record = [&](const std::string& path) {
    WriteFontFile(path, half);
    const std::string record_path = engine::JournalBesideFont(RealPath(path));
    WriteFontFile(record_path, engine::EncodeJournal(RecordOf(path, font, repaired)));
    ::chmod(record_path.c_str(), 0600);
    if (path.rfind(tmp_.path(), 0) == 0) {
      SetAttribute(path, record_path.substr(record_path.rfind('/') + 1));
    }
    return half;
  };
  const Case cases[] = {
      {"the flush of the bytes put back",
       true,
       half_with_record,
       {SYS_fdatasync},
       Call::kDurableRepair,
       ~0u,
       "cannot flush the bytes put back after an interrupted repair: Input/output error; the "
       "record ",
       "before",
       &repaired},
      {"removing the attribute after the bytes were put back",
       true,
       half_with_record,
       {SYS_fremovexattr},
       Call::kRepair,
       ~0u,
       "the font was put back as it was before an interrupted repair, but its record ",
       "before",
       &repaired},
      {"removing a stale attribute",
       true,
       [&](const std::string& path) {
         WriteFontFile(path, whole);
         SetAttribute(path, ".ttfrefit-records-00000000abcd");
         return whole;
       },
       {SYS_fremovexattr},
       Call::kRepair,
       ~0u,
       "cannot remove the stale attribute user.ttfrefit: Input/output error; the file was left "
       "alone",
       "left",
       &whole_repaired},
      {"removing an unfinished record",
       false,
       [&](const std::string& path) {
         WriteFontFile(path, font);
         const std::string record_path = engine::JournalBesideFont(RealPath(path));
         WriteFontFile(record_path, "TTFREFITJ1\n");
         ::chmod(record_path.c_str(), 0600);
         return font;
       },
       {SYS_unlink, SYS_unlinkat},
       Call::kRepair,
       ~0u,
       "cannot remove the unfinished record ",
       "left",
       &repaired},
      {"removing the attribute to forget the record",
       true,
       half_with_record,
       {SYS_fremovexattr},
       Call::kForget,
       ~0u,
       "cannot remove the attribute user.ttfrefit: Input/output error",
       "left",
       &repaired},
      {"removing the record to forget it",
       false,
       half_with_record,
       {SYS_unlink, SYS_unlinkat},
       Call::kForget,
       ~0u,
       "cannot remove the record ",
       "left",
       &repaired},
      // The attribute naming the commit's record cannot be taken away after its flush failed:
      // the font names a record that stays, and nothing is written.
      {"taking back the attribute after its flush failed",
       true,
       [&](const std::string& path) {
         WriteFontFile(path, font);
         return font;
       },
       {SYS_fremovexattr},
       Call::kDurableRepair,
       3,
       "cannot make the record of the writes (",
       "left",
       &repaired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = (c.attributes ? tmp_ : ram_).File("font.ttf");
    const std::string left = c.leave(path);
    const std::string attribute = c.attributes ? Attribute(path) : "";
    const std::string text = WithFailingCalls(c.failing, [&] {
      engine::RebaseEngine engine;
      engine.SetDurable(c.call == Call::kDurableRepair);
      if (c.failing_step != ~0u) {
        engine.SetWriteProbe([&c](unsigned step) { return step != c.failing_step; });
      }
      const RepairOutcome outcome =
          c.call == Call::kForget ? engine.ForgetRecord(path) : engine.RepairFont(path);
      return std::string(outcome.ok ? "ok" : "failed") + "|" + outcome.error;
    });
    EXPECT_EQ(Contains(text, "failed|"), "");
    EXPECT_EQ(Contains(text, c.error), "");
    EXPECT_TRUE(ReadFileBytes(path) == (std::string(c.left_as) == "before" ? font : left));
    if (c.failing_step == ~0u) {
      EXPECT_EQ(Attribute(path), attribute);
    } else {
      EXPECT_NE(Attribute(path), "") << "the font names its record";
    }
    const RepairOutcome next = Repair(path);
    ASSERT_TRUE(next.ok) << next.error;
    EXPECT_TRUE(ReadFileBytes(path) == *c.then);
    EXPECT_EQ(Attribute(path), "");
    std::remove(engine::JournalBesideFont(RealPath(path)).c_str());
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace refit::test

// What a power loss during a repair can leave on the device, and what the next run makes of it.
// One repair's commit is watched call by call: before every call that changes or flushes a file
// (the engine's write probe, and the flushes themselves, which this program takes over from the
// C library) the font's bytes, its attribute and the record files are read, and consecutive
// readings give the commit's operations. From them come the states a power loss can leave under
// the page cache's rules: a flush makes the earlier writes of its file (an fsync also the font's
// attribute, a folder's fsync its entries) durable, and every other operation may be lost,
// reordered against the others, or (a write) torn at 512-byte sectors. Each state is put on the
// disk again and given to a fresh engine: a check, then a repair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/commit_journal.h"
#include "engine/font_repair.h"
#include "tests/engine/commit_subjects.h"
#include "tests/support/brand_copy.h"
#include "tests/support/font_builder.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

using engine::NameOffsetMode;
using engine::RepairOutcome;

constexpr char kLargeFont[] = "/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf";
constexpr std::uint64_t kSector = 512;
// At most this many combinations of what reached the disk are tried per crash point (every one
// while there are no more).
constexpr std::size_t kMasksPerCrashPoint = 1024;

// ---- The disk as a power loss can leave it ----

struct FileCopy {
  std::uint64_t inode = 0;  // of a file read from the disk; 0 in a modelled state
  std::string bytes = {};
};

// The font, its attribute, and the record files beside it and in the state folder (by path).
struct Disk {
  std::string font;
  std::optional<std::string> attribute;
  std::map<std::string, FileCopy> files;
};

// Where one configuration's font lives.
struct Place {
  std::string label;
  std::string font;    // the font's path (links resolved)
  std::string folder;  // its folder
  std::string state;   // the per-user state folder's root ($XDG_STATE_HOME)
  bool attributes = true;
  bool own_record_file = false;  // the thread's record file fails: a record file of its own
};

std::optional<std::string> AttributeOf(const std::string& path) {
  char value[4096];
  const ssize_t length = ::getxattr(path.c_str(), engine::kRecordAttribute, value, sizeof value);
  if (length < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(length));
}

// The disk now; `font`: with the font's bytes.
Disk Look(const Place& place, bool font = true) {
  Disk disk;
  if (font) disk.font = ReadFileBytes(place.font);
  disk.attribute = AttributeOf(place.font);
  for (const std::string& root : {place.folder, place.state}) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string path = it->path().string();
      struct stat status;
      if (path == place.font || ::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        continue;
      }
      disk.files[path] = {static_cast<std::uint64_t>(status.st_ino), ReadFileBytes(path)};
    }
  }
  return disk;
}

// ---- The commit's operations ----

enum class OpKind {
  kCreate,           // a file made (empty)
  kRemove,           // a file's name removed
  kWrite,            // bytes written to a file (the font or a record file) at an offset
  kSetAttribute,     // the font's attribute set to `bytes`
  kRemoveAttribute,  // the font's attribute removed
  kFlushData,        // fdatasync of a file: its bytes
  kFlushAll,         // fsync of a file: its bytes and its attributes
  kFlushFolder,      // fsync of a folder: its entries
};

struct Op {
  OpKind kind;
  std::string path;  // the file, the font for its attribute, or the folder
  std::uint64_t offset = 0;
  std::string bytes = {};
  std::uint64_t end() const { return offset + bytes.size(); }
};

bool IsFlush(const Op& op) {
  return op.kind == OpKind::kFlushData || op.kind == OpKind::kFlushAll ||
         op.kind == OpKind::kFlushFolder;
}

// Whether `flush` makes `change` durable.
bool Covers(const Op& flush, const Op& change, const std::string& font) {
  switch (flush.kind) {
    case OpKind::kFlushData:
      return change.kind == OpKind::kWrite && change.path == flush.path;
    case OpKind::kFlushAll:
      return (change.kind == OpKind::kWrite && change.path == flush.path) ||
             (flush.path == font &&
              (change.kind == OpKind::kSetAttribute || change.kind == OpKind::kRemoveAttribute));
    case OpKind::kFlushFolder:
      return (change.kind == OpKind::kCreate || change.kind == OpKind::kRemove) &&
             engine::FolderOf(change.path) == flush.path;
    default:
      return false;
  }
}

// The write that turns `before` into `after`, from the first to the last byte that differs
// (bytes written unchanged change nothing, whether they reach the disk or not).
std::optional<Op> WriteBetween(const std::string& path, const std::string& before,
                               const std::string& after) {
  const std::size_t common = std::min(before.size(), after.size());
  std::size_t first = 0;
  while (first < common && before[first] == after[first]) ++first;
  if (first == common && before.size() == after.size()) return std::nullopt;
  std::size_t end = after.size();
  if (after.size() == before.size()) {
    while (end > first && before[end - 1] == after[end - 1]) --end;
  }
  return Op{OpKind::kWrite, path, first, after.substr(first, end - first)};
}

// What happened between two readings of the disk. Their order within one interval is not seen:
// they are listed attribute first, then removed, made and written files, then the font's write.
// No flush lies between them, so at a crash after them any of them may be lost, and the states
// do not depend on that order.
std::vector<Op> Changes(const Disk& before, const Disk& after, const std::string& font) {
  std::vector<Op> ops;
  if (before.attribute != after.attribute) {
    ops.push_back(after.attribute ? Op{OpKind::kSetAttribute, font, 0, *after.attribute}
                                  : Op{OpKind::kRemoveAttribute, font});
  }
  for (const auto& [path, file] : before.files) {
    const auto now = after.files.find(path);
    if (now == after.files.end() || now->second.inode != file.inode) {
      ops.push_back({OpKind::kRemove, path});
    }
  }
  for (const auto& [path, file] : after.files) {
    const auto then = before.files.find(path);
    const bool made = then == before.files.end() || then->second.inode != file.inode;
    if (made) ops.push_back({OpKind::kCreate, path});
    if (made ? file.bytes.empty() : then->second.bytes == file.bytes) continue;
    EXPECT_TRUE(made || file.bytes.size() >= then->second.bytes.size())
        << path << " was cut short; the model has no such operation";
    if (auto write = WriteBetween(path, made ? std::string() : then->second.bytes, file.bytes)) {
      ops.push_back(*write);
    }
  }
  EXPECT_EQ(before.font.size(), after.font.size()) << "the commit changed the font's size";
  if (auto write = WriteBetween(font, before.font, after.font)) ops.push_back(*write);
  return ops;
}

std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Reads the disk before every call of one commit that changes or flushes a file, on the thread
// that runs it, and turns consecutive readings into operations.
class CommitWatch {
 public:
  explicit CommitWatch(const Place& place) : place_(place), last_(Look(place)) {}

  // Before a call the write probe announces.
  void Step() { Advance(); }

  // Before a flush of the file or folder `fd`.
  void Flush(int fd, bool everything) {
    Advance();
    struct stat status;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link, target.data(), target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (::fstat(fd, &status) != 0 || target.empty()) {
      ADD_FAILURE() << "a flush of a descriptor that cannot be looked at";
      return;
    }
    const OpKind kind = S_ISDIR(status.st_mode) ? OpKind::kFlushFolder
                        : everything            ? OpKind::kFlushAll
                                                : OpKind::kFlushData;
    ops_.push_back({kind, target});
  }

  // After the repair, and again after its thread ended (which removes its record file).
  std::vector<Op> Finish() {
    Advance();
    return ops_;
  }

 private:
  void Advance() {
    Disk now = Look(place_);
    for (Op& op : Changes(last_, now, place_.font)) ops_.push_back(std::move(op));
    last_ = std::move(now);
  }

  const Place& place_;
  Disk last_;
  std::vector<Op> ops_;
};

// The watch of the commit being watched; one at a time, set before its thread starts.
CommitWatch* g_watch = nullptr;

void SawFlush(int fd, bool everything) {
  if (g_watch != nullptr) g_watch->Flush(fd, everything);
}

}  // namespace
}  // namespace refit::test

// The engine is linked into this program: these take the C library's place, so that the watch
// learns which file or folder each flush of the commit is for.
extern "C" int fsync(int fd) {
  refit::test::SawFlush(fd, /*everything=*/true);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
  refit::test::SawFlush(fd, /*everything=*/false);
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace refit::test {
namespace {

// ---- Running the engine ----

struct Subject {
  std::string label;
  NameOffsetMode mode;
  std::string bytes;
};

// Fonts whose repair is more than one positioned write: their commits take a record also
// without durability (one of a single page takes one only with durability, and is then modelled
// as these are).
std::vector<Subject> Subjects() {
  std::vector<Subject> subjects;
  FontOptions gap;  // strings after a 4-byte gap: Rebase moves the start and every offset
  gap.storage_gap = 4;
  gap.checksums = Checksums::kWrong;
  gap.maxp_num_glyphs = 1;
  gap.is_fixed_pitch = 1;
  subjects.push_back({"builder_rebase", NameOffsetMode::Rebase, BuildFont(AcrossPages(gap)).bytes});
  FontOptions repack;  // stringOffset past strings stored back to back: Repack moves the start
  repack.checksums = Checksums::kZero;
  repack = AcrossPages(repack);
  repack.string_offset = static_cast<std::uint16_t>(BuildFont(repack).storage_start + 4);
  subjects.push_back({"builder_repack", NameOffsetMode::Repack, BuildFont(repack).bytes});
  if (FileExists(kLargeFont)) {
    subjects.push_back(
        {"gbsn00lp_brand_copy", NameOffsetMode::Rebase, MakeBrandCopy(ReadFileBytes(kLargeFont))});
  } else {
    std::cerr << "note: " << kLargeFont << " is missing; the large font is not modelled\n";
  }
  return subjects;
}

template <NameOffsetMode Mode>
RepairOutcome RunAs(const std::string& path, bool check, bool durable,
                    const engine::WriteProbe& probe) {
  engine::FontRepairEngine<Mode> engine;
  engine.SetConsole(nullptr);
  engine.SetDurable(durable);
  engine.SetWriteProbe(probe);
  return check ? engine.CheckFont(path) : engine.RepairFont(path);
}

// One run of a fresh engine on a thread of its own, as a worker of `fontrefit` runs it: the
// thread's record file is made for it and removed when the thread ends.
// `after`, when given, runs on that thread after the engine, before the thread ends.
RepairOutcome RunOnThread(NameOffsetMode mode, const std::string& path, bool check,
                          bool durable = false, const engine::WriteProbe& probe = {},
                          const std::function<void()>& after = {}) {
  RepairOutcome outcome;
  std::thread([&] {
    outcome = mode == NameOffsetMode::Rebase
                  ? RunAs<NameOffsetMode::Rebase>(path, check, durable, probe)
                  : RunAs<NameOffsetMode::Repack>(path, check, durable, probe);
    if (after) after();
  }).join();
  return outcome;
}

// Removes every file but the font from the font's folder, and the state folder's contents.
void ClearRecords(const Place& place) {
  for (const std::string& root : {place.folder, place.state}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
      if (entry.path().string() != place.font) std::filesystem::remove_all(entry.path(), error);
    }
  }
}

// The operations of the commit of an uninterrupted repair of `subject`, and the font it leaves.
std::vector<Op> WatchCommit(const Subject& subject, const Place& place, bool durable,
                            std::string& repaired) {
  ClearRecords(place);
  WriteFontFile(place.font, subject.bytes);
  ::removexattr(place.font.c_str(), engine::kRecordAttribute);
  CommitWatch watch(place);
  g_watch = &watch;
  const RepairOutcome outcome = RunOnThread(
      subject.mode, place.font, /*check=*/false, durable,
      [&place, &watch](unsigned step) {
        watch.Step();
        // The thread's record file's write is the first call; failing it gives the font a
        // record file of its own.
        return !(place.own_record_file && step == 0);
      },
      [&watch] { watch.Step(); });
  g_watch = nullptr;
  EXPECT_TRUE(outcome.ok) << outcome.error;
  repaired = ReadFileBytes(place.font);
  EXPECT_NE(repaired, subject.bytes);
  return watch.Finish();
}

// ---- The states a power loss can leave ----

// Where the commit writes the font: every state holds the original's bytes elsewhere, so a state
// keeps the font's bytes in these ranges only.
class FontRanges {
 public:
  FontRanges(const std::vector<Op>& ops, const std::string& font) {
    for (const Op& op : ops) {
      if (op.kind == OpKind::kWrite && op.path == font) ranges_.push_back({op.offset, op.end()});
    }
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
    for (const auto& range : ranges_) {
      if (!merged.empty() && range.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, range.second);
      } else {
        merged.push_back(range);
      }
    }
    ranges_ = std::move(merged);
  }

  // The bytes of a whole font in the ranges.
  std::string Of(std::string_view whole) const {
    std::string bytes;
    for (const auto& [from, to] : ranges_) bytes += whole.substr(from, to - from);
    return bytes;
  }

  // Puts `bytes` at `offset` of the font into its bytes in the ranges, `kept`.
  void Patch(std::string& kept, std::uint64_t offset, std::string_view bytes) const {
    std::uint64_t at = 0;
    for (const auto& [from, to] : ranges_) {
      if (offset >= from && offset + bytes.size() <= to) {
        kept.replace(at + (offset - from), bytes.size(), bytes);
        return;
      }
      at += to - from;
    }
    ADD_FAILURE() << "a write at " << offset << " outside the font's written ranges";
  }

  // Writes the bytes in the ranges to the font file.
  void Put(const std::string& path, const std::string& kept) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    std::uint64_t at = 0;
    for (const auto& [from, to] : ranges_) {
      EXPECT_EQ(::pwrite(fd, kept.data() + at, to - from, static_cast<off_t>(from)),
                static_cast<ssize_t>(to - from));
      at += to - from;
    }
    ::close(fd);
  }

  // The font file's bytes in the ranges.
  std::string Read(const std::string& path) const {
    std::string kept;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kept;
    for (const auto& [from, to] : ranges_) {
      std::string bytes(to - from, '\0');
      const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(from));
      bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      kept += bytes;
    }
    ::close(fd);
    return kept;
  }

  // Whether two whole fonts agree outside the ranges.
  bool SameOutside(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    std::uint64_t at = 0;
    for (const auto& [from, to] : ranges_) {
      if (a.substr(at, from - at) != b.substr(at, from - at)) return false;
      at = to;
    }
    return a.substr(at) == b.substr(at);
  }

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
};

// A state of the disk: the font's bytes in its written ranges, its attribute, the record files.
struct State {
  std::string font;
  std::optional<std::string> attribute;
  std::map<std::string, std::string> files;
  auto operator<=>(const State&) const = default;
};

// What may reach the disk of one operation that no flush covered: the whole operation, or one
// sector of a write.
struct Unit {
  std::size_t op;
  std::uint64_t from = 0, to = 0;  // a write's bytes in this sector
};

// Which of the units reach the disk: all combinations while they are few; else every unit
// kept, none kept, the combinations of whole operations (reorderings) and torn writes drawn by
// a fixed seed, `cap` in all.
std::vector<std::vector<bool>> Masks(const std::vector<Unit>& units, std::size_t cap,
                                     std::uint64_t seed) {
  std::vector<std::vector<bool>> masks;
  const std::size_t count = units.size();
  if (count < 20 && (std::size_t{1} << count) <= cap) {
    for (std::size_t bits = 0; bits < (std::size_t{1} << count); ++bits) {
      std::vector<bool> mask(count);
      for (std::size_t i = 0; i < count; ++i) mask[i] = (bits >> i & 1) != 0;
      masks.push_back(std::move(mask));
    }
    return masks;
  }
  std::vector<std::size_t> ops;  // the distinct operations, in order
  for (const Unit& unit : units) {
    if (ops.empty() || ops.back() != unit.op) ops.push_back(unit.op);
  }
  std::set<std::vector<bool>> chosen;
  const auto add = [&](std::vector<bool> mask) {
    if (chosen.insert(mask).second) masks.push_back(std::move(mask));
  };
  const auto whole = [&](std::uint64_t bits) {
    std::vector<bool> mask(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t k =
          static_cast<std::size_t>(std::find(ops.begin(), ops.end(), units[i].op) - ops.begin());
      mask[i] = (bits >> (k % 64) & 1) != 0;
    }
    return mask;
  };
  add(std::vector<bool>(count, true));
  add(std::vector<bool>(count, false));
  std::mt19937_64 random(seed);
  if (ops.size() < 20 && (std::size_t{1} << ops.size()) <= cap / 2) {
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << ops.size()); ++bits) add(whole(bits));
  } else {
    for (std::size_t i = 0; i < 4 * cap && masks.size() < cap / 2; ++i) add(whole(random()));
  }
  for (std::size_t i = 0; i < 4 * cap && masks.size() < cap; ++i) {
    std::vector<bool> mask(count);
    for (std::size_t k = 0; k < count; ++k) mask[k] = (random() & 1) != 0;
    add(std::move(mask));
  }
  return masks;
}

void ApplyPart(const Op& op, std::uint64_t from, std::uint64_t to, const FontRanges& ranges,
               const std::string& font, State& state) {
  switch (op.kind) {
    case OpKind::kCreate:
      state.files[op.path].clear();
      break;
    case OpKind::kRemove:
      state.files.erase(op.path);
      break;
    case OpKind::kWrite: {
      const std::string_view bytes = std::string_view(op.bytes).substr(from - op.offset, to - from);
      if (op.path == font) {
        ranges.Patch(state.font, from, bytes);
        break;
      }
      const auto file = state.files.find(op.path);
      if (file == state.files.end()) break;  // its name did not reach the disk
      if (file->second.size() < to) file->second.resize(to, '\0');
      file->second.replace(from, bytes.size(), bytes);
      break;
    }
    case OpKind::kSetAttribute:
      state.attribute = op.bytes;
      break;
    case OpKind::kRemoveAttribute:
      state.attribute.reset();
      break;
    default:
      break;
  }
}

// Every distinct state a power loss after any number of the operations can leave.
std::vector<State> PowerLossStates(const std::vector<Op>& ops, const State& initial,
                                   const FontRanges& ranges, const std::string& font,
                                   std::size_t cap) {
  std::set<State> seen;
  std::vector<State> states;
  for (std::size_t crash = 0; crash <= ops.size(); ++crash) {
    std::vector<bool> durable(crash, false);
    for (std::size_t i = 0; i < crash; ++i) {
      for (std::size_t j = i + 1; j < crash && !durable[i]; ++j) {
        durable[i] = IsFlush(ops[j]) && Covers(ops[j], ops[i], font);
      }
    }
    std::vector<Unit> units;
    for (std::size_t i = 0; i < crash; ++i) {
      if (IsFlush(ops[i]) || durable[i]) continue;
      if (ops[i].kind != OpKind::kWrite) {
        units.push_back({i});
        continue;
      }
      for (std::uint64_t sector = ops[i].offset / kSector; sector * kSector < ops[i].end();
           ++sector) {
        units.push_back({i, std::max(ops[i].offset, sector * kSector),
                         std::min(ops[i].end(), (sector + 1) * kSector)});
      }
    }
    for (const std::vector<bool>& mask : Masks(units, cap, crash)) {
      State state = initial;
      std::size_t next = 0;  // the next unit
      for (std::size_t i = 0; i < crash; ++i) {
        if (IsFlush(ops[i])) continue;
        if (durable[i]) {
          ApplyPart(ops[i], ops[i].offset, ops[i].end(), ranges, font, state);
          continue;
        }
        for (; next < units.size() && units[next].op == i; ++next) {
          if (mask[next]) ApplyPart(ops[i], units[next].from, units[next].to, ranges, font, state);
        }
      }
      if (seen.insert(state).second) states.push_back(std::move(state));
    }
  }
  return states;
}

// Puts a state on the disk: the record files (made as the engine makes them, owner-only), the
// font's bytes and its attribute. The font stays the same file, as its records name it.
void PutOnDisk(const State& state, const Place& place, const FontRanges& ranges) {
  ClearRecords(place);
  for (const auto& [path, bytes] : state.files) {
    std::error_code error;
    std::filesystem::create_directories(engine::FolderOf(path), error);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  ranges.Put(place.font, state.font);
  if (state.attribute) {
    ASSERT_EQ(::setxattr(place.font.c_str(), engine::kRecordAttribute, state.attribute->data(),
                         state.attribute->size(), 0),
              0);
  } else {
    ::removexattr(place.font.c_str(), engine::kRecordAttribute);
  }
}

// The state on the disk now (the font read in its ranges only).
State ReadState(const Place& place, const FontRanges& ranges) {
  Disk disk = Look(place, /*font=*/false);
  State state{ranges.Read(place.font), disk.attribute, {}};
  for (auto& [path, file] : disk.files) state.files[path] = std::move(file.bytes);
  return state;
}

// ---- The next run, and what it makes of a state ----

std::string NameOf(const std::string& path, const Place& place) {
  if (path == place.font) return "the font";
  if (path == place.folder) return "the font's folder";
  const std::string base = path.substr(path.rfind('/') + 1);
  if (path.rfind(place.state, 0) == 0) return "a record file in the state folder";
  if (base.rfind(engine::kRecordFilePrefix, 0) == 0) return "the thread's record file";
  if (base.size() > 14 && base.substr(base.size() - 14) == ".refit-journal") {
    return "the font's own record file";
  }
  return path;
}

std::string Describe(const Op& op, const Place& place) {
  const std::string name = NameOf(op.path, place);
  switch (op.kind) {
    case OpKind::kCreate:
      return "create " + name;
    case OpKind::kRemove:
      return "remove " + name;
    case OpKind::kWrite: {
      const std::uint64_t sectors = (op.end() - 1) / kSector - op.offset / kSector + 1;
      return "write " + name + " at " + std::to_string(op.offset) + ", " +
             std::to_string(op.bytes.size()) + " bytes (" + std::to_string(sectors) +
             (sectors == 1 ? " sector)" : " sectors)");
    }
    case OpKind::kSetAttribute:
      return "set the font's attribute";
    case OpKind::kRemoveAttribute:
      return "remove the font's attribute";
    case OpKind::kFlushData:
      return "fdatasync " + name;
    case OpKind::kFlushAll:
      return "fsync " + name;
    case OpKind::kFlushFolder:
      return "fsync " + name;
  }
  return "?";
}

bool Says(const std::string& text, std::initializer_list<const char*> phrases) {
  for (const char* phrase : phrases) {
    if (text.find(phrase) != std::string::npos) return true;
  }
  return false;
}

// How the states of one configuration ended.
struct Tally {
  std::size_t states = 0;
  std::size_t recovered = 0;
  std::size_t stuck = 0;              // whole, failed untouched: a person must act
  std::size_t stuck_repaired = 0;     // of those, the repaired font (its own sums are right)
  std::size_t garbled = 0;            // the power loss left neither font, and it stays so
  std::size_t garbled_rewritten = 0;  // of those, written over by the next repair
  // The next run's own: a whole font or a whole record it did not recover from, or a write
  // outside the fields a repair writes.
  std::size_t garbled_by_run = 0;
  std::vector<std::string> untrue;  // reports that claim something untrue
  // Reports that a font had not been written by an interrupted repair whose record was not
  // finished, where it had: without durability a font's writes can reach the disk before its
  // record does.
  std::vector<std::string> unwritten_claims;
  std::vector<std::string> by_run;     // what those runs did
  std::vector<std::string> stuck_why;  // the distinct reasons of the stuck states
};

std::string Line(const RepairOutcome& outcome) {
  return outcome.ok ? "ok" + (outcome.recovery.empty() ? "" : " (" + outcome.recovery + ")")
                    : "failed: " + outcome.error;
}

// The records the commit wrote, whole: each record file's bytes as the commit left them.
std::map<std::string, std::string> WholeRecords(const std::vector<Op>& ops,
                                                const std::string& font) {
  std::map<std::string, std::string> records;
  for (const Op& op : ops) {
    if (op.kind != OpKind::kWrite || op.path == font) continue;
    std::string& bytes = records[op.path];
    if (bytes.size() < op.end()) bytes.resize(op.end(), '\0');
    bytes.replace(op.offset, op.bytes.size(), op.bytes);
  }
  return records;
}

// Whether the state holds a whole record of the commit where the next run looks for it: in
// the file the font's attribute names, or without attributes in a file of the font's own.
bool HoldsWholeRecord(const State& state, const Place& place,
                      const std::map<std::string, std::string>& records) {
  std::string named;
  if (place.attributes) {
    if (!state.attribute || state.attribute->empty()) return false;
    named = (*state.attribute)[0] == '/' ? *state.attribute : place.folder + "/" + *state.attribute;
  }
  for (const auto& [path, bytes] : records) {
    if (place.attributes && path != named) continue;
    const auto file = state.files.find(path);
    if (file != state.files.end() && file->second == bytes) return true;
  }
  return false;
}

// Puts `state` on the disk, checks and repairs it with fresh engines, and says how it ended:
// recovered; stuck (a whole font, failed untouched: a person must act); garbled by the power
// loss (neither font, and no whole record to put it back from); else garbled by the next run.
void RunState(const State& state, const Subject& subject, const Place& place, bool durable,
              const FontRanges& ranges, const std::string& original_kept,
              const std::string& repaired_kept, const std::map<std::string, std::string>& records,
              Tally& tally) {
  PutOnDisk(state, place, ranges);
  ASSERT_TRUE(ReadState(place, ranges) == state) << "the state did not reach the disk";
  const bool whole = state.font == original_kept || state.font == repaired_kept;
  const bool original = state.font == original_kept;
  const bool whole_record = HoldsWholeRecord(state, place, records);
  const bool has_record = place.attributes ? state.attribute.has_value() : !state.files.empty();
  std::vector<std::string> untrue, unwritten_claims;

  const RepairOutcome check = RunOnThread(subject.mode, place.font, /*check=*/true, durable);
  if (!(ReadState(place, ranges) == state)) untrue.push_back("the check changed the disk");
  const RepairOutcome repair = RunOnThread(subject.mode, place.font, /*check=*/false, durable);
  const std::string left = ReadFileBytes(place.font);
  const bool outside_same = ranges.SameOutside(left, subject.bytes);
  const std::string left_kept = ranges.Of(left);
  const bool untouched = outside_same && left_kept == state.font;
  const RepairOutcome after = RunOnThread(subject.mode, place.font, /*check=*/true, durable);

  // What the reports claim, against what the font is.
  if (!repair.bytes_changed && !untouched) {
    untrue.push_back("the repair says no byte changed, but the font changed");
  }
  if (!repair.ok && !untouched &&
      Says(repair.error, {"the file is as it was", "left alone", "nothing was written"})) {
    untrue.push_back("the repair says the font was left alone, but it changed");
  }
  for (const std::string* text : {&check.recovery, &check.error, &repair.recovery, &repair.error}) {
    if (!original &&
        Says(*text, {"had not been written", "had not yet written", "was not written by it"})) {
      unwritten_claims.push_back("a report says the font had not been written, but it had: " +
                                 *text);
    }
  }
  if (original && Says(repair.recovery, {"put back as they were"})) {
    untrue.push_back("the repair says it put bytes back into the original font");
  }
  if (original && Says(check.error, {"half-written"})) {
    untrue.push_back("the check calls the original font half-written");
  }
  if (check.ok && repair.ok && check.bytes_changed != !untouched) {
    untrue.push_back("the check's prediction (" + Line(check) + ") is not what the repair did");
  }
  if (has_record && repair.ok && repair.recovery.empty()) {
    untrue.push_back("the repair acted on a record without saying so");
  }
  const std::string reports = " [check: " + Line(check) + "; repair: " + Line(repair) + "]";
  for (const std::string& what : untrue) tally.untrue.push_back(what + reports);
  for (const std::string& what : unwritten_claims) tally.unwritten_claims.push_back(what + reports);

  ++tally.states;
  if (repair.ok && outside_same && left_kept == repaired_kept && after.ok && !after.bytes_changed) {
    ++tally.recovered;
  } else if (!whole && !whole_record && outside_same) {
    // (A write outside the fields a repair writes is the run's own, whatever it found.)
    ++tally.garbled;
    if (!untouched) ++tally.garbled_rewritten;
  } else if (whole && !whole_record && !repair.ok && untouched) {
    ++tally.stuck;
    if (!original) ++tally.stuck_repaired;
    std::string why = repair.error;
    // The record file's random name differs from run to run; the reason does not.
    const std::size_t name = why.find(engine::kRecordFilePrefix);
    if (name != std::string::npos) why.replace(name + engine::kRecordFilePrefix.size(), 12, "…");
    why = (original ? "original font: " : "repaired font: ") + why;
    if (std::find(tally.stuck_why.begin(), tally.stuck_why.end(), why) == tally.stuck_why.end()) {
      tally.stuck_why.push_back(why);
    }
  } else {
    ++tally.garbled_by_run;
    tally.by_run.push_back(std::string(original ? "original"
                                       : whole  ? "repaired"
                                                : "half-written") +
                           " font" + (whole_record ? ", whole record" : "") +
                           "; repair: " + Line(repair) + "; then a check: " + Line(after));
  }
}

struct Config {
  const Subject* subject;
  Place place;
  bool durable;
};

// Watches the commit of `config`, models its power-loss states and runs every one.
Tally Model(const Config& config) {
  const Subject& subject = *config.subject;
  const Place& place = config.place;
  Tally tally;
  if (subject.bytes.empty()) {
    ADD_FAILURE() << subject.label << ": no font to repair";
    return tally;
  }
  std::string repaired;
  const std::vector<Op> ops = WatchCommit(subject, place, config.durable, repaired);
  const std::string label =
      subject.label + ", " + place.label + (config.durable ? ", durable" : ", not durable");
  std::cout << "[power loss] " << label << ": the commit's operations:\n";
  for (std::size_t i = 0; i < ops.size(); ++i) {
    std::cout << "  " << i << ". " << Describe(ops[i], place) << "\n";
  }
  const FontRanges ranges(ops, place.font);
  const std::string original_kept = ranges.Of(subject.bytes);
  const std::string repaired_kept = ranges.Of(repaired);
  EXPECT_TRUE(ranges.SameOutside(subject.bytes, repaired));
  const State initial{original_kept, std::nullopt, {}};
  // The record went where the configuration says: the thread's record file, or one of the
  // font's own beside it.
  const std::map<std::string, std::string> records = WholeRecords(ops, place.font);
  if (records.size() != 1) {
    ADD_FAILURE() << records.size() << " record files written; one was expected";
    return tally;
  }
  const std::string record_name = records.begin()->first.substr(place.folder.size() + 1);
  EXPECT_EQ(record_name.rfind(engine::kRecordFilePrefix, 0) == 0,
            place.attributes && !place.own_record_file)
      << record_name;
  const std::vector<State> states =
      PowerLossStates(ops, initial, ranges, place.font, kMasksPerCrashPoint);
  for (const State& state : states) {
    RunState(state, subject, place, config.durable, ranges, original_kept, repaired_kept, records,
             tally);
    if (testing::Test::HasFatalFailure()) break;
  }
  std::cout << "[power loss] " << label << ": " << tally.states << " states: " << tally.recovered
            << " recovered, " << tally.stuck << " stuck (" << tally.stuck_repaired
            << " of them with the repaired font), " << tally.garbled
            << " garbled by the power loss (" << tally.garbled_rewritten
            << " of them written over by the next repair), " << tally.garbled_by_run
            << " garbled by the next run; " << tally.untrue.size() << " untrue reports, "
            << tally.unwritten_claims.size()
            << " saying an unfinished record left the font unwritten"
            << " where it was written\n";
  for (const std::string& why : tally.stuck_why) std::cout << "  stuck: " << why << "\n";
  return tally;
}

// A folder on ramfs, which keeps no extended attributes: records are files of their own there.
class RamfsFolder {
 public:
  RamfsFolder() {
    mounted_ = ::mount("ramfs", dir_.path().c_str(), "ramfs", 0, nullptr) == 0;
    if (!mounted_) {
      std::cerr << "note: cannot mount ramfs (" << std::strerror(errno)
                << "); the file system without attributes is not modelled\n";
    }
  }
  ~RamfsFolder() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
  bool mounted_ = false;
};

class PowerLoss : public testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

  // The configurations: every subject, every place of the record.
  std::vector<Config> Configs(bool durable) {
    const std::string folder = ResolvedPath(dir_.path());
    const std::string state = ResolvedPath(state_.path());
    std::vector<Place> places = {
        {"thread's record file", folder + "/font.ttf", folder, state, true, false},
        {"own record file", folder + "/font.ttf", folder, state, true, true}};
    if (ramfs_.mounted()) {
      const std::string ram = ResolvedPath(ramfs_.path());
      places.push_back({"no attributes", ram + "/font.ttf", ram, state, false, false});
    }
    std::vector<Config> configs;
    for (const Subject& subject : subjects_) {
      for (const Place& place : places) configs.push_back({&subject, place, durable});
    }
    return configs;
  }

  ScratchDir state_;
  ScratchDir dir_;
  RamfsFolder ramfs_;
  std::vector<Subject> subjects_ = Subjects();
};

TEST_F(PowerLoss, WithDurabilityEveryStateRecovers) {
  for (const Config& config : Configs(/*durable=*/true)) {
    SCOPED_TRACE(config.subject->label + ", " + config.place.label);
    const Tally tally = Model(config);
    EXPECT_GT(tally.states, 1u);
    EXPECT_EQ(tally.recovered, tally.states);
    EXPECT_EQ(tally.stuck, 0u);
    EXPECT_EQ(tally.garbled + tally.garbled_by_run, 0u);
    for (const std::string& what : tally.by_run) ADD_FAILURE() << what;
    for (const std::string& what : tally.untrue) ADD_FAILURE() << what;
    for (const std::string& what : tally.unwritten_claims) ADD_FAILURE() << what;
  }
}

TEST_F(PowerLoss, WithoutDurabilityNoRunGarblesAWholeFontAndNoReportLies) {
  for (const Config& config : Configs(/*durable=*/false)) {
    SCOPED_TRACE(config.subject->label + ", " + config.place.label);
    const Tally tally = Model(config);
    EXPECT_GT(tally.states, 1u);
    EXPECT_EQ(tally.garbled_by_run, 0u);
    // A repaired font is whole by its own sums: a stale attribute beside it is dropped.
    EXPECT_EQ(tally.stuck_repaired, 0u);
    for (const std::string& what : tally.by_run) ADD_FAILURE() << what;
    for (const std::string& what : tally.untrue) ADD_FAILURE() << what;
    for (const std::string& what : tally.unwritten_claims) ADD_FAILURE() << what;
  }
}

}  // namespace
}  // namespace refit::test

// Fuzz target for the engine. Each input is written to a scratch file and repaired in both modes,
// after a dry run. What must hold for any input:
//   - no crash, no sanitizer report;
//   - a dry run writes nothing, and it predicts whether the repair changes the file;
//   - a font the engine refuses is left byte for byte as it was, and its outcome says it failed
//     (the line for people and the dialog programs' reason);
//   - a repaired font passes the engine's own check: every table checksum and the whole-file sum
//     are right, and a second repair changes nothing, when no two tables overlap (a table lying
//     over another's fields sees them change under it);
//   - a repair whose commit fails at one of its writes or flushes (or at every one from there
//     on), chosen by the input, leaves the font as it was when it says so, and the next repair
//     ends byte for byte where an uninterrupted one ends;
//   - with a record left where the engine looks for one (beside the font, in the state folder,
//     named by the font's attribute; a record of the repair with some of its writes made, or one
//     made for another file, cut short, or over other bytes), a check writes nothing, and a
//     repair either fails, leaving the font as it was unless it says otherwise, or ends where a
//     repair of the font as the record leaves it ends;
//   - with a lock held on the font by another open file description, a repair (and, against a
//     write lock, a check) fails as busy and writes nothing; so does a read-only font, or a
//     repair that cannot take its read buffer.
//   - a font in memory (a stream without a file descriptor) is repaired, or refused, as on disk;
//   - the font is named by its full path, a relative one or through a link: the same holds;
//   - the word sums of every kernel agree on the input's bytes.
//   - with a file that is not a record of ours where records are looked for (a FIFO, another
//     user's file, a record of ours that others could have changed, one outside its owner's
//     state folder, one far too large), named by the font's attribute or not, it is never
//     applied and never removed: a repair refuses the font untouched (a record of ours that
//     others could have changed) or ends where a repair of the font as it is ends;
//   - forgetting the record (fontrefit --forget-record) leaves the font as it is and no
//     attribute, and removes no file that is not ours;
//   - the font is given as an entry of its folder's listing: the same holds.
// What is added to the font is chosen by the input: an input may end with five control bytes
// and the marker "REFITFZ1", or six and "REFITFZ2" (see Scenario); otherwise they come from a
// hash of the input.
// Built with clang and -fsanitize=fuzzer,address,undefined by fuzz/CMakeLists.txt; built with g++
// and fuzz_input_driver.cpp it reruns stored inputs as an ordinary test.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commit_journal.h"
#include "engine/font_repair.h"
#include "engine/repair_options.h"
#include "engine/word_sum.h"
#include "failure_texts/failure_texts.h"

namespace {

using refit::engine::FailureKind;
using refit::engine::NameOffsetMode;
using refit::engine::OpenedFile;
using refit::engine::RepairOutcome;

// A scratch folder of this process: the font, the reference font (repaired without anything
// added) and the per-user state folder.
const std::string& ScratchFolder() {
  // Never destroyed: the handler that removes the folder at exit still needs its name.
  static const std::string* const folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string made = std::string(base && *base ? base : "/tmp") + "/font_repair_fuzzer." +
                       std::to_string(::getpid());
    std::filesystem::create_directories(made + "/state");
    char real[PATH_MAX];
    if (::realpath(made.c_str(), real) == nullptr) std::abort();
    // Records in the state folder go to this process's own.
    ::setenv("XDG_STATE_HOME", (std::string(real) + "/state").c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
    return new std::string(real);
  }();
  return *folder;
}

const std::string& ScratchPath() {
  static const std::string path = ScratchFolder() + "/font.ttf";
  return path;
}

const std::string& ReferencePath() {
  static const std::string path = ScratchFolder() + "/reference.ttf";
  return path;
}

// The path the engine is given for the font: the scratch font by its full path, by a path
// relative to the working folder (the scratch folder then), or through a link to it.
std::string g_engine_path;
const std::string& EnginePath() {
  return g_engine_path;
}

// The font as an entry of its folder's listing, when the scenario gives it so.
const refit::engine::ListedEntry* g_listed = nullptr;

template <typename Engine>
RepairOutcome RepairGiven(Engine& repair) {
  return g_listed != nullptr ? repair.RepairFont(EnginePath(), *g_listed)
                             : repair.RepairFont(EnginePath());
}

template <typename Engine>
RepairOutcome CheckGiven(Engine& repair) {
  return g_listed != nullptr ? repair.CheckFont(EnginePath(), *g_listed)
                             : repair.CheckFont(EnginePath());
}

void PutAt(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string GetAt(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.append(buffer, got);
  }
  std::fclose(file);
  return bytes;
}

void Put(const std::string& bytes) {
  ::chmod(ScratchPath().c_str(), 0644);
  PutAt(ScratchPath(), bytes);
}

std::string Get() {
  return GetAt(ScratchPath());
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "font_repair_fuzzer: %s\n", what);
    std::abort();
  }
}

std::uint32_t Be32(const std::string& bytes, std::size_t at) {
  return std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24 |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16 |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8 |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

// True when two tables of the (already checked) directory share a byte.
bool TablesOverlap(const std::string& bytes) {
  const std::size_t count =
      static_cast<unsigned char>(bytes[4]) << 8 | static_cast<unsigned char>(bytes[5]);
  for (std::size_t a = 0; a < count; ++a) {
    const std::uint64_t a_start = Be32(bytes, 12 + 16 * a + 8);
    const std::uint64_t a_end = a_start + Be32(bytes, 12 + 16 * a + 12);
    for (std::size_t b = a + 1; b < count; ++b) {
      const std::uint64_t b_start = Be32(bytes, 12 + 16 * b + 8);
      const std::uint64_t b_end = b_start + Be32(bytes, 12 + 16 * b + 12);
      if (a_start < b_end && b_start < a_end && a_start < a_end && b_start < b_end) return true;
    }
  }
  return false;
}

std::uint32_t Hash(const std::string& bytes, std::uint32_t seed = 2166136261u) {
  std::uint32_t hash = seed;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

// What an input adds to its font. In the input: the font, then the five bytes
// [record place and path, record kind (bit 7: its repair's commit fails too), written runs,
// flags, failing step] and the marker "REFITFZ1", or those and a sixth byte, the extras, and
// the marker "REFITFZ2".
constexpr std::string_view kControlMarker = "REFITFZ1";
constexpr std::string_view kExtrasMarker = "REFITFZ2";
struct Scenario {
  enum Place : unsigned {
    kNoRecord,
    kBesideUnnamed,  // .NAME.refit-journal beside the font, no attribute
    kBesideNamed,    // the same, named by the font's attribute
    kStateUnnamed,   // in the state folder, no attribute
    kStateNamed,     // the same, named by its full path
    kReusedNamed,    // a file named like a thread's record file, named by the attribute
    kNamedMissing,   // the attribute names a record file that is not there
    kNamedNothing,   // the attribute names no record file at all
    kPlaces
  };
  enum Kind : unsigned {
    kOfTheRepair,     // the runs the repair writes, the first `written` of them made
    kOtherFile,       // the same, for another inode
    kOtherSize,       // the same, for another size of the file
    kForeignBytes,    // a run whose bytes in the font are neither its old nor its new ones
    kCutShort,        // the record cut in half
    kBrokenChecksum,  // its last checksum byte changed
    kOutsideFields,   // a run elsewhere in the font
    kNotAFile,        // a folder where the record would be
    kLinkToRecord,    // a link where the record would be, to a record of the repair
    kKinds
  };
  enum Flag : unsigned {
    kWriteLock = 1 << 0,     // another open file description holds a write lock
    kReadLock = 1 << 1,      // ... a read lock
    kCheckFirst = 1 << 2,    // a check runs before the repair of the record
    kDurable = 1 << 3,       // the failed commit runs with durability
    kWaitForLock = 1 << 4,   // the lock wait is 15 ms rather than none
    kBrandOnly = 1 << 5,     // SetBrandOnly(true)
    kReadOnly = 1 << 6,      // the font is read-only for a while
    kNoReadBuffer = 1 << 7,  // a repair whose read buffer cannot be taken
  };
  enum Path : unsigned { kFullPath, kRelativePath, kThroughALink, kPaths };
  // What lies at the record's name beside the font (bits 0 to 2 of the extras).
  enum Trap : unsigned {
    kNoTrap,
    kFifo,            // a FIFO
    kOtherUsers,      // a record of another user's (when run as the superuser)
    kGroupWritable,   // a record of ours that its group may write
    kHardLinked,      // a record of ours with a second link
    kOwnerElsewhere,  // the font owner's record outside that owner's state folder, named by
                      // its full path (font and record of another user, as the superuser; with
                      // kTrapUnnamed, of a user the user database does not know)
    kFarTooLarge,     // a record of ours far larger than any record
    kUnreadableName,  // the attribute names a full path that no file system can look up
    kTraps
  };
  enum Extra : unsigned {
    kTrapUnnamed = 1 << 3,     // the font's attribute does not name the trap
    kForgetFirst = 1 << 4,     // the record is forgotten (ForgetRecord) before the repair
    kListed = 1 << 5,          // the font is given as an entry of its folder's listing
    kListedFollows = 1 << 6,   // ... which follows links
    kRefusedListing = 1 << 7,  // listings that do not name the font as it is: refused
  };
  unsigned place = kNoRecord;
  unsigned path = kFullPath;
  unsigned kind = kOfTheRepair;
  bool record_commit_fails = false;  // the repair after the record fails at the failing step
  unsigned written = 0;
  unsigned flags = 0;
  // The commit call that fails (bits 0 to 5); bit 7: and every one after it; bit 6: and every
  // second one after it.
  unsigned failing_step = 0;
  unsigned extras = 0;
};

// Splits an input into its font and its scenario.
std::string FontAndScenario(const std::string& input, Scenario& scenario) {
  unsigned char control[6] = {};
  std::string font = input;
  const auto ends_with = [&input](std::string_view marker, std::size_t controls) {
    return input.size() >= marker.size() + controls &&
           std::string_view(input).substr(input.size() - marker.size()) == marker;
  };
  const std::size_t controls = ends_with(kControlMarker, 5)  ? 5
                               : ends_with(kExtrasMarker, 6) ? 6
                                                             : 0;
  if (controls != 0) {
    font.resize(input.size() - kControlMarker.size() - controls);
    for (std::size_t i = 0; i < controls; ++i) {
      control[i] = static_cast<unsigned char>(input[font.size() + i]);
    }
  } else {
    const std::uint32_t hash = Hash(input, 0x9E3779B9u);
    for (std::size_t i = 0; i < 4; ++i) control[i] = static_cast<unsigned char>(hash >> (8 * i));
    const std::uint32_t step = Hash(input);
    control[4] = static_cast<unsigned char>((step >> 16 & 0xC0) | (step & 0x3F));
    control[5] = static_cast<unsigned char>(Hash(input, 0x85EBCA6Bu));
  }
  scenario.place = control[0] % Scenario::kPlaces;
  scenario.path = control[0] / Scenario::kPlaces % Scenario::kPaths;
  scenario.kind = (control[1] & 0x7F) % Scenario::kKinds;
  scenario.record_commit_fails = (control[1] & 0x80) != 0;
  scenario.written = control[2];
  scenario.flags = control[3];
  scenario.failing_step = control[4];
  scenario.extras = control[5];
  return font;
}

void* NoBuffer(std::size_t) {
  return nullptr;
}

template <NameOffsetMode Mode>
struct ScenarioEngine : refit::engine::FontRepairEngine<Mode> {
  explicit ScenarioEngine(const Scenario& scenario) {
    this->SetConsole(nullptr);
    this->SetBrandOnly((scenario.flags & Scenario::kBrandOnly) != 0);
    this->SetLockWait(
        std::chrono::milliseconds((scenario.flags & Scenario::kWaitForLock) ? 15 : 0));
  }
};

// What every outcome says of itself: a failure has a reason, in both the line for people and
// the dialog programs' words, and a success has none.
void RequireOutcomeSaysWhatHappened(const RepairOutcome& outcome) {
  const std::string line = refit::engine::DescribeOutcome(outcome);
  Require((line.rfind("failed: ", 0) == 0) == !outcome.ok, "the outcome's line hides a failure");
  Require(outcome.ok == outcome.error.empty(), "an outcome's error does not match its result");
  Require(outcome.ok == (outcome.failure == FailureKind::kNone),
          "an outcome's kind of failure does not match its result");
  Require(!refit::engine::FailureKindName(outcome.failure).empty() &&
              !refit::engine::NameActionName(outcome.name_action).empty(),
          "an outcome without stable words");
  // The dialog programs list every font that failed, with its reason, and never one they
  // rewrote.
  refit::failure_texts::NotUpgradedList list;
  const bool listed = list.Add("font.ttf", outcome);
  Require(listed == !refit::failure_texts::NotUpgradedReason(outcome).empty() &&
              listed == !list.Text().empty(),
          "the list of fonts not upgraded does not match their reasons");
  Require(!outcome.ok ? listed : !(listed && outcome.name_rewritten),
          "the dialog programs list a font wrongly");
  if (listed) {
    // The engine's words are broken at blanks into indented lines: each break stands for one
    // blank.
    std::string joined = list.Text();
    for (std::size_t at = 0; (at = joined.find("\n    ", at)) != std::string::npos;) {
      joined.replace(at, 5, " ");
      ++at;
    }
    Require(joined.find(refit::failure_texts::EngineDetail(outcome)) != std::string::npos,
            "the list of fonts not upgraded leaves out the engine's words");
  }
}

// Every kernel of the word sum gives the sums of the plainest one.
void RequireWordSumsAgree(const std::string& bytes) {
  using refit::engine::WordSumKernel;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned phase = Hash(bytes) & 3;
  const std::uint32_t scalar =
      refit::engine::SumWordBytesWith(WordSumKernel::kScalar, data, bytes.size(), phase);
  for (WordSumKernel kernel : {WordSumKernel::kSse2, WordSumKernel::kAvx2}) {
    if (!refit::engine::WordSumKernelAvailable(kernel)) continue;
    Require(refit::engine::SumWordBytesWith(kernel, data, bytes.size(), phase) == scalar,
            "two kernels of the word sum disagree");
  }
  Require(refit::engine::SumWordBytes(data, bytes.size(), phase) == scalar,
          "the word sum disagrees with its plainest kernel");
}

// A font the engine repaired passes its own check: the directory's checksums are the tables'
// sums, and the whole file sums to the base ('head' at any alignment).
void RequireChecksumsRight(const RepairOutcome& outcome) {
  if (!outcome.table_pass_run || !outcome.adjustment) return;
  const std::string font = Get();
  const auto* bytes = reinterpret_cast<const unsigned char*>(font.data());
  // The word sum of [offset, offset + length), bytes past the end of the file counting as zero.
  auto sum_of = [&](std::uint64_t offset, std::uint64_t length) {
    if (offset >= font.size()) return std::uint32_t{0};
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, font.size() - offset));
    return refit::engine::SumWordBytes(bytes + offset, n, 0);
  };
  auto field = [&](std::size_t at) {
    Require(at + 4 <= font.size(), "the directory cannot be read");
    return refit::engine::LoadBE32(bytes + at);
  };
  Require(font.size() >= 12, "the repaired font cannot be read");
  const std::uint16_t count = refit::engine::LoadBE16(bytes + 4);
  bool head_seen = false;
  for (std::uint16_t k = 0; k < count; ++k) {
    const std::size_t record = 12 + std::size_t{16} * k;
    const std::uint32_t tag = field(record);
    // The first 'head' is summed with its checkSumAdjustment as 0; a later one as it stands.
    if (tag == 0x68656164 && !head_seen) {
      head_seen = true;
      continue;
    }
    Require(sum_of(field(record + 8), field(record + 12)) == field(record + 4),
            "a repaired font has a table checksum that is not its table's sum");
  }
  Require(sum_of(0, font.size()) == refit::engine::kChecksumAdjustmentBase,
          "a repaired font does not sum to 0xB1B0AFBA");
}

// The commit calls the scenario fails, out of `steps` (all of them when steps is 0).
refit::engine::WriteProbe FailingProbe(const Scenario& scenario, unsigned steps) {
  const unsigned k = (scenario.failing_step & 0x3F) % (steps == 0 ? 64 : steps);
  const bool from_k_on = (scenario.failing_step & 0x80) != 0;
  const bool every_second = (scenario.failing_step & 0x40) != 0;
  return [k, from_k_on, every_second](unsigned step) {
    if (from_k_on) return step < k;
    if (every_second) return step < k || (step - k) % 2 == 1;
    return step != k;
  };
}

template <typename Engine>
void ExerciseFailedWrite(Engine& repair, const std::string& input, const std::string& repaired,
                         const Scenario& scenario) {
  unsigned steps = 0;
  repair.SetDurable((scenario.flags & Scenario::kDurable) != 0);
  Put(input);
  repair.SetWriteProbe([&steps](unsigned) {
    ++steps;
    return true;
  });
  RepairGiven(repair);
  Require(Get() == repaired && steps > 0, "a counted repair differs from the first");
  Put(input);
  repair.SetWriteProbe(FailingProbe(scenario, steps));
  const RepairOutcome failed = RepairGiven(repair);
  repair.SetWriteProbe(nullptr);
  repair.SetDurable(false);
  RequireOutcomeSaysWhatHappened(failed);
  const std::string left = Get();
  if (failed.ok) {
    Require(left == repaired, "a repair whose failed call did not matter differs");
  } else {
    Require(!failed.error.empty(), "a failed write without a reason");
    Require(failed.bytes_changed || left == input, "a file reported as it was was changed");
  }
  const RepairOutcome again = RepairGiven(repair);
  Require(again.ok, "the repair after a failed write failed");
  Require(Get() == repaired, "the repair after a failed write differs from an uninterrupted one");
}

// The runs of adjacent bytes in which two strings of equal length differ.
std::vector<refit::engine::ByteRun> DifferingRuns(const std::string& before,
                                                  const std::string& after) {
  std::vector<refit::engine::ByteRun> runs;
  if (before.size() != after.size()) return runs;
  for (std::size_t at = 0; at < before.size(); ++at) {
    if (before[at] == after[at]) continue;
    if (runs.empty() || runs.back().position + runs.back().before.size() != at) {
      runs.push_back({at, {}, {}});
    }
    runs.back().before += before[at];
    runs.back().after += after[at];
  }
  return runs;
}

// The font as a record's rollback leaves it: its old bytes wherever the font holds its new ones.
std::string RolledBack(std::string bytes, const std::vector<refit::engine::ByteRun>& runs) {
  for (const refit::engine::ByteRun& run : runs) {
    if (run.position + run.after.size() <= bytes.size() &&
        bytes.compare(run.position, run.after.size(), run.after) == 0) {
      bytes.replace(run.position, run.before.size(), run.before);
    }
  }
  return bytes;
}

// The files a scenario may leave beside the font or in the state folder.
std::vector<std::string> RecordFiles() {
  return {refit::engine::JournalBesideFont(ScratchPath()),
          refit::engine::JournalInStateFolder(ScratchPath()),
          ScratchFolder() + "/" + std::string(refit::engine::kRecordFilePrefix) + "0f0f0f0f0f0f",
          ScratchFolder() + "/elsewhere/.font.ttf.refit-journal"};
}

void RemoveRecords() {
  ::removexattr(ScratchPath().c_str(), refit::engine::kRecordAttribute);
  for (const std::string& path : RecordFiles()) {
    std::filesystem::remove_all(path);
    std::filesystem::remove_all(path + ".target");
  }
}

// Puts `bytes` as the font; returns a record of `runs` for it as it is then.
refit::engine::JournalRecord PutWithRecord(const std::string& bytes,
                                           const std::vector<refit::engine::ByteRun>& runs) {
  Put(bytes);
  struct stat status;
  Require(::stat(ScratchPath().c_str(), &status) == 0, "the scratch font is gone");
  refit::engine::JournalRecord record;
  record.identity = {static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size)};
  record.font_path = ScratchPath();
  record.runs = runs;
  return record;
}

// Leaves the record the scenario asks for; returns the font as it is then and, in `runs` and
// `whole`, what the record holds.
std::string LeaveRecord(const Scenario& scenario, const std::string& font,
                        const std::string& repaired, std::vector<refit::engine::ByteRun>& runs,
                        bool& whole) {
  runs = DifferingRuns(font, repaired);
  if (scenario.kind == Scenario::kOutsideFields && !font.empty()) {
    const std::size_t at = scenario.written * 7919u % font.size();
    refit::engine::ByteRun run{at, font.substr(at, 4), font.substr(at, 4)};
    for (char& byte : run.after) byte = static_cast<char>(byte ^ 0xA5);
    runs = {run};
  }
  std::string left = font;
  const std::size_t made = runs.empty() ? 0 : scenario.written % (runs.size() + 1);
  for (std::size_t i = 0; i < made; ++i)
    left.replace(runs[i].position, runs[i].after.size(), runs[i].after);
  if (scenario.kind == Scenario::kForeignBytes && !left.empty()) {
    // Neither its old bytes nor its new ones are what the font holds there: at a field that a
    // repair writes, when there is one.
    const std::size_t at = runs.empty() ? 0 : runs[0].position;
    refit::engine::ByteRun run{at, left.substr(at, 1), left.substr(at, 1)};
    run.before[0] = static_cast<char>(run.before[0] ^ 1);
    run.after[0] = static_cast<char>(run.after[0] ^ 2);
    runs.push_back(run);
  }
  refit::engine::JournalRecord record = PutWithRecord(left, runs);
  if (scenario.kind == Scenario::kOtherFile) record.identity.inode += 1;
  if (scenario.kind == Scenario::kOtherSize) record.identity.size += 1;
  std::string bytes = refit::engine::EncodeJournal(record);
  whole = true;
  if (scenario.kind == Scenario::kCutShort) {
    // In half, or (written from 128 on) short of its last few bytes, inside its last run.
    bytes.resize(scenario.written >= 128 && bytes.size() > (scenario.written & 0x7Fu) + 1
                     ? bytes.size() - (scenario.written & 0x7Fu) - 1
                     : bytes.size() / 2);
    whole = false;
  } else if (scenario.kind == Scenario::kBrokenChecksum) {
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    whole = false;
  }
  const std::vector<std::string> files = RecordFiles();
  std::string file, name;
  switch (scenario.place) {
    case Scenario::kBesideUnnamed:
      file = files[0];
      break;
    case Scenario::kBesideNamed:
      file = files[0];
      name = file.substr(file.rfind('/') + 1);
      break;
    case Scenario::kStateUnnamed:
      file = files[1];
      break;
    case Scenario::kStateNamed:
      file = name = files[1];
      break;
    case Scenario::kReusedNamed:
      file = files[2];
      name = file.substr(file.rfind('/') + 1);
      break;
    case Scenario::kNamedMissing:
      name = files[0].substr(files[0].rfind('/') + 1);
      break;
    case Scenario::kNamedNothing:
      name = "../font.ttf";
      break;
  }
  RemoveRecords();  // what an earlier scenario may have left
  if (!file.empty()) {
    std::filesystem::create_directories(refit::engine::FolderOf(file));
    if (scenario.kind == Scenario::kNotAFile) {
      std::filesystem::create_directories(file);
      whole = false;
    } else if (scenario.kind == Scenario::kLinkToRecord) {
      PutAt(file + ".target", bytes);
      Require(::symlink((file + ".target").c_str(), file.c_str()) == 0,
              "cannot make the link to the record");
    } else {
      PutAt(file, bytes);
    }
  }
  // A file system without attributes finds a record by its name alone.
  if (!name.empty()) {
    ::setxattr(ScratchPath().c_str(), refit::engine::kRecordAttribute, name.data(), name.size(), 0);
  }
  return left;
}

// The repair of `bytes` where nothing else lies, as the reference for a repair with a record.
template <NameOffsetMode Mode>
bool ReferenceRepair(const Scenario& scenario, const std::string& bytes, std::string& repaired) {
  ScenarioEngine<Mode> repair(scenario);
  PutAt(ReferencePath(), bytes);
  const bool ok = repair.RepairFont(ReferencePath()).ok;
  repaired = GetAt(ReferencePath());
  return ok;
}

// Another open file description of the font holding a lock, as another process's repair or
// check does.
class OtherHolder {
 public:
  OtherHolder(short type) : fd_(::open(ScratchPath().c_str(), O_RDONLY | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    // A write lock needs a descriptor open for writing.
    if (type == F_WRLCK) {
      ::close(fd_);
      fd_ = ::open(ScratchPath().c_str(), O_RDWR | O_CLOEXEC);
    }
    Require(fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0, "cannot take the other lock");
  }
  ~OtherHolder() { ::close(fd_); }

 private:
  int fd_;
};

template <NameOffsetMode Mode>
void ExerciseHolders(const Scenario& scenario, const std::string& font) {
  const unsigned locks = scenario.flags & (Scenario::kWriteLock | Scenario::kReadLock);
  if (locks != 0) {
    Put(font);
    ScenarioEngine<Mode> repair(scenario);
    const bool write_lock = (locks & Scenario::kWriteLock) != 0;
    OtherHolder other(write_lock ? F_WRLCK : F_RDLCK);
    const RepairOutcome busy = RepairGiven(repair);
    RequireOutcomeSaysWhatHappened(busy);
    Require(!busy.ok && busy.failure == FailureKind::kBusy && !busy.bytes_changed,
            "a repair went on while another held the font");
    const RepairOutcome checked = CheckGiven(repair);
    RequireOutcomeSaysWhatHappened(checked);
    Require((checked.failure == FailureKind::kBusy) == write_lock,
            "a check and another's lock do not share as they should");
    Require(Get() == font, "a font held by another was changed");
  }
  if (scenario.flags & Scenario::kReadOnly) {
    Put(font);
    Require(::chmod(ScratchPath().c_str(), 0444) == 0, "cannot make the font read-only");
    ScenarioEngine<Mode> repair(scenario);
    const RepairOutcome refused = RepairGiven(repair);
    RequireOutcomeSaysWhatHappened(refused);
    Require(!refused.ok && !refused.opened && refused.failure == FailureKind::kReadOnly,
            "a read-only font was opened for update");
    const RepairOutcome checked = CheckGiven(repair);
    RequireOutcomeSaysWhatHappened(checked);
    Require(checked.failure != FailureKind::kReadOnly, "a read-only font cannot be checked");
    Require(Get() == font, "a read-only font was changed");
    ::chmod(ScratchPath().c_str(), 0644);
  }
  if (scenario.flags & Scenario::kNoReadBuffer) {
    Put(font);
    ScenarioEngine<Mode> repair(scenario);
    repair.SetBufferAllocator(NoBuffer);
    const RepairOutcome outcome = RepairGiven(repair);
    RequireOutcomeSaysWhatHappened(outcome);
    Require(
        !outcome.table_pass_run || (!outcome.ok && outcome.failure == FailureKind::kOutOfMemory),
        "a table pass without its read buffer did not fail");
    Require(outcome.ok || Get() == font, "a repair without its read buffer changed the font");
  }
}

template <NameOffsetMode Mode>
void ExerciseRecord(const Scenario& scenario, const std::string& font,
                    const std::string& repaired) {
  if (scenario.place == Scenario::kNoRecord) return;
  std::vector<refit::engine::ByteRun> runs;
  bool whole = false;
  const std::string left = LeaveRecord(scenario, font, repaired, runs, whole);
  const std::vector<std::string> files = RecordFiles();
  std::vector<std::string> records;
  for (const std::string& file : files) records.push_back(GetAt(file));
  ScenarioEngine<Mode> repair(scenario);
  if (scenario.flags & Scenario::kCheckFirst) {
    const RepairOutcome checked = CheckGiven(repair);
    RequireOutcomeSaysWhatHappened(checked);
    Require(Get() == left, "a check of a font with a record changed it");
    for (std::size_t i = 0; i < files.size(); ++i) {
      Require(GetAt(files[i]) == records[i], "a check changed a record");
    }
  }
  if (scenario.record_commit_fails) repair.SetWriteProbe(FailingProbe(scenario, 0));
  const RepairOutcome outcome = RepairGiven(repair);
  repair.SetWriteProbe(nullptr);
  RequireOutcomeSaysWhatHappened(outcome);
  if (!outcome.ok) {
    Require(outcome.bytes_changed || Get() == left, "a font reported as it was was changed");
    RemoveRecords();
    return;
  }
  // A whole record was rolled back before the repair; one that is not whole was only removed.
  const std::string start = outcome.recovered && whole ? RolledBack(left, runs) : left;
  std::string expected;
  Require(ReferenceRepair<Mode>(scenario, start, expected),
          "a font repaired after a record fails to repair on its own");
  Require(Get() == expected, "a repair after a record differs from one of the font it left");
  if (!TablesOverlap(start)) {
    const RepairOutcome again = CheckGiven(repair);
    Require(again.ok && !again.bytes_changed, "a font repaired after a record fails its check");
  }
  RemoveRecords();
}

// The font's attribute that names its record; empty when there is none.
std::string AttributeOf(const std::string& path) {
  char value[4096];
  const ssize_t length =
      ::getxattr(path.c_str(), refit::engine::kRecordAttribute, value, sizeof value);
  return length < 0 ? std::string() : std::string(value, static_cast<std::size_t>(length));
}

// What a file is as far as a repair could change it: its identity, type, owner, mode, links and
// size, and its bytes when it is a small regular file.
std::string Look(const std::string& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return "";
  std::string look = std::to_string(status.st_ino) + " " + std::to_string(status.st_mode) + " " +
                     std::to_string(status.st_uid) + " " + std::to_string(status.st_nlink) + " " +
                     std::to_string(status.st_size);
  if (S_ISREG(status.st_mode) && status.st_size < (1 << 20)) look += " " + GetAt(path);
  return look;
}

template <NameOffsetMode Mode>
void ExerciseTrap(const Scenario& scenario, const std::string& font, const std::string& repaired) {
  const unsigned trap = (scenario.extras & 7) % Scenario::kTraps;
  const bool forget = (scenario.extras & Scenario::kForgetFirst) != 0;
  if (trap == Scenario::kNoTrap && !forget) return;
  RemoveRecords();
  // The font with the first half of the repair's writes made, and a record of that repair.
  const std::vector<refit::engine::ByteRun> runs = DifferingRuns(font, repaired);
  std::string left = font;
  for (std::size_t i = 0; i < runs.size() / 2; ++i) {
    left.replace(runs[i].position, runs[i].after.size(), runs[i].after);
  }
  const std::string bytes = refit::engine::EncodeJournal(PutWithRecord(left, runs));
  std::string file = RecordFiles()[0];
  std::string name = file.substr(file.rfind('/') + 1);
  bool ours = false;  // a record of ours that is not to be trusted as it stands
  bool made = true;
  switch (trap) {
    case Scenario::kFifo:
      made = ::mkfifo(file.c_str(), 0600) == 0;
      break;
    case Scenario::kOtherUsers:
      PutAt(file, bytes);
      made = ::chown(file.c_str(), 65534, 65534) == 0;
      break;
    case Scenario::kGroupWritable:
      PutAt(file, bytes);
      made = ::chmod(file.c_str(), 0660) == 0;
      ours = true;
      break;
    case Scenario::kHardLinked:
      PutAt(file, bytes);
      made = ::link(file.c_str(), (file + ".target").c_str()) == 0;
      ours = true;
      break;
    case Scenario::kOwnerElsewhere:
      file = name = RecordFiles()[3];
      std::filesystem::create_directories(refit::engine::FolderOf(file));
      PutAt(file, bytes);
      {
        const uid_t owner = (scenario.extras & Scenario::kTrapUnnamed) != 0 ? 54321 : 65534;
        made = ::chmod(file.c_str(), 0600) == 0 && ::chown(file.c_str(), owner, owner) == 0 &&
               ::chown(ScratchPath().c_str(), owner, owner) == 0;
      }
      ours = true;
      break;
    case Scenario::kFarTooLarge:
      PutAt(file, bytes);
      made = ::truncate(file.c_str(), off_t{300} << 20) == 0;
      ours = true;
      break;
    case Scenario::kUnreadableName:
      name = "/" + std::string(300, 'n') + ".refit-journal";
      ours = true;
      break;
    case Scenario::kNoTrap:
      // A record of ours that the font names, to forget.
      PutAt(file, bytes);
      made = ::chmod(file.c_str(), 0600) == 0;
      break;
  }
  if (!made) {
    // Not run as the superuser: no other user's file to plant.
    RemoveRecords();
    ::chown(ScratchPath().c_str(), ::geteuid(), ::getegid());
    return;
  }
  const bool named = trap == Scenario::kNoTrap || trap == Scenario::kOwnerElsewhere ||
                     (scenario.extras & Scenario::kTrapUnnamed) == 0;
  if (named) {
    ::setxattr(ScratchPath().c_str(), refit::engine::kRecordAttribute, name.data(), name.size(), 0);
  }
  const std::string trap_before = Look(file);
  ScenarioEngine<Mode> repair(scenario);
  if (scenario.flags & Scenario::kCheckFirst) {
    const RepairOutcome checked = CheckGiven(repair);
    RequireOutcomeSaysWhatHappened(checked);
    Require(Get() == left && Look(file) == trap_before,
            "a check changed the font or the file at its record's name");
  }
  if (forget && (scenario.flags & Scenario::kReadOnly) != 0) {
    // A read-only font is not opened to forget its record.
    Require(::chmod(ScratchPath().c_str(), 0444) == 0, "cannot make the font read-only");
    const std::string attribute_before = AttributeOf(ScratchPath());
    const RepairOutcome refused = repair.ForgetRecord(EnginePath());
    ::chmod(ScratchPath().c_str(), 0644);
    Require(!refused.ok && !refused.opened && refused.failure == FailureKind::kReadOnly,
            "a read-only font was opened to forget its record");
    Require(Get() == left && AttributeOf(ScratchPath()) == attribute_before &&
                Look(file) == trap_before,
            "forgetting the record of a read-only font changed something");
  }
  if (forget) {
    const RepairOutcome forgotten = repair.ForgetRecord(EnginePath());
    Require(forgotten.ok && !forgotten.recovery.empty(), "forgetting a record failed");
    Require(Get() == left, "forgetting a record changed the font");
    Require(AttributeOf(ScratchPath()).empty(), "a forgotten record is still named by the font");
    Require(trap == Scenario::kNoTrap ? Look(file).empty() : ours || Look(file) == trap_before,
            "forgetting a record removed a file not ours, or left one of ours");
  }
  if (scenario.record_commit_fails) repair.SetWriteProbe(FailingProbe(scenario, 0));
  const RepairOutcome outcome = RepairGiven(repair);
  repair.SetWriteProbe(nullptr);
  RequireOutcomeSaysWhatHappened(outcome);
  if ((!ours || named) && trap != Scenario::kNoTrap) {
    // A file that is not ours is never removed; one of ours that is named stays with the font.
    Require(Look(file) == trap_before || (ours && forget),
            "a file at a record's name that is not to be trusted was changed");
  }
  if (ours && named && !forget) {
    Require(!outcome.ok && !outcome.bytes_changed && Get() == left,
            "a record that others could have changed was applied");
  } else if (!outcome.ok) {
    Require(outcome.bytes_changed || Get() == left, "a font reported as it was was changed");
  } else {
    std::string expected;
    Require(ReferenceRepair<Mode>(scenario, left, expected) && Get() == expected,
            "a repair beside a file not ours differs from one of the font as it is");
  }
  RemoveRecords();
  ::chown(ScratchPath().c_str(), ::geteuid(), ::getegid());
}

// Listings that do not name the font as it is: another file's identity, a link that is not
// followed (listed as the link, or listed as the font and now a link), a name that is no entry
// of the folder, a folder. Refused before anything is read.
template <NameOffsetMode Mode>
void ExerciseRefusedListing(const Scenario& scenario, const std::string& font) {
  if ((scenario.extras & Scenario::kRefusedListing) == 0) return;
  Put(font);
  const std::string link = ScratchFolder() + "/link.ttf";
  ::unlink(link.c_str());
  Require(::symlink("font.ttf", link.c_str()) == 0, "cannot make the link to the font");
  const int folder = ::open(ScratchFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat of_font, of_link, of_state;
  Require(folder >= 0 && ::stat(ScratchPath().c_str(), &of_font) == 0 &&
              ::lstat(link.c_str(), &of_link) == 0 &&
              ::stat((ScratchFolder() + "/state").c_str(), &of_state) == 0,
          "cannot list the scratch folder");
  const auto listed = [folder](const char* name, const struct stat& status, bool follow) {
    return refit::engine::ListedEntry{folder, name, static_cast<std::uint64_t>(status.st_dev),
                                      static_cast<std::uint64_t>(status.st_ino), follow};
  };
  refit::engine::ListedEntry entries[] = {
      listed("font.ttf", of_font, false), listed("link.ttf", of_link, false),
      listed("link.ttf", of_font, false), listed("./font.ttf", of_font, true),
      listed("state", of_state, false)};
  entries[0].inode += 1;
  ScenarioEngine<Mode> repair(scenario);
  for (const refit::engine::ListedEntry& entry : entries) {
    for (const bool write : {false, true}) {
      const RepairOutcome outcome =
          write ? repair.RepairFont(ScratchPath(), entry) : repair.CheckFont(ScratchPath(), entry);
      RequireOutcomeSaysWhatHappened(outcome);
      Require(!outcome.ok && !outcome.bytes_changed && Get() == font,
              "a listing that does not name the font as it is was followed");
    }
  }
  ::close(folder);
}

// The font of the memory stream that the opener below gives, whatever the path.
std::string g_in_memory;
OpenedFile OpenInMemory(const char*, const char* mode) {
  OpenedFile opened;
  opened.stream = ::fmemopen(g_in_memory.data(), g_in_memory.size(), mode);
  return opened;
}

template <NameOffsetMode Mode>
void ExerciseInMemory(const Scenario& scenario, const std::string& input,
                      const RepairOutcome& on_disk, const std::string& repaired) {
  if (input.empty()) return;  // a memory stream holds at least a byte
  ScenarioEngine<Mode> repair(scenario);
  repair.SetFileOpener(OpenInMemory);
  g_in_memory = input;
  const RepairOutcome outcome = repair.RepairFont("in memory");
  RequireOutcomeSaysWhatHappened(outcome);
  Require(outcome.ok == on_disk.ok, "a font in memory and the same on disk fail differently");
  Require(g_in_memory == (on_disk.ok ? repaired : input),
          "a font in memory is repaired otherwise than on disk");
}

template <NameOffsetMode Mode>
void Exercise(const std::string& input, const Scenario& scenario) {
  ScenarioEngine<Mode> repair(scenario);
  Put(input);
  const RepairOutcome predicted = CheckGiven(repair);
  Require(Get() == input, "a dry run changed the file");
  RequireOutcomeSaysWhatHappened(predicted);

  const RepairOutcome first = RepairGiven(repair);
  const std::string repaired = Get();
  RequireOutcomeSaysWhatHappened(first);
  Require(first.ok == predicted.ok, "the dry run did not predict whether the repair fails");
  ExerciseInMemory<Mode>(scenario, input, first, repaired);
  ExerciseHolders<Mode>(scenario, input);
  if (!first.ok) {
    Require(repaired == input, "a refused font was changed");
    ExerciseRecord<Mode>(scenario, input, input);
    ExerciseTrap<Mode>(scenario, input, input);
    return;
  }
  Require(first.bytes_changed == predicted.bytes_changed, "the dry run mispredicted a change");
  Require(first.bytes_changed == (repaired != input), "bytes_changed does not match the file");
  Put(repaired);
  if (!TablesOverlap(input)) RequireChecksumsRight(first);
  if (first.bytes_changed) ExerciseFailedWrite(repair, input, repaired, scenario);
  ExerciseRecord<Mode>(scenario, input, repaired);
  ExerciseTrap<Mode>(scenario, input, repaired);

  if (TablesOverlap(input)) return;
  Put(repaired);
  const RepairOutcome second = RepairGiven(repair);
  Require(second.ok, "a repaired font failed a second repair");
  Require(Get() == repaired, "a second repair changed the font again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scenario scenario;
  const std::string font =
      FontAndScenario(std::string(reinterpret_cast<const char*>(data), size), scenario);
  RequireWordSumsAgree(font);
  const int working = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string link = ScratchFolder() + "/link.ttf";
  switch (scenario.path) {
    case Scenario::kFullPath:
      g_engine_path = ScratchPath();
      break;
    case Scenario::kRelativePath:
      Require(::chdir(ScratchFolder().c_str()) == 0, "cannot enter the scratch folder");
      g_engine_path = "font.ttf";
      break;
    case Scenario::kThroughALink:
      ::unlink(link.c_str());
      Require(::symlink("font.ttf", link.c_str()) == 0, "cannot make the link to the font");
      g_engine_path = link;
      break;
  }
  // As a listing names it: the folder's descriptor and the entry's identity (the link's target
  // when links are followed).
  refit::engine::ListedEntry entry;
  g_listed = nullptr;
  if (scenario.extras & Scenario::kListed) {
    Put(font);
    entry.follow_links = (scenario.extras & Scenario::kListedFollows) != 0;
    entry.name =
        scenario.path == Scenario::kThroughALink && entry.follow_links ? "link.ttf" : "font.ttf";
    entry.folder_fd = ::open(ScratchFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    Require(entry.folder_fd >= 0 && ::fstatat(entry.folder_fd, entry.name.c_str(), &status, 0) == 0,
            "cannot list the scratch folder");
    entry.device = static_cast<std::uint64_t>(status.st_dev);
    entry.inode = static_cast<std::uint64_t>(status.st_ino);
    g_listed = &entry;
  }
  Exercise<NameOffsetMode::Rebase>(font, scenario);
  Exercise<NameOffsetMode::Repack>(font, scenario);
  ExerciseRefusedListing<NameOffsetMode::Rebase>(scenario, font);
  if (g_listed != nullptr) {
    ::close(entry.folder_fd);
    g_listed = nullptr;
  }
  if (working >= 0) {
    Require(::fchdir(working) == 0, "cannot go back to the working folder");
    ::close(working);
  }
  return 0;
}

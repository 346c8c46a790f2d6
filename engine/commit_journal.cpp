/*
 * Turns a repair record into one checksummed byte string and back, and works out where a record
 * file of its own would lie. Encoding appends fixed-width numbers and raw bytes in order, then a
 * hash of all of them; decoding walks the same order with a bounds-checked cursor and accepts the
 * result only if the hash agrees. The same hash names the file in the state folder, so changing it
 * affects both uses.
 */
#include "engine/commit_journal.h"

#include <cstdio>
#include <cstdlib>

namespace refit::engine {
namespace {

// The length is given because the text ends in a NUL, which a view made from the bare literal
// would drop.
constexpr std::string_view kMagic{"TTFREFITJ1\n\0", 12};
// A repair changes a few bytes per table and per name record; a record far larger than any
// repair could make is not one.
constexpr std::uint64_t kMaxRunBytes = 64u << 20;

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Appends the low `width` bytes, highest first: 300 in width 4 becomes 00 00 01 2C. `width` must
// not exceed 8, and higher bits are dropped silently.
void Put(std::string& out, std::uint64_t value, unsigned width) {
  char bytes[8];
  for (unsigned i = 0; i < width; ++i) {
    bytes[i] = static_cast<char>(value >> (8 * (width - 1 - i)) & 0xFF);
  }
  out.append(bytes, width);
}

// `at_` never passes the end, so the subtraction in the bounds checks cannot wrap; a failed read
// moves nothing.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool Number(unsigned width, std::uint64_t& value) {
    if (bytes_.size() - at_ < width) return false;
    value = 0;
    for (unsigned i = 0; i < width; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes_[at_++]);
    return true;
  }
  bool Bytes(std::uint64_t count, std::string& out) {
    if (bytes_.size() - at_ < count) return false;
    out.assign(bytes_.substr(at_, static_cast<std::size_t>(count)));
    at_ += static_cast<std::size_t>(count);
    return true;
  }
  std::size_t at() const { return at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string EncodeJournal(const JournalRecord& record) {
  return EncodeJournal(record.identity, record.font_path, record.runs);
}

std::string EncodeJournal(const FileIdentity& identity, const std::string& font_path,
                          const std::vector<ByteRun>& runs) {
  std::size_t size = kMagic.size() + 3 * 8 + 4 + font_path.size() + 4 + 8;
  for (const ByteRun& run : runs) size += 8 + 4 + run.before.size() + run.after.size();
  std::string out;
  out.reserve(size);
  out += kMagic;
  Put(out, identity.device, 8);
  Put(out, identity.inode, 8);
  Put(out, identity.size, 8);
  Put(out, font_path.size(), 4);
  out += font_path;
  Put(out, runs.size(), 4);
  for (const ByteRun& run : runs) {
    Put(out, run.position, 8);
    // Only the old bytes' length is stored, and the decoder takes as many new bytes, so both must
    // be equally long.
    Put(out, run.before.size(), 4);
    out += run.before;
    out += run.after;
  }
  Put(out, Fnv1a(out), 8);
  return out;
}

// On false, `record` may be partly filled and must not be used.
bool DecodeJournal(std::string_view bytes, JournalRecord& record) {
  record = JournalRecord{};
  if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic) return false;
  // The record ends where its runs end, and its checksum follows; a reused record file may hold
  // the rest of a longer, older record after it.
  Cursor in(bytes.substr(kMagic.size()));
  std::uint64_t path_length = 0, runs = 0;
  if (!in.Number(8, record.identity.device) || !in.Number(8, record.identity.inode) ||
      !in.Number(8, record.identity.size) || !in.Number(4, path_length) ||
      !in.Bytes(path_length, record.font_path) || !in.Number(4, runs)) {
    return false;
  }
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < runs; ++i) {
    ByteRun run;
    std::uint64_t length = 0;
    if (!in.Number(8, run.position) || !in.Number(4, length)) return false;
    total += length;
    // `total` counts one side of each run, and the limit is tested before either side is copied.
    if (total > kMaxRunBytes || !in.Bytes(length, run.before) || !in.Bytes(length, run.after)) {
      return false;
    }
    record.runs.push_back(std::move(run));
  }
  // The cursor counts from after the magic. With an empty path and no runs it stands at 32, so the
  // hash covers bytes 0 to 43. This must be taken before the checksum is read, which moves the
  // cursor.
  const std::size_t body = kMagic.size() + in.at();
  std::uint64_t checksum = 0;
  return in.Number(8, checksum) && checksum == Fnv1a(bytes.substr(0, body));
}

std::string JournalBesideFont(const std::string& font_path) {
  std::string folder = FolderOf(font_path);
  if (folder != "/") folder += '/';
  return folder + "." + BaseName(font_path) + ".refit-journal";
}

std::string JournalInStateFolder(const std::string& font_path) {
  std::string state;
  // A relative value is passed over like an unset one, so the result never depends on the working
  // directory.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    state = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    state = std::string(home) + "/.local/state";
  } else {
    return "";
  }
  char hash[24];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(font_path)));
  return state + "/ttfrefit/" + hash + ".refit-journal";
}

}  // namespace refit::engine

// Fuzz target for the engine. Each input is written to a scratch file and repaired in both modes,
// after a dry run. What must hold for any input:
//   - no crash, no sanitizer report;
//   - a dry run writes nothing, and it predicts whether the repair changes the file;
//   - a font the engine refuses is left byte for byte as it was;
//   - a second repair of a repaired font changes nothing, when no two tables overlap (a table
//     lying over another's fields sees them change under it);
//   - a repair whose commit fails at one of its writes or flushes (or at every one from there
//     on), chosen by the input, leaves the font as it was when it says so, and the next repair
//     ends byte for byte where an uninterrupted one ends.
// Built with clang and -fsanitize=fuzzer,address,undefined by fuzz/CMakeLists.txt; built with g++
// and fuzz_input_driver.cpp it reruns stored inputs as an ordinary test.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/font_repair.h"

namespace {

using refit::engine::NameOffsetMode;

const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string p = std::string(base && *base ? base : "/tmp") + "/font_repair_fuzzer." +
                    std::to_string(::getpid()) + ".ttf";
    return p;
  }();
  return path;
}

void Put(const std::string& bytes) {
  std::FILE* file = std::fopen(ScratchPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string Get() {
  std::string bytes;
  std::FILE* file = std::fopen(ScratchPath().c_str(), "rb");
  if (file == nullptr) std::abort();
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.append(buffer, got);
  }
  std::fclose(file);
  return bytes;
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

std::uint32_t Hash(const std::string& bytes) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

template <typename Engine>
void ExerciseFailedWrite(Engine& repair, const std::string& input, const std::string& repaired) {
  unsigned steps = 0;
  Put(input);
  repair.SetWriteProbe([&steps](unsigned) {
    ++steps;
    return true;
  });
  repair.RepairFont(ScratchPath());
  Require(Get() == repaired && steps > 0, "a counted repair differs from the first");
  const std::uint32_t hash = Hash(input);
  const unsigned k = hash % steps;
  const bool from_k_on = (hash >> 16 & 1) != 0;
  Put(input);
  repair.SetWriteProbe([k, from_k_on](unsigned step) { return from_k_on ? step < k : step != k; });
  const refit::engine::RepairOutcome failed = repair.RepairFont(ScratchPath());
  repair.SetWriteProbe(nullptr);
  const std::string left = Get();
  if (failed.ok) {
    Require(left == repaired, "a repair whose failed call did not matter differs");
  } else {
    Require(!failed.error.empty(), "a failed write without a reason");
    Require(failed.bytes_changed || left == input, "a file reported as it was was changed");
  }
  const refit::engine::RepairOutcome again = repair.RepairFont(ScratchPath());
  Require(again.ok, "the repair after a failed write failed");
  Require(Get() == repaired, "the repair after a failed write differs from an uninterrupted one");
}

template <NameOffsetMode Mode>
void Exercise(const std::string& input) {
  refit::engine::FontRepairEngine<Mode> repair;
  repair.SetConsole(nullptr);
  Put(input);
  const refit::engine::RepairOutcome predicted = repair.CheckFont(ScratchPath());
  Require(Get() == input, "a dry run changed the file");

  const refit::engine::RepairOutcome first = repair.RepairFont(ScratchPath());
  const std::string repaired = Get();
  Require(first.ok == predicted.ok, "the dry run did not predict whether the repair fails");
  if (!first.ok) {
    Require(repaired == input, "a refused font was changed");
    Require(!first.error.empty(), "a refused font without a reason");
    return;
  }
  Require(first.bytes_changed == predicted.bytes_changed, "the dry run mispredicted a change");
  Require(first.bytes_changed == (repaired != input), "bytes_changed does not match the file");
  if (first.bytes_changed) ExerciseFailedWrite(repair, input, repaired);

  if (TablesOverlap(input)) return;
  const refit::engine::RepairOutcome second = repair.RepairFont(ScratchPath());
  Require(second.ok, "a repaired font failed a second repair");
  Require(Get() == repaired, "a second repair changed the font again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Exercise<NameOffsetMode::Rebase>(input);
  Exercise<NameOffsetMode::Repack>(input);
  return 0;
}

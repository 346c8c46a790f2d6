// Runs the engine on bytes written to a scratch file and collects what it did.
#ifndef TTFREFIT_TESTS_ENGINE_REPAIR_FIXTURE_H_
#define TTFREFIT_TESTS_ENGINE_REPAIR_FIXTURE_H_

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/font_repair.h"
#include "tests/support/font_builder.h"
#include "tests/support/sfnt_reader.h"
#include "tests/support/test_files.h"

namespace refit::test {

struct RepairRun {
  engine::RepairOutcome outcome;
  std::string before;           // the file before
  std::string after;            // the file after
  std::string console;          // the engine's console lines
  std::int32_t name_delta = 0;  // m_nNameDelta afterwards (Rebase only)
};

template <engine::NameOffsetMode Mode>
RepairRun RunEngine(const std::string& bytes, bool dry_run = false) {
  ScratchDir dir;
  const std::string path = dir.File("font.ttf");
  WriteFontFile(path, bytes);
  RepairRun run;
  run.before = bytes;
  engine::FontRepairEngine<Mode> repair;
  repair.SetConsole([&run](std::string_view text) { run.console += text; });
  run.outcome = dry_run ? repair.CheckFont(path) : repair.RepairFont(path);
  if constexpr (Mode == engine::NameOffsetMode::Rebase) run.name_delta = repair.m_nNameDelta;
  run.after = ReadFileBytes(path);
  return run;
}

inline RepairRun Rebase(const std::string& bytes) {
  return RunEngine<engine::NameOffsetMode::Rebase>(bytes);
}
inline RepairRun Repack(const std::string& bytes) {
  return RunEngine<engine::NameOffsetMode::Repack>(bytes);
}

// Every directory checksum is its table's word sum ('head' with checkSumAdjustment as 0).
inline void ExpectChecksumsRight(const std::string& bytes, const std::string& label) {
  SfntView view = ReadSfnt(bytes);
  for (const DirectoryEntry& entry : view.directory) {
    std::string table = bytes.substr(entry.offset, entry.length);
    if (entry.tag == "head") table.replace(8, 4, 4, '\0');
    EXPECT_EQ(entry.check_sum, WordSum(table, 0, table.size())) << label << ": " << entry.tag;
  }
}

// The byte positions a repair may change: the naming table's stringOffset and record offsets,
// maxp.numGlyphs, post.isFixedPitch, head.checkSumAdjustment and the directory's checksums.
inline std::set<std::size_t> FieldsTheRepairMayChange(const std::string& bytes) {
  std::set<std::size_t> positions;
  auto add = [&](std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) positions.insert(at + i);
  };
  SfntView view = ReadSfnt(bytes);
  for (std::size_t k = 0; k < view.directory.size(); ++k) add(12 + 16 * k + 4, 4);
  if (const DirectoryEntry* name = view.Find("name")) {
    add(name->offset + 4, 2);
    for (const NameRecordView& record : view.names) add(record.record_at + 10, 2);
  }
  if (const DirectoryEntry* maxp = view.Find("maxp")) add(maxp->offset + 4, 2);
  if (const DirectoryEntry* post = view.Find("post")) add(post->offset + 12, 4);
  if (const DirectoryEntry* head = view.Find("head")) add(head->offset + 8, 4);
  return positions;
}

// The changed positions that are not among the fields a repair may change.
inline std::vector<std::size_t> ChangesOutsideTheFields(const std::string& before,
                                                        const std::string& after) {
  std::set<std::size_t> allowed = FieldsTheRepairMayChange(before);
  std::vector<std::size_t> outside;
  for (std::size_t at : DifferingBytes(before, after)) {
    if (!allowed.count(at)) outside.push_back(at);
  }
  return outside;
}

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_ENGINE_REPAIR_FIXTURE_H_

// The outcome's warnings: each appears exactly when its condition holds, in repairs and dry
// runs alike, and the repaired bytes are the same with or without them.
#include "engine/font_warnings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/font_bytes.h"
#include "engine/font_repair.h"
#include "tests/engine/repair_fixture.h"
#include "tests/support/font_builder.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

// A 'DSIG' table: version 1, `signatures` records, flags 0, then one PKCS#7 block header per
// record (here of length 0).
std::string DsigTable(std::uint16_t signatures) {
  // The header takes 8 bytes, each record 12 and each block 8, so the blocks start at 8 + 12 *
  // signatures. With two signatures they lie at 32 and 40, and the table is 48 bytes long. With
  // none, the header is all there is.
  std::string bytes = {
      0, 0, 0, 1, static_cast<char>(signatures >> 8), static_cast<char>(signatures & 0xFF), 0, 0};
  for (std::uint16_t k = 0; k < signatures; ++k) {
    const std::uint32_t offset = 8 + 12u * signatures + 8u * k;
    // The braces build the string from single bytes, so the zeros are kept. Only the low 16 bits
    // of the offset are stored, which is enough while the table stays under 64 KB.
    bytes += std::string{0,
                         0,
                         0,
                         1,
                         0,
                         0,
                         0,
                         8,
                         0,
                         0,
                         static_cast<char>(offset >> 8),
                         static_cast<char>(offset & 0xFF)};
  }
  for (std::uint16_t k = 0; k < signatures; ++k) bytes += std::string(8, '\0');
  return bytes;
}

// Keeps order and repeats, so comparing with an expected list also checks the sequence of the
// warnings and that none comes twice.
std::vector<std::string> Codes(const engine::RepairOutcome& outcome) {
  std::vector<std::string> codes;
  for (const engine::RepairWarning& warning : outcome.warnings) codes.push_back(warning.code);
  return codes;
}

// codes lists the expected warnings in the order the engine reports them; an empty list means that
// none may appear.
struct WarningCase {
  const char* label;
  FontOptions options;
  std::vector<std::string> codes;
};

std::vector<WarningCase> WarningCases() {
  // The base: a brand font whose naming table is already right, with wrong checksums, so the
  // repair changes bytes; glyph_count 4, not fixed-pitch.
  FontOptions base;
  base.checksums = Checksums::kWrong;
  std::vector<WarningCase> cases;
  auto add = [&](const char* label, auto change, std::vector<std::string> codes) {
    FontOptions options = base;
    change(options);
    cases.push_back({label, options, std::move(codes)});
  };
  add("nothing to warn about", [](FontOptions&) {}, {});
  add("signed DSIG, bytes change",
      [](FontOptions& o) {
        o.extra_tables = {{"DSIG", DsigTable(1)}};
      },
      {engine::kWarnDsigInvalidated});
  add("two signatures",
      [](FontOptions& o) {
        o.extra_tables = {{"DSIG", DsigTable(2)}};
      },
      {engine::kWarnDsigInvalidated});
  add("placeholder DSIG without signatures",
      [](FontOptions& o) {
        o.extra_tables = {{"DSIG", DsigTable(0)}};
      },
      {});
  add("DSIG too short for its signature count",
      [](FontOptions& o) {
        o.extra_tables = {{"DSIG", std::string("\0\0\0\1\0", 5)}};
      },
      {});
  add("post format 2 naming more glyphs", [](FontOptions& o) { o.post_format2_glyphs = 5; },
      {engine::kWarnPostGlyphCount});
  add("post format 2 naming fewer glyphs", [](FontOptions& o) { o.post_format2_glyphs = 3; },
      {engine::kWarnPostGlyphCount});
  add("post format 2 naming as many glyphs", [](FontOptions& o) { o.post_format2_glyphs = 4; }, {});
  add("post format 2 agreeing with 'loca', not with the old maxp",
      [](FontOptions& o) {
        o.post_format2_glyphs = 4;
        o.maxp_num_glyphs = 9;
      },
      {});
  add("numberOfHMetrics larger than numGlyphs", [](FontOptions& o) { o.hhea_metrics_count = 5; },
      {engine::kWarnHmtxMetricsCount});
  add("numberOfHMetrics smaller than numGlyphs", [](FontOptions& o) { o.hhea_metrics_count = 2; },
      {});
  add("fixed pitch cleared, panose monospaced",
      [](FontOptions& o) {
        o.is_fixed_pitch = 1;
        o.panose_proportion = 9;
      },
      {engine::kWarnPanoseMonospaced});
  add("panose monospaced, fixed pitch already clear",
      [](FontOptions& o) { o.panose_proportion = 9; }, {});
  add("fixed pitch cleared, panose proportional",
      [](FontOptions& o) {
        o.is_fixed_pitch = 1;
        o.panose_proportion = 3;
      },
      {});
  add("every one at once",
      [](FontOptions& o) {
        o.extra_tables = {{"DSIG", DsigTable(1)}};
        o.post_format2_glyphs = 7;
        o.hhea_metrics_count = 6;
        o.is_fixed_pitch = 0x00010000;
        o.panose_proportion = 9;
      },
      {engine::kWarnDsigInvalidated, engine::kWarnPostGlyphCount, engine::kWarnHmtxMetricsCount,
       engine::kWarnPanoseMonospaced});
  return cases;
}

TEST(EngineWarnings, EachAppearsExactlyWhenItsConditionHolds) {
  for (const WarningCase& c : WarningCases()) {
    const std::string font = BuildFont(c.options).bytes;
    // The dry run must give the same warnings as the repair, so both are held to the same list.
    for (bool dry_run : {true, false}) {
      RepairRun run = RunEngine<engine::NameOffsetMode::Rebase>(font, dry_run);
      ASSERT_TRUE(run.outcome.ok) << c.label << ": " << run.outcome.error;
      EXPECT_EQ(Codes(run.outcome), c.codes) << c.label << (dry_run ? " (dry run)" : "");
      for (const engine::RepairWarning& warning : run.outcome.warnings) {
        // A rough guard against empty or stub texts; TextsNameTheNumbers compares two of them in
        // full.
        EXPECT_GT(warning.text.size(), 20u) << warning.code;
      }
    }
  }
}

// The repaired bytes are those of the font built right in the first place: the warnings read,
// they never write.
TEST(EngineWarnings, RepairedBytesAreTheRepairsOwn) {
  for (const WarningCase& c : WarningCases()) {
    FontOptions right = c.options;
    right.checksums = Checksums::kRight;
    right.is_fixed_pitch = 0;
    right.maxp_num_glyphs.reset();
    RepairRun run = Rebase(BuildFont(c.options).bytes);
    ASSERT_TRUE(run.outcome.ok) << c.label;
    EXPECT_EQ(run.after, BuildFont(right).bytes) << c.label;
    // A second repair finds nothing to change: the signature is no longer at stake, the others
    // still hold.
    RepairRun again = Rebase(run.after);
    EXPECT_FALSE(again.outcome.bytes_changed) << c.label;
    std::vector<std::string> still;
    for (const std::string& code : c.codes) {
      if (code != engine::kWarnDsigInvalidated && code != engine::kWarnPanoseMonospaced)
        still.push_back(code);
    }
    EXPECT_EQ(Codes(again.outcome), still) << c.label;
  }
}

TEST(EngineWarnings, TextsNameTheNumbers) {
  FontOptions options;
  options.checksums = Checksums::kWrong;
  options.post_format2_glyphs = 7;
  options.hhea_metrics_count = 6;
  RepairRun run = Rebase(BuildFont(options).bytes);
  // Stops the test here if the count is off, because the lines below index the list.
  ASSERT_EQ(run.outcome.warnings.size(), 2u);
  EXPECT_EQ(run.outcome.warnings[0].text,
            "'post' format 2 names 7 glyphs, but maxp.numGlyphs is set to 4; font checkers "
            "reject the difference");
  EXPECT_EQ(run.outcome.warnings[1].text,
            "hhea.numberOfHMetrics is 6, more than the 4 glyphs maxp.numGlyphs is set to; font "
            "checkers reject 'hmtx' then");
}

// Fields that the file does not give whole (it ends before them) are not read: no warning and
// no fault.
TEST(EngineWarnings, ShortReadsGiveNoWarnings) {
  FontOptions options;
  options.checksums = Checksums::kWrong;
  options.extra_tables = {{"DSIG", DsigTable(1)}};
  options.post_format2_glyphs = 7;
  options.hhea_metrics_count = 6;
  options.is_fixed_pitch = 1;
  options.panose_proportion = 9;
  const std::string font = BuildFont(options).bytes;
  RepairRun full = RunEngine<engine::NameOffsetMode::Rebase>(font, /*dry_run=*/true);
  ASSERT_EQ(full.outcome.warnings.size(), 4u);
  TempStream whole = StreamWith(font);
  engine::FontBytes whole_bytes(whole.get());
  engine::TableDirectory directory;
  std::string error;
  ASSERT_TRUE(engine::ReadTableDirectory(whole_bytes, directory, error)) << error;
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{11}, std::size_t{40}, font.size() / 2, font.size()}) {
    // The file cut short under a reader that still takes it for the whole font.
    TempStream file = StreamWith(font.substr(0, cut));
    engine::FontBytes bytes(file.get());
    bytes.SetSize(font.size());
    const std::vector<engine::RepairWarning> warnings =
        FindRepairWarnings(full.outcome, bytes, directory);
    if (cut < 12) {
      EXPECT_TRUE(warnings.empty()) << cut;
    } else if (cut == font.size()) {
      EXPECT_EQ(warnings, full.outcome.warnings);
    } else {
      EXPECT_LE(warnings.size(), 4u) << cut;
    }
  }
}

// Searches the Linux system's fonts (and std::filesystem imports calls that Windows 2000's
// MSVCRT.DLL lacks): POSIX only.
#ifndef _WIN32
// A real font from the system that carries 'DSIG'. Placeholder signatures (none counted) give no
// warning; the same font counting one signature does.
std::string FindSystemFontWithDsig() {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error) || it->path().extension() != ".ttf") continue;
    std::FILE* file = std::fopen(it->path().c_str(), "rb");
    if (!file) continue;
    unsigned char header[12];
    std::string directory;
    if (std::fread(header, 1, 12, file) == 12) {
      directory.resize(16u * (header[4] << 8 | header[5]));
      directory.resize(std::fread(directory.data(), 1, directory.size(), file));
    }
    std::fclose(file);
    for (std::size_t at = 0; at + 16 <= directory.size(); at += 16) {
      if (directory.compare(at, 4, "DSIG") == 0) return it->path();
    }
  }
  return "";
}

TEST(EngineWarnings, RealFontWithDsig) {
  const std::string path = FindSystemFontWithDsig();
  if (path.empty()) GTEST_SKIP() << "no installed .ttf font under /usr/share/fonts has 'DSIG'";
  std::string font = ReadFileBytes(path);
  const SfntView view = ReadSfnt(font);
  std::uint32_t dsig_at = 0;
  for (const DirectoryEntry& entry : view.directory) {
    if (entry.tag == "DSIG") dsig_at = entry.offset;
  }
  const unsigned signatures = static_cast<unsigned char>(font[dsig_at + 4]) << 8 |
                              static_cast<unsigned char>(font[dsig_at + 5]);
  engine::RebaseEngine repair;
  repair.SetConsole(nullptr);
  ScratchDir dir;
  WriteFontFile(dir.File("font.ttf"), font);
  engine::RepairOutcome outcome = repair.CheckFont(dir.File("font.ttf"));
  ASSERT_TRUE(outcome.ok) << path << ": " << outcome.error;
  const bool expected = signatures > 0 && outcome.bytes_changed;
  std::vector<std::string> codes = Codes(outcome);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), engine::kWarnDsigInvalidated), expected ? 1 : 0)
      << path << ": " << signatures << " signatures";

  // Count one signature and make one byte stale: now the repair invalidates it.
  font[dsig_at + 4] = 0;
  font[dsig_at + 5] = 1;
  WriteFontFile(dir.File("font.ttf"), font);
  outcome = repair.RepairFont(dir.File("font.ttf"));
  ASSERT_TRUE(outcome.ok) << outcome.error;
  ASSERT_TRUE(outcome.bytes_changed) << "the changed signature count makes the 'DSIG' sum stale";
  codes = Codes(outcome);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), engine::kWarnDsigInvalidated), 1) << path;
}

// The codes are written once, in the engine; fontrefit's documentation lists them (with when each
// is given) in its table of warnings, which must be that list, in that order.
TEST(EngineWarnings, TheCodesAreTheDocumentedOnes) {
  std::ifstream doc(std::string(TTFREFIT_DOCS_DIR) + "/fontrefit.md");
  ASSERT_TRUE(doc) << "cannot read fontrefit.md";
  std::vector<std::string> documented;
  bool in_section = false;
  for (std::string line; std::getline(doc, line);) {
    if (line.rfind("### ", 0) == 0 || line.rfind("## ", 0) == 0)
      in_section = line == "### Warnings";
    // A row of the table: "| `code` | when |".
    if (in_section && line.rfind("| `", 0) == 0) {
      const std::size_t end = line.find('`', 3);
      ASSERT_NE(end, std::string::npos) << line;
      documented.push_back(line.substr(3, end - 3));
    }
  }
  const std::vector<std::string> codes(std::begin(engine::kWarningCodes),
                                       std::end(engine::kWarningCodes));
  EXPECT_EQ(documented, codes);
}
#endif  // _WIN32

}  // namespace
}  // namespace refit::test

// What the engine writes, read by tools nobody here wrote: fontTools with checksum checking,
// ots-sanitize and FreeType; on builder fonts with the faults the repair mends, on the bundled
// samples and on two real fonts of the machine.
#include <gtest/gtest.h>

#include "tests/engine/repair_fixture.h"
#include "tests/support/font_builder.h"
#include "tests/support/real_tools.h"
#include "tests/support/sfnt_reader.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

using engine::NameOffsetMode;

// One font to repair: its whole file as bytes, and the label that names it in the test name and in
// failure output.
struct Subject {
  std::string label;
  std::string bytes;
};

// GoogleTest finds this overload through the argument's namespace, so a failure prints the label
// and not a dump of the font's bytes.
void PrintTo(const Subject& subject, std::ostream* out) {
  *out << subject.label;
}

// Every font starts from the same set of faults, and `change` runs after these are set, so a case
// can override them: short_loca_gap_8 is built with a gap of 8, not 4. The wrong maxp count, pitch
// flag and checksums give the table pass something to write in each font unless its case resets
// them.
std::vector<Subject> BuilderSubjects() {
  std::vector<Subject> subjects;
  auto add = [&](const char* label, auto change) {
    FontOptions options;
    options.storage_gap = 4;
    options.checksums = Checksums::kWrong;
    options.maxp_num_glyphs = 1;
    options.is_fixed_pitch = 1;
    change(options);
    subjects.push_back({label, BuildFont(options).bytes});
  };
  add("gap_4", [](FontOptions&) {});
  add("short_loca_gap_8", [](FontOptions& o) {
    o.loca_format = LocaFormat::kShort;
    o.storage_gap = 8;
  });
  // The builder makes ten tables by itself, so 20 fillers give the thirty of the label.
  add("thirty_tables", [](FontOptions& o) { o.filler_tables = 20; });
  add("garbage_padding", [](FontOptions& o) {
    o.padding = Padding::kGarbage;
    o.filler_tables = 3;
  });
  add("unpadded", [](FontOptions& o) {
    o.padding = Padding::kNone;
    o.filler_tables = 3;
  });
  add("name_first", [](FontOptions& o) {
    o.table_order = {"name"};
    o.directory_order = DirectoryOrder::kAsStored;
  });
  add("shared_strings", [](FontOptions& o) {
    // The shared layout needs two records with equal strings to have something to share, so record
    // 3 takes the bytes of record 0. This relies on the default names having at least four
    // entries.
    o.names[3].bytes = o.names[0].bytes;
    o.string_layout = StringLayout::kShared;
  });
  add("many_glyphs", [](FontOptions& o) { o.glyph_count = 2000; });
  add("plain", [](FontOptions& o) { o.names = PlainFontNames(); });
  return subjects;
}

std::vector<Subject> SampleSubjects() {
  std::vector<Subject> subjects;
  for (const char* name :
       {"yanqiu-song-needs-repair", "yanqiu-hei-needs-repair", "yanqiu-kai-needs-repair",
        "yanqiu-fangsong-repaired", "yanqiu-li-shared-strings", "plain-sans"}) {
    std::string path = std::string(TTFREFIT_SAMPLES_DIR) + "/" + name + ".ttf";
    EXPECT_TRUE(FileExists(path)) << path;
    subjects.push_back({std::string("sample_") + name, ReadFileBytes(path)});
  }
  return subjects;
}

class EngineRealTools : public testing::TestWithParam<Subject> {
 protected:
  // Repairs a copy in the given mode and checks it with all three tools.
  void Check(NameOffsetMode mode) {
    // The repair writes to the file in place, so the three reports on the untouched font have to
    // be taken before it runs. They are the baseline for the comparisons further down.
    const Subject& subject = GetParam();
    ScratchDir dir;
    const std::string path = dir.File("font.ttf");
    WriteFontFile(path, subject.bytes);
    const OtsReport ots_before = CheckWithOts(path);
    const FontToolsReport tools_before = CheckWithFontTools(path);
    const FreeTypeReport freetype_before = CheckWithFreeType(path);

    engine::RepairOutcome outcome;
    if (mode == NameOffsetMode::Rebase) {
      engine::RebaseEngine repair;
      // A null console keeps the engine's lines out of the test output; the checks here use the
      // outcome and the file alone.
      repair.SetConsole(nullptr);
      outcome = repair.RepairFont(path);
    } else {
      engine::RepackEngine repair;
      repair.SetConsole(nullptr);
      outcome = repair.RepairFont(path);
    }
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::string after = ReadFileBytes(path);
    // The allowed positions are worked out from the directory of the original bytes, so a repair
    // that moved a table or touched glyph data would show up here.
    EXPECT_TRUE(ChangesOutsideTheFields(subject.bytes, after).empty());
    // Repack skips the table pass on a font without the brand, for one. The faults are then still
    // in the file, so the checks below would fail and the whole file is compared instead.
    if (!outcome.table_pass_run) {
      EXPECT_EQ(after, subject.bytes) << "no table pass, so nothing may change";
      return;
    }

    const FontToolsReport tools = CheckWithFontTools(path);
    EXPECT_TRUE(tools.ok) << tools.output;
    EXPECT_TRUE(tools.file_sum_right) << tools.output;
    // The count in 'maxp' must agree with the one that follows from 'loca'. The builder fonts
    // start with 1 in 'maxp', so for many_glyphs this holds only once the field has been
    // rewritten.
    EXPECT_EQ(tools.num_glyphs, tools.loca_glyphs) << tools.output;
    EXPECT_EQ(tools.is_fixed_pitch, 0) << tools.output;

    // OTS may reject a subject for something outside the fields the repair writes, so acceptance
    // is required only where the font was accepted before.
    if (ots_before.accepted) {
      const OtsReport ots = CheckWithOts(path);
      EXPECT_TRUE(ots.accepted) << ots.output;
    }

    const FreeTypeReport freetype = CheckWithFreeType(path);
    ASSERT_TRUE(freetype.loaded) << freetype.error;
    EXPECT_EQ(freetype.num_glyphs, tools.loca_glyphs);
    // The number of loadable glyphs may rise, since a font whose 'maxp' said 1 can offer more once
    // the count is right, but it must not fall.
    EXPECT_GE(freetype.glyphs_loaded, freetype_before.glyphs_loaded);

    // Repack may point records at other bytes than before, so the names are compared with the
    // earlier reading for Rebase alone.
    if (mode == NameOffsetMode::Rebase) {
      // Every name record resolves to the same bytes as before, read by both libraries.
      EXPECT_EQ(tools.names, tools_before.names);
      EXPECT_EQ(freetype.names, freetype_before.names);
    }
  }
};

TEST_P(EngineRealTools, Rebase) {
  Check(NameOffsetMode::Rebase);
}
TEST_P(EngineRealTools, Repack) {
  Check(NameOffsetMode::Repack);
}

INSTANTIATE_TEST_SUITE_P(Builder, EngineRealTools, testing::ValuesIn(BuilderSubjects()),
                         [](const auto& info) { return info.param.label; });
INSTANTIATE_TEST_SUITE_P(Samples, EngineRealTools, testing::ValuesIn(SampleSubjects()),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in a
                           // parameter's name, so the hyphens of the file names are replaced:
                           // sample_plain-sans becomes sample_plain_sans. The builder labels
                           // already fit.
                           std::string label = info.param.label;
                           for (char& c : label) c = c == '-' ? '_' : c;
                           return label;
                         });

// Two real fonts of the machine (Debian's fonts-arphic-gbsn00lp and fonts-babelstone-han):
// neither carries the brand, so only the table pass runs, under Rebase.
TEST(EngineRealFonts, TablePassOverRealFonts) {
  for (const char* real : {"/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf",
                           "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf"}) {
    ASSERT_TRUE(FileExists(real)) << real << " is missing: run scripts/install-deps.sh";
    ScratchDir dir;
    const std::string path = dir.File("real.ttf");
    // The repair overwrites its input, so it works on a scratch copy and the installed font stays
    // as it is.
    CopyFile(real, path);
    const std::string before = ReadFileBytes(path);
    const FontToolsReport tools_before = CheckWithFontTools(path);

    engine::RebaseEngine repair;
    repair.SetConsole(nullptr);
    engine::RepairOutcome outcome = repair.RepairFont(path);
    ASSERT_TRUE(outcome.ok) << real << ": " << outcome.error;
    // With no brand found the naming table is not to be touched, which the comparison of the names
    // before and after confirms below.
    EXPECT_EQ(outcome.name_action, engine::NameAction::kNoBrand) << real;
    const std::string after = ReadFileBytes(path);
    EXPECT_TRUE(ChangesOutsideTheFields(before, after).empty()) << real;

    const FontToolsReport tools = CheckWithFontTools(path);
    EXPECT_TRUE(tools.ok) << real << "\n" << tools.output;
    EXPECT_TRUE(tools.file_sum_right) << real;
    EXPECT_EQ(tools.num_glyphs, tools.loca_glyphs) << real;
    EXPECT_EQ(tools.names, tools_before.names) << real;
    // Unlike the builder fonts, these must be accepted by OTS without regard to an earlier report.
    EXPECT_TRUE(CheckWithOts(path).accepted) << real;
    FreeTypeReport freetype = CheckWithFreeType(path);
    EXPECT_TRUE(freetype.loaded) << real << ": " << freetype.error;
    EXPECT_EQ(freetype.num_glyphs, tools.loca_glyphs) << real;

    // Repack leaves a font without the brand exactly as it is.
    CopyFile(real, path);
    engine::RepackEngine repack;
    repack.SetConsole(nullptr);
    outcome = repack.RepairFont(path);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // The file was restored from the installed font just before, so equality with `before` shows
    // that Repack skipped the table pass as well as the name step.
    EXPECT_EQ(ReadFileBytes(path), before) << real;
  }
}

}  // namespace
}  // namespace refit::test

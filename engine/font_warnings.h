// Where the repair's writes leave other parts of a font disagreeing with them. The repair writes
// only its own fields; these warnings tell the people who check fonts with other tools what now
// needs their attention. The codes below are the one list of them: fontrefit prints and writes
// them as they are, and docs/fontrefit.md's table of them is checked against kWarningCodes.
#ifndef TTFREFIT_ENGINE_FONT_WARNINGS_H_
#define TTFREFIT_ENGINE_FONT_WARNINGS_H_

#include <vector>

#include "engine/repair_outcome.h"
#include "engine/table_record.h"

namespace refit::engine {

// A 'DSIG' table counts at least one signature, and the repair changes bytes.
inline constexpr char kWarnDsigInvalidated[] = "dsig-invalidated";
// 'post' format 2 counts other glyphs than the numGlyphs written.
inline constexpr char kWarnPostGlyphCount[] = "post-glyph-count";
// hhea.numberOfHMetrics is larger than the numGlyphs written.
inline constexpr char kWarnHmtxMetricsCount[] = "hmtx-metrics-count";
// isFixedPitch is cleared while OS/2 panose bProportion says monospaced (9).
inline constexpr char kWarnPanoseMonospaced[] = "panose-monospaced";

// Every code, in the order the warnings are listed.
inline constexpr const char* kWarningCodes[] = {kWarnDsigInvalidated, kWarnPostGlyphCount,
                                                kWarnHmtxMetricsCount, kWarnPanoseMonospaced};

class FontBytes;  // engine/font_bytes.h

// The warnings for a font whose checks have passed, from the font's bytes as they are before the
// writes (its fields read through `bytes`, each table found in `directory` as the repair finds
// it) and from what the outcome says the repair writes. A field that does not lie wholly inside
// its table, or cannot be read, gives no warning.
std::vector<RepairWarning> FindRepairWarnings(const RepairOutcome& outcome, FontBytes& bytes,
                                              const TableDirectory& directory);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_FONT_WARNINGS_H_

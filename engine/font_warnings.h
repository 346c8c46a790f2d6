// Where the repair's writes leave other parts of a font disagreeing with them. The repair writes
// only its own fields; these warnings tell the people who check fonts with other tools what now
// needs their attention:
// - "dsig-invalidated": a 'DSIG' table with at least one signature, and the repair changes bytes;
// - "post-glyph-count": 'post' format 2 counts other glyphs than the numGlyphs written;
// - "hmtx-metrics-count": hhea.numberOfHMetrics is larger than the numGlyphs written;
// - "panose-monospaced": isFixedPitch is cleared while OS/2 panose bProportion says monospaced (9).
#ifndef TTFREFIT_ENGINE_FONT_WARNINGS_H_
#define TTFREFIT_ENGINE_FONT_WARNINGS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/repair_outcome.h"

namespace refit::engine {

inline constexpr char kWarnDsigInvalidated[] = "dsig-invalidated";
inline constexpr char kWarnPostGlyphCount[] = "post-glyph-count";
inline constexpr char kWarnHmtxMetricsCount[] = "hmtx-metrics-count";
inline constexpr char kWarnPanoseMonospaced[] = "panose-monospaced";

// Reads up to `size` bytes of the font at `position`; returns how many it read.
using FontByteReader =
    std::function<std::size_t(std::uint64_t position, unsigned char* buffer, std::size_t size)>;

// The warnings for a font whose checks have passed, from the font's bytes as they are before the
// writes and from what the outcome says the repair writes. A field that does not lie wholly
// inside its table, or cannot be read, gives no warning.
std::vector<RepairWarning> FindRepairWarnings(const RepairOutcome& outcome,
                                              const FontByteReader& read);

// The same on an open stream (read with positioned reads; the stream's position is not used).
// Sets outcome.warnings.
void AddRepairWarnings(std::FILE* file, RepairOutcome& outcome);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_FONT_WARNINGS_H_

// Which commits take a record, the same on every platform.
//
// A commit writes the runs that end in the 4 KiB page of the file where the first of them starts
// in one positioned write. A write within one page is made whole or not at all when the process
// is killed (the kernel copies a write one page at a time and stops for a fatal signal only
// between pages), and a failed or short one is undone from the bytes the commit holds in memory.
// So a commit that is one such write needs no record against a kill; only a power loss could
// tear it, and without durability nothing is flushed, so a record would not help there either.
// Every other commit, and every commit with durability, takes the record.
#ifndef TTFREFIT_ENGINE_IN_PLACE_COMMIT_PLAN_H_
#define TTFREFIT_ENGINE_IN_PLACE_COMMIT_PLAN_H_

#include <cstdint>
#include <vector>

#include "engine/staged_writes.h"

namespace refit::engine {

// The page that no positioned write of a commit crosses.
inline constexpr std::uint64_t kCommitPage = 4096;

// True when the runs (in file order) all end in the page where the first of them starts: the
// commit is one positioned write.
bool FitsOnePage(const std::vector<ByteRun>& runs);

// True when a commit of `runs` writes a record first: with durability, or when it is more than
// one positioned write.
bool CommitTakesRecord(const std::vector<ByteRun>& runs, bool durable);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_IN_PLACE_COMMIT_PLAN_H_

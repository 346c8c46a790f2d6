/*
 * Decides whether a commit needs a record from its first and last runs alone.
 */
#include "engine/in_place_commit_plan.h"

namespace refit::engine {

bool FitsOnePage(const std::vector<ByteRun>& runs) {
  if (runs.empty()) return true;
  // A first run at 5000 gives 8192; a last run ending exactly there fits.
  const std::uint64_t page_end = (runs.front().position / kCommitPage + 1) * kCommitPage;
  const ByteRun& last = runs.back();
  return last.position + last.before.size() <= page_end;
}

bool CommitTakesRecord(const std::vector<ByteRun>& runs, bool durable) {
  return durable || !FitsOnePage(runs);
}

}  // namespace refit::engine

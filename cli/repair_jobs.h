// Repairs a list of fonts on several threads and reports the results in list order.
#ifndef TTFREFIT_CLI_REPAIR_JOBS_H_
#define TTFREFIT_CLI_REPAIR_JOBS_H_

#include <cstddef>
#include <functional>
#include <vector>

#include "cli/file_report.h"
#include "cli/font_list.h"
#include "engine/repair_outcome.h"

namespace refit::cli {

struct RepairSettings {
  engine::NameOffsetMode mode = engine::NameOffsetMode::Rebase;
  bool dry_run = false;
  bool sync = false;  // durable writes (FontRepairEngine::SetDurable)
};

// Repairs (or, for a dry run, checks) one font with an engine of its own.
FileResult RepairOne(const FontItem& item, const RepairSettings& settings);

// Repairs every item on up to `jobs` threads, one engine per file. `report` is called on the
// calling thread once per item, in list order, as soon as that item and all before it are done.
// Items naming the same file are repaired one after another, in list order.
void RepairAll(const std::vector<FontItem>& items, const RepairSettings& settings, unsigned jobs,
               const std::function<void(std::size_t index, const FileResult& result)>& report);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_REPAIR_JOBS_H_

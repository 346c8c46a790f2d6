// Repairing one font of fontrefit's list with an engine of its own, as every platform's run of
// the list does it.
#ifndef TTFREFIT_CLI_REPAIR_ONE_H_
#define TTFREFIT_CLI_REPAIR_ONE_H_

#include "cli/file_report.h"
#include "cli/font_list.h"
#include "engine/repair_outcome.h"

namespace refit::cli {

struct RepairSettings {
  engine::NameOffsetMode mode = engine::NameOffsetMode::Rebase;
  bool dry_run = false;
  bool brand_only = true;     // fonts without the brand word are left alone
  bool with_console = false;  // collect the engine's console lines
  bool sync = false;          // durable writes (FontRepairEngine::SetDurable)
};

// Repairs (or, for a dry run, checks) one font with an engine of its own.
FileResult RepairOne(const FontItem& item, const RepairSettings& settings);
}  // namespace refit::cli

#endif  // TTFREFIT_CLI_REPAIR_ONE_H_

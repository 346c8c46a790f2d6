// Repairing one font of fontrefit's list with an engine of its own, as every platform's run of
// the list does it.
#ifndef TTFREFIT_CLI_REPAIR_ONE_H_
#define TTFREFIT_CLI_REPAIR_ONE_H_

#include <string>

#include "cli/file_report.h"
#include "cli/font_item.h"
#include "engine/repair_options.h"
#include "engine/repair_outcome.h"

namespace refit::cli {

struct RepairSettings {
  engine::NameOffsetMode mode = engine::NameOffsetMode::Rebase;
  bool dry_run = false;
  bool brand_only = true;     // fonts without the brand word are left alone
  bool with_console = false;  // collect the engine's console lines
  bool sync = false;          // durable writes (FontRepairEngine::SetDurable)
  // Repaired copies instead of repairs in place (see copy_repair.h): to this one file, into
  // this folder under each input's own name, or, for the input "-", from standard input to
  // standard output (a dry run writes nothing there).
  std::string output_file;
  std::string output_dir;
  bool stdin_font = false;
};

// Repairs (or, for a dry run, checks) one font with an engine of its own: in place, or as a
// repaired copy where the settings ask for one. Where the copies are made is the platform's
// (cli/repair_jobs.cpp; fontrefit.exe makes none).
FileResult RepairOne(const FontItem& item, const RepairSettings& settings);

// RepairOne for a font repaired in place: an item that failed before the engine saw it is
// reported as it is; an entry found in a folder is opened as the listing saw it.
FileResult RepairInPlace(const FontItem& item, const RepairSettings& settings);

// The engine's repair (or check) of `path`, opened by `opener`; `listed`, when given, is the
// item the path came from, whose folder entry is then opened as listed.
FileResult RepairPath(const std::string& path, const RepairSettings& settings,
                      engine::FileOpener opener, const FontItem* listed = nullptr);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_REPAIR_ONE_H_

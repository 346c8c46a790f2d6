#include "cli/repair_one.h"

#include <string>

#include "engine/font_repair.h"

namespace refit::cli {
namespace {

template <engine::NameOffsetMode Mode>
FileResult Repair(const FontItem& item, const RepairSettings& settings) {
  FileResult result;
  result.path = item.path;
  result.brand_only = settings.brand_only;
  engine::FontRepairEngine<Mode> repair;
  if (settings.with_console) {
    repair.SetConsole([&result](std::string_view text) { result.console += text; });
  } else {
    repair.SetConsole(nullptr);
  }
  repair.SetBrandOnly(settings.brand_only);
  repair.SetDurable(settings.sync);
  result.outcome = settings.dry_run ? repair.CheckFont(item.path) : repair.RepairFont(item.path);
  return result;
}

}  // namespace

FileResult RepairOne(const FontItem& item, const RepairSettings& settings) {
  if (!item.error.empty()) {
    FileResult result;
    result.path = item.path;
    result.brand_only = settings.brand_only;
    result.outcome.dry_run = settings.dry_run;
    result.outcome.error = item.error;
    result.outcome.failure = item.failure == engine::FailureKind::kNone
                                 ? engine::FailureKind::kCannotOpen
                                 : item.failure;
    return result;
  }
  return settings.mode == engine::NameOffsetMode::Rebase
             ? Repair<engine::NameOffsetMode::Rebase>(item, settings)
             : Repair<engine::NameOffsetMode::Repack>(item, settings);
}

}  // namespace refit::cli

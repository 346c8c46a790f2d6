/*
 * Runs one font through an engine built for that call alone and returns a FileResult with its
 * outcome. RepairInPlace answers for items whose listing already failed and sends the rest to
 * RepairPath, which turns the run-time mode into a template argument for Repair.
 */
#include "cli/repair_one.h"

#include <string>

#include "engine/font_repair.h"

namespace refit::cli {
namespace {

template <engine::NameOffsetMode Mode>
FileResult Repair(const std::string& path, const RepairSettings& settings,
                  engine::FileOpener opener, const FontItem* listed) {
  FileResult result;
  result.path = path;
  result.brand_only = settings.brand_only;
  engine::FontRepairEngine<Mode> repair;
  if (settings.with_console) {
    // The callback holds a reference to `result`, which is declared before the engine and so
    // outlives it.
    repair.SetConsole([&result](std::string_view text) { result.console += text; });
  } else {
    repair.SetConsole(nullptr);
  }
  repair.SetFileOpener(opener);
  repair.SetBrandOnly(settings.brand_only);
  repair.SetDurable(settings.sync);
  // Without a listed folder, as for the copies RepairOne makes, the path alone finds the font.
  if (listed != nullptr && listed->folder) {
    // Found in a folder: opened relative to it, as the listing saw it.
    const engine::ListedEntry entry{listed->folder->fd(), listed->name, listed->device,
                                    listed->inode, listed->folder->follow_links()};
    result.outcome =
        settings.dry_run ? repair.CheckFont(path, entry) : repair.RepairFont(path, entry);
  } else {
    result.outcome = settings.dry_run ? repair.CheckFont(path) : repair.RepairFont(path);
  }
  return result;
}

}  // namespace

FileResult RepairPath(const std::string& path, const RepairSettings& settings,
                      engine::FileOpener opener, const FontItem* listed) {
  // Any mode other than Rebase runs as Repack.
  return settings.mode == engine::NameOffsetMode::Rebase
             ? Repair<engine::NameOffsetMode::Rebase>(path, settings, opener, listed)
             : Repair<engine::NameOffsetMode::Repack>(path, settings, opener, listed);
}

FileResult RepairInPlace(const FontItem& item, const RepairSettings& settings) {
  if (!item.error.empty()) {
    FileResult result;
    result.path = item.path;
    result.brand_only = settings.brand_only;
    // No engine runs here, so the dry-run flag is set by hand.
    result.outcome.dry_run = settings.dry_run;
    result.outcome.error = item.error;
    // An error text with kNone is reported as kCannotOpen, so a failed item never carries kNone.
    result.outcome.failure = item.failure == engine::FailureKind::kNone
                                 ? engine::FailureKind::kCannotOpen
                                 : item.failure;
    return result;
  }
  return RepairPath(item.path, settings, engine::OpenHostFile, &item);
}

}  // namespace refit::cli

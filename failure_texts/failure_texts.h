// What the dialog programs tell a user about a font they did not upgrade: one mapping from the
// engine's outcome (the kind of failure, what the naming step did) to a short Chinese reason,
// with the engine's exact reason as a second line for a support call, and the warning box that
// lists such files. Kept out of the engine library so the engine carries no user-interface text.
//
// Texts are in the dialog programs' code page (the library is compiled with
// -fexec-charset=GB18030, as the programs are).
#ifndef TTFREFIT_FAILURE_TEXTS_FAILURE_TEXTS_H_
#define TTFREFIT_FAILURE_TEXTS_FAILURE_TEXTS_H_

#include <string>
#include <string_view>

#include "engine/repair_outcome.h"

namespace refit::failure_texts {

// Why the file was not upgraded, in a few words; empty when it was upgraded or there was
// nothing the program should do to it (no brand word, no naming table, already right).
std::string NotUpgradedReason(const engine::RepairOutcome& outcome);

// The engine's own words for the same outcome (English): the failure's reason, else what was
// done to the file.
std::string EngineDetail(const engine::RepairOutcome& outcome);

// The warning box's list of files that were not upgraded: at most kMaxListed by name, each as
// its path with the reason and, on a second indented line, the engine's detail; the rest
// counted.
class NotUpgradedList {
 public:
  static constexpr int kMaxListed = 20;

  // Adds the file when NotUpgradedReason has a reason for it; returns whether it did.
  bool Add(std::string_view path, const engine::RepairOutcome& outcome);
  int count() const { return count_; }
  bool empty() const { return count_ == 0; }
  // "以下 N 个文件未能升级，文件保持原样：", the entries and, past kMaxListed, the count of the
  // others; empty when no file was added.
  std::string Text() const;
  void Clear();

 private:
  int count_ = 0;
  std::string entries_;
};

}  // namespace refit::failure_texts

#endif  // TTFREFIT_FAILURE_TEXTS_FAILURE_TEXTS_H_

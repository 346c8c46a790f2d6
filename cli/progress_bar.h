// A one-line progress bar on a terminal: "[#######.............] 12/40 fonts".
#ifndef TTFREFIT_CLI_PROGRESS_BAR_H_
#define TTFREFIT_CLI_PROGRESS_BAR_H_

#include <cstddef>
#include <cstdio>
#include <string>

namespace refit::cli {

class ProgressBar {
 public:
  // Draws on `terminal` only when `shown`; otherwise every call does nothing.
  ProgressBar(std::FILE* terminal, bool shown, std::size_t total);
  ~ProgressBar() { Clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(std::size_t done);
  // The number of fonts, when it grows as the listing goes on.
  void SetTotal(std::size_t total) { total_ = total; }
  // Takes the bar off the line, so other output can be written; the next Update draws it again.
  void Clear();

  // The bar's text for `done` of `total`.
  static std::string Render(std::size_t done, std::size_t total);

 private:
  std::FILE* terminal_;
  bool shown_;
  bool drawn_ = false;
  std::size_t total_;
};

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_PROGRESS_BAR_H_

/*
 * Redraws one terminal line in place: Update returns to its start, erases it and prints the
 * rendered text, and Clear erases it only if a bar is drawn.
 */
#include "cli/progress_bar.h"

namespace refit::cli {

ProgressBar::ProgressBar(std::FILE* terminal, bool shown, std::size_t total)
    : terminal_(terminal), shown_(shown), total_(total) {}

std::string ProgressBar::Render(std::size_t done, std::size_t total) {
  constexpr std::size_t kWidth = 30;
  // Rounds down: 12 of 40 fills 12 * 30 / 40 = 9 cells. A total of 0 shows a full bar.
  const std::size_t filled = total == 0 ? kWidth : done * kWidth / total;
  return "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
         std::to_string(done) + "/" + std::to_string(total) + " fonts";
}

void ProgressBar::Update(std::size_t done) {
  if (!shown_) return;
  std::fprintf(terminal_, "\r\033[K%s", Render(done, total_).c_str());
  std::fflush(terminal_);
  drawn_ = true;
}

void ProgressBar::Clear() {
  if (!shown_ || !drawn_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
  drawn_ = false;
}

}  // namespace refit::cli

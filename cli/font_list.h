// The font files that fontrefit's paths name.
#ifndef TTFREFIT_CLI_FONT_LIST_H_
#define TTFREFIT_CLI_FONT_LIST_H_

#include <string>
#include <vector>

namespace refit::cli {

struct FontItem {
  std::string path;
  std::string error;  // set when the item cannot be repaired before the engine sees it
};

// A path that is a folder stands for its files whose names end in ".ttf" in any case, not those
// of sub-folders, sorted by name; any other path stands for itself. Folders without fonts add
// a line to `notes`.
std::vector<FontItem> ListFonts(const std::vector<std::string>& paths,
                                std::vector<std::string>& notes);

// True when the name ends in ".ttf", in any case.
bool HasTtfEnding(const std::string& name);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_FONT_LIST_H_

#include "cli/font_list.h"

#include <algorithm>
#include <filesystem>

namespace refit::cli {

bool HasTtfEnding(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ending = name.substr(name.size() - 4);
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return ending == ".ttf";
}

std::vector<FontItem> ListFonts(const std::vector<std::string>& paths,
                                std::vector<std::string>& notes) {
  namespace fs = std::filesystem;
  std::vector<FontItem> items;
  for (const std::string& path : paths) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      items.push_back({path, ""});
      continue;
    }
    std::vector<std::string> found;
    fs::directory_iterator it(path, error);
    if (error) {
      items.push_back({path, "cannot read the folder: " + error.message()});
      continue;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      const std::string name = it->path().filename().string();
      std::error_code type_error;
      if (HasTtfEnding(name) && it->is_regular_file(type_error)) found.push_back(name);
    }
    if (error) {
      items.push_back({path, "cannot read the folder: " + error.message()});
      continue;
    }
    std::sort(found.begin(), found.end());
    if (found.empty()) notes.push_back("no .ttf files in " + path);
    const std::string prefix = path.back() == '/' ? path : path + "/";
    for (const std::string& name : found) items.push_back({prefix + name, ""});
  }
  return items;
}

}  // namespace refit::cli

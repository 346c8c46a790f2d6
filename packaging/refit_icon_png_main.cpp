// refit_icon_png: makes the hicolor theme icons of a program from its icon file.
//
//   refit_icon_png ICON.ico OUTPUT_DIR NAME SIZE...
//
// writes OUTPUT_DIR/<SIZE>x<SIZE>/apps/NAME.png for each SIZE, from the image the program's own
// icon resource uses. Exit status: 0 done, 1 unreadable or malformed input, 2 bad command line.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "ico_file.h"
#include "packaging/icon_png.h"

namespace {

namespace fs = std::filesystem;
using refit::platform::rc::IcoImage;

int Usage() {
  std::cerr << "usage: refit_icon_png ICON.ico OUTPUT_DIR NAME SIZE...\n";
  return 2;
}

int Fail(const std::string& message) {
  std::cerr << "refit_icon_png: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  const std::string ico_path = argv[1];
  const fs::path out_dir = argv[2];
  const std::string name = argv[3];
  std::vector<int> sizes;
  for (int i = 4; i < argc; ++i) {
    const std::string_view arg = argv[i];
    int size = 0;
    const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), size);
    if (ec != std::errc() || end != arg.data() + arg.size() || size < 1 || size > 1024) {
      return Usage();
    }
    sizes.push_back(size);
  }

  std::ifstream in(ico_path, std::ios::binary);
  if (!in) return Fail("cannot read '" + ico_path + "'");
  const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::string error;
  const std::optional<std::vector<IcoImage>> images = refit::platform::rc::ParseIco(bytes, &error);
  if (!images) return Fail(ico_path + ": " + error);
  const IcoImage* image = refit::platform::rc::ChooseIconImage(*images);
  if (image == nullptr) return Fail(ico_path + ": no paletted image");
  const refit::packaging::RgbaImage source = refit::packaging::IconToRgba(*image);

  for (int size : sizes) {
    const std::string dim = std::to_string(size);
    const fs::path dir = out_dir / (dim + "x" + dim) / "apps";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Fail("cannot create '" + dir.string() + "'");
    // Written beside and renamed over, so an interrupted build leaves no cut-off picture.
    const fs::path target = dir / (name + ".png");
    const fs::path temp = dir / (name + ".png.tmp");
    if (!refit::packaging::WritePng(temp.string(), refit::packaging::ScaleToSize(source, size),
                                    &error)) {
      return Fail(error);
    }
    fs::rename(temp, target, ec);
    if (ec) return Fail("cannot write '" + target.string() + "'");
  }
  return 0;
}

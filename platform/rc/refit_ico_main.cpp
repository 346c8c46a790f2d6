// refit_ico: makes a 32x32 16-colour icon file from a text picture, or prints an icon file's
// image as such a picture.
//
//   refit_ico PICTURE.txt OUTPUT.ico
//   refit_ico --print ICON.ico
//
// Exit status: 0 done, 1 malformed input, 2 bad command line.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "ico_file.h"
#include "icon_picture.h"
#include "rc_error.h"

namespace {

namespace fs = std::filesystem;
using namespace refit::platform::rc;

// Returns the status for a bad command line, so main can print the usage and exit in one
// statement.
int Usage() {
  std::cerr << "usage: refit_ico PICTURE.txt OUTPUT.ico\n"
               "       refit_ico --print ICON.ico\n";
  return 2;
}

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  // Only a failure to open counts as an error here; an empty file gives true with empty bytes.
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string first = argv[1];
  const std::string second = argv[2];
  try {
    if (first == "--print") {
      std::string bytes;
      if (!ReadFile(second, &bytes)) throw CompileError("cannot read '" + second + "'");
      std::string error;
      const std::vector<BYTE> data(bytes.begin(), bytes.end());
      std::optional<std::vector<IcoImage>> images = ParseIco(data, &error);
      if (!images) throw CompileError(second + ": " + error);
      const IcoImage* image = ChooseIconImage(*images);
      // A null choice becomes an error with status 1, so nothing is printed to stdout.
      if (image == nullptr) throw CompileError(second + ": no paletted image");
      std::cout << FormatIconPicture(*image);
      return 0;
    }
    std::string text;
    if (!ReadFile(first, &text)) throw CompileError("cannot read '" + first + "'");
    const IcoImage image = ParseIconPicture(text, first);
    const std::vector<BYTE> ico = WriteIco(image);
    // The icon is written beside the output and renamed over it, so a failed write leaves an
    // existing icon file as it was.
    const std::string temp = second + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(ico.data()),
                static_cast<std::streamsize>(ico.size()));
      // Write errors may show only once the buffer is flushed, and a failed open also ends up here
      // because the stream stays in its failed state. Leaving the block closes the file before the
      // rename.
      if (!out.flush()) throw CompileError("cannot write '" + second + "'");
    }
    std::error_code ec;
    // The error_code form does not throw filesystem_error, which the handler below would not
    // catch.
    fs::rename(temp, second, ec);
    if (ec) throw CompileError("cannot write '" + second + "'");
  } catch (const CompileError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

// The pictures of the shell's icons: 16 x 16 drawings in the classic colours (a yellow folder, an
// open one, grey drives, white pages), kept as rows of letters that name colours, and turned into
// ARGB pixels at the size of a system image list (32 x 32 doubles every pixel).
#include <cstdint>
#include <vector>

#include "commctrl_internal.h"

namespace refit::platform::commctrl {

namespace {

constexpr int kArt = 16;

// The colours the drawings use; a blank is transparent.
std::uint32_t ArtColour(char c) {
  switch (c) {
    case 'K':
      return 0xFF000000;  // black outline
    case 'D':
      return 0xFF808080;  // dark grey
    case 'G':
      return 0xFFC0C0C0;  // light grey (the face)
    case 'W':
      return 0xFFFFFFFF;  // white
    case 'O':
      return 0xFF808000;  // olive: the folder's edge
    case 'Y':
      return 0xFFFFE680;  // folder yellow
    case 'L':
      return 0xFFFFF8C8;  // the folder's light
    case 'g':
      return 0xFF00C000;  // a drive's lamp, the network cable
    case 'B':
      return 0xFF000080;  // navy: a program's title bar, a floppy's label
    case 'b':
      return 0xFF0000FF;  // blue
    case 'r':
      return 0xFFC00000;  // red
    default:
      return 0;
  }
}

using Art = const char* const[kArt];

constexpr Art kDocumentArt = {
    "                ",  //
    "  KKKKKKKKK     ",  //
    "  KWWWWWWWKK    ",  //
    "  KWWWWWWWKWK   ",  //
    "  KWWWWWWWKKKK  ",  //
    "  KWWWWWWWWWWK  ",  //
    "  KWWWWWWWWWWK  ",  //
    "  KWWWWWWWWWWK  ",  //
    "  KWWWWWWWWWWK  ",  //
    "  KWWWWWWWWWWK  ",  //
    "  KWWWWWWWWWWK  ",  //
    "  KWWWWWWWWWWK  ",  //
    "  KWWWWWWWWWWK  ",  //
    "  KWWWWWWWWWWK  ",  //
    "  KKKKKKKKKKKK  ",  //
    "                ",  //
};

constexpr Art kFolderArt = {
    "                ",  //
    "                ",  //
    "  OOOOO         ",  //
    " OLLLLLO        ",  //
    "OLYYYYYLOOOOOOO ",  //
    "OLLLLLLLLLLLLLYK",  //
    "OLYYYYYYYYYYYYYK",  //
    "OLYYYYYYYYYYYYYK",  //
    "OLYYYYYYYYYYYYYK",  //
    "OLYYYYYYYYYYYYYK",  //
    "OLYYYYYYYYYYYYYK",  //
    "OLYYYYYYYYYYYYYK",  //
    "OLYYYYYYYYYYYYYK",  //
    "OYYYYYYYYYYYYYYK",  //
    "KKKKKKKKKKKKKKKK",  //
    "                ",  //
};

constexpr Art kFolderOpenArt = {
    "                ",  //
    "                ",  //
    "  OOOOO         ",  //
    " OLLLLLO        ",  //
    "OLYYYYYLOOOOOO  ",  //
    "OLYYYYYYYYYYYYK ",  //
    "OLYYYYYYYYYYYYK ",  //
    "OLYOOOOOOOOOOOOO",  //
    "OLOLLLLLLLLLLLLK",  //
    "OLOLYYYYYYYYYYOK",  //
    "OOLYYYYYYYYYYYK ",  //
    "OOLYYYYYYYYYYOK ",  //
    "OLYYYYYYYYYYYK  ",  //
    "OLYYYYYYYYYYOK  ",  //
    "KKKKKKKKKKKKK   ",  //
    "                ",  //
};

constexpr Art kFloppyArt = {
    "                ",  //
    " KKKKKKKKKKKKKK ",  //
    " KBKGGGGGGGGKBK ",  //
    " KBKGGGGGKGGKBK ",  //
    " KBKGGGGGKGGKBK ",  //
    " KBKGGGGGGGGKBK ",  //
    " KBBKKKKKKKKBBK ",  //
    " KBBBBBBBBBBBBK ",  //
    " KBWWWWWWWWWWBK ",  //
    " KBWDDDDDDDDWBK ",  //
    " KBWWWWWWWWWWBK ",  //
    " KBWDDDDDDDDWBK ",  //
    " KBWWWWWWWWWWBK ",  //
    " KKWWWWWWWWWWBK ",  //
    "  KKKKKKKKKKKKK ",  //
    "                ",  //
};

// Every drive but the floppy is this grey box; a mark of its kind goes over the blank rows.
constexpr Art kDriveArt = {
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "    WWWWWWWWWWWK",  //
    "   WGGGGGGGGGGDK",  //
    "  WGGGGGGGGGGDDK",  //
    " WWWWWWWWWWWWDDK",  //
    " WGGGGGGGGGGGDDK",  //
    " WGGGGGGGGGggDK ",  //
    " WDDDDDDDDDDDDK ",  //
    " KKKKKKKKKKKKKK ",  //
    "                ",  //
    "                ",  //
};

constexpr Art kCdromMark = {
    "     DDDDD      ",  //
    "   DDWWWWWDD    ",  //
    "  DWWWWbWWWWD   ",  //
    "  DWWWbKbWWWD   ",  //
    "  DWWWWbWWWWD   ",  //
    "   DDWWWWWDD    ",  //
    "                ",  //
};

constexpr Art kRemoteMark = {
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "       gg       ",  //
    "  gggggggggggg  ",  //
};

constexpr Art kRemovableMark = {
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "   KKKKKKKK     ",  //
};

constexpr Art kRamMark = {
    "                ",  //
    "                ",  //
    "   K K K K K    ",  //
    "  KKKKKKKKKKK   ",  //
    "  KBBBBBBBBBK   ",  //
    "  KKKKKKKKKKK   ",  //
    "   K K K K K    ",  //
};

constexpr Art kFontMark = {
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "    DDDDDD      ",  //
    "    D DD D      ",  //
    "      DKKKKKK   ",  //
    "      DK KK K   ",  //
    "     DDD KK     ",  //
    "         KK     ",  //
    "         KK     ",  //
    "        KKKK    ",  //
};

constexpr Art kTextMark = {
    "                ",  //
    "                ",  //
    "                ",  //
    "    DDDD        ",  //
    "                ",  //
    "    DDDDDDDD    ",  //
    "                ",  //
    "    DDDDDDDD    ",  //
    "                ",  //
    "    DDDDDDDD    ",  //
    "                ",  //
    "    DDDDDD      ",  //
};

constexpr Art kProgramArt = {
    "                ",  //
    "                ",  //
    " KKKKKKKKKKKKKK ",  //
    " KBBBBBBBBBWDWK ",  //
    " KBBBBBBBBBDDDK ",  //
    " KGGGGGGGGGGGGK ",  //
    " KGWWWWWWWWWWGK ",  //
    " KGWWWWWWWWWWGK ",  //
    " KGWWWWWWWWWWGK ",  //
    " KGWWWWWWWWWWGK ",  //
    " KGWWWWWWWWWWGK ",  //
    " KGWWWWWWWWWWGK ",  //
    " KGGGGGGGGGGGGK ",  //
    " KKKKKKKKKKKKKK ",  //
    "                ",  //
    "                ",  //
};

// A drawing and what goes over it (rows of a mark may be fewer than 16 or null).
struct ShellPicture {
  const Art* base;
  const Art* mark;
};

// In system image list order (shell.cpp's ShellIcon).
constexpr ShellPicture kPictures[] = {
    {&kDocumentArt, nullptr},       // document
    {&kFolderArt, nullptr},         // folder
    {&kFolderOpenArt, nullptr},     // open folder
    {&kFloppyArt, nullptr},         // floppy drive
    {&kDriveArt, &kRemovableMark},  // removable drive
    {&kDriveArt, nullptr},          // fixed drive
    {&kDriveArt, &kCdromMark},      // CD-ROM drive
    {&kDriveArt, &kRemoteMark},     // network drive
    {&kDriveArt, &kRamMark},        // RAM disk
    {&kDocumentArt, &kFontMark},    // font file
    {&kDocumentArt, &kTextMark},    // text file
    {&kProgramArt, nullptr},        // program
};
constexpr int kPictureCount = static_cast<int>(sizeof kPictures / sizeof kPictures[0]);

}  // namespace

int ShellIconPictureCount() {
  return kPictureCount;
}

namespace {

std::vector<std::uint32_t> MakePixels(int icon, int size) {
  std::vector<std::uint32_t> out;
  std::uint32_t art[kArt][kArt] = {};
  const ShellPicture& picture = kPictures[icon];
  for (const Art* layer : {picture.base, picture.mark}) {
    if (!layer) continue;
    for (int y = 0; y < kArt; ++y) {
      const char* row = (*layer)[y];
      for (int x = 0; row && x < kArt && row[x]; ++x) {
        if (const std::uint32_t c = ArtColour(row[x])) art[y][x] = c;
      }
    }
  }
  out.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      out[static_cast<std::size_t>(y * size + x)] = art[y * kArt / size][x * kArt / size];
    }
  }
  return out;
}

}  // namespace

const std::vector<std::uint32_t>& ShellIconPixels(int icon, int size) {
  // Made once a size: the shell hands out icons for every item of a folder.
  static const std::vector<std::uint32_t> kNone;
  if (icon < 0 || icon >= ShellIconPictureCount() || (size != 16 && size != 32)) return kNone;
  static auto* made = new std::vector<std::uint32_t>[2 * kPictureCount];
  std::vector<std::uint32_t>& pixels = made[(size == 32 ? kPictureCount : 0) + icon];
  if (pixels.empty()) pixels = MakePixels(icon, size);
  return pixels;
}

}  // namespace refit::platform::commctrl

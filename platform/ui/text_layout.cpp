// Text for the cells: ANSI to code points, column counts, "&" mnemonics and line breaking.
#include <string>

#include "core.h"
#include "standin_system.h"

namespace refit::platform::ui {

std::u32string AnsiToCells(std::string_view ansi) {
  return DecodeUtf8(standin::AnsiToUtf8(ansi));
}

PlainLabel StripMnemonic(std::u32string_view label) {
  PlainLabel out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == U'&') {
      if (i + 1 < label.size() && label[i + 1] == U'&') {
        out.text += U'&';
        ++i;
        continue;
      }
      if (i + 1 < label.size() && out.mnemonic < 0) {
        out.mnemonic = static_cast<int>(out.text.size());
      }
      continue;
    }
    out.text += label[i];
  }
  return out;
}

char32_t MnemonicOf(std::string_view ansi_label) {
  PlainLabel plain = StripMnemonic(AnsiToCells(ansi_label));
  if (plain.mnemonic < 0) return 0;
  char32_t ch = plain.text[static_cast<std::size_t>(plain.mnemonic)];
  if (ch >= U'a' && ch <= U'z') ch = ch - U'a' + U'A';
  return ch;
}

namespace {

bool IsBlank(char32_t ch) {
  return ch == U' ' || ch == U'\t';
}

// A line may break before a wide character and after one.
bool BreakBetween(char32_t a, char32_t b) {
  return CharWidth(a) == 2 || CharWidth(b) == 2;
}

// Breaks text into lines of at most `width`, measuring each character with `width_of`.
template <typename WidthOf>
std::vector<std::u32string> Wrap(std::u32string_view text, int width, const WidthOf& width_of) {
  if (width < 1) width = 1;
  std::vector<std::u32string> lines;
  std::u32string line;
  int cols = 0;
  // Index in `line` after which the line may break (-1: nowhere yet).
  int break_at = -1;
  auto finish = [&](std::u32string rest) {
    while (!line.empty() && IsBlank(line.back())) line.pop_back();
    lines.push_back(line);
    line.clear();
    cols = 0;
    break_at = -1;
    std::size_t i = 0;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    for (; i < rest.size(); ++i) {
      line += rest[i];
      cols += width_of(rest[i]);
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t ch = text[i];
    if (ch == U'\r') continue;
    if (ch == U'\n') {
      finish({});
      continue;
    }
    if (ch == U'\t') ch = U' ';
    const int w = width_of(ch);
    if (CharWidth(ch) == 0 && ch >= 0x20) {
      line += ch;
      continue;
    }
    if (cols + w > width && !(IsBlank(ch))) {
      if (!line.empty() && (IsBlank(line.back()) || BreakBetween(line.back(), ch))) {
        // The line may end right before this character.
        finish({});
      } else if (break_at >= 0 && break_at < static_cast<int>(line.size())) {
        std::u32string rest = line.substr(static_cast<std::size_t>(break_at));
        line.resize(static_cast<std::size_t>(break_at));
        finish(rest);
      } else if (!line.empty()) {
        finish({});
      }
    }
    if (IsBlank(ch) && cols >= width) {
      // Blanks at the end of a line are dropped with the break.
      finish({});
      continue;
    }
    if (!line.empty() && (IsBlank(line.back()) || BreakBetween(line.back(), ch))) {
      break_at = static_cast<int>(line.size());
    }
    line += ch;
    cols += w;
  }
  while (!line.empty() && IsBlank(line.back())) line.pop_back();
  lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::u32string> WrapText(std::u32string_view text, int width) {
  return Wrap(text, width, [](char32_t ch) {
    const int w = CharWidth(ch);
    return (w == 0 && ch < 0x20) ? 1 : w;
  });
}

std::vector<std::u32string> WrapText(std::u32string_view text, int width,
                                     const DrawingSurface& surface) {
  return Wrap(text, width, [&surface](char32_t ch) {
    // A control character takes the room of a blank.
    if (ch < 0x20) ch = U' ';
    return surface.TextWidth(std::u32string_view(&ch, 1));
  });
}

}  // namespace refit::platform::ui

// Text for drawing: ANSI to code points, column counts, "&" mnemonics and line breaking (in
// columns, or in pixels measured by a drawing surface).
#include <algorithm>
#include <string>
#include <unordered_map>

#include "core.h"
#include "standin_system.h"

namespace refit::platform::ui {

std::u32string AnsiToCells(std::string_view ansi) {
  return DecodeUtf8(standin::AnsiToUtf8(ansi));
}

int TextColumns(std::u32string_view text) {
  int cols = 0;
  for (char32_t ch : text) {
    const int w = CharWidth(ch);
    cols += (w == 0 && ch < 0x20) ? 1 : w;
  }
  return cols;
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

// Breaks `text` into lines of at most `width`, each character taking width_of(ch) (not called
// for combining marks, which take none).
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
  // Each character is measured once: a surface of pixels measures through its font.
  std::unordered_map<char32_t, int> widths;
  return Wrap(text, width, [&](char32_t ch) {
    auto [it, added] = widths.try_emplace(ch, 0);
    if (added) {
      // Control characters take the room of a blank, as they are drawn.
      const char32_t shown = ch < 0x20 ? U' ' : ch;
      it->second = std::max(1, surface.TextWidth(std::u32string_view(&shown, 1)));
    }
    return it->second;
  });
}

}  // namespace refit::platform::ui

// The headless presentation: no screen, input from an action script (docs/headless.md). Each
// line is one action; `key` lines become key events, `resize` changes the screen size, every
// other action goes to the core to be carried out. The cells the core sends are kept, so what
// a terminal would show can be compared with the core's screen.
#include "headless_presentation.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "presentation.h"
#include "ui_core.h"

namespace refit::platform {

namespace {

// Fallback for the constructor: if either the columns or the rows passed in are zero or negative,
// both are replaced, so 0 by 50 becomes 100 by 32.
constexpr GridSize kDefaultScreen{100, 32};

// Changes ASCII letters only and keeps the length, so the bytes of a multi-byte UTF-8 character
// pass through and offsets in the result also fit the original string.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// "enter", "shift+tab", "alt+f4", "alt+a", "a", "确" ...; false for an unknown name.
bool ParseKey(const std::string& name, KeyInput* key) {
  std::string rest = name;
  KeyInput k;
  // Strips one modifier per pass, so they may come in any order and any letter case. The size
  // checks demand something after the plus: "ctrl++" leaves "+" as the key, while a bare "ctrl+"
  // stays whole and fails below as five characters.
  for (;;) {
    const std::string lower = Lower(rest);
    if (lower.rfind("shift+", 0) == 0 && rest.size() > 6) {
      k.shift = true;
      rest = rest.substr(6);
    } else if (lower.rfind("alt+", 0) == 0 && rest.size() > 4) {
      k.alt = true;
      rest = rest.substr(4);
    } else if (lower.rfind("ctrl+", 0) == 0 && rest.size() > 5) {
      k.ctrl = true;
      rest = rest.substr(5);
    } else {
      break;
    }
  }
  static const std::pair<const char*, KeyCode> kNames[] = {
      {"enter", KeyCode::kEnter},
      {"return", KeyCode::kEnter},
      {"escape", KeyCode::kEscape},
      {"esc", KeyCode::kEscape},
      {"tab", KeyCode::kTab},
      {"space", KeyCode::kSpace},
      {"backspace", KeyCode::kBackspace},
      {"delete", KeyCode::kDelete},
      {"insert", KeyCode::kInsert},
      {"up", KeyCode::kUp},
      {"down", KeyCode::kDown},
      {"left", KeyCode::kLeft},
      {"right", KeyCode::kRight},
      {"home", KeyCode::kHome},
      {"end", KeyCode::kEnd},
      {"pageup", KeyCode::kPageUp},
      {"pagedown", KeyCode::kPageDown},
      {"f1", KeyCode::kF1},
      {"f2", KeyCode::kF2},
      {"f3", KeyCode::kF3},
      {"f4", KeyCode::kF4},
      {"f5", KeyCode::kF5},
      {"f6", KeyCode::kF6},
      {"f7", KeyCode::kF7},
      {"f8", KeyCode::kF8},
      {"f9", KeyCode::kF9},
      {"f10", KeyCode::kF10},
      {"f11", KeyCode::kF11},
      {"f12", KeyCode::kF12},
  };
  const std::string lower = Lower(rest);
  for (const auto& [n, code] : kNames) {
    if (lower == n) {
      k.code = code;
      *key = k;
      return true;
    }
  }
  // Decodes `rest`, not its lowered copy, so the letter's case survives: "A" gives U'A' with shift
  // unset, "shift+a" gives U'a' with shift set.
  std::u32string chars = DecodeUtf8(rest);
  if (chars.size() == 1 && chars[0] > 0x20 && chars[0] != 0xFFFD) {
    k.code = KeyCode::kChar;
    k.ch = chars[0];
    *key = k;
    return true;
  }
  return false;
}

// Plays back a list of script lines. `next_` is the shared position: NextEvent advances it and
// UnusedInput looks from it onwards. `size_` and `shown_` must change together, as the constructor
// and the resize action do, so that the kept cells match the reported screen size.
class HeadlessPresentation : public Presentation {
 public:
  HeadlessPresentation(std::vector<std::string> lines, std::string dir, GridSize screen,
                       bool have_script)
      : lines_(std::move(lines)), dir_(std::move(dir)), size_(screen), have_script_(have_script) {
    if (size_.cols <= 0 || size_.rows <= 0) size_ = kDefaultScreen;
    shown_.Resize(size_.cols, size_.rows);
  }

  std::string_view Name() const override { return "headless"; }
  GridSize ScreenSize() override { return size_; }

  void DrawRun(int col, int row, const Cell* cells, int count) override {
    for (int i = 0; i < count; ++i) shown_.Set(col + i, row, cells[i]);
  }
  // Nothing is buffered, since DrawRun has already stored the cells in `shown_`.
  void Flush() override {}
  const CellGrid& shown() const { return shown_; }

  InputEvent NextEvent() override {
    InputEvent ev;
    while (next_ < lines_.size()) {
      // The line is consumed before it is looked at, so skipped blanks and # lines are not read
      // twice, and the incremented index serves as the line number counted from 1.
      const int line_no = static_cast<int>(++next_);
      std::string line = lines_[next_ - 1];
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line[start] == '#') continue;
      line = line.substr(start);
      ScriptAction a;
      a.line = line_no;
      a.source = line;
      a.script_dir = dir_;
      // For "set name two words" the verb is "set", `rest` is "name two words", `words` holds
      // those three, and `text` is "two words", keeping its inner spacing. Only a space ends the
      // verb, while `words` splits at tabs too.
      const std::size_t sp = line.find(' ');
      a.verb = line.substr(0, sp);
      if (sp != std::string::npos) a.rest = line.substr(sp + 1);
      std::istringstream words(a.rest);
      for (std::string w; words >> w;) a.words.push_back(w);
      const std::size_t sp2 = a.rest.find(' ');
      if (sp2 != std::string::npos) a.text = a.rest.substr(sp2 + 1);
      // A key line with an unknown name or a different number of words is not dropped here; it
      // falls through and goes out as an ordinary action.
      if (a.verb == "key" && a.words.size() == 1) {
        KeyInput key;
        if (ParseKey(a.words[0], &key)) {
          ev.kind = InputEvent::Kind::kKey;
          ev.key = key;
          return ev;
        }
      }
      if (a.verb == "resize" && a.words.size() == 2) {
        const int cols = std::atoi(a.words[0].c_str());
        const int rows = std::atoi(a.words[1].c_str());
        // atoi gives 0 for a word that is no number, so "resize 80 x" fails this test and is
        // passed on as an action.
        if (cols > 0 && rows > 0) {
          size_ = GridSize{cols, rows};
          shown_.Resize(cols, rows);
          ev.kind = InputEvent::Kind::kResize;
          return ev;
        }
      }
      ev.kind = InputEvent::Kind::kAction;
      ev.action = std::move(a);
      return ev;
    }
    // `next_` stays at the end, so every further call gives the end event again. The line reported
    // is one past the last: 4 for a script of three lines.
    ev.kind = InputEvent::Kind::kEnd;
    ev.end_line = static_cast<int>(lines_.size()) + 1;
    ev.end_reason =
        have_script_ ? "the script ended" : "there is no action script (TTFREFIT_SCRIPT)";
    return ev;
  }

  // Names only the first action left over, skipping blanks and # lines as NextEvent does, and
  // leaves `next_` alone. The result is empty when no action remains.
  std::string UnusedInput() override {
    for (std::size_t i = next_; i < lines_.size(); ++i) {
      std::string line = lines_[i];
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line[start] == '#') continue;
      return name_ + ":" + std::to_string(i + 1) +
             ": the program ended before this action: " + line.substr(start);
    }
    return {};
  }

  void set_name(std::string name) { name_ = std::move(name); }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  std::string dir_;
  std::string name_ = "script";
  GridSize size_;
  bool have_script_;
  CellGrid shown_;
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Blank lines are kept so that line numbers match the script; a final newline adds no extra
  // line. A '\r' stays on the line and is stripped by its readers.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An empty script path is not an error: the presentation starts with no lines and its first
// NextEvent reports the end. Only a script that cannot be opened gives nullptr.
std::unique_ptr<Presentation> Create(const PresentationOptions& options, std::string* error) {
  std::string text;
  if (!options.script_path.empty()) {
    std::ifstream in(options.script_path, std::ios::binary);
    if (!in) {
      if (error) *error = "TTFREFIT_SCRIPT: cannot read " + options.script_path;
      return nullptr;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  std::string dir = ".";
  const std::size_t slash = options.script_path.rfind('/');
  if (slash != std::string::npos) dir = options.script_path.substr(0, slash);
  auto p = std::make_unique<HeadlessPresentation>(SplitLines(text), dir, options.screen,
                                                  !options.script_path.empty());
  const std::string name = options.script_path.empty() ? "TTFREFIT_SCRIPT" : options.script_path;
  p->set_name(name);
  SetScriptName(name);
  return p;
}

}  // namespace

std::unique_ptr<Presentation> StartHeadlessPresentation(const PresentationOptions& options,
                                                        std::string* error) {
  return Create(options, error);
}

// Takes the script as text instead of reading a file. It counts as having a script even when the
// text is empty, so the end reason is then "the script ended".
std::unique_ptr<Presentation> MakeHeadlessPresentation(std::string script_text,
                                                       std::string script_name,
                                                       std::string script_dir, GridSize screen) {
  auto p = std::make_unique<HeadlessPresentation>(SplitLines(script_text), std::move(script_dir),
                                                  screen, true);
  p->set_name(script_name);
  SetScriptName(script_name);
  return p;
}

// Gives nullptr for a null pointer or another kind of presentation. The grid belongs to the
// presentation: the pointer must not outlive it, and later drawing or resizing shows through it.
const CellGrid* HeadlessShown(const Presentation* presentation) {
  const auto* headless = dynamic_cast<const HeadlessPresentation*>(presentation);
  return headless ? &headless->shown() : nullptr;
}

}  // namespace refit::platform

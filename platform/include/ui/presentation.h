// The presentation seam of the user-interface core. The core lays the windows out on a grid of
// character cells, each window drawing itself there; a presentation only shows cells and hands
// back input. It draws a cell or a run of cells, flushes, reports the screen size and waits for
// the next input event (a key, a click at a cell, a resize, a scripted action, or the end of all
// input). The headless presentation takes its input from an action script; the terminal
// presentation shows the cells on a tty. Both plug in through RegisterPresentation.
//
// Cells hold Unicode code points. A character of East Asian width Wide or Fullwidth takes two
// cells: a lead cell (width 2) and a trail cell (width 0) right of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "utf8.h"

namespace refit::platform {

// ---- Cells ----

// What a cell belongs to; a presentation chooses colours or video attributes for each role.
enum class CellRole : std::uint8_t {
  kDesktop,          // the screen behind all windows
  kFace,             // dialog face and the text on it
  kFrame,            // window borders
  kCaption,          // caption bar of the active window
  kCaptionInactive,  // caption bar of the other windows
  kButton,           // push buttons
  kField,            // the white inside of list boxes and edit fields
  kSelection,        // the selected entry of a list
  kProgressEmpty,    // the part of a progress bar not reached yet
  kProgressFill,     // the reached part of a progress bar
  kMenu,             // popup menu items
  kMenuHighlight,    // the highlighted menu item
  kIcon,             // icon pictures
};

// Modifiers over the role.
enum CellFlag : std::uint8_t {
  kCellFocused = 1,    // part of the control that has the keyboard focus
  kCellDisabled = 2,   // a disabled control's text (greyed)
  kCellDefault = 4,    // the dialog's default push button
  kCellUnderline = 8,  // the mnemonic character of a label ("&A")
  kCellPressed = 16,   // a push button held down
};

// No colour of its own: the cell takes its role's colours.
inline constexpr std::uint8_t kNoColour = 0xFF;

struct CellAttr {
  CellRole role = CellRole::kDesktop;
  std::uint8_t flags = 0;
  // A picture's own colours (an icon drawn with half blocks), as indices of the 16 standard
  // terminal colours (0 black ... 7 white, 8 ... 15 their bright forms), or kNoColour.
  std::uint8_t fg = kNoColour;
  std::uint8_t bg = kNoColour;

  friend bool operator==(const CellAttr&, const CellAttr&) = default;
};

struct Cell {
  char32_t ch = U' ';
  CellAttr attr;
  std::uint8_t width = 1;  // 1 narrow, 2 lead of a wide character, 0 its trail

  friend bool operator==(const Cell&, const Cell&) = default;
};

// Columns a code point takes: 2 for East Asian Wide and Fullwidth characters (from the core's
// own Unicode table, never the locale), 0 for combining marks and controls, else 1.
int CharWidth(char32_t ch);

// A rectangle of cells with the clipping rules of wide characters: writing over either half of
// a wide character blanks its other half; a wide character that does not fit before the right
// edge of the grid or of the clip is drawn as a blank.
class CellGrid {
 public:
  CellGrid() = default;
  CellGrid(int cols, int rows, Cell fill = {});

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  bool Contains(int col, int row) const {
    return col >= 0 && row >= 0 && col < cols_ && row < rows_;
  }
  const Cell& at(int col, int row) const { return cells_[Index(col, row)]; }
  void Resize(int cols, int rows, Cell fill = {});
  void Fill(Cell fill);

  // Writes one character (with its width) at col,row; returns the columns used (0 when it was
  // clipped). `clip_right` is the first column that must stay untouched (cols() when none).
  int Put(int col, int row, char32_t ch, CellAttr attr, int clip_right = -1);
  // Writes a run of text from col; returns the column after the last cell written.
  int PutText(int col, int row, std::u32string_view text, CellAttr attr, int clip_right = -1);
  // Copies a whole cell, trail cells included; used when grids are laid over each other.
  void Set(int col, int row, const Cell& cell);
  // Copies `source` with its top-left cell at col,row, clipped to this grid.
  void Blit(const CellGrid& source, int col, int row);

  // The grid as text: one line per row, trail cells left out (their lead shows two columns
  // wide), trailing blanks cut.
  std::string ToText() const;
  // One letter per cell (two for a wide character) naming its role and flags; see
  // docs/headless.md.
  std::string AttributesText() const;

 private:
  std::size_t Index(int col, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col);
  }
  void BreakWide(int col, int row);

  int cols_ = 0;
  int rows_ = 0;
  std::vector<Cell> cells_;
};

// The letter for a cell's attributes in AttributesText.
char AttributeLetter(const CellAttr& attr);

// ---- Input ----

enum class KeyCode : std::uint8_t {
  kNone,
  kChar,  // a printable character in KeyInput::ch
  kEnter,
  kEscape,
  kTab,
  kSpace,
  kBackspace,
  kDelete,
  kInsert,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

struct KeyInput {
  KeyCode code = KeyCode::kNone;
  char32_t ch = 0;  // for kChar; letters as typed (case kept)
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

struct MouseInput {
  int col = 0;  // screen cell
  int row = 0;
  bool right = false;         // right button instead of the left one
  bool double_click = false;  // the second click of a double click
};

// One line of an action script, for the core to carry out (see docs/headless.md).
struct ScriptAction {
  int line = 0;                    // line number in the script, from 1
  std::string verb;                // first word, e.g. "click"
  std::vector<std::string> words;  // the words after the verb, split at blanks (UTF-8)
  std::string rest;                // everything after the verb and one blank (UTF-8)
  std::string text;                // everything after the verb, the first word and a blank
  std::string source;              // the whole line as written
  std::string script_dir;          // folder of the script, for relative file names
};

struct InputEvent {
  enum class Kind : std::uint8_t {
    kKey,
    kMouse,
    kResize,  // the screen size changed; ask ScreenSize()
    kAction,  // a scripted action
    kEnd,     // no input will ever come again; `end_reason` says why
  };
  Kind kind = Kind::kEnd;
  KeyInput key;
  MouseInput mouse;
  ScriptAction action;
  std::string end_reason;
  int end_line = 0;  // for kEnd from a script: the line after the last one read
};

// ---- The seam ----

struct GridSize {
  int cols = 0;
  int rows = 0;
};

class Presentation {
 public:
  virtual ~Presentation() = default;

  virtual std::string_view Name() const = 0;
  virtual GridSize ScreenSize() = 0;
  // The part of the screen a person sees at once: smaller than ScreenSize() where the
  // presentation scrolls a taller screen through a viewport (the terminal on a short window).
  virtual GridSize VisibleSize() { return ScreenSize(); }
  virtual void DrawCell(int col, int row, const Cell& cell) = 0;
  // A run of cells of one row, left to right (wide characters as lead and trail cells).
  virtual void DrawRun(int col, int row, const Cell* cells, int count) {
    for (int i = 0; i < count; ++i) DrawCell(col + i, row, cells[i]);
  }
  // Makes everything drawn so far visible.
  virtual void Flush() = 0;
  // Blocks until there is input. Never returns kEnd and then input again.
  virtual InputEvent NextEvent() = 0;
  // Input that was given but not used when the program ends, described for the user (e.g.
  // the first unread line of a script); empty when there is none.
  virtual std::string UnusedInput() { return {}; }
  // The cells the presentation shows, when it keeps them (the headless one does).
  virtual const CellGrid* Shown() const { return nullptr; }
  // The user interface shows or hides its busy (wait) cursor.
  virtual void SetBusy(bool busy) { (void)busy; }
  // Called once before the process ends, to give the screen back.
  virtual void Shutdown() {}
};

// What main() hands a presentation factory.
struct PresentationOptions {
  int tty_in_fd = 0;        // the terminal's input
  int tty_out_fd = -1;      // the original standard output, before it was sent away
  std::string script_path;  // TTFREFIT_SCRIPT, empty when not set
  GridSize screen;          // requested size (TTFREFIT_SCREEN), 0 x 0 for the default
};

using PresentationFactory = std::unique_ptr<Presentation> (*)(const PresentationOptions& options,
                                                              std::string* error);

// Presentations by name ("headless", "terminal"); the program entry registers them.
void RegisterPresentation(std::string_view name, PresentationFactory factory);
PresentationFactory FindPresentation(std::string_view name);

// ---- The core's side ----

// Installs the presentation the core draws to and reads input from (replacing the previous
// one, which is destroyed); null leaves the core without a screen, when nothing is drawn and
// waiting for input ends the program as a script end would.
void InstallPresentation(std::unique_ptr<Presentation> presentation);
Presentation* CurrentPresentation();

// The screen as the core last composed it: what the presentation shows.
const CellGrid& ScreenGrid();
// Paints what is pending, composes the screen and flushes it to the presentation.
void UpdateScreen();
// Composes and sends every cell again (after the presentation lost its screen, on resize).
void RedrawScreen();
// Text snapshot of the screen: ToText(), a line "----", AttributesText().
std::string ScreenSnapshot();
// The smallest screen on which every shown window fits.
GridSize RequiredScreenSize();

// ---- The transcript ----

// Lines of tab-separated UTF-8 fields, one per event (dialog opened, message box shown, ...);
// see docs/headless.md. The core converts ANSI texts before writing. Tabs, newlines and
// backslashes inside a field are written as \t, \n and \\.
class TranscriptSink {
 public:
  virtual ~TranscriptSink() = default;
  virtual void WriteLine(const std::vector<std::string>& fields) = 0;
};
// A sink that appends to a file, flushing each line; null when the file cannot be opened.
std::unique_ptr<TranscriptSink> MakeFileTranscript(const std::string& path, std::string* error);
void InstallTranscript(std::unique_ptr<TranscriptSink> sink);
void WriteTranscript(const std::vector<std::string>& fields);
std::string EscapeTranscriptField(std::string_view field);

// ---- Ending a scripted run ----

// Writes "<script>:<line>: <message>" to standard error, gives the screen back and ends the
// process with exit status 3: an action could not be carried out, or input ended while a
// window still waited for it.
[[noreturn]] void FailScript(int line, std::string_view message);
// The script's name used in those lines (set by the headless presentation).
void SetScriptName(std::string name);

// Exit status of a run whose script failed.
inline constexpr int kScriptFailureStatus = 3;

}  // namespace refit::platform

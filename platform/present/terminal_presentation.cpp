// The terminal presentation over ncursesw: it opens the terminal (the kept standard output or
// /dev/tty, in a UTF-8 character type), keeps the core's composed screen of cells and draws
// the rows that changed, scrolled through a viewport that keeps the active window and the
// focus in view when the terminal is smaller than the screen, in colours and video attributes
// chosen for each cell's role from what the terminal offers (terminal_style.h); it reads keys
// and mouse presses (decoded by terminal_input.h) as the core's input events and gives the
// terminal back as it was (terminal_restore.h). One file over 600 lines: the screen, the input
// and the terminal's modes are one curses session, whose state ncurses keeps global.
#include "terminal_presentation.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "cell_grid.h"
#include "terminal_input.h"
#include "terminal_restore.h"
#include "terminal_style.h"

// term.h defines the terminfo capability names as macros; these would shadow our own names.
#undef lines
#undef columns

namespace refit::platform {
namespace {

using terminal::CellLook;
using terminal::ClickTracker;
using terminal::ColourDepth;
using terminal::RawKey;

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool Utf8Codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// ncursesw writes wide characters in the locale's encoding, and the dialogs' Chinese text needs
// UTF-8: a locale of another encoding (LC_ALL=C, or none at all) would show every such
// character as "?". The character type then comes from a UTF-8 locale the system has, as
// nearly every terminal today is UTF-8; when there is none, the user is told once, at start.
void ChooseLocale(int fd) {
  std::setlocale(LC_CTYPE, "");
  if (Utf8Codeset()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "zh_CN.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && Utf8Codeset()) return;
  }
  std::setlocale(LC_CTYPE, "");
  static constexpr char kNotice[] =
      "This program shows Chinese text and needs a UTF-8 locale (for example LANG=C.UTF-8); "
      "none is installed, so characters the locale cannot show appear as \"?\".\n";
  if (write(fd, kNotice, sizeof kNotice - 1) < 0) {
    // Nothing more can be said where the terminal takes nothing.
  }
}

// An fd on the terminal: a duplicate of `fd` when it is a tty, else /dev/tty opened anew.
int TerminalFd(int fd, std::string* error) {
  if (fd >= 0 && isatty(fd)) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0) return copy;
  }
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0 && error != nullptr) {
    *error = std::string("no terminal to draw on: /dev/tty: ") + std::strerror(errno);
  }
  return tty;
}

// Checks that TERM names a terminal ncurses can drive, without ncurses' own message and exit.
bool CheckTerminalType(int fd, std::string* error) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    *error = "TERM is not set";
    return false;
  }
  int status = 0;
  if (setupterm(term, fd, &status) != OK) {
    *error = std::string("unknown terminal type \"") + term + "\"";
    return false;
  }
  const bool addressable = !terminal::TerminalString("cup").empty();
  del_curterm(cur_term);
  if (!addressable) {
    *error = std::string("terminal \"") + term + "\" cannot place the cursor";
    return false;
  }
  return true;
}

attr_t VideoAttributes(const CellLook& look) {
  attr_t attrs = A_NORMAL;
  if (look.attrs & terminal::kLookBold) attrs |= A_BOLD;
  if (look.attrs & terminal::kLookDim) attrs |= A_DIM;
  if (look.attrs & terminal::kLookReverse) attrs |= A_REVERSE;
  if (look.attrs & terminal::kLookUnderline) attrs |= A_UNDERLINE;
  return attrs;
}

// The columns ncurses would give a character in this locale (-1 for one it cannot print).
int LocaleWidth(char32_t ch) {
  return wcwidth(static_cast<wchar_t>(ch));
}

class TerminalPresentation;
TerminalPresentation* g_active = nullptr;
void ShutdownAtExit();

class TerminalPresentation final : public Presentation {
 public:
  ~TerminalPresentation() override { Shutdown(); }

  bool Start(const PresentationOptions& options, std::string* error);

  std::string_view Name() const override { return "terminal"; }
  // While windows are taller than the terminal, the core lays them out on a taller screen
  // (one column narrower, for the viewport's scroll bar) and the terminal shows part of it.
  GridSize ScreenSize() override {
    if (tall_rows_ > 0) return {cols_ - 1, tall_rows_};
    return {cols_, rows_};
  }
  GridSize VisibleSize() override { return {cols_, rows_}; }
  void SetLayout(const ScreenLayout& layout) override { layout_ = layout; }
  void DrawRun(int col, int row, const Cell* cells, int count) override;
  void Flush() override;
  InputEvent NextEvent() override;
  void Shutdown() override;

 private:
  enum class ReadResult { kKey, kTimeout, kClosed };
  ReadResult Read(RawKey* raw, int timeout_ms);
  void TakeSize(int cols, int rows);
  bool SyncSize();
  void FollowGrid();
  bool TooSmall() const;
  bool Scrolling() const { return grid_rows_ > rows_; }
  void FollowFocus();
  void ScrollBy(int rows);
  bool TakeViewportKey(const KeyInput& key);
  bool TakeViewportMouse(const MEVENT& report);
  void PaintScrollBar();
  void Repaint();
  const Cell& GridCell(int col, int row) const;
  void PaintRow(int row);
  void PaintNotice(GridSize need);
  void Put(int col, int row, char32_t ch, const CellAttr& attr);
  short PairFor(int fg, int bg);

  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  int out_fd_ = -1;
  ColourDepth depth_ = ColourDepth::kMonochrome;
  std::map<std::pair<int, int>, short> pairs_;
  short next_pair_ = 1;

  int cols_ = 0;  // the terminal
  int rows_ = 0;
  // What the core drew, by row, in the core's grid. The grid has the terminal's size except
  // after a resize the core has not laid the windows out for yet (during a long run): then it
  // is shown centred, as the windows are centred in it.
  int grid_cols_ = 0;
  int grid_rows_ = 0;
  std::vector<Cell> cells_;
  std::vector<char> dirty_;  // grid rows to paint at the next flush
  bool repaint_ = true;      // every row, at the next flush
  int offset_col_ = 0;       // terminal cell of grid cell 0,0
  int offset_row_ = 0;
  bool notice_shown_ = false;
  ScreenLayout layout_;  // what the core draws, as it said before its cells
  GridSize need_;        // the size the windows needed at the last flush

  // The viewport over a screen taller than the terminal: the height the core is asked to lay
  // the windows out on (0: the terminal's own), the first grid row shown, and what it last
  // followed (the active window and the focused control, with its place).
  int tall_rows_ = 0;
  bool relayout_ = false;  // the core must lay the windows out again for tall_rows_
  int view_top_ = 0;
  const void* followed_active_ = nullptr;
  ScreenPlace followed_focus_;

  std::optional<RawKey> pending_;
  ClickTracker clicks_;
  bool closed_ = false;
};

void ShutdownAtExit() {
  if (g_active != nullptr) g_active->Shutdown();
}

bool TerminalPresentation::Start(const PresentationOptions& options, std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  if (g_active != nullptr) {
    *error = "the terminal is already in use";
    return false;
  }
  out_fd_ = TerminalFd(options.tty_out_fd, error);
  if (out_fd_ < 0) return false;
  const int in_fd = TerminalFd(options.tty_in_fd, error);
  if (in_fd < 0) {
    close(out_fd_);
    out_fd_ = -1;
    return false;
  }
  if (!CheckTerminalType(out_fd_, error)) {
    close(in_fd);
    close(out_fd_);
    out_fd_ = -1;
    return false;
  }
  out_ = fdopen(out_fd_, "w");
  in_ = fdopen(in_fd, "r");
  if (out_ == nullptr || in_ == nullptr) {
    *error = std::string("cannot use the terminal: ") + std::strerror(errno);
    if (out_ != nullptr)
      fclose(out_);
    else
      close(out_fd_);
    if (in_ != nullptr)
      fclose(in_);
    else
      close(in_fd);
    out_ = in_ = nullptr;
    out_fd_ = -1;
    return false;
  }
  ChooseLocale(out_fd_);

  termios modes{};
  const bool have_modes = tcgetattr(out_fd_, &modes) == 0;
  // Before ncurses starts, so that it leaves SIGINT and SIGTERM to us.
  terminal::InstallSignalRestore();

  screen_ = newterm(nullptr, out_, in_);
  if (screen_ == nullptr) {
    *error = "ncurses could not start on the terminal";
    fclose(in_);
    fclose(out_);
    in_ = out_ = nullptr;
    return false;
  }
  set_term(screen_);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  leaveok(stdscr, TRUE);
  curs_set(0);
  set_escdelay(terminal::kEscapeDelayMs);

  const bool no_color = EnvSet("NO_COLOR");
  if (has_colors() && !no_color) start_color();
  depth_ = terminal::DepthFor(has_colors(), COLORS, no_color);

  mmask_t mask = BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON3_PRESSED |
                 BUTTON3_CLICKED | BUTTON3_DOUBLE_CLICKED | BUTTON4_PRESSED | BUTTON_SHIFT |
                 BUTTON_CTRL;
#ifdef BUTTON5_PRESSED
  mask |= BUTTON5_PRESSED;  // the wheel: the viewport's when it scrolls, else the core's
#endif
  mousemask(mask, nullptr);
  // Report presses as they come; ClickTracker finds double clicks itself.
  mouseinterval(0);

  // What a signal handler writes to give the screen back: plain video, cursor shown, keypad
  // and mouse reports off, the main screen back.
  std::string reset = terminal::TerminalString("sgr0") + terminal::TerminalString("cnorm") +
                      terminal::TerminalString("rmkx");
  if (!terminal::TerminalString("kmous").empty()) reset += "\033[?1006l\033[?1002l\033[?1000l";
  reset += terminal::TerminalString("rmcup");
  if (have_modes) terminal::ArmSignalRestore(out_fd_, modes, reset);

  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = true;
    std::atexit(ShutdownAtExit);
  }
  g_active = this;

  int rows = 0;
  int cols = 0;
  getmaxyx(stdscr, rows, cols);
  TakeSize(cols, rows);
  return true;
}

void TerminalPresentation::Shutdown() {
  if (screen_ == nullptr) return;
  terminal::DisarmSignalRestore();
  set_term(screen_);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  if (out_ != nullptr) fclose(out_);
  if (in_ != nullptr) fclose(in_);
  out_ = in_ = nullptr;
  out_fd_ = -1;
  if (g_active == this) g_active = nullptr;
}

void TerminalPresentation::TakeSize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  repaint_ = true;
}

// Keeps the cells at the size of the grid the core composes.
void TerminalPresentation::FollowGrid() {
  const GridSize grid = layout_.grid;
  if (grid.cols == grid_cols_ && grid.rows == grid_rows_) return;
  std::vector<Cell> cells(static_cast<std::size_t>(grid.cols) *
                          static_cast<std::size_t>(grid.rows));
  for (int row = 0; row < std::min(grid.rows, grid_rows_); ++row) {
    for (int col = 0; col < std::min(grid.cols, grid_cols_); ++col) {
      cells[static_cast<std::size_t>(row) * grid.cols + col] =
          cells_[static_cast<std::size_t>(row) * grid_cols_ + col];
    }
  }
  cells_ = std::move(cells);
  grid_cols_ = grid.cols;
  grid_rows_ = grid.rows;
  dirty_.assign(static_cast<std::size_t>(grid_rows_), 1);
  repaint_ = true;
}

const Cell& TerminalPresentation::GridCell(int col, int row) const {
  static const Cell kDesktop{};
  col -= offset_col_;
  row -= offset_row_;
  if (col < 0 || row < 0 || col >= grid_cols_ || row >= grid_rows_) return kDesktop;
  return cells_[static_cast<std::size_t>(row) * grid_cols_ + col];
}

// Picks up a size change that came while no input was read (during a long run): ncurses is
// told at once so nothing is drawn past the edge; the core hears of it from the KEY_RESIZE
// that ncurses queues.
bool TerminalPresentation::SyncSize() {
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return false;
  }
  if (size.ws_col == cols_ && size.ws_row == rows_) return false;
  resizeterm(size.ws_row, size.ws_col);
  TakeSize(size.ws_col, size.ws_row);
  clearok(curscr, TRUE);
  return true;
}

// The fewest rows on which a viewport over taller windows still works.
constexpr int kMinViewportRows = 10;

bool TerminalPresentation::TooSmall() const {
  if (need_.rows <= rows_) return need_.cols > cols_;
  return rows_ < kMinViewportRows || need_.cols > cols_ - 1;
}

// Keeps what the user works with in view: a newly active window whole when it fits (else its
// top), and the focused control whenever the focus moves. Between such changes the viewport
// stays where the user scrolled it.
void TerminalPresentation::FollowFocus() {
  if (!Scrolling()) {
    view_top_ = 0;
    followed_active_ = nullptr;
    followed_focus_ = {};
    return;
  }
  const ScreenPlace active = layout_.active;
  if (active.window != followed_active_) {
    followed_active_ = active.window;
    if (active.bottom - active.top > rows_ || active.top < view_top_) {
      view_top_ = active.top;
    } else if (active.bottom > view_top_ + rows_) {
      view_top_ = active.bottom - rows_;
    }
  }
  const ScreenPlace focus = layout_.focus;
  if (focus.window != nullptr && !(focus == followed_focus_)) {
    if (focus.bottom - focus.top > rows_ || focus.top < view_top_) {
      view_top_ = focus.top;
    } else if (focus.bottom > view_top_ + rows_) {
      view_top_ = focus.bottom - rows_;
    }
  }
  followed_focus_ = focus;
  view_top_ = std::clamp(view_top_, 0, grid_rows_ - rows_);
}

void TerminalPresentation::ScrollBy(int rows) {
  if (!Scrolling()) return;
  const int top = std::clamp(view_top_ + rows, 0, grid_rows_ - rows_);
  if (top == view_top_) return;
  view_top_ = top;
  repaint_ = true;
  Repaint();
}

// Shift with the arrows or the page keys scrolls the viewport; the dialogs never see them then.
bool TerminalPresentation::TakeViewportKey(const KeyInput& key) {
  if (!Scrolling() || !key.shift || key.ctrl || key.alt) return false;
  switch (key.code) {
    case KeyCode::kUp:
      ScrollBy(-1);
      return true;
    case KeyCode::kDown:
      ScrollBy(1);
      return true;
    case KeyCode::kPageUp:
      ScrollBy(-(rows_ - 1));
      return true;
    case KeyCode::kPageDown:
      ScrollBy(rows_ - 1);
      return true;
    default:
      return false;
  }
}

// The wheel scrolls the viewport, and so do clicks on its scroll bar: the arrows a row, the
// track a page towards the click.
bool TerminalPresentation::TakeViewportMouse(const MEVENT& report) {
  if (!Scrolling()) return false;
  if (report.bstate & BUTTON4_PRESSED) {
    ScrollBy(-3);
    return true;
  }
#ifdef BUTTON5_PRESSED
  if (report.bstate & BUTTON5_PRESSED) {
    ScrollBy(3);
    return true;
  }
#endif
  if (report.x != cols_ - 1) return false;
  if (report.y <= 0) {
    ScrollBy(-1);
  } else if (report.y >= rows_ - 1) {
    ScrollBy(1);
  } else {
    const int track = rows_ - 2;
    const int thumb_row = 1 + (track - 1) * view_top_ / std::max(1, grid_rows_ - rows_);
    ScrollBy(report.y < thumb_row ? -(rows_ - 1) : rows_ - 1);
  }
  return true;
}

// The viewport's scroll bar in the terminal's last column: arrows at the ends, the thumb
// where the shown rows lie in the whole screen.
void TerminalPresentation::PaintScrollBar() {
  const CellAttr bar{CellRole::kFrame, 0};
  const int col = cols_ - 1;
  const int track = rows_ - 2;
  const int thumb = std::clamp(track * rows_ / grid_rows_, 1, track);
  const int thumb_top = 1 + (track - thumb) * view_top_ / std::max(1, grid_rows_ - rows_);
  for (int row = 0; row < rows_; ++row) {
    char32_t ch = U'░';
    if (row == 0) {
      ch = U'▲';
    } else if (row == rows_ - 1) {
      ch = U'▼';
    } else if (row >= thumb_top && row < thumb_top + thumb) {
      ch = U'█';
    }
    Put(col, row, ch, bar);
  }
}

// Paints the terminal from the cells kept, after the viewport moved.
void TerminalPresentation::Repaint() {
  if (screen_ == nullptr || TooSmall()) return;
  offset_row_ = -view_top_;
  for (int row = 0; row < rows_; ++row) PaintRow(row);
  PaintScrollBar();
  repaint_ = false;
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalPresentation::DrawRun(int col, int row, const Cell* cells, int count) {
  FollowGrid();
  if (row < 0 || row >= grid_rows_) return;
  for (int i = 0; i < count; ++i) {
    if (col + i < 0 || col + i >= grid_cols_) continue;
    cells_[static_cast<std::size_t>(row) * grid_cols_ + col + i] = cells[i];
  }
  dirty_[static_cast<std::size_t>(row)] = 1;
}

short TerminalPresentation::PairFor(int fg, int bg) {
  const auto key = std::make_pair(fg, bg);
  if (const auto found = pairs_.find(key); found != pairs_.end()) return found->second;
  if (next_pair_ >= COLOR_PAIRS || next_pair_ == SHRT_MAX) return 0;
  const short pair = next_pair_++;
  init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
  pairs_.emplace(key, pair);
  return pair;
}

void TerminalPresentation::Put(int col, int row, char32_t ch, const CellAttr& attr) {
  const CellLook look = terminal::LookFor(attr, depth_);
  const short pair = look.fg >= 0 ? PairFor(look.fg, look.bg) : 0;
  const wchar_t text[2] = {static_cast<wchar_t>(ch), L'\0'};
  cchar_t glyph;
  setcchar(&glyph, text, VideoAttributes(look), pair, nullptr);
  // The bottom-right cell reports ERR (the cursor cannot move past it) but is drawn.
  mvwadd_wch(stdscr, row, col, &glyph);
}

// Paints terminal row `row` from the grid. A trail cell without its lead (cut off at the
// left) and a lead without room for its trail show as blanks.
void TerminalPresentation::PaintRow(int row) {
  for (int col = 0; col < cols_;) {
    const Cell& cell = GridCell(col, row);
    if (cell.width == 2 && col + 1 < cols_) {
      const int width = LocaleWidth(cell.ch);
      // A character this locale shows one column wide keeps its two cells with a blank; one
      // it cannot show at all becomes a question mark.
      Put(col, row, width == 2 || width == 1 ? cell.ch : U'?', cell.attr);
      if (width != 2) Put(col + 1, row, U' ', GridCell(col + 1, row).attr);
      col += 2;
      continue;
    }
    char32_t ch = cell.width == 1 && cell.ch != 0 ? cell.ch : U' ';
    if (LocaleWidth(ch) != 1) ch = U'?';
    Put(col, row, ch, cell.attr);
    ++col;
  }
}

// Breaks a line of the notice to `width` columns: at blanks, or anywhere inside a word that
// is longer than a line.
std::vector<std::u32string> WrapNotice(std::u32string_view text, int width) {
  std::vector<std::u32string> lines;
  std::u32string line;
  int line_width = 0;
  std::size_t word_start = 0;
  auto flush = [&] {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    lines.push_back(std::move(line));
    line.clear();
    line_width = 0;
  };
  while (word_start < text.size()) {
    std::size_t word_end = text.find(U' ', word_start);
    if (word_end == std::u32string_view::npos) word_end = text.size();
    const std::u32string_view word = text.substr(word_start, word_end - word_start);
    int word_width = 0;
    for (char32_t ch : word) word_width += CharWidth(ch);
    const int gap = line.empty() ? 0 : 1;
    if (line_width + gap + word_width > width && !line.empty()) flush();
    if (!line.empty()) {
      line += U' ';
      ++line_width;
    }
    for (char32_t ch : word) {
      const int w = CharWidth(ch);
      if (line_width + w > width && !line.empty()) flush();
      line += ch;
      line_width += w;
    }
    word_start = word_end + 1;
  }
  if (!line.empty() || lines.empty()) flush();
  return lines;
}

// Shown instead of the windows while the terminal is smaller than they need.
void TerminalPresentation::PaintNotice(GridSize need) {
  const CellAttr desktop{CellRole::kDesktop, 0};
  const CellAttr text{CellRole::kFace, 0};
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) Put(col, row, U' ', desktop);
  }
  char size_line[96];
  std::snprintf(size_line, sizeof size_line, "needs %d×%d, has %d×%d", need.cols, need.rows, cols_,
                rows_);
  const std::u32string paragraphs[] = {
      DecodeUtf8("终端窗口太小"),
      U"Terminal too small:",
      DecodeUtf8(size_line),
      U"please enlarge it",
  };
  std::vector<std::u32string> lines;
  for (const std::u32string& paragraph : paragraphs) {
    for (std::u32string& line : WrapNotice(paragraph, cols_)) lines.push_back(std::move(line));
  }
  // The block centred; the lines that do not fit below are left out.
  const int count = static_cast<int>(lines.size());
  const int top = std::max(0, (rows_ - count) / 2);
  for (int i = 0; i < count && top + i < rows_; ++i) {
    int width = 0;
    for (char32_t ch : lines[i]) width += CharWidth(ch);
    int col = std::max(0, (cols_ - width) / 2);
    for (char32_t ch : lines[i]) {
      const int w = CharWidth(ch);
      if (col + w > cols_) break;
      Put(col, top + i, LocaleWidth(ch) == w ? ch : U'?', text);
      if (w == 2 && LocaleWidth(ch) != 2) Put(col + 1, top + i, U' ', text);
      col += w;
    }
  }
}

void TerminalPresentation::Flush() {
  if (screen_ == nullptr) return;
  SyncSize();
  FollowGrid();
  need_ = layout_.required;
  // Windows taller than the terminal are laid out on a taller screen, seen through the
  // viewport; the core is asked to lay them out again when that height changes.
  const int tall_rows =
      need_.rows > rows_ && rows_ >= kMinViewportRows && need_.cols <= cols_ - 1 ? need_.rows : 0;
  if (tall_rows != tall_rows_) {
    tall_rows_ = tall_rows;
    relayout_ = true;
  }
  if (TooSmall()) {
    PaintNotice(need_);
    notice_shown_ = true;
  } else {
    FollowFocus();
    const int offset_col = Scrolling() ? 0 : (cols_ - grid_cols_) / 2;
    const int offset_row = Scrolling() ? -view_top_ : (rows_ - grid_rows_) / 2;
    if (notice_shown_ || offset_col != offset_col_ || offset_row != offset_row_) repaint_ = true;
    notice_shown_ = false;
    offset_col_ = offset_col;
    offset_row_ = offset_row;
    for (int row = 0; row < rows_; ++row) {
      const int grid_row = row - offset_row_;
      const bool dirty =
          grid_row >= 0 && grid_row < grid_rows_ && dirty_[static_cast<std::size_t>(grid_row)] != 0;
      if (repaint_ || dirty) PaintRow(row);
    }
    if (Scrolling()) PaintScrollBar();
    dirty_.assign(dirty_.size(), 0);
    repaint_ = false;
  }
  wnoutrefresh(stdscr);
  doupdate();
}

TerminalPresentation::ReadResult TerminalPresentation::Read(RawKey* raw, int timeout_ms) {
  wtimeout(stdscr, timeout_ms);
  for (;;) {
    wint_t ch = 0;
    errno = 0;
    const int status = wget_wch(stdscr, &ch);
    if (status == ERR) {
      if (timeout_ms >= 0) {
        wtimeout(stdscr, -1);
        return ReadResult::kTimeout;
      }
      if (errno == EINTR) continue;
      return ReadResult::kClosed;  // end of input or a hang-up
    }
    wtimeout(stdscr, -1);
    raw->is_code = status == KEY_CODE_YES;
    raw->value = static_cast<int>(ch);
    raw->name.clear();
    if (raw->is_code && raw->value > KEY_MAX) {
      if (const char* name = keyname(raw->value)) raw->name = name;
    }
    return ReadResult::kKey;
  }
}

InputEvent TerminalPresentation::NextEvent() {
  InputEvent event;
  if (closed_ || screen_ == nullptr) {
    event.kind = InputEvent::Kind::kEnd;
    event.end_reason = "the terminal closed";
    return event;
  }
  for (;;) {
    if (relayout_) {
      // The core lays the windows out on the height the viewport needs (or back on the
      // terminal's own) and paints them again.
      relayout_ = false;
      event.kind = InputEvent::Kind::kResize;
      return event;
    }
    RawKey raw;
    if (pending_) {
      raw = std::move(*pending_);
      pending_.reset();
    } else if (Read(&raw, -1) == ReadResult::kClosed) {
      closed_ = true;
      event.kind = InputEvent::Kind::kEnd;
      event.end_reason = "the terminal closed";
      return event;
    }
    if (raw.is_code && raw.value == KEY_RESIZE) {
      int rows = 0;
      int cols = 0;
      getmaxyx(stdscr, rows, cols);
      if (cols != cols_ || rows != rows_) TakeSize(cols, rows);
      clearok(curscr, TRUE);
      event.kind = InputEvent::Kind::kResize;
      return event;
    }
    if (raw.is_code && raw.value == KEY_MOUSE) {
      MEVENT report{};
      if (getmouse(&report) != OK || TooSmall() || TakeViewportMouse(report)) continue;
      // Clicks land on the core's grid, which sits off the terminal's origin until the core has
      // laid the windows out for a new size.
      report.x -= offset_col_;
      report.y -= offset_row_;
      const std::optional<MouseInput> click =
          clicks_.Decode(report.x, report.y, static_cast<unsigned long>(report.bstate),
                         ClickTracker::Clock::now());
      if (!click) continue;
      event.kind = InputEvent::Kind::kMouse;
      event.mouse = *click;
      return event;
    }
    std::optional<KeyInput> key;
    if (!raw.is_code && raw.value == 27) {
      // ESC and a key right behind it is how terminals send Alt+key.
      RawKey next;
      // ncurses has already waited the escape delay: a key of the same Alt+key is at hand.
      const ReadResult after = Read(&next, 0);
      if (after != ReadResult::kKey) {
        key = terminal::DecodeKey(raw);
      } else if ((!next.is_code && next.value == 27) ||
                 (next.is_code && (next.value == KEY_RESIZE || next.value == KEY_MOUSE))) {
        pending_ = std::move(next);
        key = terminal::DecodeKey(raw);
      } else {
        key = terminal::DecodeAltKey(next);
      }
    } else {
      key = terminal::DecodeKey(raw);
    }
    if (!key || TakeViewportKey(*key)) continue;
    // Keys typed while the windows cannot be shown would act unseen; they are dropped, all but
    // Escape and Alt+F4, which close the window on top, so that the program can still be ended.
    const bool closes = (key->code == KeyCode::kEscape && !key->shift && !key->ctrl && !key->alt) ||
                        (key->code == KeyCode::kF4 && key->alt && !key->shift && !key->ctrl);
    if (TooSmall() && !closes) continue;
    event.kind = InputEvent::Kind::kKey;
    event.key = *key;
    return event;
  }
}

}  // namespace

std::unique_ptr<Presentation> MakeTerminalPresentation(const PresentationOptions& options,
                                                       std::string* error) {
  auto presentation = std::make_unique<TerminalPresentation>();
  if (!presentation->Start(options, error)) return nullptr;
  return presentation;
}

}  // namespace refit::platform

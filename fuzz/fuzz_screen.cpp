// The input is a little program of console calls on a screen of any width, shown through the
// terminal display (xterm-256color) of any size into a memory file. After every call the cursor
// and window are checked; after every frame the bytes written are checked for stray controls and
// played into a terminal emulator, whose picture must be the screen's.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/key_source.h"
#include "console/screen.h"
#include "console/terminal_display.h"
#include "fuzz/emitted_controls.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/xterm_caps.h"
#include "testing/scripted_keys.h"
#include "testing/terminal_emulator.h"
#include "testing/virtual_clock.h"
#include "time/clock.h"
#include "time/time_line.h"

namespace taston {
namespace {
using namespace taston::test;

using Cells = std::array<Cell, Screen::kMaxColumns * Screen::kRows>;

// The terminal's output, kept in memory: any frame fits, and nothing blocks.
int output_fd() {
  // One file serves every input of the process, so its contents and its file offset outlive a
  // ShownScreen and have to be reset by the next one.
  static const int fd = [] {
    const int created = memfd_create("taston-fuzz-screen", MFD_CLOEXEC);
    require(created >= 0, "a memory file for the terminal output");
    return created;
  }();
  return fd;
}

const EmittedControls& display_controls() {
  // Built once from the same capabilities the display is given, so the allowed strings match the
  // terminal being drawn for.
  static const EmittedControls controls = EmittedControls::for_display(xterm_caps());
  return controls;
}

// PC colours 0-7 are black, blue, green, cyan, red, magenta, brown, light grey; ANSI puts red
// at 1 and blue at 4.
int ansi_of_pc(int pc_colour) {
  // The mask drops the brightness bit: PC 12 becomes 4, which gives ANSI 1. The caller adds 8
  // again for bright foregrounds.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc_colour & 7];
}

// A snapshot with a fixed stride of kMaxColumns whatever the screen's width, so a cell's index is
// (row - 1) * kMaxColumns + (col - 1) for every screen. Columns to the right of a narrower screen
// get a default Cell, as screen.cell is asked only for columns that exist.
Cells cells_of(const Screen& screen) {
  Cells cells;
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int col = 1; col <= Screen::kMaxColumns; ++col) {
      cells[(row - 1) * Screen::kMaxColumns + (col - 1)] =
          col <= screen.columns() ? screen.cell(col, row) : Cell{};
    }
  }
  return cells;
}

// Columns and rows count from 1 and all four window edges belong to the window.
bool inside_window(const Screen& screen, int col, int row) {
  return col >= screen.window_left() && col <= screen.window_right() &&
         row >= screen.window_top() && row <= screen.window_bottom();
}

bool cursor_in_window(const Screen& screen) {
  return inside_window(screen, screen.cursor_col(), screen.cursor_row());
}

// Cells outside the current window are the same in both pictures.
bool outside_unchanged(const Screen& screen, const Cells& before) {
  // The window is read now, not when the earlier snapshot was taken, so the calls between the two
  // must not move it.
  const Cells after = cells_of(screen);
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int col = 1; col <= screen.columns(); ++col) {
      const int at = (row - 1) * Screen::kMaxColumns + (col - 1);
      if (!inside_window(screen, col, row) && !(after[at] == before[at])) return false;
    }
  }
  return true;
}

// Holds after every console call. The cursor is only required to be on the screen, not in the
// window, because printf may leave it outside.
void check_screen_state(const Screen& screen) {
  require(screen.cursor_col() >= 1 && screen.cursor_col() <= screen.columns() &&
              screen.cursor_row() >= 1 && screen.cursor_row() <= screen.rows(),
          "the cursor is on the screen");
  require(screen.window_left() >= 1 && screen.window_left() <= screen.window_right() &&
              screen.window_right() <= screen.columns() && screen.window_top() >= 1 &&
              screen.window_top() <= screen.window_bottom() &&
              screen.window_bottom() <= screen.rows(),
          "the window lies on the screen");
  // With bit 7 clear the background, attr >> 4, stays within 0-7.
  require(screen.attribute() < 0x80, "blinking stays off");
}

// A screen and console shown on a terminal of its own size, with a model of that terminal.
class ShownScreen {
 public:
  ShownScreen(int columns, int terminal_columns, int terminal_rows)
      : screen_(columns),
        time_(clock_, true),
        display_(output_fd(), xterm_caps(), terminal_columns, terminal_rows),
        console_(screen_, keys_, time_, &display_),
        terminal_(terminal_columns, terminal_rows),
        terminal_columns_(terminal_columns),
        terminal_rows_(terminal_rows) {
    // Both steps are needed: truncating leaves the file offset where the last input's frames
    // ended, and writing from there would put a run of NUL bytes before the first frame.
    require(::ftruncate(output_fd(), 0) == 0 && ::lseek(output_fd(), 0, SEEK_SET) == 0,
            "the memory file is emptied");
  }

  Screen& screen() { return screen_; }
  Console& console() { return console_; }
  TerminalDisplay& display() { return display_; }

  // Draws what changed and checks the frame and the picture it leaves.
  void present() {
    // The order matters: the bytes are first known to be written, then searched for strays, and
    // only then fed to the emulator, whose picture is compared last.
    console_.present();
    require(!display_.failed(), "the frame was written");
    const std::string frame = written_since_last();
    const std::string stray = display_controls().find_stray(frame);
    if (!stray.empty()) std::fprintf(stderr, "%s\n", stray.c_str());
    require(stray.empty(), "the frame holds only text and the display's own control strings");
    terminal_.feed(frame);
    for (const std::string& error : terminal_.errors) std::fprintf(stderr, "%s\n", error.c_str());
    require(terminal_.errors.empty(), "the terminal understands every byte of the frame");
    // Until the first bytes are written the emulator has nothing of the screen to compare.
    // Afterwards even a present that writes nothing must leave the right picture.
    if (drawn_) check_picture();
  }

 private:
  // Returns the bytes between read_bytes_ and the end of the file: with 300 read before and a size
  // of 420, the 120 from offset 300. pread leaves the shared file offset alone, so the display's
  // next write still lands at the end.
  std::string written_since_last() {
    struct stat info {};
    require(::fstat(output_fd(), &info) == 0, "the memory file can be measured");
    std::string bytes(static_cast<std::size_t>(info.st_size) - read_bytes_, '\0');
    const ssize_t got = ::pread(output_fd(), bytes.data(), bytes.size(), read_bytes_);
    require(got == static_cast<ssize_t>(bytes.size()), "the frame can be read back");
    read_bytes_ += bytes.size();
    if (!bytes.empty()) drawn_ = true;
    return bytes;
  }

  // The terminal row showing a model row: all rows on a tall terminal; on a short one the first
  // rows, and the last model row on the terminal's last row.
  int shown_row(int model_row) const {
    // Returns 0 for a row that is out of sight. On a terminal of 10 rows, model rows 1-9 keep
    // their place, the last model row is shown on row 10 and those between are hidden; on a
    // terminal of one row only the last model row shows.
    if (terminal_rows_ >= Screen::kRows) return model_row;
    if (model_row == Screen::kRows) return terminal_rows_;
    return model_row < terminal_rows_ ? model_row : 0;
  }

  // Compares only the part both have in common: columns beyond the narrower of screen and terminal
  // are left out, and so are hidden rows.
  void check_picture() const {
    const int columns = std::min(screen_.columns(), terminal_columns_);
    for (int row = 1; row <= screen_.rows(); ++row) {
      const int out_row = shown_row(row);
      if (out_row == 0) continue;
      for (int col = 1; col <= columns; ++col) {
        const Cell& cell = screen_.cell(col, row);
        const TerminalEmulator::Cell& shown = terminal_.at(col, out_row);
        const char32_t glyph = cp437_glyph(cell.ch);
        require(glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph <= 0x9F),
                "a glyph is never a control character");
        require(shown.glyph == glyph, "the terminal shows each cell's glyph");
        // The low four bits are the foreground, the rest the background. Attribute 0x1C has
        // foreground 12, expected as 1 + 8 = 9, and background 1, expected as 4.
        const int fg = cell.attr & 0x0F;
        require(shown.fg == ansi_of_pc(fg) + (fg >= 8 ? 8 : 0), "the terminal shows the colour");
        require(shown.bg == ansi_of_pc(cell.attr >> 4), "the terminal shows the background");
        require(!shown.bold && !shown.reverse, "colours are never faked by attributes");
      }
    }
    // On a narrower terminal the cursor is held at the last column. When its row is hidden its
    // position is not compared, but it must then be invisible.
    const int cursor_row = shown_row(screen_.cursor_row());
    if (cursor_row != 0) {
      require(terminal_.cursor_row == cursor_row &&
                  terminal_.cursor_col == std::min(screen_.cursor_col(), terminal_columns_),
              "the terminal's cursor stands where the screen's does");
    }
    require(terminal_.cursor_visible == (screen_.cursor_visible() && cursor_row != 0),
            "the cursor shows when the screen's shows on a row in sight");
  }

  // Members are constructed in this order, and time_, display_ and console_ take references or
  // pointers to earlier ones, so a member must stay below those it is built from.
  VirtualClock clock_;
  ScriptedKeys keys_;
  Screen screen_;
  TimeLine time_;
  TerminalDisplay display_;
  Console console_;
  TerminalEmulator terminal_;
  int terminal_columns_;
  int terminal_rows_;
  std::size_t read_bytes_ = 0;
  bool drawn_ = false;
};

// Mixes arbitrary ints, for extreme and negative values, with a narrow range from -1 to just past
// the widest screen, so that valid windows and near misses at the edges both come up often.
int coordinate(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? input.ConsumeIntegral<int>()
                             : input.ConsumeIntegralInRange<int>(-1, Screen::kMaxColumns + 2);
}

void call_window(FuzzedDataProvider& input, Screen& screen, Console& console) {
  const int left = coordinate(input);
  const int top = coordinate(input);
  const int right = coordinate(input);
  const int bottom = coordinate(input);
  // The test's own rule for a valid window, worked out before the call. Edges may coincide, so a
  // window of a single cell counts as valid.
  const bool valid = left >= 1 && left <= right && right <= screen.columns() && top >= 1 &&
                     top <= bottom && bottom <= screen.rows();
  // The cursor is recorded along with the edges, so a rejected window that still moved the cursor
  // is caught too.
  const std::array<int, 6> before = {screen.window_left(),  screen.window_top(),
                                     screen.window_right(), screen.window_bottom(),
                                     screen.cursor_col(),   screen.cursor_row()};
  console.window(left, top, right, bottom);
  const std::array<int, 6> after = {screen.window_left(),  screen.window_top(),
                                    screen.window_right(), screen.window_bottom(),
                                    screen.cursor_col(),   screen.cursor_row()};
  if (valid) {
    require(after == std::array<int, 6>{left, top, right, bottom, left, top},
            "a window on the screen is taken, the cursor at its top-left cell");
  } else {
    require(after == before, "a window off the screen is ignored");
  }
}

// Checks both sides of the window's edge: each cell inside must be a space in the current
// attribute, each cell outside must equal the snapshot taken before the call.
void call_clrscr(Screen& screen, Console& console) {
  const Cells before = cells_of(screen);
  console.clrscr();
  require(screen.cursor_col() == screen.window_left() && screen.cursor_row() == screen.window_top(),
          "clrscr leaves the cursor at the window's top-left cell");
  for (int row = screen.window_top(); row <= screen.window_bottom(); ++row) {
    for (int col = screen.window_left(); col <= screen.window_right(); ++col) {
      require(screen.cell(col, row) == Cell{' ', screen.attribute()},
              "clrscr fills the window with spaces in the current colours");
    }
  }
  require(outside_unchanged(screen, before), "clrscr stays inside the window");
}

void call_cprintf(const std::string& bytes, Screen& screen, Console& console) {
  // Output stays in the window once the cursor is in it; a cursor that printf left outside
  // writes where it stands, as the PC's conio does.
  const bool started_inside = cursor_in_window(screen);
  const Cells before = cells_of(screen);
  // One byte a call, so that the state is checked between any two bytes, and through %c, so that a
  // percent sign in the input is printed and not read as a format.
  for (char byte : bytes) {
    console.cprintf("%c", byte);
    check_screen_state(screen);
    if (started_inside) require(cursor_in_window(screen), "cprintf keeps the cursor in the window");
  }
  // A cursor that began outside the window may write there, so the comparison would not hold for
  // it.
  if (started_inside)
    require(outside_unchanged(screen, before), "cprintf writes inside the window");
}

// ConsumeEnum picks from 0 to kMaxValue, so the values must run without gaps and kMaxValue must
// name the last call.
enum class Call {
  kWindow,
  kClrscr,
  kTextColor,
  kTextBackground,
  kCprintf,
  kPrintf,
  kPrintfHex,
  kCursorType,
  kPresent,
  kInvalidate,
  kMaxValue = kInvalidate
};

}  // namespace
}  // namespace taston

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace taston;
  FuzzedDataProvider input(data, size);
  const int columns =
      input.ConsumeBool() ? Screen::kMaxColumns : input.ConsumeIntegralInRange(1, 80);
  // The terminal's size is drawn apart from the screen's, so it may be smaller, equal or larger in
  // either direction.
  const int terminal_columns = input.ConsumeBool() ? columns : input.ConsumeIntegralInRange(1, 100);
  const int terminal_rows =
      input.ConsumeBool() ? Screen::kRows : input.ConsumeIntegralInRange(1, 30);
  ShownScreen shown(columns, terminal_columns, terminal_rows);
  Screen& screen = shown.screen();
  Console& console = shown.console();

  // Picking the call takes input on every pass, so the loop ends even when a call takes no
  // arguments.
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeEnum<Call>()) {
      case Call::kWindow:
        call_window(input, screen, console);
        break;
      case Call::kClrscr:
        call_clrscr(screen, console);
        break;
      case Call::kTextColor:
        console.textcolor(input.ConsumeIntegral<int>());
        break;
      case Call::kTextBackground:
        console.textbackground(input.ConsumeIntegral<int>());
        break;
      case Call::kCprintf:
        call_cprintf(input.ConsumeBytesAsString(input.ConsumeIntegralInRange(1, 40)), screen,
                     console);
        break;
      case Call::kPrintf:
        // Only the common state check below applies here: unlike cprintf, printf is not held to
        // the window.
        for (char byte : input.ConsumeBytesAsString(input.ConsumeIntegralInRange(1, 40))) {
          console.printf("%c", byte);
        }
        break;
      case Call::kPrintfHex:
        // Gives up to eight digits in one call, where the other printing calls pass a single
        // character.
        console.printf("%X", input.ConsumeIntegral<unsigned>());
        break;
      case Call::kCursorType:
        console._setcursortype(input.ConsumeIntegralInRange(0, 2));
        break;
      case Call::kPresent:
        shown.present();
        break;
      case Call::kInvalidate:
        shown.display().invalidate();
        break;
    }
    check_screen_state(screen);
  }
  // Shows whatever changed after the last kPresent, so every input has at least one frame checked.
  shown.present();
  return 0;
}

#include "console/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/pc_colours.h"
#include "console/terminal_caps.h"
#include "console/terminal_mode.h"
#include "testing/pty.h"
#include "testing/scripted_keys.h"
#include "testing/terminal_emulator.h"
#include "testing/virtual_clock.h"
#include "time/time_line.h"

namespace taston {
namespace {
using namespace taston::test;

// A memory file standing in for the terminal; what the display wrote is read back from it.
class CapturedOutput {
 public:
  CapturedOutput() : fd_(memfd_create("terminal", 0)) {}
  ~CapturedOutput() { close(fd_); }
  int fd() const { return fd_; }
  // Everything written since the last call.
  std::string take() {
    off_t end = lseek(fd_, 0, SEEK_END);
    std::string out(static_cast<std::size_t>(end - read_), '\0');
    EXPECT_EQ(pread(fd_, out.data(), out.size(), read_), static_cast<ssize_t>(out.size()));
    read_ = end;
    return out;
  }

 private:
  int fd_;
  off_t read_ = 0;
};

TerminalCaps caps_for(const char* term, int fd) {
  TerminalCaps caps;
  std::string error;
  EXPECT_TRUE(load_terminal_caps(term, fd, caps, error)) << term << ": " << error;
  return caps;
}

// A screen shown by a display of a terminal type, and the terminal that reads what it sends.
struct DisplayRig {
  explicit DisplayRig(const char* term, int columns = Screen::kMaxColumns, int rows = Screen::kRows)
      : caps(caps_for(term, output.fd())),
        wraps_at_once(caps.auto_margins && !caps.late_wrap),
        display(output.fd(), caps, columns, rows),
        terminal(columns, rows, wraps_at_once),
        screen(columns) {}
  void present() {
    display.present(screen);
    terminal.feed(output.take());
  }

  CapturedOutput output;
  TerminalCaps caps;
  bool wraps_at_once;
  TerminalDisplay display;
  TerminalEmulator terminal;
  Screen screen;
};

// Every byte value in every attribute somewhere on the screen.
void fill_with_every_byte(Screen& screen) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= screen.columns(); ++col) {
      int i = (row - 1) * Screen::kMaxColumns + (col - 1);
      screen.poke(col, row,
                  Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 7) & 0x7F)});
    }
  }
}

// What a terminal with these capabilities should show for a PC cell.
TerminalEmulator::Cell expected_cell(const Cell& cell, const TerminalCaps& caps) {
  const int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;
  TerminalEmulator::Cell out;
  out.glyph = cp437_glyph(cell.ch);
  if (caps.colours >= 16) {
    out.fg = ansi_colour(fg) + (fg >= 8 ? 8 : 0);
    out.bg = ansi_colour(bg);
  } else if (caps.colours >= 8) {
    out.fg = ansi_colour(fg);
    out.bg = ansi_colour(bg);
    out.bold = fg >= 8;
  } else {
    out.bold = fg >= 8;
    out.reverse = bg != 0;
  }
  return out;
}

void expect_same_picture(const TerminalEmulator& terminal, const Screen& screen,
                         const TerminalDisplay& display, const TerminalCaps& caps,
                         bool bottom_right_left_out = false) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    int out_row = display.terminal_row(row);
    if (out_row == 0) continue;
    for (int col = 1; col <= std::min(screen.columns(), terminal.columns()); ++col) {
      const TerminalEmulator::Cell& shown = terminal.at(col, out_row);
      if (bottom_right_left_out && col == screen.columns() && row == Screen::kRows) {
        EXPECT_EQ(shown.glyph, U'?');
        continue;
      }
      TerminalEmulator::Cell want = expected_cell(screen.cell(col, row), caps);
      ASSERT_TRUE(shown.glyph == want.glyph && shown.fg == want.fg && shown.bg == want.bg &&
                  shown.bold == want.bold && shown.reverse == want.reverse)
          << "cell " << col << "," << row << " byte " << int{screen.cell(col, row).ch} << " attr "
          << int{screen.cell(col, row).attr} << ": shown glyph " << int(shown.glyph) << " fg "
          << shown.fg << " bg " << shown.bg << " bold " << shown.bold << " reverse "
          << shown.reverse;
    }
  }
}

class TerminalDisplayByType : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalDisplayByType, ShowsEveryByteAsItsGlyphWithNoStrayControl) {
  DisplayRig rig(GetParam());
  fill_with_every_byte(rig.screen);
  rig.screen.window(3, 4, 10, 12);  // cursor to (3,4)
  rig.screen.put('\a');
  rig.screen.put('\a');

  rig.present();

  EXPECT_EQ(rig.terminal.errors, std::vector<std::string>{});
  expect_same_picture(rig.terminal, rig.screen, rig.display, rig.caps, rig.wraps_at_once);
  EXPECT_EQ(rig.terminal.bells, rig.caps.ring_bell.empty() ? 0 : 2);
  EXPECT_EQ(rig.terminal.cursor_col, 3);
  EXPECT_EQ(rig.terminal.cursor_row, 4);
  EXPECT_TRUE(rig.terminal.cursor_visible);
}

TEST_P(TerminalDisplayByType, LaterFramesSendOnlyWhatChanged) {
  DisplayRig rig(GetParam());
  Screen& screen = rig.screen;
  screen.textcolor(kYellow);
  screen.textbackground(kBlue);
  screen.clrscr();
  rig.present();
  int drawn = rig.terminal.glyphs_drawn;

  screen.window(1, 25, 80, 25);
  screen.textcolor(kLightRed);
  screen.put('\r');  // bytes that must not reach the terminal as controls
  screen.put(0x84);
  screen.poke(80, 24, Cell{'\n', 0x1C});
  screen.poke(1, 1, Cell{0x1B, 0x07});
  rig.present();

  EXPECT_EQ(rig.terminal.errors, std::vector<std::string>{});
  EXPECT_EQ(rig.terminal.glyphs_drawn - drawn, 3);
  expect_same_picture(rig.terminal, screen, rig.display, rig.caps, rig.wraps_at_once);

  rig.display.present(screen);
  EXPECT_EQ(rig.output.take(), "");  // nothing changed, nothing sent
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalDisplayByType,
                         ::testing::Values("xterm", "xterm-256color", "rxvt-unicode-256color",
                                           "linux", "vt100", "ansi"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

TEST(TerminalDisplay, HidesAndShowsTheCursorWhereTheProgramLeftIt) {
  DisplayRig rig("xterm");
  rig.screen.set_cursor_visible(false);
  rig.screen.window(1, 4, 80, 24);
  for (char c : std::string("menu")) rig.screen.put(static_cast<std::uint8_t>(c));
  rig.present();
  EXPECT_FALSE(rig.terminal.cursor_visible);
  EXPECT_EQ(rig.terminal.cursor_col, 5);
  EXPECT_EQ(rig.terminal.cursor_row, 4);

  rig.screen.set_cursor_visible(true);
  rig.present();
  EXPECT_TRUE(rig.terminal.cursor_visible);
  EXPECT_EQ(rig.terminal.errors, std::vector<std::string>{});
}

TEST(TerminalDisplay, ShortTerminalKeepsTheLastRowOnItsLastRow) {
  DisplayRig rig("xterm-256color", Screen::kMaxColumns, 10);
  fill_with_every_byte(rig.screen);
  rig.screen.window(1, 25, 80, 25);  // cursor on the status line
  rig.present();

  EXPECT_EQ(rig.terminal.errors, std::vector<std::string>{});
  EXPECT_EQ(rig.display.terminal_row(9), 9);
  EXPECT_EQ(rig.display.terminal_row(10), 0);
  EXPECT_EQ(rig.display.terminal_row(25), 10);
  expect_same_picture(rig.terminal, rig.screen, rig.display, rig.caps);
  EXPECT_EQ(rig.terminal.at(1, 10).glyph, cp437_glyph(rig.screen.cell(1, 25).ch));
  EXPECT_EQ(rig.terminal.cursor_row, 10);
}

TEST(TerminalDisplay, NarrowScreenOnANarrowTerminal) {
  DisplayRig rig("xterm", 60);
  fill_with_every_byte(rig.screen);
  rig.present();
  EXPECT_EQ(rig.terminal.errors, std::vector<std::string>{});
  expect_same_picture(rig.terminal, rig.screen, rig.display, rig.caps);
}

TEST(TerminalDisplay, ResizedTerminalShowsWhatFitsAndAllAgainWhenItGrowsBack) {
  CapturedOutput output;
  TerminalCaps caps = caps_for("xterm-256color", output.fd());
  TerminalDisplay display(output.fd(), caps, 80, 25);
  Screen screen;
  fill_with_every_byte(screen);
  screen.window(1, 25, 80, 25);
  display.present(screen);
  output.take();

  // A new terminal picture each time: nothing is left from before, as after a real resize.
  display.set_terminal_size(60, 20);
  TerminalEmulator small(60, 20);
  display.present(screen);
  small.feed(output.take());
  EXPECT_EQ(small.errors, std::vector<std::string>{});  // nothing addressed beyond 60 x 20
  EXPECT_EQ(display.terminal_row(25), 20);
  EXPECT_EQ(display.terminal_row(20), 0);
  expect_same_picture(small, screen, display, caps);
  EXPECT_EQ(small.cursor_row, 20);

  display.set_terminal_size(80, 25);
  TerminalEmulator full(80, 25);
  display.present(screen);
  full.feed(output.take());
  EXPECT_EQ(full.errors, std::vector<std::string>{});
  EXPECT_EQ(screen.columns(), 80);  // the model kept its size
  expect_same_picture(full, screen, display, caps);
}

TEST(TerminalDisplay, TerminalResizedReadsTheSizeOfTheTerminal) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  TerminalDisplay display(pty.terminal, caps_for("xterm", pty.terminal), 80, 25);
  Screen screen;
  display.present(screen);
  pty.output_before_marker();

  winsize window{};
  window.ws_col = 50;
  window.ws_row = 12;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &window), 0);
  display.terminal_resized();
  EXPECT_EQ(display.terminal_row(25), 12);
  display.present(screen);
  TerminalEmulator terminal(50, 12);
  terminal.feed(pty.output_before_marker());
  EXPECT_EQ(terminal.errors, std::vector<std::string>{});
  EXPECT_EQ(terminal.glyphs_drawn, 50 * 12);  // every cell of the smaller terminal
}

TEST(TerminalDisplay, WriteFailureStopsOutputAndStillTakesTheBells) {
  int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  CapturedOutput output;
  TerminalDisplay display(read_only, caps_for("xterm", output.fd()), 80, 25);
  Screen screen;
  screen.put('\a');
  display.present(screen);
  EXPECT_TRUE(display.failed());
  screen.put('\a');
  display.present(screen);
  EXPECT_EQ(screen.take_bells(), 0);
  close(read_only);
}

// A terminal on a pty that has stopped reading: what the program's side can send is filled, so
// the display finds no room.
class StalledTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    caps = caps_for("xterm-256color", pty.terminal);
    mode.emplace(pty.terminal, pty.terminal, caps);
    pty.read_available();
    stalled = pty.fill(mode->output_fd());
    ASSERT_GT(stalled, 0u);
  }

  // The terminal reads again: present() after each read until the display has sent all it holds.
  // What arrived by then, the stalled bytes first.
  std::string read_until_sent(const TerminalDisplay& display,
                              const std::function<void()>& present) {
    std::string out;
    for (int tries = 0; tries < 1000 && !display.up_to_date(); ++tries) {
      out += pty.read_available();
      present();
    }
    return out;
  }

  TestPty pty;
  TerminalCaps caps;
  std::optional<TerminalMode> mode;
  std::size_t stalled = 0;
};

// A terminal that stops reading while the program draws and waits: no wait is longer for it, the
// frames it cannot take are not made, and once it reads again it gets the newest picture.
TEST_F(StalledTerminal, HoldsNoWaitUpAndGetsTheNewestPicture) {
  alarm(30);  // a write that waits for the terminal fails the run instead of hanging it
  VirtualClock clock;
  TimeLine time(clock, /*real_waits=*/true);
  ScriptedKeys keys;
  Screen screen;
  TerminalDisplay display(mode->output_fd(), caps, Screen::kMaxColumns, Screen::kRows);
  Console con(screen, keys, time, &display);
  for (const char* word : {"first", "second", "third"}) {
    con.clrscr();
    con.cprintf("%s", word);
    con.delay(100);
  }
  alarm(0);
  EXPECT_EQ(time.now_us(), 300'000);
  EXPECT_EQ(clock.now_us(), 300'000);
  EXPECT_FALSE(display.up_to_date());

  // Read again: a present at the next wait sends what waited, then the newest picture.
  std::string out = read_until_sent(display, [&] { con.present(); });
  out += pty.read_available();
  ASSERT_TRUE(display.up_to_date());
  ASSERT_GE(out.size(), stalled);
  EXPECT_EQ(out.find_first_not_of('x'), stalled);
  out.erase(0, stalled);
  TerminalEmulator terminal(Screen::kMaxColumns, Screen::kRows);
  terminal.feed(out);
  EXPECT_EQ(terminal.errors, std::vector<std::string>{});
  expect_same_picture(terminal, screen, display, caps);
  EXPECT_NE(out.find("first"), std::string::npos);   // made before the terminal was seen full
  EXPECT_EQ(out.find("second"), std::string::npos);  // never made: a newer picture came first
}

// The last picture at the end: a terminal that does not read is waited for only until the
// deadline, and then the rest goes once it reads.
TEST_F(StalledTerminal, FinishWaitsForItOnlyUntilTheDeadline) {
  TerminalDisplay display(mode->output_fd(), caps, Screen::kMaxColumns, Screen::kRows);
  Screen screen;
  screen.put('E');
  OutputDeadline short_wait(20);
  EXPECT_FALSE(display.finish(screen, short_wait));

  std::string out = read_until_sent(display, [&] { display.present(screen); });
  OutputDeadline enough;
  EXPECT_TRUE(display.finish(screen, enough));
  out += pty.read_available();
  out.erase(0, stalled);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");  // the shell's prompt goes below the picture
  TerminalEmulator terminal(Screen::kMaxColumns, Screen::kRows);
  terminal.feed(out.substr(0, out.size() - 2));
  expect_same_picture(terminal, screen, display, caps);
}

TEST(TerminalDisplay, CapabilitiesWithoutCursorAddressingDrawNothing) {
  CapturedOutput output;
  TerminalDisplay display(output.fd(), TerminalCaps{}, 80, 25);
  Screen screen;
  screen.put('x');
  display.present(screen);
  EXPECT_TRUE(display.failed());
  EXPECT_EQ(output.take(), "");
}

// The type is named: TERM is often set far from where the program runs (ssh, sudo, a unit file).
TEST(TerminalCaps, UnknownTerminalIsReportedByItsType) {
  CapturedOutput output;
  TerminalCaps caps;
  std::string error;
  EXPECT_FALSE(load_terminal_caps("no-such-terminal-type", output.fd(), caps, error));
  EXPECT_EQ(error, "the terminal type \"no-such-terminal-type\" (TERM) is not known to terminfo");
  EXPECT_FALSE(load_terminal_caps("dumb", output.fd(), caps, error));
  EXPECT_EQ(error, "the terminal type \"dumb\" (TERM) cannot move its cursor (no cup)");
}

TEST(TerminalCaps, NoTerminalTypeIsToldAsSuch) {
  CapturedOutput output;
  TerminalCaps caps;
  std::string error;
  const char* saved = std::getenv("TERM");
  const std::string saved_term = saved != nullptr ? saved : "";
  for (const char* term : {"", static_cast<const char*>(nullptr)}) {
    unsetenv("TERM");
    error.clear();
    EXPECT_FALSE(load_terminal_caps(term, output.fd(), caps, error));
    EXPECT_EQ(error, "TERM is not set: the terminal's type is needed to draw on it");
  }
  if (saved != nullptr) setenv("TERM", saved_term.c_str(), 1);
}

TEST(TerminalCaps, PaddingIsLeftOutAndKeysAreRead) {
  CapturedOutput output;
  TerminalCaps caps = caps_for("vt100", output.fd());
  EXPECT_EQ(caps.move(80, 25), "\x1b[25;80H");  // "$<5>" removed
  EXPECT_EQ(caps.colours, 0);
  bool has_f1 = false;
  for (const KeySequence& key : caps.keys) {
    if (key.scan_code == scan::kF1) has_f1 = key.bytes == "\x1bOP";
  }
  EXPECT_TRUE(has_f1);
}

TEST(TerminalCaps, KeypadKeysAreRead) {
  CapturedOutput output;
  TerminalCaps caps = caps_for("xterm", output.fd());
  std::string keypad;
  for (const KeySequence& key : caps.keys) {
    if (key.character != 0)
      keypad += key.bytes.substr(1) + "=" + static_cast<char>(key.character) + " ";
  }
  EXPECT_EQ(keypad, "OM=\r Ok=+ Om=- Oj=* Oo=/ On=. Ol=, Op=0 ");
}

}  // namespace
}  // namespace taston

/*
 * Runs TerminalMode and read_terminal_size on a pseudo-terminal and on pipes. The TerminalMode
 * tests compare the termios settings before, during and after an object's life, or the marked
 * capability strings that arrive on the master side. Reading the output also consumes it, so each
 * expectation covers just the bytes sent since the previous read, and the order of the checks
 * matters.
 */
#include "console/terminal_mode.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/terminal_size.h"
#include "testing/pty.h"

namespace taston {
namespace {
using namespace taston::test;

TEST(TerminalMode, RawKeysWithSignalsThenEverythingBack) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.terminal, &before), 0);
  {
    TerminalMode mode(pty.terminal, pty.terminal, marked_caps());
    ASSERT_TRUE(mode.active());
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.terminal, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl-C still interrupts
    // With IXON off, Ctrl-S and Ctrl-Q arrive as keys instead of pausing the output; with ICRNL
    // off, Enter stays a carriage return.
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    // ISIG stays on for Ctrl-C, so the suspend character has to be disabled by itself to keep
    // Ctrl-Z from stopping the program.
    EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VINTR], before.c_cc[VINTR]);
    EXPECT_EQ(pty.output_before_marker(), "<smkx>");

    mode.restore();
    EXPECT_FALSE(mode.active());
    EXPECT_EQ(pty.output_before_marker(), "<rmkx><sgr0><cnorm>");
    // A second restore must write nothing, or the strings would reach a terminal that already
    // belongs to the shell again.
    mode.restore();
    EXPECT_EQ(pty.output_before_marker(), "");
  }
  EXPECT_EQ(pty.output_before_marker(), "");  // the destructor found it restored
  termios after{};
  ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VSUSP], before.c_cc[VSUSP]);
}

TEST(TerminalMode, DestructorAndRestoreCurrentRestore) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  {
    TerminalMode mode(pty.terminal, pty.terminal, marked_caps());
    // Drops the start-up string, so that the next check sees the destructor's bytes alone.
    pty.output_before_marker();
  }
  EXPECT_EQ(pty.output_before_marker(), "<rmkx><sgr0><cnorm>");

  TerminalMode mode(pty.terminal, pty.terminal, marked_caps());
  pty.output_before_marker();
  // The call names no object: it has to reach the one alive now, not the one destroyed above.
  TerminalMode::restore_current();
  EXPECT_FALSE(mode.active());
  EXPECT_EQ(pty.output_before_marker(), "<rmkx><sgr0><cnorm>");
}

// Keys from elsewhere (a pipe, /dev/null) with the picture on a terminal: the terminal's settings
// are not the program's to change, but the cursor and the colours are put back all the same, also
// around a stop and a continue.
TEST(TerminalMode, APictureWithoutItsKeysStillGetsTheCursorBack) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  {
    // The read end of a pipe stands in for the keyboard; the picture still goes to the terminal.
    TerminalMode mode(pipe_fds[0], pty.terminal, marked_caps());
    EXPECT_TRUE(mode.active());
    EXPECT_EQ(pty.output_before_marker(), "<smkx>");
    TerminalMode::suspend_current();
    EXPECT_EQ(pty.output_before_marker(), "<rmkx><sgr0><cnorm>");
    TerminalMode::resume_current();
    EXPECT_EQ(pty.output_before_marker(), "<smkx>");
    mode.restore();
    EXPECT_EQ(pty.output_before_marker(), "<rmkx><sgr0><cnorm>");
    TerminalMode::resume_current();  // restored for good: a continue changes nothing
    EXPECT_EQ(pty.output_before_marker(), "");
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(TerminalMode, NotATerminalIsLeftAlone) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  {
    TerminalMode mode(pipe_fds[0], pipe_fds[1], marked_caps());
    EXPECT_FALSE(mode.active());
  }
  // The write end must be closed before the read: on an empty pipe with a writer left, read()
  // would block, while without one it returns 0 at once. A stray byte would make it return 1.
  close(pipe_fds[1]);
  char byte;
  EXPECT_EQ(read(pipe_fds[0], &byte, 1), 0);  // nothing was written
  close(pipe_fds[0]);
}

TEST(TerminalSize, ReadFromTheTerminal) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  winsize window{};
  window.ws_col = 61;
  window.ws_row = 19;
  // The size is set on the master side and read back through the terminal side, as both share one
  // window size.
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &window), 0);
  TerminalSize size;
  ASSERT_TRUE(read_terminal_size(pty.terminal, size));
  EXPECT_EQ(size.columns, 61);
  EXPECT_EQ(size.rows, 19);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_FALSE(read_terminal_size(pipe_fds[0], size));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace taston

#include "console/terminal_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include "console/terminal_mode.h"
#include "testing/pty.h"
#include "testing/signal_test.h"

namespace taston {
namespace {
using namespace taston::test;

TEST(TerminalWriter, WhatAStalledTerminalCannotTakeWaitsAndFollowsInOrder) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_EQ(fcntl(pty.terminal, F_SETFL, fcntl(pty.terminal, F_GETFL) | O_NONBLOCK), 0);
  const std::size_t stalled = pty.fill(pty.terminal);
  TerminalWriter writer(pty.terminal);
  writer.send("one ");
  writer.send("two");
  EXPECT_TRUE(writer.pending());
  OutputDeadline short_wait(10);
  EXPECT_FALSE(writer.drain(short_wait));

  std::string out;
  for (int tries = 0; tries < 1000 && !writer.flush(); ++tries) out += pty.read_available();
  out += pty.read_available();
  EXPECT_FALSE(writer.failed());
  EXPECT_EQ(out.substr(stalled), "one two");
}

TEST(TerminalWriter, AGoneTerminalFailsAndDropsEverything) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);
  TerminalWriter writer(pipe_fds[1]);  // SIGPIPE is ignored by the program; here too
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  writer.send("lost");
  sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_TRUE(writer.failed());
  EXPECT_FALSE(writer.pending());
  close(pipe_fds[1]);
}

// What is told at the end: on a terminal that reads, all of it; on one that does not, as far as it
// takes it by the deadline. The descriptor the shell handed over keeps its flags either way.
TEST(TerminalText, IsWrittenWithinTheDeadline) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  const int shell_flags = fcntl(pty.terminal, F_GETFL);
  OutputDeadline deadline;
  EXPECT_TRUE(write_text_within(pty.terminal, "taston: a note\n", deadline));
  EXPECT_EQ(pty.read_available(), "taston: a note\r\n");

  const int own = reopen_without_blocking(pty.terminal);
  ASSERT_GE(own, 0);
  const std::size_t stalled = pty.fill(own);
  close(own);
  OutputDeadline short_wait(20);
  EXPECT_FALSE(write_text_within(pty.terminal, "taston: a note\n", short_wait));
  EXPECT_EQ(fcntl(pty.terminal, F_GETFL), shell_flags);
  EXPECT_EQ(pty.read_available().size(), stalled);
}

class OutputDeadlineTest : public SignalTest {};

TEST_F(OutputDeadlineTest, AStopCutsItShort) {
  OutputDeadline deadline;
  EXPECT_GT(deadline.remaining_ms(), OutputDeadline::kAfterStopMs);
  EXPECT_LE(deadline.remaining_ms(), OutputDeadline::kLimitMs);
  raise(SIGTERM);
  EXPECT_LE(deadline.remaining_ms(), OutputDeadline::kAfterStopMs);
  OutputDeadline after_stop;  // one made after the stop is just as short
  EXPECT_LE(after_stop.remaining_ms(), OutputDeadline::kAfterStopMs);
  EXPECT_EQ(OutputDeadline(0).remaining_ms(), 0);
}

// The program's output does not block, on a descriptor of its own: the one the shell handed
// over keeps its flags.
TEST(TerminalModeOutput, IsNonBlockingAndLeavesTheShellsDescriptorAlone) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  const int shell_flags = fcntl(pty.terminal, F_GETFL);
  TerminalMode mode(pty.terminal, pty.terminal, marked_caps());
  EXPECT_NE(mode.output_fd(), pty.terminal);
  EXPECT_TRUE(isatty(mode.output_fd()));
  EXPECT_NE(fcntl(mode.output_fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(fcntl(pty.terminal, F_GETFL), shell_flags);
  EXPECT_EQ(pty.output_before_marker(), "<smkx>");
}

TEST(TerminalModeOutput, RestoreOnAStalledTerminalEndsAtTheDeadlineWithTheSettingsBack) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.terminal, &before), 0);
  TerminalMode mode(pty.terminal, pty.terminal, marked_caps());
  pty.read_available();
  const std::size_t stalled = pty.fill(mode.output_fd());
  OutputDeadline short_wait(20);
  mode.restore(short_wait);
  EXPECT_FALSE(mode.active());
  termios after{};
  ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(pty.read_available().size(), stalled);  // the restore bytes found no room
}

// A continue handled on another thread while the program restores the terminal at its end never
// puts the program's settings back over the restore.
TEST(TerminalModeOutput, AContinueDuringTheRestoreLeavesTheTerminalRestored) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.terminal, &before), 0);
  for (int round = 0; round < 100; ++round) {
    TerminalMode mode(pty.terminal, pty.terminal, TerminalCaps{});
    std::atomic<bool> started{false}, done{false};
    std::thread continues([&] {
      while (!done.load()) {
        TerminalMode::resume_current();
        started.store(true);
      }
    });
    while (!started.load()) {
    }
    mode.restore();
    termios after{};
    ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
    done.store(true);
    continues.join();
    ASSERT_EQ(after.c_lflag, before.c_lflag) << "round " << round;
  }
}

}  // namespace
}  // namespace taston

/*
 * Raises real signals in the test's own process, or in a death test's child, and checks which one
 * is recorded, what reaches the terminal and how the process ends. The recorded signal outlives a
 * single raise, so the loops call forget_signals() between rounds. A pty stands in for the
 * terminal, its capabilities readable marks such as <smkx>, so the output shows which were sent.
 */
#include "process/stop_request.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/terminal_mode.h"
#include "process/resize_request.h"
#include "testing/pty.h"
#include "testing/signal_test.h"

namespace taston {
namespace {
using namespace taston::test;

using StopRequestTest = SignalTest;
using StopRequestDeathTest = SignalTest;

TEST_F(StopRequestTest, EachStopSignalIsRecordedAndLeavesTheTerminalAsItIs) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  TerminalMode mode(pty.terminal, pty.terminal, marked_caps());
  ASSERT_EQ(pty.output_before_marker(), "<smkx>");
  install_stop_handlers();  // SIGALRM too, which the fixture keeps for its guard
  for (int signal_number : stop_signals()) {
    SCOPED_TRACE(signal_number);
    EXPECT_EQ(stop_signal(), 0);
    ASSERT_EQ(raise(signal_number), 0);
    EXPECT_EQ(stop_signal(), signal_number);
    // Without this the next round would not start from 0, and its signal would count as a second
    // stop, which can end the process.
    forget_signals();
  }
  signal(SIGALRM, SIG_DFL);
  // The program restores the terminal itself once the chip is silent.
  EXPECT_TRUE(mode.active());
  EXPECT_EQ(pty.output_before_marker(), "");
}

TEST_F(StopRequestDeathTest, SecondStopSignalRestoresTheTerminalAndEndsByIt) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.terminal, &before), 0);
  // The block runs in a child process that shares the pty, so the parent can still read its output
  // and settings afterwards.
  EXPECT_EXIT(
      {
        TerminalMode mode(pty.terminal, pty.terminal, marked_caps());
        raise(SIGTERM);
        raise(SIGINT);
        _exit(0);  // not reached
      },
      ::testing::KilledBySignal(SIGINT), "");
  // <smkx> comes from the constructor; a process killed by a signal runs no destructors, so the
  // other three come from the signal's handling.
  EXPECT_EQ(pty.output_before_marker(), "<smkx><rmkx><sgr0><cnorm>");
  termios after{};
  ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(StopRequestTest, HangUpAfterAStopLetsTheShutdownGoOn) {
  for (int first : {SIGHUP, SIGTERM}) {
    forget_signals();
    raise(first);
    raise(SIGHUP);
    raise(SIGHUP);
    EXPECT_EQ(stop_signal(), first);  // still running, and the first signal still counts
  }
}

TEST_F(StopRequestTest, SignalIgnoredFromTheStartStaysIgnored) {
  // nohup's SIGHUP, and SIGINT and SIGQUIT of a job a script starts in the background.
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    // Set before the install, which has to find the signal already ignored to leave it so.
    signal(signal_number, SIG_IGN);
    install_stop_handlers();
    ASSERT_EQ(raise(signal_number), 0);
    EXPECT_EQ(stop_signal(), 0);
    struct sigaction now {};
    ASSERT_EQ(sigaction(signal_number, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    forget_signals();
  }
  // The others are still taken.
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(stop_signal(), SIGTERM);
}

TEST_F(StopRequestTest, WriteToAClosedPipeFailsInsteadOfEndingTheProgram) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  errno = 0;
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
  EXPECT_EQ(stop_signal(), 0);
}

TEST_F(StopRequestTest, ResizeIsTakenOnceAndIsNoStop) {
  EXPECT_FALSE(take_resize_request());
  raise(SIGWINCH);
  raise(SIGWINCH);
  // Two signals before the first take count as one request.
  EXPECT_TRUE(take_resize_request());
  EXPECT_FALSE(take_resize_request());
  EXPECT_EQ(stop_signal(), 0);
}

}  // namespace
}  // namespace taston

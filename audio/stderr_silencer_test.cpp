#include "audio/stderr_silencer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

namespace taston {
namespace {

void write_text(int fd, const std::string& text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// fd 2 is pointed at a pipe for the test, standing in for the terminal.
TEST(StderrSilencer, KeepsLibraryOutputOffTheTerminal) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int terminal = dup(STDERR_FILENO);
  ASSERT_GE(dup2(pipe_fds[1], STDERR_FILENO), 0);

  {
    StderrSilencer silencer;
    ASSERT_GE(silencer.original_fd(), 0);
    write_text(STDERR_FILENO, "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'\n");
    write_text(silencer.original_fd(), "own;");
    {
      StderrSilencer nested;
      write_text(STDERR_FILENO, "more library noise\n");
    }
    // The nested silencer put back what it had found on descriptor 2, the outer one's /dev/null,
    // not the pipe.
    write_text(STDERR_FILENO, "still silenced\n");
  }
  write_text(STDERR_FILENO, "restored");

  dup2(terminal, STDERR_FILENO);
  close(terminal);
  // The last write end: the dup2 above replaced the one on descriptor 2. With one still open, the
  // read loop would block instead of seeing the end.
  close(pipe_fds[1]);
  std::string seen;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
  close(pipe_fds[0]);
  EXPECT_EQ(seen, "own;restored");
}

// One held on another thread (a library call there) silences the process's stderr until the
// last ends, whichever ends first; end_all gives it back at once, for the program's last lines.
TEST(StderrSilencer, OneRedirectionAcrossThreadsUntilTheLastEnds) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int terminal = dup(STDERR_FILENO);
  ASSERT_GE(dup2(pipe_fds[1], STDERR_FILENO), 0);

  auto first = std::make_unique<StderrSilencer>();
  std::unique_ptr<StderrSilencer> second;
  std::thread([&second] { second = std::make_unique<StderrSilencer>(); }).join();
  write_text(STDERR_FILENO, "noise;");
  first.reset();
  write_text(STDERR_FILENO, "noise while the other call runs;");
  std::thread([&second] { second.reset(); }).join();
  write_text(STDERR_FILENO, "own;");
  auto left_running = std::make_unique<StderrSilencer>();
  write_text(STDERR_FILENO, "noise;");
  StderrSilencer::end_all();
  write_text(STDERR_FILENO, "last line;");
  left_running.reset();  // gives nothing back any more
  write_text(STDERR_FILENO, "after");

  dup2(terminal, STDERR_FILENO);
  close(terminal);
  close(pipe_fds[1]);
  std::string seen;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
  close(pipe_fds[0]);
  EXPECT_EQ(seen, "own;last line;after");
}

}  // namespace
}  // namespace taston

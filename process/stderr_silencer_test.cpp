#include "process/stderr_silencer.h"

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

// fd 2 pointed at a pipe while it lives, standing in for the terminal.
class TerminalStandIn {
 public:
  TerminalStandIn() {
    EXPECT_EQ(pipe(pipe_fds_), 0);
    terminal_ = dup(STDERR_FILENO);
    EXPECT_GE(dup2(pipe_fds_[1], STDERR_FILENO), 0);
  }
  ~TerminalStandIn() { close(pipe_fds_[0]); }
  TerminalStandIn(const TerminalStandIn&) = delete;
  TerminalStandIn& operator=(const TerminalStandIn&) = delete;
  // Puts fd 2 back and gives what reached the pipe.
  std::string seen() {
    dup2(terminal_, STDERR_FILENO);
    close(terminal_);
    close(pipe_fds_[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fds_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  int pipe_fds_[2] = {-1, -1};
  int terminal_ = -1;
};

TEST(StderrSilencer, KeepsLibraryOutputOffTheTerminal) {
  TerminalStandIn terminal;

  {
    StderrSilencer silencer;
    ASSERT_GE(silencer.original_fd(), 0);
    write_text(STDERR_FILENO, "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'\n");
    write_text(silencer.original_fd(), "own;");
    {
      StderrSilencer nested;
      write_text(STDERR_FILENO, "more library noise\n");
    }
    write_text(STDERR_FILENO, "still silenced\n");
  }
  write_text(STDERR_FILENO, "restored");

  EXPECT_EQ(terminal.seen(), "own;restored");
}

// One held on another thread (a library call there) silences the process's stderr until the
// last ends, whichever ends first; end_all gives it back at once, for the program's last lines.
TEST(StderrSilencer, OneRedirectionAcrossThreadsUntilTheLastEnds) {
  TerminalStandIn terminal;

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

  EXPECT_EQ(terminal.seen(), "own;last line;after");
}

}  // namespace
}  // namespace taston

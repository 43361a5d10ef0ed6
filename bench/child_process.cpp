/*
 * Starts programs by fork and exec, wired either to pipes and /dev/null or to a pseudo-terminal,
 * and then types to them, watches their output and collects their exit status. Both start
 * functions end their child branch in exec_in, which never returns. Setup trouble in the parent
 * prints a reason and exits with 2, while the waiting functions report failure as -1. The caller
 * holds the returned descriptors and passes the terminal's one to the typing and reading
 * functions.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace taston::bench {

namespace {
[[noreturn]] void exec_in(const std::vector<std::string>& argv, const std::string& dir,
                          const std::vector<std::string>& environment);
}  // namespace

ChildProcess start_child(const std::vector<std::string>& argv, const std::string& dir,
                         const std::vector<std::string>& environment, bool pipe_stdin,
                         bool pipe_stdout) {
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  // Close-on-exec drops the original pipe ends in the child; the copies dup2 makes lack the flag
  // and survive. Otherwise the child would hold the write end of its own stdin and never see it
  // end.
  if ((pipe_stdin && pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (pipe_stdout && pipe2(out_pipe, O_CLOEXEC) != 0)) {
    std::perror("pipe");
    std::exit(2);
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(pipe_stdin ? in_pipe[0] : null_fd, STDIN_FILENO);
    dup2(pipe_stdout ? out_pipe[1] : null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    exec_in(argv, dir, environment);
  }
  ChildProcess child;
  child.pid = pid;
  if (pipe_stdin) {
    close(in_pipe[0]);
    child.stdin_fd = in_pipe[1];
  }
  if (pipe_stdout) {
    // With the parent's copy of the write end gone, reads of stdout_fd can reach end of file once
    // the child's side closes.
    close(out_pipe[1]);
    child.stdout_fd = out_pipe[0];
  }
  return child;
}

namespace {

[[noreturn]] void exec_in(const std::vector<std::string>& argv, const std::string& dir,
                          const std::vector<std::string>& environment) {
  // _exit skips the exit handlers and the stdio buffers copied from the parent by fork. wait_child
  // returns 126 for a bad directory and 127 for a failed exec.
  if (chdir(dir.c_str()) != 0) _exit(126);
  // putenv keeps the pointer itself, so the strings must live until execvp copies them; the
  // caller's vector does.
  for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

ChildProcess start_on_terminal(const std::vector<std::string>& argv, const std::string& dir,
                               const std::vector<std::string>& environment, int& terminal_fd) {
  terminal_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_fd < 0 || grantpt(terminal_fd) != 0 || unlockpt(terminal_fd) != 0) {
    std::perror("posix_openpt");
    std::exit(2);
  }
  const std::string slave = ptsname(terminal_fd);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    // A new session has no controlling terminal, so the next open can provide one.
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0) _exit(126);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(fd, TIOCSWINSZ, &size);
    dup2(fd, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDERR_FILENO);
    std::vector<std::string> with_term = environment;
    with_term.push_back("TERM=xterm");
    exec_in(argv, dir, with_term);
  }
  ChildProcess child;
  child.pid = pid;
  return child;
}

void type_keys(int terminal_fd, const std::string& keys) {
  if (write(terminal_fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    std::perror("typing keys");
    std::exit(2);
  }
}

// Blocks until the read ends or fails; on Linux it fails once the last descriptor of the slave
// side is closed.
void drain_terminal(int terminal_fd) {
  char buffer[4096];
  while (read(terminal_fd, buffer, sizeof buffer) > 0) {
  }
}

std::int64_t wait_for_text(int terminal_fd, const std::string& text, int timeout_ms) {
  const std::int64_t give_up_us = monotonic_us() + std::int64_t{timeout_ms} * 1000;
  std::string seen;
  char buffer[4096];
  for (;;) {
    const std::int64_t left_ms = (give_up_us - monotonic_us()) / 1000;
    if (left_ms <= 0) return -1;
    pollfd ready{terminal_fd, POLLIN, 0};
    // A timeout or an interrupting signal goes back to the deadline check, so the total wait stays
    // bounded.
    if (poll(&ready, 1, static_cast<int>(left_ms)) <= 0) continue;
    const ssize_t n = read(terminal_fd, buffer, sizeof buffer);
    if (n <= 0) return -1;
    // Taken before the search, so that searching does not count in the time returned.
    const std::int64_t now_us = monotonic_us();
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find(text) != std::string::npos) return now_us;
    // What may still hold the start of the text.
    if (seen.size() > text.size()) seen.erase(0, seen.size() - text.size());
  }
}

// Clearing pid makes a second call return -1 instead of waiting for a reaped process. Death by a
// signal also gives -1.
int wait_child(ChildProcess& child) {
  if (child.pid < 0) return -1;
  int status = 0;
  if (waitpid(child.pid, &status, 0) != child.pid) return -1;
  child.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::int64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The path must exist, since realpath resolves it on disk; it allocates the result, which is freed
// here.
std::string absolute_path(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    std::perror(path.c_str());
    std::exit(2);
  }
  std::string result = resolved;
  std::free(resolved);
  return result;
}

// "a/b/c" gives "a/b", and a bare "c" gives ".".
std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace taston::bench

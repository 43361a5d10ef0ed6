/*
 * Turns signals into something poll can see: handlers write to one end of a pipe, waits watch and
 * empty the other, and both descriptors are kept in atomics.
 */
#include "process/signal_wake.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace taston {

namespace {

std::atomic<int> wake_read_fd{-1};
std::atomic<int> wake_write_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");

}  // namespace

bool open_signal_wake() {
  if (wake_read_fd.load() >= 0) return true;
  int fds[2];
  // Non-blocking both ways: a full pipe is already readable, and draining stops when it is empty.
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  // Stored before the read end, which marks the pipe as open: whoever sees that one set finds this
  // one set too.
  wake_write_fd.store(fds[1]);
  wake_read_fd.store(fds[0]);
  return true;
}

int signal_wake_fd() { return wake_read_fd.load(); }

void notify_signal_wake() {
  const int fd = wake_write_fd.load();
  if (fd < 0) return;
  // The interrupted code may be about to check errno, which a write to a full pipe sets to EAGAIN.
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  errno = saved_errno;
}

void drain_signal_wake() {
  const int fd = wake_read_fd.load();
  if (fd < 0) return;
  char bytes[64];
  // With 100 bytes pending, the reads give 64, 36, then -1, which ends the loop.
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace taston

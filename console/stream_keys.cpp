#include "console/stream_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/pc_keys.h"
#include "process/signal_wake.h"

namespace taston {

int StreamKeys::read_key(bool& blocked) {
  blocked = false;
  while (next_ == size_) {
    if (ended_) return kEscKey;
    // The read only starts once there is something to read, so a signal handled on another
    // thread still ends the wait.
    pollfd ready[2] = {{fd_, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    int n_ready = poll(ready, 2, 0);
    if (n_ready == 0) {
      blocked = true;  // nothing in the pipe yet: the line catches up with the clock afterwards
      n_ready = poll(ready, 2, kTickMs);
      if (n_ready == 0) return kInterrupted;
    }
    if ((n_ready < 0 && errno == EINTR) || (n_ready > 0 && ready[1].revents != 0)) {
      drain_signal_wake();
      return kInterrupted;
    }
    ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      ended_ = true;
      continue;
    }
    next_ = 0;
    size_ = static_cast<std::size_t>(n);
  }
  return buffer_[next_++];
}

}  // namespace taston

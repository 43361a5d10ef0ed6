#include "console/stream_keys.h"

#include <unistd.h>

#include <cerrno>

namespace taston {

int StreamKeys::read_key(bool& blocked) {
  blocked = false;
  while (next_ == size_) {
    if (ended_) return 27;
    ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0 && errno == EINTR) continue;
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

#include "console/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "console/job_control.h"
#include "console/pc_keys.h"
#include "time/signal_wake.h"

namespace taston {

namespace {

constexpr int kEndOfInputKey = kEscKey;

}  // namespace

TerminalKeys::TerminalKeys(int fd, KeyDecoder decoder, int escape_timeout_ms)
    : fd_(fd), decoder_(std::move(decoder)), escape_timeout_ms_(escape_timeout_ms) {}

int TerminalKeys::read_key(bool& blocked) {
  blocked = false;
  for (;;) {
    if (decoder_.has_key()) return decoder_.take_key();
    // Continued in the background: what is typed now is the shell's, and a read would stop the
    // program (SIGTTIN).
    if (!resume_when_in_front()) {
      blocked = true;
      wait_for_signal(kTickMs);
      return kInterrupted;
    }
    if (ended_) {
      if (!decoder_.waiting()) return kEndOfInputKey;
      decoder_.timeout();
      continue;
    }
    Ready ready;
    if (decoder_.waiting()) {
      ready = wait(escape_timeout_ms_);
      if (ready == Ready::kTimeout) {
        decoder_.timeout();
        continue;
      }
    } else {
      ready = wait(0);
      if (ready == Ready::kTimeout) {
        blocked = true;  // nothing typed ahead: the user is being waited for
        ready = wait(kTickMs);
        if (ready == Ready::kTimeout) return kInterrupted;
      }
    }
    if (ready == Ready::kSignal) return kInterrupted;
    if (ready == Ready::kEnd) {
      ended_ = true;
    } else if (ready == Ready::kData) {
      read_available();
    }
  }
}

TerminalKeys::Ready TerminalKeys::wait(int timeout_ms) {
  pollfd ready[2] = {{fd_, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
  const int n = poll(ready, 2, timeout_ms);
  // A signal comes first: the keys wait in the terminal meanwhile.
  if ((n < 0 && errno == EINTR) || (n > 0 && ready[1].revents != 0)) {
    drain_signal_wake();
    return Ready::kSignal;
  }
  if (n < 0) return Ready::kEnd;
  if (n == 0) return Ready::kTimeout;
  // Data still waiting is read even after a hang-up.
  if (ready[0].revents & POLLIN) return Ready::kData;
  return Ready::kEnd;
}

void TerminalKeys::wait_for_signal(int timeout_ms) {
  pollfd wake = {signal_wake_fd(), POLLIN, 0};
  if (poll(&wake, 1, timeout_ms) > 0) drain_signal_wake();
}

void TerminalKeys::read_available() {
  std::uint8_t buffer[256];
  ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    ended_ = true;
    return;
  }
  for (ssize_t i = 0; i < n; ++i) decoder_.feed(buffer[i]);
}

}  // namespace taston

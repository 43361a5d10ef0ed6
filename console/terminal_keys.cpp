#include "console/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "console/job_control.h"
#include "console/pc_keys.h"
#include "process/signal_wake.h"

namespace taston {

namespace {

constexpr int kEndOfInputKey = kEscKey;

}  // namespace

TerminalKeys::TerminalKeys(int fd, KeyDecoder decoder, int escape_timeout_ms, int string_gap_ms,
                           int string_limit_ms)
    : fd_(fd),
      decoder_(std::move(decoder)),
      escape_timeout_ms_(escape_timeout_ms),
      string_gap_ms_(string_gap_ms),
      string_limit_ms_(string_limit_ms) {}

int TerminalKeys::rest_wait_ms() const {
  if (!decoder_.in_control_string()) return escape_timeout_ms_;
  using std::chrono::milliseconds;
  const auto now = std::chrono::steady_clock::now();
  const auto gap_left = last_read_ + milliseconds(string_gap_ms_) - now;
  const auto limit_left = string_began_ + milliseconds(string_limit_ms_) - now;
  const auto left = std::chrono::ceil<milliseconds>(std::min(gap_left, limit_left)).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void TerminalKeys::buffer_decoded(bool typed_ahead) {
  while (decoder_.has_key()) {
    const int code = decoder_.take_key();
    if (!(typed_ahead ? buffer_.put_typed_ahead(code) : buffer_.put(code))) ++dropped_;
  }
}

int TerminalKeys::take_typed_ahead() {
  // Only from the terminal's own foreground: a read from the background would stop the program.
  if (!ended_ && resume_when_in_front() && in_foreground()) {
    // A few reads at the most: a terminal that floods the program is read on at the next wait.
    for (int reads = 0; reads < 16 && !ended_ && input_ready(); ++reads) read_available();
  }
  // A sequence or string whose rest is overdue is given up now, so that a lone ESC is seen while
  // the sequence plays. An escape sequence counts from its last bytes here.
  if (decoder_.waiting()) {
    const auto since_read = std::chrono::steady_clock::now() - last_read_;
    if (decoder_.in_control_string()
            ? rest_wait_ms() == 0
            : since_read >= std::chrono::milliseconds(escape_timeout_ms_)) {
      decoder_.timeout();
    }
  }
  buffer_decoded(/*typed_ahead=*/true);
  return std::exchange(dropped_, 0);
}

int TerminalKeys::read_key(bool& blocked) {
  blocked = false;
  for (;;) {
    buffer_decoded(/*typed_ahead=*/false);
    if (!buffer_.empty()) return buffer_.take();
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
      const bool in_string = decoder_.in_control_string();
      const int rest_ms = rest_wait_ms();
      // A string's long wait still wakes every tick, for the recording to keep up.
      ready =
          rest_ms > 0 ? wait(in_string ? std::min(rest_ms, kTickMs) : rest_ms) : Ready::kTimeout;
      if (ready == Ready::kTimeout && in_string && rest_ms > kTickMs) {
        blocked = true;
        return kInterrupted;
      }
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

bool TerminalKeys::in_foreground() const {
  const pid_t owner = tcgetpgrp(fd_);
  return owner < 0 || owner == getpgrp();  // not a terminal: nobody else reads it
}

bool TerminalKeys::input_ready() const {
  pollfd input = {fd_, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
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
  const auto now = std::chrono::steady_clock::now();
  last_read_ = now;
  for (ssize_t i = 0; i < n; ++i) {
    decoder_.feed(buffer[i]);
    if (!decoder_.in_control_string()) {
      string_timed_ = false;
    } else if (!string_timed_) {
      string_timed_ = true;
      string_began_ = now;
    }
  }
  // Keys typed on after a string that never ended.
  if (string_timed_ && now - string_began_ > std::chrono::milliseconds(string_limit_ms_)) {
    decoder_.timeout();
    string_timed_ = false;
  }
}

}  // namespace taston

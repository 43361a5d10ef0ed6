/*
 * Gets bytes out to a terminal that may stop reading: write until the descriptor is full, then
 * poll until it has room or the deadline passes. write_some advances an offset its caller holds,
 * so write_within and TerminalWriter resume exactly where the last pass stopped. The deadline goes
 * by reference through all the waits of a call, which therefore share one budget. TerminalWriter
 * keeps its unsent bytes between calls and polls only in drain.
 */
#include "console/terminal_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "process/signal_wake.h"
#include "process/stop_request.h"

namespace taston {

namespace {

std::int64_t monotonic_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

enum class Written { kAll, kFull, kFailed };

// One pass of write() until the bytes are out or the terminal takes no more for now.
Written write_some(int fd, const char* data, std::size_t size, std::size_t& done) {
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return Written::kFull;
    } else {
      return Written::kFailed;
    }
  }
  return Written::kAll;
}

}  // namespace

OutputDeadline::OutputDeadline(int limit_ms)
    : end_us_(monotonic_us() + static_cast<std::int64_t>(std::max(limit_ms, 0)) * 1000) {}

int OutputDeadline::remaining_ms() {
  const std::int64_t now_us = monotonic_us();
  if (!stop_seen_ && stop_signal() != 0) {
    stop_seen_ = true;
    // A stop only brings the end nearer: 2000 ms left become 50, but 20 ms left stay 20.
    end_us_ = std::min(end_us_, now_us + static_cast<std::int64_t>(kAfterStopMs) * 1000);
  }
  if (now_us >= end_us_) return 0;
  // Rounded up: 1 us left gives 1 ms, not the 0 that wait_writable takes for a deadline passed.
  return static_cast<int>((end_us_ - now_us + 999) / 1000);
}

bool wait_writable(int fd, OutputDeadline& deadline) {
  for (;;) {
    const int remaining_ms = deadline.remaining_ms();
    if (remaining_ms == 0) return false;
    // The signal wake shortens the wait at a stop; once the stop is seen it has done so.
    pollfd ready[2] = {{fd, POLLOUT, 0}, {stop_signal() == 0 ? signal_wake_fd() : -1, POLLIN, 0}};
    const int n = poll(ready, 2, remaining_ms);
    if (n > 0 && ready[0].revents != 0) return true;  // writable, or gone: the write tells
    if (n < 0 && errno != EINTR) return false;
    // Another signal (a new size) is no reason to stop waiting.
    if (n > 0 && stop_signal() == 0) drain_signal_wake();
  }
}

bool write_within(int fd, std::string_view bytes, OutputDeadline& deadline) {
  std::size_t done = 0;
  for (;;) {
    switch (write_some(fd, bytes.data(), bytes.size(), done)) {
      case Written::kAll:
        return true;
      case Written::kFailed:
        return false;
      case Written::kFull:
        if (!wait_writable(fd, deadline)) return false;
        break;
    }
  }
}

int reopen_without_blocking(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) {
    if (const char* name = ttyname(fd); name != nullptr) {
      own = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
  }
  // A file or pipe may open here too, and a file opened anew would be written from its start; only
  // a terminal is kept.
  if (own >= 0 && !isatty(own)) {
    close(own);
    return -1;
  }
  return own;
}

bool write_text_within(int fd, std::string_view text, OutputDeadline& deadline) {
  if (const int own = reopen_without_blocking(fd); own >= 0) {
    const bool all = write_within(own, text, deadline);
    close(own);
    return all;
  }
  // Not ours to open: the shared description, non-blocking just for these bytes.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return write_within(fd, text, deadline);
  }
  const bool all = write_within(fd, text, deadline);
  // Put back even when the write fell short, since the flag belongs to the shared description and
  // would outlast this call.
  fcntl(fd, F_SETFL, flags);
  return all;
}

void TerminalWriter::send(std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  queue_.append(bytes);
  flush();
}

bool TerminalWriter::flush() {
  // A failed writer counts as finished, which ends drain's loop; only failed() tells that the
  // bytes were lost.
  if (failed_) return true;
  if (write_some(fd_, queue_.data(), queue_.size(), sent_) == Written::kFailed) {
    failed_ = true;
  }
  // Until everything has gone, the bytes already written stay at the front of the queue and sent_
  // marks where the next pass starts.
  if (sent_ == queue_.size()) {
    queue_.clear();
    sent_ = 0;
  }
  return !pending();
}

bool TerminalWriter::drain(OutputDeadline& deadline) {
  while (!flush()) {
    if (!wait_writable(fd_, deadline)) return false;
  }
  return true;
}

}  // namespace taston

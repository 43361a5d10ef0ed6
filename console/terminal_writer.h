#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace taston {

// How long the program's last bytes may wait for a terminal that does not read them (a stalled
// link, a paused window): kLimitMs in all, and no more than kAfterStopMs from the moment a stop
// signal is seen, so that a stop ends the program at once however full the terminal is.
class OutputDeadline {
 public:
  static constexpr int kLimitMs = 3000;
  static constexpr int kAfterStopMs = 50;

  explicit OutputDeadline(int limit_ms = kLimitMs);
  // What is left, 0 when it has passed.
  int remaining_ms();

 private:
  std::int64_t end_us_;
  bool stop_seen_ = false;
};

// Waits until fd takes more bytes, the deadline passes or a stop signal cuts the deadline short.
// False when it did not become writable in time.
bool wait_writable(int fd, OutputDeadline& deadline);

// Writes bytes to fd as far as it takes them, waiting for it within the deadline. False when not
// all of them went (the rest is dropped). Only poll(), write() and the clock: a signal handler may
// call it.
bool write_within(int fd, std::string_view bytes, OutputDeadline& deadline);

// The terminal of fd opened anew, without blocking and as a description of its own (a
// non-blocking flag on the one the shell handed over would be the shell's too); -1 where it
// cannot be (another user's terminal, after su).
int reopen_without_blocking(int fd);

// Text for a terminal that may have stopped reading (what the program tells at its end): written
// within the deadline, the rest dropped. False when not all of it went.
bool write_text_within(int fd, std::string_view text, OutputDeadline& deadline);

// Bytes on their way to a terminal whose descriptor does not block: what it cannot take yet waits
// here, in order, and goes with a later flush, so drawing never holds up the program. On a
// descriptor that blocks, every write simply goes whole.
class TerminalWriter {
 public:
  explicit TerminalWriter(int fd) : fd_(fd) {}

  // Queues bytes behind what waits and writes as much as the terminal takes now.
  void send(std::string_view bytes);
  // Writes what waits as far as the terminal takes it now; true when nothing is left.
  bool flush();
  // Writes what waits, waiting for the terminal within the deadline; true when nothing is left.
  bool drain(OutputDeadline& deadline);

  bool pending() const { return !failed_ && sent_ < queue_.size(); }
  // A write failed for good (the terminal is gone): nothing more is written.
  bool failed() const { return failed_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string queue_;
  std::size_t sent_ = 0;
  bool failed_ = false;
};

}  // namespace taston

#include "process/bounded_call.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include "process/signal_wake.h"
#include "process/stop_request.h"

namespace taston {
namespace {

std::atomic<bool> left_running{false};

// The pipe the call's thread writes a byte to when the call has returned; shared with the thread,
// since it may outlive the wait.
struct DonePipe {
  int read_fd = -1;
  int write_fd = -1;
  DonePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_fd = fds[0];
    write_fd = fds[1];
  }
  ~DonePipe() {
    if (read_fd >= 0) close(read_fd);
    if (write_fd >= 0) close(write_fd);
  }
  DonePipe(const DonePipe&) = delete;
  DonePipe& operator=(const DonePipe&) = delete;
};

// woken: whether the signal wake pipe was drained (a resize, say, that a later wait must see).
BoundedCallEnd wait_for(const DonePipe& done, std::chrono::milliseconds limit, bool stop_ends,
                        const WaitNotice* notice, bool& woken) {
  const auto start = std::chrono::steady_clock::now();
  const auto give_up = start + limit;
  bool noticed = notice == nullptr;
  for (;;) {
    if (stop_ends && stop_signal() != 0) return BoundedCallEnd::kStopped;
    const auto now = std::chrono::steady_clock::now();
    if (!noticed && now >= start + notice->after) {
      noticed = true;
      notice->meanwhile();
    }
    const auto until = noticed ? give_up : std::min(give_up, start + notice->after);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    if (now >= give_up) return BoundedCallEnd::kTimedOut;
    left = std::max(left, std::chrono::milliseconds(1));
    pollfd fds[2] = {{done.read_fd, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return BoundedCallEnd::kTimedOut;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) return BoundedCallEnd::kReturned;
    if (ready > 0 && fds[1].revents != 0) {
      drain_signal_wake();
      woken = true;
    }
  }
}

}  // namespace

BoundedCallEnd call_within(std::function<void()> work, std::chrono::milliseconds limit,
                           StopsHeeded stops, const WaitNotice* notice) {
  // The first stop signal is the only one recorded: with one already there, a later one ends the
  // program from its handler, and the wait need only be bounded.
  const bool stop_ends = stops == StopsHeeded::kAny || stop_signal() == 0;
  auto done = std::make_shared<DonePipe>();
  if (done->read_fd < 0) {
    // Without a pipe there is no bounded wait; the call is made as it stands.
    work();
    return BoundedCallEnd::kReturned;
  }
  std::thread thread([done, work = std::move(work)]() mutable {
    work();
    work = nullptr;  // what it holds goes before the caller hears of the return
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(done->write_fd, &byte, 1);
  });
  bool woken = false;
  const BoundedCallEnd end = wait_for(*done, limit, stop_ends, notice, woken);
  // The flags a signal set are still to be acted on by the program's next wait.
  if (woken) notify_signal_wake();
  if (end == BoundedCallEnd::kReturned) {
    thread.join();
  } else {
    left_running.store(true);
    thread.detach();
  }
  return end;
}

bool call_left_running() { return left_running.load(); }

}  // namespace taston

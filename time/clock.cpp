#include "time/clock.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

#include "process/signal_wake.h"

namespace taston {

namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;

// When ppoll() cannot run: a plain sleep, which only a signal handled on this thread cuts short.
bool sleep_without_wake(std::int64_t deadline_us) {
  const timespec deadline{static_cast<time_t>(deadline_us / kUsPerSecond),
                          static_cast<long>((deadline_us % kUsPerSecond) * 1000)};
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != EINTR;
}

}  // namespace

std::int64_t SteadyClock::now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kUsPerSecond + ts.tv_nsec / 1000;
}

bool SteadyClock::sleep_until_us(std::int64_t deadline_us) {
  // The deadline is absolute: the time left is measured again after every wake-up, so a run of
  // sleeps on one time line does not drift.
  for (;;) {
    const std::int64_t left_us = deadline_us - now_us();
    if (left_us <= 0) return true;
    const timespec timeout{static_cast<time_t>(left_us / kUsPerSecond),
                           static_cast<long>((left_us % kUsPerSecond) * 1000)};
    pollfd wake{signal_wake_fd(), POLLIN, 0};
    const int ready = ppoll(&wake, 1, &timeout, nullptr);
    if (ready > 0 || (ready < 0 && errno == EINTR)) {
      drain_signal_wake();
      return false;
    }
    if (ready < 0) return sleep_without_wake(deadline_us);
  }
}

}  // namespace taston

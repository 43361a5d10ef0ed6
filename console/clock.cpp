#include "console/clock.h"

#include <cerrno>
#include <ctime>

namespace taston {

namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;

}  // namespace

std::int64_t SteadyClock::now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kUsPerSecond + ts.tv_nsec / 1000;
}

void SteadyClock::sleep_until_us(std::int64_t deadline_us) {
  // An absolute deadline: a signal that cuts the sleep short does not stretch the wait, and a
  // run of waits on one time line does not drift.
  if (deadline_us < 0) return;  // long past: the monotonic clock starts near boot
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(deadline_us / kUsPerSecond);
  deadline.tv_nsec = static_cast<long>((deadline_us % kUsPerSecond) * 1000);
  while (now_us() < deadline_us) {
    int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    if (rc != 0 && rc != EINTR) return;
  }
}

}  // namespace taston

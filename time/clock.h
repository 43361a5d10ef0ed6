#pragma once

#include <cstdint>

namespace taston {

// Monotonic time in microseconds: the real clock sleeps; a test's clock (test::VirtualClock) only
// jumps.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_us() = 0;
  // Returns true once now_us() >= deadline_us, false when a signal woke it earlier (the caller
  // sees to what the signal asked for and may sleep again). Never spins.
  virtual bool sleep_until_us(std::int64_t deadline_us) = 0;
};

// CLOCK_MONOTONIC. It sleeps in ppoll() on the signal wake pipe, so that a signal wakes it even
// when another thread handled it or it came just before the sleep.
class SteadyClock final : public Clock {
 public:
  std::int64_t now_us() override;
  bool sleep_until_us(std::int64_t deadline_us) override;
};

}  // namespace taston

#pragma once

#include <cstdint>

namespace taston {

// Monotonic time in microseconds. The real clock sleeps; the virtual one only jumps, so a test
// that waits five seconds costs nothing.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_us() = 0;
  // Returns once now_us() >= deadline_us. Never spins.
  virtual void sleep_until_us(std::int64_t deadline_us) = 0;
};

// CLOCK_MONOTONIC, sleeping with clock_nanosleep(TIMER_ABSTIME).
class SteadyClock final : public Clock {
 public:
  std::int64_t now_us() override;
  void sleep_until_us(std::int64_t deadline_us) override;
};

class VirtualClock final : public Clock {
 public:
  std::int64_t now_us() override { return now_us_; }
  void sleep_until_us(std::int64_t deadline_us) override {
    if (deadline_us > now_us_) now_us_ = deadline_us;
  }
  void advance_us(std::int64_t us) { now_us_ += us; }

 private:
  std::int64_t now_us_ = 0;
};

}  // namespace taston

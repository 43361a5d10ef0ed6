#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "time/clock.h"

namespace taston::test {

// A clock that only jumps, so a test that waits five seconds costs nothing. The test's thread
// moves it; the program's other threads (the sound output's) may read it.
class VirtualClock final : public Clock {
 public:
  std::int64_t now_us() override { return now_us_.load(); }
  bool sleep_until_us(std::int64_t deadline_us) override {
    if (interrupt_at_us_ && deadline_us > *interrupt_at_us_) {
      // A signal arrives during this sleep: time stops there and the sleeper is woken.
      if (*interrupt_at_us_ > now_us_) now_us_ = *interrupt_at_us_;
      interrupt_at_us_.reset();
      std::function<void()> signal = std::move(on_interrupt_);
      on_interrupt_ = nullptr;
      if (signal) signal();
      return false;
    }
    if (deadline_us > now_us_) now_us_ = deadline_us;
    return true;
  }
  void advance_us(std::int64_t us) { now_us_ += us; }
  // The first sleep that would pass time_us stops there, runs signal (standing in for what a
  // signal handler does) and returns false. Once.
  void interrupt_at_us(std::int64_t time_us, std::function<void()> signal = nullptr) {
    interrupt_at_us_ = time_us;
    on_interrupt_ = std::move(signal);
  }

 private:
  std::atomic<std::int64_t> now_us_{0};
  std::optional<std::int64_t> interrupt_at_us_;
  std::function<void()> on_interrupt_;
};

}  // namespace taston::test

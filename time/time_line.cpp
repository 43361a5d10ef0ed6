#include "time/time_line.h"

#include <algorithm>
#include <numeric>

#include "time/sample_time.h"

namespace taston {

TimeLine::TimeLine(Clock& clock, bool real_waits)
    : clock_(clock), real_waits_(real_waits), origin_us_(clock.now_us()) {}

std::int64_t TimeLine::real_now_us() const { return clock_.now_us() - origin_us_; }

void TimeLine::delay(std::uint16_t ms) {
  begin_delay(ms);
  while (!wait_for_line()) {
  }
}

void TimeLine::begin_delay(std::uint16_t ms) {
  delay_start_us_ = line_us_;
  reached_us_ = line_us_;
  line_us_ += static_cast<std::int64_t>(ms) * 1000;
}

bool TimeLine::wait_for_line() {
  if (!real_waits_) return true;
  // The deadline is taken from the line, not from "now", so time spent between waits is absorbed.
  if (stall_limit_us_ <= 0) {
    if (!clock_.sleep_until_us(origin_us_ + line_us_)) return false;
    tell_progress(line_us_);
    return true;
  }
  for (;;) {
    move_on_after_stall();
    if (reached_us_ >= line_us_) return true;
    const std::int64_t step_end_us = std::min(line_us_, reached_us_ + kWatchStepUs);
    const bool slept = clock_.sleep_until_us(origin_us_ + step_end_us);
    if (!slept) {
      // A signal: the clock stands somewhere in the step, or after it if a stall ended there.
      reached_us_ = std::clamp(real_now_us(), reached_us_, step_end_us);
      tell_progress(reached_us_);
      return false;
    }
    reached_us_ = step_end_us;
    tell_progress(reached_us_);
  }
}

void TimeLine::move_on_after_stall() {
  const std::int64_t late_us = real_now_us() - reached_us_;
  if (late_us <= stall_limit_us_) return;
  delay_start_us_ += late_us;
  reached_us_ += late_us;
  line_us_ += late_us;
  stalled_us_ += late_us;
}

void TimeLine::end_delay_now() {
  if (real_waits_) line_us_ = std::clamp(real_now_us(), delay_start_us_, line_us_);
}

void TimeLine::resync() {
  if (!real_waits_) return;
  line_us_ = std::max(line_us_, real_now_us());
  tell_progress(line_us_);
}

namespace {

constexpr std::int64_t kUsPerSecond = 1000000;
// How far one millisecond moves a stamp's remainder on the sample grid (stamp x rate, modulo a
// second) is always a multiple of this step; a remainder below it rounds every whole-millisecond
// offset exactly as the start of the line does.
constexpr std::int64_t kMillisecondStep = std::gcd(kChipRateHz * 1000 % kUsPerSecond, kUsPerSecond);

}  // namespace

std::int64_t TimeLine::aligned_to_chip_samples(std::int64_t time_us) {
  while (time_us * kChipRateHz % kUsPerSecond >= kMillisecondStep) ++time_us;
  return time_us;
}

}  // namespace taston

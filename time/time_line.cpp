#include "time/time_line.h"

#include <algorithm>
#include <numeric>

#include "time/sample_time.h"

namespace taston {

TimeLine::TimeLine(Clock& clock, bool real_waits)
    : clock_(clock), real_waits_(real_waits), origin_us_(clock.now_us()) {}

void TimeLine::configure(const LinePolicy& policy) {
  real_waits_ = policy.real_waits;
  sound_live_ = policy.sound_live;
  lead_allowance_us_ = policy.lead_allowance_us;
  stall_limit_us_ = policy.stall_limit_us;
  tones_ahead_ = policy.tones_ahead;
}

std::int64_t TimeLine::real_now_us() const { return clock_.now_us() - origin_us_; }

LineLink::LineLink(TimeLine& time_line)
    : line(time_line), progress(time_line.progress()), reports(time_line.device_reports()) {}

LinePolicy TimeLine::policy() const {
  return {.real_waits = real_waits_,
          .sound_live = sound_live_,
          .lead_allowance_us = lead_allowance_us_,
          .stall_limit_us = stall_limit_us_,
          .tones_ahead = tones_ahead_};
}

void TimeLine::sleep_until_real_us(std::int64_t real_us) {
  clock_.sleep_until_us(origin_us_ + real_us);
}

void TimeLine::move_on_by(std::int64_t late_us) {
  line_us_ += late_us;
  stalled_us_ += late_us;
}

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
  // A stall below moves the line on past it: what is published stays a point no write precedes.
  progress_.waiting_until(line_us_);
  for (;;) {
    if (stall_limit_us_ > 0) {
      move_on_after_stall();
      if (rule_ && rule_->ends_wait()) {
        // The rest of the tone is not sounded: it ends here, where the real clock stands.
        end_delay_now();
        return true;
      }
    }
    if (rule_ && rule_->waits_ahead()) {
      // The tone is queued at the device whole before it sounds: its waits do not sleep, and
      // what it has written is known at once.
      reached_us_ = line_us_;
      progress_.reached(line_us_);
      progress_.wait_over();
      return true;
    }
    const std::int64_t now_us = real_now_us();
    if (line_us_ - now_us <= lead_allowance_us_) {
      reached_us_ = line_us_;
      progress_.reached(std::min(line_us_, now_us));
      progress_.wait_over();
      return true;
    }
    ++sleeps_;
    const bool slept = clock_.sleep_until_us(origin_us_ + line_us_);
    if (!slept) {
      // A signal: the clock stands somewhere before the deadline, reached in a running process,
      // or much later if a stall ended there (the next look finds that).
      const std::int64_t woke_us = real_now_us();
      if (woke_us - line_us_ <= stall_limit_us_)
        reached_us_ = std::clamp(woke_us, reached_us_, line_us_);
      progress_.reached(std::clamp(woke_us, reached_us_, line_us_));
      progress_.wait_over();
      return false;
    }
    // Woken much later than asked: the process stood still somewhere in the sleep, so the real
    // clock is known to have reached only where the sleep began.
    if (stall_limit_us_ > 0 && real_now_us() - line_us_ > stall_limit_us_ + lateness_allowed_us())
      continue;
    reached_us_ = line_us_;
    if (rule_) rule_->deadline_kept();
  }
}

std::int64_t TimeLine::lateness_allowed_us() const {
  return rule_ ? rule_->lateness_allowed_us() : 0;
}

void TimeLine::move_on_after_stall() {
  if (rule_ && rule_->stall_held()) return;
  const std::int64_t late_us = real_now_us() - reached_us_;
  if (late_us <= stall_limit_us_ + lateness_allowed_us()) return;
  if (rule_ && !rule_->stall_found()) return;
  // The line stands the limit behind the clock after it, as after a wait just that late: the
  // stream's latency still takes the next writes in time.
  const std::int64_t move_us = late_us - stall_limit_us_;
  delay_start_us_ += move_us;
  reached_us_ += move_us;
  line_us_ += move_us;
  stalled_us_ += move_us;
}

void TimeLine::end_delay_now() {
  if (!real_waits_) return;
  // Withdrawn before the clock is read: a reader that saw the wait read an earlier clock.
  progress_.wait_over();
  line_us_ = std::clamp(real_now_us(), delay_start_us_, line_us_);
}

void TimeLine::resync() {
  if (!real_waits_) return;
  line_us_ = std::max(line_us_, real_now_us());
  progress_.reached(line_us_);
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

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
}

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
  // A stall below moves the line on past it: what is published stays a point no write precedes.
  progress_.waiting_until(line_us_);
  for (;;) {
    if (stall_limit_us_ > 0) {
      move_on_after_stall();
      if (tone_broken_off()) {
        // The rest of the tone is not sounded: it ends here, where the real clock stands.
        end_delay_now();
        return true;
      }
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
    if (stall_limit_us_ > 0 && real_now_us() - line_us_ > stall_limit_us_) continue;
    reached_us_ = line_us_;
  }
}

void TimeLine::move_on_after_stall() {
  if (stall_held_) return;
  const std::int64_t late_us = real_now_us() - reached_us_;
  if (late_us <= stall_limit_us_) return;
  if (in_tone_ && !sound_live_) {
    stall_held_ = true;
    return;
  }
  if (in_tone_) stall_unanswered_ = true;
  // The line stands the limit behind the clock after it, as after a wait just that late: the
  // stream's latency still takes the next writes in time.
  const std::int64_t move_us = late_us - stall_limit_us_;
  delay_start_us_ += move_us;
  reached_us_ += move_us;
  line_us_ += move_us;
  stalled_us_ += move_us;
}

bool TimeLine::tone_broken_off() {
  if (!in_tone_ || !sound_live_ || tone_broke_off_us_) return false;
  const std::uint64_t blocks = reports_.blocks();
  const std::int64_t asked_us = real_now_us();
  for (;;) {
    // Read before the breaks: a block played since comes after any break it told of.
    const bool answered = !stall_unanswered_ || reports_.blocks() != blocks ||
                          real_now_us() - asked_us >= kDeviceAnswerUs;
    if (reports_.breaks() != breaks_before_tone_) {
      breaks_before_tone_ = reports_.breaks();
      // A break whose unheard stretch ended before the tone began is not this tone's.
      if (reports_.last_resume_us() >= tone_start_us_) {
        tone_broke_off_us_ = reports_.last_break_us();
        break;
      }
    }
    // After a stall, a block played since would have told of a break.
    if (answered) break;
    clock_.sleep_until_us(origin_us_ + real_now_us() + kDeviceAnswerStepUs);
  }
  stall_unanswered_ = false;
  return tone_broke_off_us_.has_value();
}

void TimeLine::end_delay_now() {
  if (!real_waits_) return;
  // Withdrawn before the clock is read: a reader that saw the wait read an earlier clock.
  progress_.wait_over();
  line_us_ = std::clamp(real_now_us(), delay_start_us_, line_us_);
}

void TimeLine::begin_tone() {
  in_tone_ = true;
  tone_start_us_ = line_us_;
  breaks_before_tone_ = reports_.breaks();
  tone_broke_off_us_.reset();
  stall_held_ = false;
  stall_unanswered_ = false;
}

bool TimeLine::wait_for_stalled_device() {
  if (!sound_live_ || !real_waits_ || stall_limit_us_ == 0) return false;
  const std::int64_t tone_end_us = line_us_;
  const std::int64_t since_us = real_now_us();
  std::optional<std::int64_t> stalled_since_us;
  // The device plays the tone's end a latency later; a server that stopped taking sound keeps it
  // from doing so, and is waited for (a device closed, or one waited for in vain, is not).
  while (reports_.played_until_us() < tone_end_us && !reports_.closed_now() &&
         unanswered_at_blocks_ != reports_.blocks()) {
    const std::int64_t now_us = real_now_us();
    if (reports_.stalled(now_us, kServerStalledUs)) {
      if (!stalled_since_us) stalled_since_us = now_us;
      if (now_us - *stalled_since_us >= kServerWaitUs) {
        unanswered_at_blocks_ = reports_.blocks();
        break;
      }
    } else if (!stalled_since_us && now_us - since_us >= kServerStalledUs + kServerStalledUs) {
      break;  // it plays, and more slowly than it says: nothing to wait for
    }
    clock_.sleep_until_us(origin_us_ + now_us + kDeviceAnswerStepUs);
  }
  if (!stalled_since_us) return false;
  // The line goes on from now: the rest of the sequence comes later by the server's stall.
  const std::int64_t late_us = std::max<std::int64_t>(0, real_now_us() - line_us_);
  line_us_ += late_us;
  stalled_us_ += late_us;
  progress_.reached(line_us_);
  return true;
}

std::optional<std::int64_t> TimeLine::end_tone() {
  // A server that stopped taking sound in the tone (the program ran on) is waited for here, so
  // that the tone's fate is known before the next symbol: its sound after the break is kept
  // silent, and a tone that did not sound long enough is sent again once the server plays.
  if (wait_for_stalled_device() && in_tone_ && !tone_broke_off_us_ &&
      reports_.breaks() != breaks_before_tone_ && reports_.last_resume_us() >= tone_start_us_) {
    // What its server held of the tone was played after the gap, or not at all.
    tone_broke_off_us_ = reports_.last_break_us() - reports_.server_holds_us();
  }
  in_tone_ = false;
  if (stall_held_ && real_waits_) {
    // The line catches up with the real clock after the tone.
    const std::int64_t late_us = std::max<std::int64_t>(0, real_now_us() - line_us_);
    line_us_ += late_us;
    stalled_us_ += late_us;
  }
  stall_held_ = false;
  return tone_broke_off_us_;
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

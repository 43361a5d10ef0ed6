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
    if (in_tone_ && tones_ahead_) {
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
    if (stall_limit_us_ > 0 && real_now_us() - line_us_ > stall_limit_us_ + played_lag_us_)
      continue;
    reached_us_ = line_us_;
    played_lag_us_ = 0;
  }
}

void TimeLine::move_on_after_stall() {
  if (stall_held_) return;
  const std::int64_t late_us = real_now_us() - reached_us_;
  if (late_us <= stall_limit_us_ + played_lag_us_) return;
  played_lag_us_ = 0;
  if (in_tone_ && !sound_live_) {
    stall_held_ = true;
    return;
  }
  if (in_tone_) stall_unanswered_ = true;
  delay_start_us_ += late_us;
  reached_us_ += late_us;
  line_us_ += late_us;
  stalled_us_ += late_us;
}

bool TimeLine::tone_broken_off() {
  // A tone made ahead is decided at its end, once the device has played it.
  if (!in_tone_ || !sound_live_ || tones_ahead_ || tone_broke_off_us_) return false;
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
  played_lag_us_ = 0;
}

bool TimeLine::wait_for_stalled_device() {
  if (!sound_live_ || !real_waits_ || stall_limit_us_ == 0) return false;
  const std::int64_t tone_end_us = line_us_;
  // A tone made ahead is played once the real clock reaches it: how slowly the device plays
  // counts from there.
  const std::int64_t since_us = tones_ahead_ ? std::max(real_now_us(), tone_end_us) : real_now_us();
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

bool TimeLine::tone_cut_by_break(std::int64_t tone_end_us) const {
  return reports_.breaks() != breaks_before_tone_ && reports_.last_resume_us() >= tone_start_us_ &&
         reports_.last_break_us() < tone_end_us;
}

std::optional<std::int64_t> TimeLine::end_tone(std::int64_t silence_us) {
  if (tones_ahead_ && in_tone_) {
    // Nothing that sounds is written in the silence after the tone: its release is queued too.
    if (real_waits_) progress_.reached(line_us_ + silence_us);
    // The tone was queued whole: its fate is known once the device has played its end (or found
    // its server stalled in it). A stop of the program that the queue covered broke nothing; one
    // that outlasted it, or a stall of the server, the device reports as a break.
    const std::int64_t tone_end_us = line_us_;
    const bool waited = wait_for_stalled_device();
    if (tone_cut_by_break(tone_end_us)) {
      tone_broke_off_us_ = reports_.last_break_us() - reports_.server_holds_us();
    }
    if (!waited && sound_live_ && real_waits_) {
      played_lag_us_ = std::clamp<std::int64_t>(real_now_us() - line_us_, 0, kPlayedLagLimitUs);
    }
    in_tone_ = false;
    stall_held_ = false;
    return tone_broke_off_us_;
  }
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

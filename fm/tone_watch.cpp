#include "fm/tone_watch.h"

#include <algorithm>

namespace taston {

ToneWatch::ToneWatch(TimeLine& line)
    : line_(line), reports_(line.device_reports()), replaced_(line.stall_rule()) {
  line_.follow(this);
}

ToneWatch::~ToneWatch() {
  if (line_.stall_rule() == this) line_.follow(replaced_);
}

bool ToneWatch::stall_found() {
  played_lag_us_ = 0;
  if (in_tone_ && !line_.policy().sound_live) {
    stall_held_ = true;
    return false;
  }
  if (in_tone_) stall_unanswered_ = true;
  return true;
}

bool ToneWatch::tone_broken_off() {
  const LinePolicy policy = line_.policy();
  // A tone made ahead is decided at its end, once the device has played it.
  if (!in_tone_ || !policy.sound_live || policy.tones_ahead || tone_broke_off_us_) return false;
  const std::uint64_t blocks = reports_.blocks();
  const std::int64_t asked_us = line_.real_now_us();
  for (;;) {
    // Read before the breaks: a block played since comes after any break it told of.
    const bool answered = !stall_unanswered_ || reports_.blocks() != blocks ||
                          line_.real_now_us() - asked_us >= kDeviceAnswerUs;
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
    line_.sleep_until_real_us(line_.real_now_us() + kDeviceAnswerStepUs);
  }
  stall_unanswered_ = false;
  return tone_broke_off_us_.has_value();
}

void ToneWatch::begin_tone() {
  in_tone_ = true;
  tone_start_us_ = line_.now_us();
  breaks_before_tone_ = reports_.breaks();
  tone_broke_off_us_.reset();
  stall_held_ = false;
  stall_unanswered_ = false;
  played_lag_us_ = 0;
}

bool ToneWatch::wait_for_stalled_device() {
  const LinePolicy policy = line_.policy();
  if (!policy.sound_live || !policy.real_waits || policy.stall_limit_us == 0) return false;
  const std::int64_t tone_end_us = line_.now_us();
  // A tone made ahead is played once the real clock reaches it: how slowly the device plays
  // counts from there.
  const std::int64_t since_us =
      policy.tones_ahead ? std::max(line_.real_now_us(), tone_end_us) : line_.real_now_us();
  std::optional<std::int64_t> stalled_since_us;
  // The device plays the tone's end a latency later; a server that stopped taking sound keeps it
  // from doing so, and is waited for (a device closed, or one waited for in vain, is not).
  while (reports_.played_until_us() < tone_end_us && !reports_.closed_now() &&
         unanswered_at_blocks_ != reports_.blocks()) {
    const std::int64_t now_us = line_.real_now_us();
    if (reports_.stalled(now_us, kServerStalledUs)) {
      if (!stalled_since_us) stalled_since_us = now_us;
      if (now_us - *stalled_since_us >= kServerWaitUs) {
        unanswered_at_blocks_ = reports_.blocks();
        break;
      }
    } else if (!stalled_since_us && now_us - since_us >= kServerStalledUs + kServerStalledUs) {
      break;  // it plays, and more slowly than it says: nothing to wait for
    }
    line_.sleep_until_real_us(now_us + kDeviceAnswerStepUs);
  }
  if (!stalled_since_us) return false;
  // The line goes on from now: the rest of the sequence comes later by the server's stall.
  line_.move_on_by(std::max<std::int64_t>(0, line_.real_now_us() - line_.now_us()));
  line_.publish_reached(line_.now_us());
  return true;
}

bool ToneWatch::tone_cut_by_break(std::int64_t tone_end_us) const {
  return reports_.breaks() != breaks_before_tone_ && reports_.last_resume_us() >= tone_start_us_ &&
         reports_.last_break_us() < tone_end_us;
}

std::optional<std::int64_t> ToneWatch::end_tone(std::int64_t silence_us) {
  const LinePolicy policy = line_.policy();
  if (policy.tones_ahead && in_tone_) {
    // Nothing that sounds is written in the silence after the tone: its release is queued too.
    if (policy.real_waits) line_.publish_reached(line_.now_us() + silence_us);
    // The tone was queued whole: its fate is known once the device has played its end (or found
    // its server stalled in it). A stop of the program that the queue covered broke nothing; one
    // that outlasted it, or a stall of the server, the device reports as a break.
    const std::int64_t tone_end_us = line_.now_us();
    const bool waited = wait_for_stalled_device();
    if (tone_cut_by_break(tone_end_us)) {
      tone_broke_off_us_ = reports_.last_break_us() - reports_.server_holds_us();
    }
    if (!waited && policy.sound_live && policy.real_waits) {
      played_lag_us_ =
          std::clamp<std::int64_t>(line_.real_now_us() - line_.now_us(), 0, kPlayedLagLimitUs);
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
  if (stall_held_ && policy.real_waits) {
    // The line catches up with the real clock after the tone.
    line_.move_on_by(std::max<std::int64_t>(0, line_.real_now_us() - line_.now_us()));
  }
  stall_held_ = false;
  return tone_broke_off_us_;
}

}  // namespace taston

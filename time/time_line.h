#pragma once

#include <cstdint>

#include "time/clock.h"
#include "time/device_reports.h"
#include "time/line_link.h"
#include "time/line_progress.h"
#include "time/stall_rule.h"

namespace taston {

// How the line waits: what the machine it runs is made of decides it.
struct LinePolicy {
  // false (a recording made without a listener): delay() only advances the line.
  bool real_waits = true;
  // Whether the sound is heard as it is made (a sound device), not only made from the stamps
  // afterwards (a recording): see the player's ToneWatch (fm/tone_watch.h).
  bool sound_live = false;
  // How far the line may run ahead of the real clock without a wait sleeping (0: every wait
  // sleeps to its end). Writes that are stamped and queued (the emulated card) may be made that
  // much early, so that the short waits between a tone's register writes cost no wake-up.
  std::int64_t lead_allowance_us = 0;
  // How late a wait may find the real clock before it counts as a stall (the program was
  // stopped, the machine did not run it): then the line moves on by the lateness less the limit,
  // so that it stands the limit behind the clock, as after a wait that was late by just the
  // limit, and the rest of the sequence comes that much later instead of the writes of every
  // deadline that passed meanwhile coming at once (a busy machine's wake-up just over the limit
  // then costs only its excess). 0 never moves the line.
  std::int64_t stall_limit_us = 0;
  // The sound device queues sound ahead at its server (seconds of it): a tone's writes, from its
  // first through its key-offs, are made at once when it begins, so that the whole tone is queued
  // before it sounds and a stop of the program in it cuts nothing. The line then runs ahead of the
  // real clock by the tone's length and sleeps only in the silence after it; the tone's end waits
  // until the device has played it (see ToneWatch::end_tone(), fm/tone_watch.h).
  bool tones_ahead = false;
};

// The machine's running time line, in microseconds since the program started. Every delay moves
// it on by exactly its length, so a run of waits never drifts; chip writes are stamped with it.
class TimeLine {
 public:
  // With real_waits false (a recording made without a listener) delay() only advances the line.
  TimeLine(Clock& clock, bool real_waits);

  std::int64_t now_us() const { return line_us_; }
  // The real clock on the same scale (microseconds since the line's origin).
  std::int64_t real_now_us() const;
  // Set once the machine's sound and ports are known, before the first wait; until then the line
  // waits as it was made to, with no lead and no stall limit.
  void configure(const LinePolicy& policy);
  // How far the line has come, published for the audio side's thread (it renders the recording
  // and sees to the device as the session goes on); the line itself calls nothing. The sound's
  // threads reach it, and the device's reports, through a LineLink.
  LineProgress& progress() { return progress_; }
  const LineProgress& progress() const { return progress_; }
  // How far the line has moved on in all for stalls.
  std::int64_t stalled_us() const { return stalled_us_; }
  // How many times a wait has slept (a benchmark's figure).
  std::uint64_t sleeps() const { return sleeps_; }

  // Advances the line by ms and, with real waits, sleeps until the real clock has reached it,
  // whatever signals come meanwhile.
  void delay(std::uint16_t ms);

  // The same delay in steps, for a caller that sees to signals while it waits:
  // begin_delay() advances the line; wait_for_line() sleeps toward it and returns false when a
  // signal woke it first; end_delay_now() then ends the delay where the real clock stands (never
  // before the delay began), so that what is written next is stamped with the moment it happens.
  void begin_delay(std::uint16_t ms);
  bool wait_for_line();
  void end_delay_now();

  // The policy for the tone under way, which the waits ask what a stall means (none: every
  // stall moves the line on at once). Not owned; the rule's owner takes it off before it goes.
  void follow(StallRule* rule) { rule_ = rule; }
  StallRule* stall_rule() const { return rule_; }
  // The policy the line waits by.
  LinePolicy policy() const;
  // For the rule: how it sleeps a step on the real clock (until real_us on the line's scale),
  // moves the line on by late_us for a stall, and publishes that no write will be stamped
  // before line_us.
  void sleep_until_real_us(std::int64_t real_us);
  void move_on_by(std::int64_t late_us);
  void publish_reached(std::int64_t line_us) { progress_.reached(line_us); }

  // What the sound device's thread reports of what it really played.
  DeviceReports& device_reports() { return reports_; }
  const DeviceReports& device_reports() const { return reports_; }

  // After a key read that had to block: the line catches up with the real clock (never goes back).
  // Without real waits the line stays where it is.
  void resync();

  // After every key read: moves the line on (by at most 0.53 ms) to a moment with the same
  // position between two chip samples as the line's start. Every whole-millisecond wait from
  // there then ends on the same sample offset, so a key's writes reach the chip at the same
  // offsets from its first write whenever the key came.
  void align_to_chip_samples() { line_us_ = aligned_to_chip_samples(line_us_); }
  // The first such moment at or after time_us.
  static std::int64_t aligned_to_chip_samples(std::int64_t time_us);

 private:
  Clock& clock_;
  bool real_waits_;
  std::int64_t origin_us_;
  std::int64_t line_us_ = 0;
  std::int64_t delay_start_us_ = 0;
  // During a delay: the point of the line the real clock has been seen to reach.
  std::int64_t reached_us_ = 0;
  std::int64_t stall_limit_us_ = 0;
  bool sound_live_ = false;
  std::int64_t lead_allowance_us_ = 0;
  bool tones_ahead_ = false;
  std::int64_t stalled_us_ = 0;
  std::uint64_t sleeps_ = 0;

  StallRule* rule_ = nullptr;

  DeviceReports reports_;
  LineProgress progress_;

  // Moves the line on by what the real clock is later than reached_us_ beyond the limit (unless
  // the rule holds the stall).
  void move_on_after_stall();
  std::int64_t lateness_allowed_us() const;
};

}  // namespace taston

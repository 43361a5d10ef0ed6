#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "time/clock.h"
#include "time/device_reports.h"
#include "time/line_progress.h"

namespace taston {

// How the line waits: what the machine it runs is made of decides it.
struct LinePolicy {
  // false (a recording made without a listener): delay() only advances the line.
  bool real_waits = true;
  // Whether the sound is heard as it is made (a sound device), not only made from the stamps
  // afterwards (a recording): see TimeLine::begin_tone().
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
  // and sees to the device as the session goes on); the line itself calls nothing.
  LineProgress& progress() const { return progress_; }
  // How far the line has moved on in all for stalls.
  std::int64_t stalled_us() const { return stalled_us_; }
  // After a stall in a tone with live sound, how long the line waits at most (in steps) for the
  // device to play again and tell whether its sound broke off too.
  static constexpr std::int64_t kDeviceAnswerUs = 100000;
  static constexpr std::int64_t kDeviceAnswerStepUs = 1000;
  // With live sound, an open device that has asked for nothing for this long while the program
  // ran has a server that stopped taking sound (a device asks every 5 to 43 ms); a tone's end
  // waits for it at most kServerWaitUs.
  static constexpr std::int64_t kServerStalledUs = 100000;
  static constexpr std::int64_t kServerWaitUs = 3500000;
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

  // A tone sounds from its first key-on to its last key-off; the caller marks the span. A stall
  // inside it is handled so that no receiver hears a tone in two pieces: with live sound, a
  // stall that broke the device's sound off in the tone ends the wait it is found in at once
  // (the device keeps the rest of the tone silent: see DeviceFeed), and end_tone() says where
  // the sound broke off; without live sound nothing was heard in pieces, and the stall is taken
  // up when the tone ends, so that the recording keeps the whole tone and the stall becomes
  // silence after it.
  void begin_tone();
  std::optional<std::int64_t> end_tone();

  // The sound device's thread reports here what it really played (it holds the line as const:
  // the reports are its only way in).
  DeviceReports& device_reports() const { return reports_; }

  // A tone sent again although a receiver may have taken the piece of it that sounded before a
  // stall cut it (see the player): kept for the lines after the end.
  struct RepeatRisk {
    std::uint8_t symbol;      // as echoed
    std::int64_t cut_at_us;   // where its sound broke off, on the line
    std::int64_t sounded_us;  // how much of it had sounded
  };
  void note_repeat_risk(const RepeatRisk& risk) { repeat_risks_.push_back(risk); }
  const std::vector<RepeatRisk>& repeat_risks() const { return repeat_risks_; }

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
  std::int64_t stalled_us_ = 0;
  std::uint64_t sleeps_ = 0;

  // The tone in progress.
  bool in_tone_ = false;
  std::int64_t tone_start_us_ = 0;
  std::uint64_t breaks_before_tone_ = 0;
  // Where the device's sound broke off in the tone.
  std::optional<std::int64_t> tone_broke_off_us_;
  // A stall found in the tone without live sound, taken up at its end.
  bool stall_held_ = false;
  // With live sound: a stall was found in the tone, and the device has not yet told whether it
  // stopped too.
  bool stall_unanswered_ = false;
  // The device's block count when a stalled server was last waited for in vain (-1: never).
  std::uint64_t unanswered_at_blocks_ = ~std::uint64_t{0};

  std::vector<RepeatRisk> repeat_risks_;

  mutable DeviceReports reports_;
  mutable LineProgress progress_;

  // Moves the line on by what the real clock is later than reached_us_ beyond the limit (in a
  // tone without live sound: notes it for the tone's end).
  void move_on_after_stall();
  // With live sound in a tone: whether the device's sound broke off in it. After a stall the
  // device is given a moment to run again and tell (it is stopped with the program).
  bool tone_broken_off();
  // With live sound: waits while the device's server takes no sound (see end_tone), then moves
  // the line on by the wait; whether it did.
  bool wait_for_stalled_device();
};

}  // namespace taston

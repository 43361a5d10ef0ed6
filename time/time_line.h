#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "time/clock.h"

namespace taston {

// The machine's running time line, in microseconds since the program started. Every delay moves
// it on by exactly its length, so a run of waits never drifts; chip writes are stamped with it.
class TimeLine {
 public:
  // With real_waits false (a recording made without a listener) delay() only advances the line.
  TimeLine(Clock& clock, bool real_waits);

  std::int64_t now_us() const { return line_us_; }
  // The real clock on the same scale (microseconds since the line's origin).
  std::int64_t real_now_us() const;
  // Decided once the sound output is known: nobody listens live, so nothing need wait.
  void set_real_waits(bool real_waits) { real_waits_ = real_waits; }

  // How late a wait may find the real clock before it counts as a stall (the program was
  // stopped, the machine did not run it): then the line moves on by the lateness before anything
  // is written, so the rest of the sequence comes that much later and every tone and gap keeps
  // its length, instead of the writes of every deadline that passed meanwhile coming at once.
  // 0 (the default) never moves the line. A real wait with a limit is watched in steps, so a
  // stall in the middle of a tone is seen where it began and the tone's rest is kept.
  void set_stall_limit_us(std::int64_t limit_us) { stall_limit_us_ = limit_us; }
  static constexpr std::int64_t kWatchStepUs = 5000;
  // Told each point of the line that the real clock has reached while waiting (a key read that
  // waits included); no write is ever stamped before it afterwards.
  using ProgressListener = std::function<void(std::int64_t line_us)>;
  void set_progress_listener(ProgressListener listener) { progress_ = std::move(listener); }
  // How far the line has moved on in all for stalls.
  std::int64_t stalled_us() const { return stalled_us_; }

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
  std::int64_t stalled_us_ = 0;
  ProgressListener progress_;

  // Moves the line on when the real clock is later than reached_us_ by more than the limit.
  void move_on_after_stall();
  void tell_progress(std::int64_t line_us) const {
    if (progress_) progress_(line_us);
  }
};

}  // namespace taston

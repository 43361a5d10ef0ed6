/*
 * Works out the timer flags from timestamps instead of counting ticks. Each write first settles
 * both timers up to its time and then changes their state. A status read changes nothing and adds
 * in any overflow that has come due since.
 */
#include "ports/opl_timers.h"

namespace taston {

bool OplTimers::Timer::flag_at(std::int64_t time_us) const {
  return flag || (running && !masked && next_overflow_us <= time_us);
}

void OplTimers::Timer::advance(std::int64_t time_us) {
  if (!running || next_overflow_us > time_us) return;
  if (!masked) flag = true;
  // The counter reloads from the preset at every overflow; skip all overflows up to time_us.
  const std::int64_t period = period_us();
  // With a period of 80, an overflow due at 80 and time_us at 100, 20 / 80 + 1 gives one period,
  // so the next falls at 160. An overflow due exactly at time_us counts as past.
  next_overflow_us += ((time_us - next_overflow_us) / period + 1) * period;
}

void OplTimers::Timer::start(std::int64_t time_us) {
  if (running) return;  // a start bit written again does not reload a running counter
  running = true;
  next_overflow_us = time_us + period_us();
}

void OplTimers::write(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) {
  // Overflows before this write must be judged by the old mask, preset and run state: a stop at
  // 100 keeps the flag raised at 80.
  timer1_.advance(time_us);
  timer2_.advance(time_us);
  switch (reg) {
    case Opl2::kTimer1Preset:
      // In a running timer the pending overflow stays where it is; the new preset first counts in
      // the period after it.
      timer1_.preset = value;
      break;
    case Opl2::kTimer2Preset:
      timer2_.preset = value;
      break;
    case Opl2::kTimerControl:
      if (value & Opl2::kTimerResetFlags) {
        timer1_.flag = false;
        timer2_.flag = false;
        break;
      }
      timer1_.masked = (value & Opl2::kTimerMask1) != 0;
      timer2_.masked = (value & Opl2::kTimerMask2) != 0;
      if (value & Opl2::kTimerStart1) {
        timer1_.start(time_us);
      } else {
        timer1_.running = false;
      }
      if (value & Opl2::kTimerStart2) {
        timer2_.start(time_us);
      } else {
        timer2_.running = false;
      }
      break;
    default:
      break;
  }
}

std::uint8_t OplTimers::status(std::int64_t time_us) const {
  std::uint8_t status = Opl2::kStatusOpl2Bits;
  if (timer1_.flag_at(time_us)) status |= Opl2::kStatusTimer1;
  if (timer2_.flag_at(time_us)) status |= Opl2::kStatusTimer2;
  if (status & (Opl2::kStatusTimer1 | Opl2::kStatusTimer2)) status |= Opl2::kStatusAny;
  return status;
}

}  // namespace taston

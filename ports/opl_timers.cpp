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
  next_overflow_us += ((time_us - next_overflow_us) / period + 1) * period;
}

void OplTimers::Timer::start(std::int64_t time_us) {
  if (running) return;  // a start bit written again does not reload a running counter
  running = true;
  next_overflow_us = time_us + period_us();
}

void OplTimers::write(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) {
  timer1_.advance(time_us);
  timer2_.advance(time_us);
  switch (reg) {
    case kPreset1Register:
      timer1_.preset = value;
      break;
    case kPreset2Register:
      timer2_.preset = value;
      break;
    case kControlRegister:
      if (value & kControlResetFlags) {
        timer1_.flag = false;
        timer2_.flag = false;
        break;
      }
      timer1_.masked = (value & kControlMask1) != 0;
      timer2_.masked = (value & kControlMask2) != 0;
      if (value & kControlStart1) {
        timer1_.start(time_us);
      } else {
        timer1_.running = false;
      }
      if (value & kControlStart2) {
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
  std::uint8_t status = kStatusOpl2Bits;
  if (timer1_.flag_at(time_us)) status |= kStatusTimer1;
  if (timer2_.flag_at(time_us)) status |= kStatusTimer2;
  if (status & (kStatusTimer1 | kStatusTimer2)) status |= kStatusAny;
  return status;
}

}  // namespace taston

#pragma once

#include <cstdint>

#include "chip/registers.h"

namespace taston {

// The two timers of an OPL2 and the status byte they drive (registers 02h-04h, chip/registers.h);
// no sound. Time is given by the caller, in microseconds on the machine time line, and must not
// go back.
class OplTimers {
 public:
  // Any register may be passed; only 02h-04h matter here.
  void write(std::int64_t time_us, std::uint8_t reg, std::uint8_t value);
  std::uint8_t status(std::int64_t time_us) const;

 private:
  struct Timer {
    std::int64_t step_us = 0;
    std::uint8_t preset = 0;
    bool running = false;
    bool masked = false;
    bool flag = false;
    std::int64_t next_overflow_us = 0;  // while running

    std::int64_t period_us() const { return (256 - preset) * step_us; }
    // Whether the flag is set once the line reaches time_us.
    bool flag_at(std::int64_t time_us) const;
    // Brings flag and next overflow up to time_us.
    void advance(std::int64_t time_us);
    void start(std::int64_t time_us);
  };

  Timer timer1_{.step_us = Opl2::kTimer1StepUs};
  Timer timer2_{.step_us = Opl2::kTimer2StepUs};
};

}  // namespace taston

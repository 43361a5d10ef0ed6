#pragma once

#include <cstdint>

namespace taston {

// The two timers of an OPL2 and the status byte they drive; no sound. Time is given by the
// caller, in microseconds on the machine time line, and must not go back.
//
//   02h  xxxxxxxx  timer 1 preset: overflows after (256 - preset) steps of 80 us
//   03h  xxxxxxxx  timer 2 preset: overflows after (256 - preset) steps of 320 us
//   04h  x-------  reset both flags (the other bits of such a write are ignored)
//        -x------  mask timer 1: its overflow does not set its flag
//        --x-----  mask timer 2
//        ------x-  start (1) or stop (0) timer 2
//        -------x  start (1) or stop (0) timer 1
//
//   status  x-------  either flag set
//           -x------  timer 1 flag
//           --x-----  timer 2 flag
//           -----xx-  always 1 on an OPL2
class OplTimers {
 public:
  static constexpr std::uint8_t kPreset1Register = 0x02;
  static constexpr std::uint8_t kPreset2Register = 0x03;
  static constexpr std::uint8_t kControlRegister = 0x04;

  static constexpr std::uint8_t kControlResetFlags = 0x80;
  static constexpr std::uint8_t kControlMask1 = 0x40;
  static constexpr std::uint8_t kControlMask2 = 0x20;
  static constexpr std::uint8_t kControlStart2 = 0x02;
  static constexpr std::uint8_t kControlStart1 = 0x01;

  static constexpr std::uint8_t kStatusAny = 0x80;
  static constexpr std::uint8_t kStatusTimer1 = 0x40;
  static constexpr std::uint8_t kStatusTimer2 = 0x20;
  static constexpr std::uint8_t kStatusOpl2Bits = 0x06;

  static constexpr std::int64_t kTimer1StepUs = 80;
  static constexpr std::int64_t kTimer2StepUs = 320;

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

  Timer timer1_{.step_us = kTimer1StepUs};
  Timer timer2_{.step_us = kTimer2StepUs};
};

}  // namespace taston

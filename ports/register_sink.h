#pragma once

#include <cstdint>

#include "chip/registers.h"

namespace taston {

// A register write at its time on the machine time line: what a RegisterSink receives.
struct TimedWrite {
  std::int64_t time_us;
  std::uint8_t reg;
  std::uint8_t value;
  bool operator==(const TimedWrite&) const = default;
};

// Receives each chip register write with its time on the machine time line, so that it takes
// effect at that sample of the sound.
class RegisterSink {
 public:
  virtual ~RegisterSink() = default;
  virtual void write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) = 0;
};

}  // namespace taston

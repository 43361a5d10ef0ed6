#pragma once

#include <cstdint>

namespace taston {

// Receives each chip register write with its time on the machine time line, so that it takes
// effect at that sample of the sound.
class RegisterSink {
 public:
  virtual ~RegisterSink() = default;
  virtual void write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) = 0;
};

}  // namespace taston

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace taston {

// The OPL2 synthesis itself (Nuked OPL3 run in its OPL2 mode), one mono sample per chip sample
// (kChipRateHz, time/sample_time.h). It knows nothing of time: a write takes effect at the next
// sample generated. The timers and the status byte are not here (the chip core ignores registers
// 02h-04h).
class OplCore {
 public:
  OplCore();
  ~OplCore();
  // The chip as it is now, to go on from here in more than one way (a test tries the writes
  // of several timings from one state).
  OplCore(const OplCore& other);
  OplCore& operator=(const OplCore&) = delete;

  // Power-on state: every register 0, every envelope fully attenuated.
  void reset();
  void write(std::uint8_t reg, std::uint8_t value);
  void generate(std::int16_t* mono, std::size_t count);

 private:
  struct Chip;
  std::unique_ptr<Chip> chip_;
};

}  // namespace taston

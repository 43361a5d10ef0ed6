#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/chip_path.h"

namespace taston {

namespace opl2 {
class Chip;
}

// The OPL2's synthesis, one mono sample per chip sample (kChipRateHz, chip/rate.h), by
// the path chosen: the program's own core or the library's Nuked OPL3 in its OPL2 mode (see
// ChipPath). It knows nothing of time: a write takes effect at the next sample generated. The
// timers and the status byte are not here (the synthesis ignores registers 02h-04h).
class OplCore {
 public:
  explicit OplCore(ChipPath path = ChipPath::core);
  ~OplCore();
  // The chip as it is now, to go on from here in more than one way (a test tries the writes
  // of several timings from one state).
  OplCore(const OplCore& other);
  OplCore& operator=(const OplCore&) = delete;

  // Power-on state: every register 0, every envelope off.
  void reset();
  void write(std::uint8_t reg, std::uint8_t value);
  void generate(std::int16_t* mono, std::size_t count);

  ChipPath path() const { return path_; }
  // Every envelope off, rhythm off: no sound until a key-on is written (the full path asks a
  // shadow of the core given the same writes, not the library's state).
  bool silent() const;
  // On the core: how many of the samples generated so far came from its closed form of silence.
  std::uint64_t silent_samples() const;

 private:
  struct Library;

  ChipPath path_;
  std::unique_ptr<opl2::Chip> core_;
  std::unique_ptr<Library> library_;
};

}  // namespace taston

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/chip_path.h"

namespace taston {

// The OPL2 synthesis itself (Nuked OPL3 run in its OPL2 mode), one mono sample per chip sample
// (kChipRateHz, time/sample_time.h). It knows nothing of time: a write takes effect at the next
// sample generated. The timers and the status byte are not here (the chip core ignores registers
// 02h-04h).
class OplCore {
 public:
  explicit OplCore(ChipPath path = default_path());
  ~OplCore();
  // The chip as it is now, to go on from here in more than one way (a test tries the writes
  // of several timings from one state); the copy takes the same path or the one given.
  OplCore(const OplCore& other);
  OplCore(const OplCore& other, ChipPath path);
  OplCore& operator=(const OplCore&) = delete;

  // Power-on state: every register 0, every envelope fully attenuated.
  void reset();
  void write(std::uint8_t reg, std::uint8_t value);
  // Any register of the OPL3 the core emulates, the second bank and the mode registers
  // (100h-1FFh) too, which no OPL2 program reaches: for tests of states beyond the OPL2's.
  void write_opl3(std::uint16_t reg, std::uint8_t value);
  void generate(std::int16_t* mono, std::size_t count);

  // The path chips made from now on take (TASTON_CHIP=full asks for the full one).
  static void set_default_path(ChipPath path);
  static ChipPath default_path();
  // Whether the skip gave exactly the library's samples and state when it was tried against
  // the library at start-up; when not, every chip takes the full path and skip_check_report()
  // says what differed.
  static bool skip_verified();
  static const std::string& skip_check_report();

  // The path this chip takes: the full one if asked for or if the skip failed its check.
  ChipPath path() const { return path_; }
  // Every envelope off, rhythm off, no write waiting: no sound until a key-on is written.
  bool silent() const;
  // The whole state as bytes, its pointers into itself as offsets: equal for chips in the same
  // state.
  std::vector<std::byte> state_image() const;
  // How many of the samples generated so far the skip made.
  std::uint64_t skipped_samples() const { return skipped_samples_; }

 private:
  struct Chip;
  void generate_full(std::int16_t* mono, std::size_t count);

  std::unique_ptr<Chip> chip_;
  ChipPath path_;
  std::uint64_t skipped_samples_ = 0;
};

}  // namespace taston

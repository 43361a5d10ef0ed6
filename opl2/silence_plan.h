#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opl2/operator.h"
#include "opl2/stretch_step.h"

namespace taston::opl2 {

// Silence in closed form. A chip whose every envelope is off (rhythm mode off) is not quiet: each
// sine operator still gives its sign bit, 0 or -1, and the mix of those bits is 0, -1 or -2.
// What holds while it is silent, and what the plan stands on:
// - Nothing but a key-on ends the silence; no envelope steps (each stays at 1FFh).
// - Every phase turns by a fixed increment a sample, until a write or a vibrato step (with
//   vibrato the increment is fixed within one of the eight 1024-sample vibrato steps).
// - A moving operator's output is the sign of its phase, bit 18, of the phase less 512 (one step
//   of the wave) while its modulator gives -1; it flips where that crosses the next multiple of a
//   half period, found by a division. Between flips the mix stands still, so the samples up to a
//   flip are filled.
// - The flips come in the chip's order: a carrier's follow its modulator's, which move its sign
//   within the sample they happen in.
// - Operators whose output cannot change (waveform 1-3, or a standing sine) only turn their
//   phases: the plan keeps their increments and moves them at the end.
// Where these do not hold the plan is not made and every sample is computed: feedback turns the
// sign back into the phase (it can oscillate, no closed form); an operator at or after the mix
// (15-17) that moves is taken a sample late by it; an increment of a half period or more steps
// over flips; a waveform other than the sine. The results are the library's to the bit
// (tests/chip_core_test.cpp, fuzz/fuzz_chip_core.cpp).
class SilencePlan {
 public:
  // Whether the plan holds at this vibrato position: it was made, and since then no write came
  // and the vibrato (where an operator uses it) has not stepped.
  bool holds(std::uint8_t vibrato_position) const {
    return valid_ && (!uses_vibrato_ || vibrato_position_ == vibrato_position);
  }
  bool uses_vibrato() const { return uses_vibrato_; }
  void forget() { valid_ = false; }

  // Plans the silence from a stretch's steps (count of them: the operators that move, every
  // envelope off), the fixed operators' part of the mix and every operator's increment; false
  // where the closed form does not give it (above).
  bool make(const std::array<Operator, kOperators>& ops, const StretchStep* steps, int count,
            int fixed_mix, const std::array<std::uint32_t, kOperators>& increments,
            bool uses_vibrato, std::uint8_t vibrato_position);

  // length samples of the planned silence into mono, moving the operators on; the standing
  // operators' phases too unless the caller sees to them (standing_done).
  void run(std::array<Operator, kOperators>& ops, std::int16_t* mono, std::size_t length,
           bool standing_done) const;

 private:
  // An operator whose sign moves.
  struct Mover {
    std::uint8_t op;
    std::int8_t from;  // the mover modulating it, or -1
    std::int8_t fixed_modulation;
    std::int8_t weight;
    std::uint32_t increment;
  };

  bool valid_ = false;
  bool uses_vibrato_ = false;
  std::uint8_t vibrato_position_ = 0;
  int fixed_mix_ = 0;
  int movers_ = 0;
  std::array<Mover, kOperators> mover_;
  int standing_ = 0;  // the other operators: their phase moves, their output stays
  std::array<std::uint8_t, kOperators> standing_op_;
  std::array<std::uint32_t, kOperators> standing_increment_;
};

}  // namespace taston::opl2

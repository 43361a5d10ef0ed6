#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/nuked_chip.h"

namespace taston::nuked {

// Silence in closed form. A chip with every envelope off, rhythm mode off and no buffered write
// pending stays so until a key-on is written; its state then moves only in ways that can be
// computed for any number of samples at once (timer, tremolo and vibrato positions, noise,
// phases), and its output is the sign bit of the few slots with a sign-keeping waveform: 0, -1
// or -2, not zero. skip_silence produces exactly the samples and the state that as many calls
// of OPL3_Generate would.

// Envelopes off, rhythm off, no buffered write waiting.
bool is_silent(const opl3_chip& chip);

// What the skip needs of a silent chip, read once for a stretch of silence.
struct SilencePlan {
  struct Slot {
    std::uint8_t index;
    std::uint8_t sign;     // how the phase gives the sign bit (kSign* in silent_skip.cpp)
    std::int8_t mod_from;  // the slot whose output modulates this one's phase, or -1
    std::uint32_t phase;
    std::uint32_t increment;
  };
  // Every slot in the order the chip computes them, split where the mono mix is taken.
  std::array<Slot, kSlots> slots;
  int slots_before_mix = 0;
  int slot_count = 0;
  // How many channel outputs of the mono mix each slot feeds.
  std::array<std::int8_t, kSlots> mix_weight{};
  // The moving slots' outputs over a stretch of samples, each after the one before it.
  static constexpr std::size_t kStretch = 256;
  std::array<std::array<std::int16_t, kStretch + 1>, kSlots> stretch;
};

// Fills plan when the skip reproduces the library from this silent state; false when it does
// not (feedback on a sign-keeping waveform, or anything unexpected in the state): such a chip
// takes the full path.
bool plan_silence(const opl3_chip& chip, SilencePlan& plan);

// Below this many samples OPL3_Generate is as cheap as the skip's set-up.
inline constexpr std::size_t kMinSkipSamples = 8;

// count >= kMinSkipSamples samples of a chip that plan_silence planned, unchanged since.
void skip_silence(opl3_chip& chip, SilencePlan& plan, std::int16_t* mono, std::size_t count);

// The state after n samples of silence, except for what each sample sets anew from the samples
// before it (envelope increment and level, slot outputs and feedback, the mix): the calls of
// OPL3_Generate that follow set those.
void advance_silent_state(opl3_chip& chip, std::uint64_t n);

}  // namespace taston::nuked

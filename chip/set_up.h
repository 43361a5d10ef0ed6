#pragma once

#include <array>
#include <cstdint>

#include "chip/registers.h"

namespace taston {

// What initon writes once it has found the chip, in this order: both timers masked, their flags
// reset, then channels 0 and 1 as near-pure sines, each carrier at full level, phase-modulated by
// a fully attenuated modulator: multiplier 1, attack 10, decay 0, sustain level 7, release 11.
// The frequency registers get FFh and 1Fh (key off), which the first tone overwrites.
inline constexpr std::array<RegisterValue, 22> kChipSetUp = {{
    {Opl2::kTimerControl, Opl2::kTimerMask1 | Opl2::kTimerMask2},
    {Opl2::kTimerControl, Opl2::kTimerResetFlags},
    // channel 0 modulator, carrier
    {Opl2::kOperatorFlags + Opl2::modulator(0), 0x01},
    {Opl2::kLevels + Opl2::modulator(0), 0xFF},
    {Opl2::kAttackDecay + Opl2::modulator(0), 0xA0},
    {Opl2::kSustainRelease + Opl2::modulator(0), 0x7B},
    {Opl2::frequency_low(0), 0xFF},
    {Opl2::kOperatorFlags + Opl2::carrier(0), 0x01},
    {Opl2::kLevels + Opl2::carrier(0), 0x00},
    {Opl2::kAttackDecay + Opl2::carrier(0), 0xA0},
    {Opl2::kSustainRelease + Opl2::carrier(0), 0x7B},
    {Opl2::key_block_frequency(0), 0x1F},
    // channel 1 modulator, carrier
    {Opl2::kOperatorFlags + Opl2::modulator(1), 0x01},
    {Opl2::kLevels + Opl2::modulator(1), 0xFF},
    {Opl2::kAttackDecay + Opl2::modulator(1), 0xA0},
    {Opl2::kSustainRelease + Opl2::modulator(1), 0x7B},
    {Opl2::frequency_low(1), 0xFF},
    {Opl2::kOperatorFlags + Opl2::carrier(1), 0x01},
    {Opl2::kLevels + Opl2::carrier(1), 0x00},
    {Opl2::kAttackDecay + Opl2::carrier(1), 0xA0},
    {Opl2::kSustainRelease + Opl2::carrier(1), 0x7B},
    {Opl2::key_block_frequency(1), 0x1F},
}};

// How far below full level the two carriers sound, in the total level's 0.75 dB steps
// (0 to 3Fh, 47.25 dB): channel 0's the low group, channel 1's the high group.
struct ToneLevels {
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  bool operator==(const ToneLevels&) const = default;
};

// The set-up with the carriers at these levels; at full level it is kChipSetUp.
constexpr std::array<RegisterValue, kChipSetUp.size()> chip_set_up(ToneLevels levels) {
  std::array<RegisterValue, kChipSetUp.size()> set_up = kChipSetUp;
  for (RegisterValue& w : set_up) {
    if (w.reg == Opl2::kLevels + Opl2::carrier(0)) w.value = levels.low;
    if (w.reg == Opl2::kLevels + Opl2::carrier(1)) w.value = levels.high;
  }
  return set_up;
}

}  // namespace taston

#pragma once

#include <cstdint>

#include "chip/registers.h"

namespace taston {

// Whether a write reaches the chip's sound: every register but the timers', which the card keeps
// to itself.
constexpr bool reaches_sound(std::uint8_t reg) {
  return reg < Opl2::kTimer1Preset || reg > Opl2::kTimerControl;
}

// Whether a write makes the chip sound: a key-on of one of the nine channels, or a rhythm
// instrument struck (with rhythm mode on).
constexpr bool starts_sound(std::uint8_t reg, std::uint8_t value) {
  if (reg >= Opl2::key_block_frequency(0) && reg <= Opl2::key_block_frequency(8)) {
    return (value & Opl2::kKeyOn) != 0;
  }
  constexpr std::uint8_t kDrums =
      Opl2::kBassDrum | Opl2::kSnareDrum | Opl2::kTomTom | Opl2::kCymbal | Opl2::kHiHat;
  if (reg == Opl2::kRhythm) return (value & Opl2::kRhythmMode) != 0 && (value & kDrums) != 0;
  return false;
}

// Whether a write keys channels off: on a closed device (the chip silent) nothing to hear, such
// as the end's keying off of both channels.
constexpr bool keys_off(std::uint8_t reg, std::uint8_t value) {
  return reg >= Opl2::key_block_frequency(0) && reg <= Opl2::key_block_frequency(8) &&
         (value & Opl2::kKeyOn) == 0;
}

// A silent chip (every envelope off) is not quiet to the bit: each operator still gives its
// sine's sign bit, so its samples are 0, -1 or -2. Nothing it gives lies further from 0 than
// this; a sample that does is sound.
inline constexpr int kSilentChipReach = 2;

constexpr bool is_silent_chip_sample(std::int16_t sample) {
  return sample <= kSilentChipReach && sample >= -kSilentChipReach;
}

}  // namespace taston

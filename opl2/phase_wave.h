#pragma once

#include <algorithm>
#include <cstdint>

#include "opl2/operator.h"
#include "opl2/tables.h"

// The phase generator and the waveform: each operator's phase turns by its increment a sample
// (its channel's F-number and block, its multiplier, the vibrato); the wave at the phase plus the
// modulation, attenuated by the envelope, is its output.
namespace taston::opl2 {

// The frequency multiples 1/2, 1, 2 ... 10, 10, 12, 12, 15, 15, doubled.
inline constexpr std::uint8_t kMultipleTimesTwo[16] = {1,  2,  4,  6,  8,  10, 12, 14,
                                                       16, 18, 20, 20, 24, 24, 30, 30};
// The phase is 10 bits of wave above 9 of fraction: bit 9 of the wave (bit 18 of the phase) is a
// sine's sign, so half its period is this many phase units.
inline constexpr int kPhaseFractionBits = 9;
inline constexpr std::uint32_t kHalfPeriod = 1u << 18;
inline constexpr unsigned kWaveSignBit = 0x200;

// How far the phase turns in one sample at this vibrato position (0-7) and depth shift.
inline std::uint32_t phase_increment(const Operator& op, const Channel& ch,
                                     unsigned vibrato_position, unsigned vibrato_shift) {
  unsigned f_number = ch.f_number;
  if (op.vibrato) {
    // The F-number's top three bits, over a triangle of eight steps: 0, half, full, half, 0 and
    // the same below.
    int range = (f_number >> 7) & 7;
    if (!(vibrato_position & 3)) {
      range = 0;
    } else if (vibrato_position & 1) {
      range >>= 1;
    }
    range >>= vibrato_shift;
    if (vibrato_position & 4) range = -range;
    f_number = static_cast<std::uint16_t>(static_cast<int>(f_number) + range);
  }
  const std::uint32_t base = (f_number << ch.block) >> 1;
  return (base * kMultipleTimesTwo[op.multiplier]) >> 1;
}

// The wave at phase (its low 10 bits) under an envelope's attenuation eg_out (0-1FFh and what
// total level, key scale level and tremolo add).
inline std::int16_t wave(const Tables& tables, std::uint8_t waveform, unsigned phase, int eg_out) {
  const Tables::WavePoint& point = tables.wave[waveform][phase & 0x3ff];
  const unsigned level = std::min<unsigned>(
      point.attenuation + (static_cast<unsigned>(eg_out) << 3), Tables::kSilentAttenuation);
  return static_cast<std::int16_t>(tables.level[level] ^ point.negative);
}

// What an operator whose envelope is off gives: the wave is gone under the attenuation, but the
// sine (waveform 0) keeps its sign bit, -1 in its second half.
inline std::int16_t sign_only(std::uint8_t waveform, unsigned phase) {
  return static_cast<std::int16_t>(waveform == 0 && (phase & kWaveSignBit) ? -1 : 0);
}

}  // namespace taston::opl2

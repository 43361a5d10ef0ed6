#pragma once

#include <array>
#include <cstdint>

namespace taston::opl2 {

// The chip's two look-up tables, computed once from the formulas its ROMs hold: the
// attenuation of a sine's half period (log2 scale, 256 steps an octave) and the exponent that
// turns an attenuation back into a level (doubled, as the output stage takes it).
struct Tables {
  // -log2(sin) over a half period, index 0-511 (the second quarter mirrors the first).
  std::array<std::uint16_t, 512> log_sin;
  // 2 * 2^((255 - i) / 256) * 1024: the level of attenuation fraction i.
  std::array<std::uint16_t, 256> exponent;

  // The same, ready for each sample: for each waveform (0-3) and phase (0-3FFh), the
  // attenuation of the wave there (kSilentAttenuation where the waveform leaves the phase out)
  // and whether the output is negative there.
  struct WavePoint {
    std::uint16_t attenuation;
    std::int16_t negative;  // 0 or -1, to be xored onto the level
  };
  static constexpr int kSilentAttenuation = 0xc00;
  std::array<std::array<WavePoint, 1024>, 4> wave;
  // The output level of a total attenuation 0 to kSilentAttenuation (and 0 there: at or above
  // it nothing is left but the sign).
  std::array<std::int16_t, kSilentAttenuation + 1> level;
};

const Tables& tables();

}  // namespace taston::opl2

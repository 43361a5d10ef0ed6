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
};

const Tables& tables();

}  // namespace taston::opl2

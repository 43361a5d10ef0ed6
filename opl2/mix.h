#pragma once

#include <algorithm>
#include <cstdint>

#include "chip/registers.h"
#include "opl2/operator.h"

// The mix: the mono output is the sum of the operators that reach it, clipped to 16 bits.
namespace taston::opl2 {

// The mix is taken after operators 0-14 of a sample: channels 6-8's carriers (15-17) give it
// their previous sample.
inline constexpr int kOperatorsBeforeMix = 15;

// How many outputs of the mono mix an operator feeds now: a carrier, and a modulator of an
// additive channel, once; in rhythm mode channel 6's carrier (the bass drum) and channels 7 and
// 8's four drums twice, channel 6's modulator not at all.
inline int mix_weight(int op, std::uint8_t rhythm, const Channel& ch) {
  const int c = channel_of(op);
  if ((rhythm & Opl2::kRhythmMode) && c >= 6) {
    if (c == 6) return is_carrier(op) ? 2 : 0;
    return 2;
  }
  return is_carrier(op) || ch.connection ? 1 : 0;
}

inline std::int16_t clip(int sample) {
  return static_cast<std::int16_t>(std::clamp(sample, -32768, 32767));
}

}  // namespace taston::opl2

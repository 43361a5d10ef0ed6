#pragma once

#include <cstdint>

namespace taston {

// The chip's sample rate: the card's 14.31818 MHz crystal divided by 288. The time line's stamps
// become samples of the chip's stream at this rate, and the recordings are made at it.
inline constexpr int kChipRateHz = 49716;

// The chip sample at which something stamped time_us (on the machine time line) happens: the
// nearest one, halves rounding up. Sample 0 is the start of the line.
constexpr std::int64_t sample_at_us(std::int64_t time_us) {
  return (time_us * kChipRateHz + 500000) / 1000000;
}

// When chip sample `sample` happens on the line (rounded down to the microsecond).
constexpr std::int64_t us_at_sample(std::int64_t sample) { return sample * 1000000 / kChipRateHz; }

}  // namespace taston

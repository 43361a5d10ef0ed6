#pragma once

#include <cstdint>

#include "chip/rate.h"

namespace taston {

// The chip sample at which something stamped time_us (on the machine time line) happens: the
// nearest one, halves rounding up. Sample 0 is the start of the line.
constexpr std::int64_t sample_at_us(std::int64_t time_us) {
  return (time_us * kChipRateHz + 500000) / 1000000;
}

// When chip sample `sample` happens on the line (rounded down to the microsecond).
constexpr std::int64_t us_at_sample(std::int64_t sample) { return sample * 1000000 / kChipRateHz; }

}  // namespace taston

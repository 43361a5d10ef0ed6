#pragma once

#include <cstdint>

#include "audio/opl_core.h"

namespace taston {

// The chip sample at which something stamped time_us (on the machine time line) happens: the
// nearest one, halves rounding up. Sample 0 is the start of the line.
constexpr std::int64_t sample_at_us(std::int64_t time_us) {
  return (time_us * OplCore::kRateHz + 500000) / 1000000;
}

// A length in microseconds as a whole number of samples, rounded the same way.
constexpr std::int64_t samples_in_us(std::int64_t length_us) { return sample_at_us(length_us); }

}  // namespace taston

#pragma once

#include <cstdint>

#include "audio/opl_core.h"

namespace taston {

// The chip sample at which something stamped time_us (on the machine time line) happens: the
// nearest one, halves rounding up. Sample 0 is the start of the line.
constexpr std::int64_t sample_at_us(std::int64_t time_us) {
  return (time_us * OplCore::kRateHz + 500000) / 1000000;
}

}  // namespace taston

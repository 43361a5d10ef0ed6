#pragma once

#include <cstdint>

namespace taston {

// The chip's noise generator steps once a sample: x = (x >> 1) ^ (x & 1 ? 0x400181 : 0), a
// linear map over GF(2). Stepping it n times at once takes the n-th power of that map, composed
// from precomputed powers of two: at most 64 matrix products for any n.
std::uint32_t noise_after(std::uint32_t noise, std::uint64_t steps);

// One step, as the chip takes it.
constexpr std::uint32_t noise_step(std::uint32_t noise) {
  return (noise >> 1) ^ ((noise & 1) ? 0x400181u : 0u);
}

}  // namespace taston

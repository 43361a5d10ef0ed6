#include "opl2/noise_jump.h"

#include <array>

namespace taston {
namespace {

// A 32 x 32 bit matrix by its columns: column j is the image of bit j.
using Gf2Matrix = std::array<std::uint32_t, 32>;

constexpr std::uint32_t apply(const Gf2Matrix& m, std::uint32_t x) {
  std::uint32_t y = 0;
  for (int j = 0; j < 32; ++j) {
    if ((x >> j) & 1) y ^= m[static_cast<std::size_t>(j)];
  }
  return y;
}

constexpr Gf2Matrix squared(const Gf2Matrix& m) {
  Gf2Matrix out{};
  for (std::size_t j = 0; j < 32; ++j) out[j] = apply(m, m[j]);
  return out;
}

// The step map raised to 2^k for k = 0..63.
constexpr std::array<Gf2Matrix, 64> step_powers() {
  std::array<Gf2Matrix, 64> powers{};
  for (std::size_t j = 0; j < 32; ++j) powers[0][j] = noise_step(1u << j);
  for (std::size_t k = 1; k < 64; ++k) powers[k] = squared(powers[k - 1]);
  return powers;
}

constexpr std::array<Gf2Matrix, 64> kStepPowers = step_powers();

}  // namespace

std::uint32_t noise_after(std::uint32_t noise, std::uint64_t steps) {
  for (std::size_t k = 0; steps != 0; ++k, steps >>= 1) {
    if (steps & 1) noise = apply(kStepPowers[k], noise);
  }
  return noise;
}

}  // namespace taston

#include "opl2/tables.h"

#include <cmath>

namespace taston::opl2 {
namespace {

Tables make_tables() {
  Tables t{};
  constexpr double kPi = 3.14159265358979323846;
  for (int i = 0; i < 256; ++i) {
    // Each value lies at least 3e-4 from a rounding boundary: any libm gives the same table.
    const double attenuation = -std::log2(std::sin((i + 0.5) * kPi / 512.0)) * 256.0;
    const auto value = static_cast<std::uint16_t>(std::lround(attenuation));
    t.log_sin[static_cast<std::size_t>(i)] = value;
    t.log_sin[static_cast<std::size_t>(511 - i)] = value;
    const double level = std::exp2((255 - i) / 256.0) * 1024.0;
    t.exponent[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(2 * std::lround(level));
  }
  return t;
}

}  // namespace

const Tables& tables() {
  static const Tables t = make_tables();
  return t;
}

}  // namespace taston::opl2

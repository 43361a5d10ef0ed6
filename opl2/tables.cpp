#include "opl2/tables.h"

#include <cmath>
#include <numbers>

namespace taston::opl2 {
namespace {

Tables make_tables() {
  Tables t{};
  constexpr double kPi = std::numbers::pi;
  for (int i = 0; i < 256; ++i) {
    // Each value lies at least 3e-4 from a rounding boundary: any libm gives the same table.
    const double attenuation = -std::log2(std::sin((i + 0.5) * kPi / 512.0)) * 256.0;
    const auto value = static_cast<std::uint16_t>(std::lround(attenuation));
    t.log_sin[static_cast<std::size_t>(i)] = value;
    t.log_sin[static_cast<std::size_t>(511 - i)] = value;
    const double level = std::exp2((255 - i) / 256.0) * 1024.0;
    t.exponent[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(2 * std::lround(level));
  }
  for (int wf = 0; wf < 4; ++wf) {
    for (int phase = 0; phase < 1024; ++phase) {
      Tables::WavePoint& point =
          t.wave[static_cast<std::size_t>(wf)][static_cast<std::size_t>(phase)];
      // Half sine: nothing in the second half; quarter sine: nothing in the second and fourth
      // quarters; only the full sine is negative, in its second half.
      const bool left_out = (wf == 1 && (phase & 0x200)) || (wf == 3 && (phase & 0x100));
      point.attenuation = left_out ? Tables::kSilentAttenuation
                                   : t.log_sin[static_cast<std::size_t>(phase & 0x1ff)];
      point.negative = static_cast<std::int16_t>(!left_out && wf == 0 && (phase & 0x200) ? -1 : 0);
    }
  }
  for (int level = 0; level < Tables::kSilentAttenuation; ++level) {
    t.level[static_cast<std::size_t>(level)] = static_cast<std::int16_t>(
        t.exponent[static_cast<std::size_t>(level & 0xff)] >> (level >> 8));
  }
  t.level[Tables::kSilentAttenuation] = 0;
  return t;
}

}  // namespace

const Tables& tables() {
  static const Tables t = make_tables();
  return t;
}

}  // namespace taston::opl2

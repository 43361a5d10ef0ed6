#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "audio/opl_core.h"
#include "chip/registers.h"
#include "chip/set_up.h"
#include "ports/register_sink.h"

namespace taston::test {

// The operator registers of one channel, in the order the card's set-up writes them: what makes
// the channel a near-pure sine generator once a frequency is written and the key is on.
constexpr std::array<RegisterValue, 8> sine_channel(int channel) {
  std::array<RegisterValue, 8> writes{};
  std::size_t n = 0;
  for (const RegisterValue& w : kChipSetUp) {
    const bool operator_register = w.reg >= Opl2::kOperatorFlags && w.reg < Opl2::kFrequencyLow;
    const int offset = Opl2::operator_offset(w.reg);
    if (operator_register &&
        (offset == Opl2::modulator(channel) || offset == Opl2::carrier(channel))) {
      writes[n++] = w;
    }
  }
  return writes;
}

inline constexpr std::array<RegisterValue, 8> kSineChannel0 = sine_channel(0);
inline constexpr std::array<RegisterValue, 8> kSineChannel1 = sine_channel(1);
static_assert(kSineChannel0.back().reg == Opl2::kSustainRelease + Opl2::carrier(0) &&
              kSineChannel1.back().reg == Opl2::kSustainRelease + Opl2::carrier(1));

inline void write_all(RegisterSink& sink, std::int64_t time_us,
                      std::span<const RegisterValue> writes) {
  for (const RegisterValue& w : writes) sink.write_register(time_us, w.reg, w.value);
}

// The same straight to a synthesis core: each takes effect at the next sample generated.
inline void write_all(OplCore& chip, std::span<const RegisterValue> writes) {
  for (const RegisterValue& w : writes) chip.write(w.reg, w.value);
}

inline void set_up_sine_channels(RegisterSink& sink, std::int64_t time_us) {
  write_all(sink, time_us, kSineChannel0);
  write_all(sink, time_us, kSineChannel1);
}

}  // namespace taston::test

#pragma once

#include <cstdint>
#include <span>

#include "ports/register_sink.h"

namespace taston::test {

// For tests: the register writes that make channels 0 and 1 near-pure sine generators (the
// modulator fully attenuated, the carrier at full level, attack 10, sustain 7, release 11).

struct RegisterWrite {
  std::uint8_t reg;
  std::uint8_t value;
};

inline constexpr RegisterWrite kSineChannel0[] = {
    {0x20, 0x01}, {0x40, 0xFF}, {0x60, 0xA0}, {0x80, 0x7B},
    {0x23, 0x01}, {0x43, 0x00}, {0x63, 0xA0}, {0x83, 0x7B},
};

inline constexpr RegisterWrite kSineChannel1[] = {
    {0x21, 0x01}, {0x41, 0xFF}, {0x61, 0xA0}, {0x81, 0x7B},
    {0x24, 0x01}, {0x44, 0x00}, {0x64, 0xA0}, {0x84, 0x7B},
};

inline void write_all(RegisterSink& sink, std::int64_t time_us,
                      std::span<const RegisterWrite> writes) {
  for (const RegisterWrite& w : writes) sink.write_register(time_us, w.reg, w.value);
}

inline void set_up_sine_channels(RegisterSink& sink, std::int64_t time_us) {
  write_all(sink, time_us, kSineChannel0);
  write_all(sink, time_us, kSineChannel1);
}

}  // namespace taston::test

#pragma once

#include <cstdint>

namespace taston {

// The OPL2 registers the program writes for its sound (the timers' 02h-04h are named in
// ports/opl_timers.h). Operator registers are per operator slot: a channel's modulator and
// carrier sit at slot offsets 0 and 3 from the channel (channels 0-2), its frequency registers at
// the channel number.
//
//   20-35  t-------  tremolo
//          -v------  vibrato
//          --s-----  sustain: the envelope holds at the sustain level until key-off
//          ---k----  key scale rate
//          ----mmmm  frequency multiplier
//   40-55  kk------  key scale level
//          --llllll  total level: attenuation in 0.75 dB steps (3Fh: silent)
//   60-75  aaaa----  attack rate
//          ----dddd  decay rate
//   80-95  ssss----  sustain level
//          ----rrrr  release rate
//   A0-A8  ffffffff  F-number, low 8 bits
//   B0-B8  --k-----  key on
//          ---bbb--  block (octave)
//          ------ff  F-number, high 2 bits
struct Opl2 {
  static constexpr std::uint8_t kOperatorFlags = 0x20;
  static constexpr std::uint8_t kLevels = 0x40;
  static constexpr std::uint8_t kAttackDecay = 0x60;
  static constexpr std::uint8_t kSustainRelease = 0x80;
  static constexpr std::uint8_t kFrequencyLow = 0xA0;
  static constexpr std::uint8_t kKeyBlockFrequency = 0xB0;

  static constexpr std::uint8_t kKeyOn = 0x20;

  // The slot offsets of a channel's two operators (channels 0-2).
  static constexpr std::uint8_t modulator(int channel) {
    return static_cast<std::uint8_t>(channel);
  }
  static constexpr std::uint8_t carrier(int channel) {
    return static_cast<std::uint8_t>(channel + 3);
  }
  // A channel's frequency registers.
  static constexpr std::uint8_t frequency_low(int channel) {
    return static_cast<std::uint8_t>(kFrequencyLow + channel);
  }
  static constexpr std::uint8_t key_block_frequency(int channel) {
    return static_cast<std::uint8_t>(kKeyBlockFrequency + channel);
  }
};

}  // namespace taston

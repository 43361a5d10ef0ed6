#pragma once

#include <cstdint>

namespace taston::opl2 {

// The chip's 18 operators by their operator index, the order the chip computes them in: channel
// c's modulator is operator c / 3 * 6 + c % 3 and its carrier 3 higher. The registers name an
// operator by another number, its register offset (chip/registers.h: c % 3 + 8 * (c / 3)).
inline constexpr int kOperators = 18;
inline constexpr int kChannels = 9;

constexpr int channel_of(int op) { return op / 6 * 3 + op % 3; }
constexpr bool is_carrier(int op) { return op % 6 >= 3; }
constexpr int modulator_index(int channel) { return channel / 3 * 6 + channel % 3; }
constexpr int carrier_index(int channel) { return modulator_index(channel) + 3; }
// The operator a register offset names; -1 for the offsets that name none (06h, 07h, 0Eh, 0Fh
// and 16h up).
constexpr int operator_index(int offset) {
  return offset % 8 >= 6 || offset >= 0x16 ? -1 : offset / 8 * 6 + offset % 8;
}

// The envelope's stages; off gives the fullest attenuation (1FFh) until a key-on.
enum EnvelopeStage : std::uint8_t { kOff, kAttack, kDecay, kSustain, kRelease };

// Where an operator's phase modulation comes from: another operator's index, or one of these.
inline constexpr std::int8_t kNoModulation = -1;
inline constexpr std::int8_t kFeedback = -2;

// Which key holds an operator on: the channel's (B0-B8) or the rhythm's (BD), each released on
// its own.
inline constexpr std::uint8_t kChannelKey = 1;
inline constexpr std::uint8_t kRhythmKey = 2;

// One operator: its registers as decoded (by their names in chip/registers.h), its envelope, its
// phase and its output.
struct Operator {
  // 20-35
  bool tremolo = false;
  bool vibrato = false;
  bool sustain = false;  // hold at the sustain level until key-off
  bool key_scale_rate = false;
  std::uint8_t multiplier = 0;
  // 40-55
  std::uint8_t key_scale_level = 0;
  std::uint8_t total_level = 0;
  // 60-75, 80-95
  std::uint8_t attack_rate = 0;
  std::uint8_t decay_rate = 0;
  std::uint8_t sustain_level = 0;  // 0-15, 15 read as 31
  std::uint8_t release_rate = 0;
  // E0-F5
  std::uint8_t waveform = 0;
  // Envelope.
  EnvelopeStage envelope = kOff;
  std::uint8_t rate = 0;  // the effective rate of the stage, 0-60
  std::uint8_t key = 0;   // kChannelKey | kRhythmKey
  std::uint8_t ksl_attenuation = 0;
  std::int16_t level = 0x1ff;  // attenuation, 0 (loudest) to 1FFh
  // Phase and output.
  std::uint32_t phase = 0;
  std::int16_t out = 0;
  std::int16_t previous_out = 0;  // feedback adds the last two outputs
  std::int8_t modulation = kNoModulation;
  std::uint8_t channel = 0;
};

// One channel's registers, as decoded.
struct Channel {
  // A0-A8, B0-B8
  std::uint16_t f_number = 0;
  std::uint8_t block = 0;
  // C0-C8
  std::uint8_t feedback = 0;
  std::uint8_t connection = 0;  // 0: FM, 1: additive
  // Block and the F-number bit note select picks: what key scale rate and level go by.
  std::uint8_t key_scale = 0;
};

}  // namespace taston::opl2

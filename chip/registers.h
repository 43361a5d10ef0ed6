#pragma once

#include <cstdint>

namespace taston {

// The OPL2's registers. An operator register is its group's base plus the operator's register
// offset: channel n's modulator is at offset n % 3 + 8 * (n / 3) and its carrier 3 higher (the
// offsets 06h, 07h, 0Eh and 0Fh name no operator); its frequency registers are at the channel
// number.
//
//   01     --w-----  waveform select enable (E0-F5 count only with it)
//   02     xxxxxxxx  timer 1 preset: overflows after (256 - preset) steps of 80 us
//   03     xxxxxxxx  timer 2 preset: overflows after (256 - preset) steps of 320 us
//   04     x-------  reset both flags (the other bits of such a write are ignored)
//          -x------  mask timer 1: its overflow does not set its flag
//          --x-----  mask timer 2
//          ------x-  start (1) or stop (0) timer 2
//          -------x  start (1) or stop (0) timer 1
//   08     c-------  composite sine (CSM) mode
//          -n------  note select: which F-number bit splits the keyboard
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
//   BD     t-------  tremolo depth
//          -v------  vibrato depth
//          --r-----  rhythm mode
//          ---bstch  bass drum, snare, tom-tom, cymbal, hi-hat
//   C0-C8  ----fff-  modulator feedback
//          -------c  connection: 1 adds the two operators, 0 lets the modulator modulate
//   E0-F5  ------ww  waveform
//
//   status (read at the index port)
//          x-------  either timer flag set
//          -x------  timer 1 flag
//          --x-----  timer 2 flag
//          -----xx-  always 1 on an OPL2
struct Opl2 {
  static constexpr std::uint8_t kWaveformSelect = 0x01;
  static constexpr std::uint8_t kTimer1Preset = 0x02;
  static constexpr std::uint8_t kTimer2Preset = 0x03;
  static constexpr std::uint8_t kTimerControl = 0x04;
  static constexpr std::uint8_t kCsmNoteSelect = 0x08;
  static constexpr std::uint8_t kOperatorFlags = 0x20;
  static constexpr std::uint8_t kLevels = 0x40;
  static constexpr std::uint8_t kAttackDecay = 0x60;
  static constexpr std::uint8_t kSustainRelease = 0x80;
  static constexpr std::uint8_t kFrequencyLow = 0xA0;
  static constexpr std::uint8_t kKeyBlockFrequency = 0xB0;
  static constexpr std::uint8_t kRhythm = 0xBD;
  static constexpr std::uint8_t kFeedbackConnection = 0xC0;
  static constexpr std::uint8_t kWaveform = 0xE0;

  static constexpr std::uint8_t kWaveformSelectEnable = 0x20;
  static constexpr std::uint8_t kNoteSelect = 0x40;

  // 20-35
  static constexpr std::uint8_t kTremolo = 0x80;
  static constexpr std::uint8_t kVibrato = 0x40;
  static constexpr std::uint8_t kSustain = 0x20;
  static constexpr std::uint8_t kKeyScaleRate = 0x10;
  static constexpr std::uint8_t kMultiplierBits = 0x0F;
  // 40-55
  static constexpr int kKeyScaleLevelShift = 6;
  static constexpr std::uint8_t kTotalLevelBits = 0x3F;
  // 60-75
  static constexpr int kAttackShift = 4;
  static constexpr std::uint8_t kDecayBits = 0x0F;
  // 80-95
  static constexpr int kSustainLevelShift = 4;
  static constexpr std::uint8_t kReleaseBits = 0x0F;
  // BD
  static constexpr std::uint8_t kTremoloDepth = 0x80;
  static constexpr std::uint8_t kVibratoDepth = 0x40;
  static constexpr std::uint8_t kRhythmMode = 0x20;
  static constexpr std::uint8_t kBassDrum = 0x10;
  static constexpr std::uint8_t kSnareDrum = 0x08;
  static constexpr std::uint8_t kTomTom = 0x04;
  static constexpr std::uint8_t kCymbal = 0x02;
  static constexpr std::uint8_t kHiHat = 0x01;
  // C0-C8
  static constexpr int kFeedbackShift = 1;
  static constexpr std::uint8_t kFeedbackBits = 0x07;  // after the shift
  static constexpr std::uint8_t kConnection = 0x01;
  // E0-F5
  static constexpr std::uint8_t kWaveformBits = 0x03;

  static constexpr std::uint8_t kTimerResetFlags = 0x80;
  static constexpr std::uint8_t kTimerMask1 = 0x40;
  static constexpr std::uint8_t kTimerMask2 = 0x20;
  static constexpr std::uint8_t kTimerStart2 = 0x02;
  static constexpr std::uint8_t kTimerStart1 = 0x01;
  static constexpr std::int64_t kTimer1StepUs = 80;
  static constexpr std::int64_t kTimer2StepUs = 320;

  static constexpr std::uint8_t kStatusAny = 0x80;
  static constexpr std::uint8_t kStatusTimer1 = 0x40;
  static constexpr std::uint8_t kStatusTimer2 = 0x20;
  static constexpr std::uint8_t kStatusTimerFlags = kStatusAny | kStatusTimer1 | kStatusTimer2;
  static constexpr std::uint8_t kStatusOpl2Bits = 0x06;

  static constexpr std::uint8_t kKeyOn = 0x20;
  // What stays of a B0-B8 value with the key off: block and F-number high bits.
  static constexpr std::uint8_t kBlockFrequencyHigh = 0x1F;
  static constexpr std::uint8_t kFrequencyHighBits = 0x03;
  static constexpr int kFrequencyHighShift = 8;  // where those two bits sit in the F-number
  static constexpr int kBlockShift = 2;
  static constexpr std::uint8_t kBlockBits = 0x07;  // after the shift

  // The register offset of an operator register (20-F5): which operator it is for.
  static constexpr int operator_offset(std::uint8_t reg) { return reg & 0x1F; }

  // The register offsets of a channel's two operators.
  static constexpr std::uint8_t modulator(int channel) {
    return static_cast<std::uint8_t>(channel % 3 + 8 * (channel / 3));
  }
  static constexpr std::uint8_t carrier(int channel) {
    return static_cast<std::uint8_t>(modulator(channel) + 3);
  }
  // A channel's registers: its frequency, its feedback and connection.
  static constexpr std::uint8_t frequency_low(int channel) {
    return static_cast<std::uint8_t>(kFrequencyLow + channel);
  }
  static constexpr std::uint8_t key_block_frequency(int channel) {
    return static_cast<std::uint8_t>(kKeyBlockFrequency + channel);
  }
  static constexpr std::uint8_t feedback_connection(int channel) {
    return static_cast<std::uint8_t>(kFeedbackConnection + channel);
  }
};

// A chip register and the value written to it.
struct RegisterValue {
  std::uint8_t reg;
  std::uint8_t value;
  bool operator==(const RegisterValue&) const = default;
};

}  // namespace taston

// Register decoding: each write into the operators' and channels' fields, by their names in
// chip/registers.h, and what a write sets going (keys, rates, key scale levels, connections).
#include "chip/registers.h"
#include "opl2/chip.h"
#include "opl2/envelope.h"

namespace taston::opl2 {

// Dispatches on the register's high nibble; in the A0, B0 and C0 groups low is the channel, and 9
// and up is ignored. The silence plan is dropped first, even for a write the switch then ignores,
// because the plan holds increments and outputs worked out from the registers as they stood.
void Chip::write(std::uint8_t reg, std::uint8_t value) {
  silence_plan_.forget();
  const int low = reg & 0x0f;
  // Each register group spans 20h addresses (operators) or 10h (channels); the library takes
  // nothing from 01h-07h (waveform select enable and timers) or D0h-DFh.
  switch (reg & 0xf0) {
    case Opl2::kCsmNoteSelect & 0xf0:
      // Only the bit is stored here: a channel's key_scale takes it up when write_frequency next
      // runs for that channel.
      if (reg == Opl2::kCsmNoteSelect) note_select_ = (value & Opl2::kNoteSelect) ? 1 : 0;
      return;
    case Opl2::kOperatorFlags:
    case Opl2::kOperatorFlags + 0x10:
    case Opl2::kLevels:
    case Opl2::kLevels + 0x10:
    case Opl2::kAttackDecay:
    case Opl2::kAttackDecay + 0x10:
    case Opl2::kSustainRelease:
    case Opl2::kSustainRelease + 0x10:
    case Opl2::kWaveform:
    case Opl2::kWaveform + 0x10: {
      // Offset 13h (19), for example, gives 19 / 8 * 6 + 19 % 8 = 15, channel 6's carrier. The -1
      // of an offset without an operator has to stop here, before it could index ops_.
      const int op = operator_index(Opl2::operator_offset(reg));
      if (op < 0) return;
      // Masking with E0h folds both halves of a group together: 20h and 30h both arrive as 20h.
      write_operator(op, static_cast<std::uint8_t>(reg & 0xe0), value);
      return;
    }
    case Opl2::kFrequencyLow:
      if (low < kChannels) {
        const Channel& ch = channels_[static_cast<std::size_t>(low)];
        // The new low byte joins the high bits already held: F-number 244h with 57h written
        // becomes 257h, at once and without waiting for a B0-B8 write.
        constexpr unsigned kHigh = Opl2::kFrequencyHighBits << Opl2::kFrequencyHighShift;
        write_frequency(low, static_cast<std::uint16_t>((ch.f_number & kHigh) | value), ch.block);
      }
      return;
    case Opl2::kKeyBlockFrequency:
      // BDh falls in this group too, but its low nibble, 13, is no channel, so it is told apart
      // first.
      if (reg == Opl2::kRhythm) {
        tremolo_shift_ = (value & Opl2::kTremoloDepth) ? 2 : 4;
        // phase_increment shifts the vibrato's range right by this, so 0 is the full depth and 1
        // half of it.
        vibrato_shift_ = (value & Opl2::kVibratoDepth) ? 0 : 1;
        write_rhythm(value);
      } else if (low < kChannels) {
        const Channel& ch = channels_[static_cast<std::size_t>(low)];
        constexpr unsigned kLow = (1u << Opl2::kFrequencyHighShift) - 1;
        write_frequency(
            low,
            static_cast<std::uint16_t>((ch.f_number & kLow) | ((value & Opl2::kFrequencyHighBits)
                                                               << Opl2::kFrequencyHighShift)),
            static_cast<std::uint8_t>((value >> Opl2::kBlockShift) & Opl2::kBlockBits));
        // Read after write_frequency, which has just recomputed it: the keys below must go by the
        // new block and F-number, not the old.
        const std::uint8_t key_scale = ch.key_scale;
        for (int op : {modulator_index(low), carrier_index(low)}) {
          Operator& o = ops_[static_cast<std::size_t>(op)];
          if (value & Opl2::kKeyOn) {
            key_on(o, kChannelKey, key_scale);
          } else {
            key_off(o, kChannelKey, key_scale);
          }
        }
      }
      return;
    case Opl2::kFeedbackConnection:
      if (low < kChannels) {
        Channel& ch = channels_[static_cast<std::size_t>(low)];
        ch.feedback = (value >> Opl2::kFeedbackShift) & Opl2::kFeedbackBits;
        ch.connection = value & Opl2::kConnection;
        // Must follow the store above, since it reads ch.connection.
        set_up_connection(low);
      }
      return;
    default:
      return;
  }
}

// Stores the decoded fields of one operator. op.rate is the effective rate of the current stage,
// kept rather than worked out each sample, so a group that changes a rate or the key scale flag
// has to refresh it through update_rate.
void Chip::write_operator(int index, std::uint8_t group, std::uint8_t value) {
  Operator& op = ops_[static_cast<std::size_t>(index)];
  switch (group) {
    case Opl2::kOperatorFlags:
      op.tremolo = value & Opl2::kTremolo;
      op.vibrato = value & Opl2::kVibrato;
      op.sustain = value & Opl2::kSustain;
      op.key_scale_rate = value & Opl2::kKeyScaleRate;
      op.multiplier = value & Opl2::kMultiplierBits;
      update_rate(op, key_scale_of(op));
      break;
    case Opl2::kLevels:
      op.key_scale_level = value >> Opl2::kKeyScaleLevelShift;
      op.total_level = value & Opl2::kTotalLevelBits;
      op.ksl_attenuation = key_scale_attenuation(channels_[op.channel]);
      break;
    case Opl2::kAttackDecay:
      op.attack_rate = value >> Opl2::kAttackShift;
      op.decay_rate = value & Opl2::kDecayBits;
      update_rate(op, key_scale_of(op));
      break;
    case Opl2::kSustainRelease:
      op.sustain_level = value >> Opl2::kSustainLevelShift;
      // The highest sustain level is the envelope's end (93 dB), not the next step of 3 dB.
      if (op.sustain_level == 0x0f) op.sustain_level = 0x1f;
      op.release_rate = value & Opl2::kReleaseBits;
      update_rate(op, key_scale_of(op));
      break;
    default:  // E0h: the OPL2's four waveforms, whatever register 01h says
      op.waveform = value & Opl2::kWaveformBits;
      break;
  }
}

// Sets a channel's pitch and refreshes what both its operators derive from it. With block 4 and
// F-number 244h (bit 9 set, bit 8 clear), key_scale is 4 * 2 + 1 = 9 without note select and 8
// with it. The operators are updated last, as they use the new key_scale.
void Chip::write_frequency(int c, std::uint16_t f_number, std::uint8_t block) {
  Channel& ch = channels_[static_cast<std::size_t>(c)];
  ch.f_number = f_number;
  ch.block = block;
  // The key scale splits each octave at F-number bit 8 with note select, at bit 9 without.
  ch.key_scale = static_cast<std::uint8_t>((block << 1) | ((f_number >> (9 - note_select_)) & 1));
  for (int index : {modulator_index(c), carrier_index(c)}) {
    Operator& op = ops_[static_cast<std::size_t>(index)];
    op.ksl_attenuation = key_scale_attenuation(ch);
    update_rate(op, ch.key_scale);
  }
}

// The modulator is marked for feedback even at feedback 0, where the amount added is simply 0. The
// carrier takes its modulator's index in FM, so channel 4's carrier, 10, gets 7, and nothing when
// additive.
void Chip::set_up_connection(int c) {
  const int m = modulator_index(c);
  ops_[static_cast<std::size_t>(m)].modulation = kFeedback;
  ops_[static_cast<std::size_t>(m + 3)].modulation =
      channels_[static_cast<std::size_t>(c)].connection ? kNoModulation
                                                        : static_cast<std::int8_t>(m);
}

// Keys the drums by kRhythmKey, a bit apart from the channels' own key. The drum bits count only
// while the rhythm mode bit is set.
void Chip::write_rhythm(std::uint8_t value) {
  rhythm_ = value & (Opl2::kRhythmMode | Opl2::kBassDrum | Opl2::kSnareDrum | Opl2::kTomTom |
                     Opl2::kCymbal | Opl2::kHiHat);
  // Channels 6-8's operators: bass drum 12 and 15, hi-hat 13, snare 16, tom-tom 14, cymbal 17.
  auto drum = [&](int index, bool on) {
    Operator& op = ops_[static_cast<std::size_t>(index)];
    if (on) {
      key_on(op, kRhythmKey, key_scale_of(op));
    } else {
      key_off(op, kRhythmKey, key_scale_of(op));
    }
  };
  if (rhythm_ & Opl2::kRhythmMode) {
    drum(13, rhythm_ & Opl2::kHiHat);
    drum(17, rhythm_ & Opl2::kCymbal);
    drum(14, rhythm_ & Opl2::kTomTom);
    drum(16, rhythm_ & Opl2::kSnareDrum);
    drum(12, rhythm_ & Opl2::kBassDrum);
    drum(15, rhythm_ & Opl2::kBassDrum);
  } else {
    // Without rhythm mode the rhythm key is released on all six operators, 12-17, whatever the
    // drum bits say; otherwise a drum could stay held after the mode ends.
    for (int c = 6; c < 9; ++c) {
      drum(modulator_index(c), false);
      drum(carrier_index(c), false);
    }
  }
}

}  // namespace taston::opl2

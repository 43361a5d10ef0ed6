#include "opl2/chip.h"

#include <algorithm>

#include "opl2/noise_jump.h"

namespace taston::opl2 {
namespace {

// The frequency multiples 1/2, 1, 2 ... 10, 10, 12, 12, 15, 15, doubled.
constexpr std::uint8_t kMultipleTimesTwo[16] = {1,  2,  4,  6,  8,  10, 12, 14,
                                                16, 18, 20, 20, 24, 24, 30, 30};
// Key scale level by the F-number's top four bits, in 0.75 dB / 4 steps for block 8.
constexpr std::uint8_t kKeyScaleLevel[16] = {0,  32, 40, 45, 48, 51, 53, 55,
                                             56, 58, 59, 60, 61, 62, 63, 64};
// How far the key scale level is shifted for the register's settings 0-3 (0: none).
constexpr std::uint8_t kKeyScaleShift[4] = {8, 1, 2, 0};

// The envelope's steps: for rates 1-12 a step every 2^(12 - rate) samples, of 0 or 1 as the
// pattern of the rate's fraction says; rates 13-15 step every sample by 1-2, times 1, 2, 4.
constexpr std::uint8_t kStepPattern[2][4][8] = {
    {{0, 1, 0, 1, 0, 1, 0, 1},
     {0, 1, 0, 1, 1, 1, 0, 1},
     {0, 1, 1, 1, 0, 1, 1, 1},
     {0, 1, 1, 1, 1, 1, 1, 1}},
    {{1, 1, 1, 1, 1, 1, 1, 1},
     {2, 2, 1, 1, 1, 1, 1, 1},
     {2, 2, 1, 1, 2, 2, 1, 1},
     {2, 2, 2, 2, 2, 2, 1, 1}},
};

// The envelope's step at timer value t for an effective rate 0-60.
inline unsigned envelope_increment(unsigned rate, unsigned t) {
  const unsigned high = rate >> 2;
  const unsigned low = rate & 3;
  if (high == 0) return 0;
  if (high <= 12) {
    const unsigned shift = 12 - high;
    if (t & ((1u << shift) - 1)) return 0;
    return kStepPattern[0][low][(t >> shift) & 7];
  }
  return static_cast<unsigned>(kStepPattern[1][low][t & 7]) << (high - 13);
}

constexpr int kSamplesPerTremoloStep = 64;
constexpr int kSamplesPerVibratoStep = 1024;
constexpr int kTremoloSteps = 210;
// The mono mix is taken after slots 0-14 of a sample: channels 6-8's carriers (slots 15-17)
// give it their previous sample.
constexpr int kSlotsBeforeMix = 15;

inline int channel_of(int slot) { return slot / 6 * 3 + slot % 3; }
inline bool is_carrier(int slot) { return slot % 6 >= 3; }
inline int modulator_of(int channel) { return channel / 3 * 6 + channel % 3; }

inline std::int16_t clip(int sample) {
  return static_cast<std::int16_t>(std::clamp(sample, -32768, 32767));
}

inline std::uint8_t tremolo_value(unsigned position, unsigned shift) {
  const unsigned v = position < kTremoloSteps / 2 ? position : kTremoloSteps - position;
  return static_cast<std::uint8_t>(v >> shift);
}

}  // namespace

void Chip::reset() {
  slots_ = {};
  channels_ = {};
  for (int s = 0; s < kSlots; ++s) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    slot.channel = static_cast<std::uint8_t>(channel_of(s));
  }
  for (int c = 0; c < kChannels; ++c) set_up_connection(c);
  timer_ = 0;
  tremolo_position_ = 0;
  tremolo_ = 0;
  tremolo_shift_ = 4;
  vibrato_position_ = 0;
  vibrato_shift_ = 1;
  note_select_ = 0;
  rhythm_ = 0;
  noise_ = 0x306600;
  noise_steps_pending_ = 0;
}

bool Chip::silent() const {
  if (rhythm_ & 0x20) return false;
  return std::all_of(slots_.begin(), slots_.end(),
                     [](const Slot& s) { return s.envelope == kOff; });
}

Chip::Counters Chip::counters() const {
  return {timer_, tremolo_position_, vibrato_position_, noise_after(noise_, noise_steps_pending_)};
}

std::uint32_t Chip::noise_now() {
  noise_ = noise_after(noise_, noise_steps_pending_);
  noise_steps_pending_ = 0;
  return noise_;
}

// Registers

void Chip::write(std::uint8_t reg, std::uint8_t value) {
  const int low = reg & 0x0f;
  switch (reg & 0xf0) {
    case 0x00:
      if (reg == 0x08) note_select_ = (value >> 6) & 1;
      return;
    case 0x20:
    case 0x30:
    case 0x40:
    case 0x50:
    case 0x60:
    case 0x70:
    case 0x80:
    case 0x90:
    case 0xe0:
    case 0xf0: {
      // Three groups of six slots, at offsets 0-5, 8-D and 10-15.
      const int offset = reg & 0x1f;
      if (offset % 8 >= 6 || offset >= 0x16) return;
      write_slot(offset / 8 * 6 + offset % 8, static_cast<std::uint8_t>(reg & 0xe0), value);
      return;
    }
    case 0xa0:
      if (low < 9) {
        const Channel& ch = channels_[static_cast<std::size_t>(low)];
        write_frequency(low, static_cast<std::uint16_t>((ch.f_number & 0x300) | value), ch.block);
      }
      return;
    case 0xb0:
      if (reg == 0xbd) {
        tremolo_shift_ = static_cast<std::uint8_t>((((value >> 7) ^ 1) << 1) + 2);
        vibrato_shift_ = static_cast<std::uint8_t>(((value >> 6) & 1) ^ 1);
        write_rhythm(value);
      } else if (low < 9) {
        const Channel& ch = channels_[static_cast<std::size_t>(low)];
        write_frequency(low, static_cast<std::uint16_t>((ch.f_number & 0xff) | ((value & 3) << 8)),
                        static_cast<std::uint8_t>((value >> 2) & 7));
        const int m = modulator_of(low);
        for (int s : {m, m + 3}) {
          Slot& slot = slots_[static_cast<std::size_t>(s)];
          if (value & 0x20) {
            key_on(slot, 1);
          } else {
            key_off(slot, 1);
          }
        }
      }
      return;
    case 0xc0:
      if (low < 9) {
        Channel& ch = channels_[static_cast<std::size_t>(low)];
        ch.feedback = static_cast<std::uint8_t>((value & 0x0e) >> 1);
        ch.connection = value & 1;
        set_up_connection(low);
      }
      return;
    default:
      return;
  }
}

void Chip::write_slot(int s, std::uint8_t reg_high, std::uint8_t value) {
  Slot& slot = slots_[static_cast<std::size_t>(s)];
  switch (reg_high) {
    case 0x20:
      slot.tremolo = (value >> 7) & 1;
      slot.vibrato = (value >> 6) & 1;
      slot.sustained = (value >> 5) & 1;
      slot.key_scale_rate = (value >> 4) & 1;
      slot.multiple = value & 0x0f;
      update_rate(slot);
      break;
    case 0x40:
      slot.key_scale_level = (value >> 6) & 3;
      slot.total_level = value & 0x3f;
      update_ksl(slot);
      break;
    case 0x60:
      slot.attack = (value >> 4) & 0x0f;
      slot.decay = value & 0x0f;
      update_rate(slot);
      break;
    case 0x80:
      slot.sustain_level = (value >> 4) & 0x0f;
      if (slot.sustain_level == 0x0f) slot.sustain_level = 0x1f;
      slot.release = value & 0x0f;
      update_rate(slot);
      break;
    default:  // E0h: the OPL2's four waveforms, whatever register 01h says
      slot.waveform = value & 3;
      break;
  }
}

void Chip::write_frequency(int c, std::uint16_t f_number, std::uint8_t block) {
  Channel& ch = channels_[static_cast<std::size_t>(c)];
  ch.f_number = f_number;
  ch.block = block;
  ch.key_scale = static_cast<std::uint8_t>((block << 1) | ((f_number >> (9 - note_select_)) & 1));
  const int m = modulator_of(c);
  for (int s : {m, m + 3}) {
    update_ksl(slots_[static_cast<std::size_t>(s)]);
    update_rate(slots_[static_cast<std::size_t>(s)]);
  }
}

void Chip::set_up_connection(int c) {
  const int m = modulator_of(c);
  slots_[static_cast<std::size_t>(m)].modulation = kFeedback;
  slots_[static_cast<std::size_t>(m + 3)].modulation =
      channels_[static_cast<std::size_t>(c)].connection ? kNoModulation
                                                        : static_cast<std::int8_t>(m);
}

void Chip::write_rhythm(std::uint8_t value) {
  rhythm_ = value & 0x3f;
  // Channels 6-8's slots: bass drum 12 and 15, hi-hat 13, snare 16, tom-tom 14, cymbal 17.
  auto drum = [&](int s, bool on) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    if (on) {
      key_on(slot, 2);
    } else {
      key_off(slot, 2);
    }
  };
  if (rhythm_ & 0x20) {
    drum(13, rhythm_ & 0x01);
    drum(17, rhythm_ & 0x02);
    drum(14, rhythm_ & 0x04);
    drum(16, rhythm_ & 0x08);
    drum(12, rhythm_ & 0x10);
    drum(15, rhythm_ & 0x10);
  } else {
    for (int c = 6; c < 9; ++c) {
      drum(modulator_of(c), false);
      drum(modulator_of(c) + 3, false);
    }
  }
}

int Chip::mix_weight(int s) const {
  const int c = channel_of(s);
  if ((rhythm_ & 0x20) && c >= 6) {
    if (c == 6) return is_carrier(s) ? 2 : 0;
    return 2;
  }
  return is_carrier(s) || channels_[static_cast<std::size_t>(c)].connection ? 1 : 0;
}

// Envelope

void Chip::update_rate(Slot& slot) {
  std::uint8_t reg = slot.release;
  if (slot.envelope == kOff || slot.envelope == kAttack) {
    reg = slot.attack;
  } else if (slot.envelope == kDecay) {
    reg = slot.decay;
  }
  if (reg == 0) {
    slot.rate = 0;
    return;
  }
  const std::uint8_t ksv = channels_[slot.channel].key_scale;
  const int rate = (reg << 2) + (slot.key_scale_rate ? ksv : ksv >> 2);
  slot.rate = static_cast<std::uint8_t>(std::min(rate, 0x3c));
}

void Chip::update_ksl(Slot& slot) {
  const Channel& ch = channels_[slot.channel];
  const int ksl = (kKeyScaleLevel[ch.f_number >> 6] << 2) - ((8 - ch.block) << 5);
  slot.ksl_attenuation = static_cast<std::uint8_t>(std::max(ksl, 0));
}

void Chip::key_on(Slot& slot, std::uint8_t type) {
  if (!slot.key) {
    slot.envelope = kAttack;
    update_rate(slot);
    if ((slot.rate >> 2) == 0x0f) {
      slot.envelope = kDecay;
      update_rate(slot);
      slot.level = 0;
    }
    slot.phase = 0;
  }
  slot.key |= type;
}

void Chip::key_off(Slot& slot, std::uint8_t type) {
  if (!slot.key) return;
  slot.key &= static_cast<std::uint8_t>(~type);
  if (!slot.key) {
    slot.envelope = kRelease;
    update_rate(slot);
  }
}

int Chip::attenuation(const Slot& slot) const {
  return (slot.total_level << 2) + (slot.ksl_attenuation >> kKeyScaleShift[slot.key_scale_level]) +
         (slot.tremolo ? tremolo_ : 0);
}

int Chip::envelope_step(Slot& slot, unsigned timer, int att) {
  const int eg_out = slot.level + att;
  const unsigned inc = envelope_increment(slot.rate, timer);
  switch (slot.envelope) {
    case kOff:
      slot.level = 0x1ff;
      break;
    case kAttack:
      if (slot.level == 0) {
        slot.envelope = kDecay;
        update_rate(slot);
      } else {
        const int level = slot.level + ((~slot.level * static_cast<int>(inc)) >> 3);
        slot.level = static_cast<std::int16_t>(std::max(level, 0));
      }
      break;
    case kDecay:
      if (slot.level >= slot.sustain_level << 4) {
        slot.envelope = kSustain;
        update_rate(slot);
      } else {
        slot.level = static_cast<std::int16_t>(slot.level + static_cast<int>(inc));
      }
      break;
    case kSustain:
    case kRelease:
      if (slot.envelope == kSustain && slot.sustained) break;
      if (slot.level >= 0x1ff) {
        slot.envelope = kOff;
        slot.level = 0x1ff;
        update_rate(slot);
      } else {
        slot.level = static_cast<std::int16_t>(slot.level + static_cast<int>(inc));
      }
      break;
  }
  return eg_out;
}

// Phase and waveform

std::uint32_t Chip::phase_increment(const Slot& slot) const {
  const Channel& ch = channels_[slot.channel];
  unsigned f_number = ch.f_number;
  if (slot.vibrato) {
    int range = (f_number >> 7) & 7;
    const unsigned position = vibrato_position_;
    if (!(position & 3)) {
      range = 0;
    } else if (position & 1) {
      range >>= 1;
    }
    range >>= vibrato_shift_;
    if (position & 4) range = -range;
    f_number = static_cast<std::uint16_t>(static_cast<int>(f_number) + range);
  }
  const std::uint32_t base = (f_number << ch.block) >> 1;
  return (base * kMultipleTimesTwo[slot.multiple]) >> 1;
}

std::int16_t Chip::wave(const Slot& slot, unsigned phase, int eg_out) const {
  const unsigned wf = slot.waveform;
  // Half and quarter sines are silent in the halves and quarters they leave out.
  if (((phase & 0x200) && wf == 1) || ((phase & 0x100) && wf == 3)) return 0;
  const std::uint32_t negative = (wf == 0 && (phase & 0x200)) ? ~0u : 0u;
  const std::uint32_t level =
      tables_.log_sin[phase & 0x1ff] + (static_cast<std::uint32_t>(eg_out) << 3);
  if (level >= 0xc00) return static_cast<std::int16_t>(negative);
  return static_cast<std::int16_t>((tables_.exponent[level & 0xff] >> (level >> 8)) ^ negative);
}

// Samples

void Chip::advance_counters(std::uint64_t samples) {
  const std::uint64_t t0 = timer_;
  const std::uint64_t end = t0 + samples;
  const std::uint64_t tremolo_steps = end / kSamplesPerTremoloStep - t0 / kSamplesPerTremoloStep;
  tremolo_position_ = static_cast<std::uint8_t>(
      (tremolo_position_ + tremolo_steps % kTremoloSteps) % kTremoloSteps);
  tremolo_ = tremolo_value(tremolo_position_, tremolo_shift_);
  const std::uint64_t vibrato_steps = end / kSamplesPerVibratoStep - t0 / kSamplesPerVibratoStep;
  vibrato_position_ = static_cast<std::uint8_t>((vibrato_position_ + vibrato_steps) & 7);
  timer_ = static_cast<std::uint16_t>(end);
}

void Chip::generate(std::int16_t* mono, std::size_t count) {
  while (count > 0) {
    std::size_t done = 1;
    if (rhythm_ & 0x20) {
      *mono = rhythm_sample();
    } else {
      done = run_stretch(mono, count);
    }
    mono += done;
    count -= done;
  }
}

std::size_t Chip::run_stretch(std::int16_t* mono, std::size_t count) {
  enum Kind : std::uint8_t { kLive, kSign, kFixed };
  struct Plan {
    std::uint8_t slot;
    Kind kind;
    bool steady;  // the envelope holds its level for the whole stretch
    std::int16_t fixed_out;
    std::uint32_t increment;
    int attenuation;
  };
  std::array<Plan, kSlots> plans;
  std::array<std::uint8_t, kSlots> order;  // the live and sign slots, in the chip's order
  int computed = 0;
  int computed_before_mix = 0;
  struct MixInput {
    std::uint8_t slot;
    std::uint8_t weight;
  };
  std::array<MixInput, kSlots> mix_inputs;
  int mix_count = 0;
  int fixed_mix = 0;
  bool uses_tremolo = false;
  bool uses_vibrato = false;
  bool any_live = false;

  for (int s = 0; s < kSlots; ++s) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    Plan& p = plans[static_cast<std::size_t>(s)];
    p.slot = static_cast<std::uint8_t>(s);
    p.increment = phase_increment(slot);
    p.attenuation = attenuation(slot);
    p.steady = false;
    p.fixed_out = 0;
    uses_vibrato |= slot.vibrato;
    const Channel& ch = channels_[slot.channel];
    if (slot.envelope != kOff) {
      p.kind = kLive;
      any_live = true;
      uses_tremolo |= slot.tremolo;
      const bool holds = slot.rate == 0 || (slot.envelope == kSustain && slot.sustained);
      switch (slot.envelope) {
        case kAttack:
          p.steady = holds && slot.level != 0;
          break;
        case kDecay:
          p.steady = holds && slot.level < slot.sustain_level << 4;
          break;
        default:
          p.steady =
              holds && (slot.sustained && slot.envelope == kSustain ? true : slot.level < 0x1ff);
          break;
      }
    } else if (slot.waveform != 0) {
      // Off, no sign kept: 0 whatever the phase.
      p.kind = kFixed;
    } else {
      // Off: the sine's sign bit at the modulated phase.
      p.kind = kSign;
      int modulation = 0;
      bool modulation_fixed = true;
      if (slot.modulation == kFeedback) {
        modulation_fixed = ch.feedback == 0;
      } else if (slot.modulation != kNoModulation) {
        const Plan& from = plans[static_cast<std::size_t>(slot.modulation)];
        modulation_fixed = from.kind == kFixed;
        modulation = from.fixed_out;
      }
      if (modulation_fixed && p.increment == 0) {
        p.kind = kFixed;
        p.fixed_out = static_cast<std::int16_t>(
            ((((slot.phase >> 9) + static_cast<unsigned>(modulation)) & 0x200) ? -1 : 0));
      }
    }
    const int weight = mix_weight(s);
    // The mix reads slots 15-17 before they are computed: a fixed one that changes on the first
    // sample is computed like a sign.
    if (p.kind == kFixed && s >= kSlotsBeforeMix && weight != 0 && slot.out != p.fixed_out) {
      p.kind = kSign;
    }
    if (p.kind == kFixed) {
      fixed_mix += weight * p.fixed_out;
    } else {
      order[static_cast<std::size_t>(computed++)] = static_cast<std::uint8_t>(s);
      if (s < kSlotsBeforeMix) computed_before_mix = computed;
      if (weight != 0) {
        mix_inputs[static_cast<std::size_t>(mix_count++)] = {static_cast<std::uint8_t>(s),
                                                             static_cast<std::uint8_t>(weight)};
      }
    }
  }

  // The stretch ends where the tremolo or the vibrato steps (if either matters), and is one
  // sample when the tremolo the envelopes add now is from before a depth change.
  std::size_t length = count;
  const unsigned t0 = timer_;
  if (uses_tremolo && any_live) {
    length =
        tremolo_ != tremolo_value(tremolo_position_, tremolo_shift_)
            ? 1
            : std::min<std::size_t>(length, kSamplesPerTremoloStep - t0 % kSamplesPerTremoloStep);
  }
  if (uses_vibrato) {
    length = std::min<std::size_t>(length, kSamplesPerVibratoStep - t0 % kSamplesPerVibratoStep);
  }

  std::array<std::int16_t, kSlots> fixed_before;
  for (int s = 0; s < kSlots; ++s) {
    if (plans[static_cast<std::size_t>(s)].kind != kFixed) continue;
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    fixed_before[static_cast<std::size_t>(s)] = slot.out;
    slot.out = plans[static_cast<std::size_t>(s)].fixed_out;
  }
  for (int k = 0; k < computed; ++k) {
    Plan& p = plans[order[static_cast<std::size_t>(k)]];
    if (p.kind == kLive && p.steady) {
      p.attenuation += slots_[p.slot].level;
    }
  }

  auto compute = [&](const Plan& p, unsigned t) {
    Slot& slot = slots_[p.slot];
    int modulation = 0;
    if (slot.modulation == kFeedback) {
      const unsigned fb = channels_[slot.channel].feedback;
      if (fb) modulation = (slot.previous_out + slot.out) >> (9 - fb);
    } else if (slot.modulation != kNoModulation) {
      modulation = slots_[static_cast<std::size_t>(slot.modulation)].out;
    }
    slot.previous_out = slot.out;
    slot.phase += p.increment;
    const unsigned phase = ((slot.phase >> 9) + static_cast<unsigned>(modulation)) & 0xffff;
    if (p.kind == kSign) {
      slot.out = static_cast<std::int16_t>((slot.waveform == 0 && (phase & 0x200)) ? -1 : 0);
      return;
    }
    const int eg_out = p.steady ? p.attenuation : envelope_step(slot, t, p.attenuation);
    slot.out = wave(slot, phase, eg_out);
  };

  for (std::size_t i = 0; i < length; ++i) {
    const unsigned t = (t0 + static_cast<unsigned>(i)) & 0xffff;
    for (int k = 0; k < computed_before_mix; ++k)
      compute(plans[order[static_cast<std::size_t>(k)]], t);
    int mix = fixed_mix;
    for (int k = 0; k < mix_count; ++k) {
      mix += mix_inputs[static_cast<std::size_t>(k)].weight *
             slots_[mix_inputs[static_cast<std::size_t>(k)].slot].out;
    }
    for (int k = computed_before_mix; k < computed; ++k) {
      compute(plans[order[static_cast<std::size_t>(k)]], t);
    }
    mono[i] = clip(mix);
  }

  for (int s = 0; s < kSlots; ++s) {
    const Plan& p = plans[static_cast<std::size_t>(s)];
    if (p.kind != kFixed) continue;
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    slot.phase += static_cast<std::uint32_t>(length) * p.increment;
    slot.previous_out = length >= 2 ? p.fixed_out : fixed_before[static_cast<std::size_t>(s)];
  }
  advance_counters(length);
  noise_steps_pending_ += length;
  if (!any_live) silent_samples_ += length;
  return length;
}

std::int16_t Chip::rhythm_sample() {
  const unsigned t = timer_;
  std::array<int, kSlots> eg_out{};
  std::array<int, kSlots> modulation{};
  auto prepare = [&](int s) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    const unsigned fb = channels_[slot.channel].feedback;
    const int feedback = fb ? (slot.previous_out + slot.out) >> (9 - fb) : 0;
    slot.previous_out = slot.out;
    if (slot.modulation == kFeedback) modulation[static_cast<std::size_t>(s)] = feedback;
    slot.phase += phase_increment(slot);
    eg_out[static_cast<std::size_t>(s)] = envelope_step(slot, t, attenuation(slot));
  };
  auto generate_at = [&](int s, unsigned phase) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    slot.out = wave(slot, phase & 0xffff, eg_out[static_cast<std::size_t>(s)]);
  };
  auto generate_modulated = [&](int s) {
    const Slot& slot = slots_[static_cast<std::size_t>(s)];
    int mod = 0;
    if (slot.modulation == kFeedback) {
      mod = modulation[static_cast<std::size_t>(s)];
    } else if (slot.modulation != kNoModulation) {
      mod = slots_[static_cast<std::size_t>(slot.modulation)].out;
    }
    generate_at(s, (slot.phase >> 9) + static_cast<unsigned>(mod));
  };
  const unsigned noise_bit = noise_now() & 1;
  // The hi-hat's and cymbal's shared phase bit, from slots 13 and 17.
  auto phase_bit = [&]() {
    const unsigned p13 = (slots_[13].phase >> 9) & 0x3ff;
    const unsigned p17 = (slots_[17].phase >> 9) & 0x3ff;
    return ((p13 & 0x08) | (((p13 >> 5) ^ p13) & 0x04) | (((p17 >> 2) ^ p17) & 0x08)) ? 1u : 0u;
  };

  for (int s = 0; s < 12; ++s) {
    prepare(s);
    generate_modulated(s);
  }
  for (int s = 12; s < 15; ++s) prepare(s);
  generate_modulated(12);
  {
    const unsigned bit = phase_bit();
    generate_at(13, (bit << 9) | (0x34u << ((bit ^ noise_bit) << 1)));  // hi-hat
  }
  generate_at(14, slots_[14].phase >> 9);  // tom-tom, unmodulated
  int mix = 0;
  for (int s = 0; s < kSlots; ++s) mix += mix_weight(s) * slots_[static_cast<std::size_t>(s)].out;
  for (int s = 15; s < 18; ++s) prepare(s);
  generate_modulated(15);
  {
    const unsigned p13 = (slots_[13].phase >> 9) & 0x3ff;
    generate_at(16, (0x100u << ((p13 >> 8) & 1)) ^ (noise_bit << 8));  // snare
    generate_at(17, 0x100u | (phase_bit() << 9));                      // cymbal
  }
  advance_counters(1);
  noise_ = noise_step(noise_);
  return clip(mix);
}

}  // namespace taston::opl2

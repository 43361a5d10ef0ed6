/*
 * Turns register writes into mono samples of an 18-slot FM chip. Writes update slot and channel
 * state and the rates derived from it, and drop any planned silence. generate() then makes samples
 * one at a time in rhythm mode, or else in stretches over which tremolo, vibrato and the set of
 * running envelopes can be treated as constant. Each stretch sorts the slots into running,
 * sign-only and fixed ones, and when no envelope runs it may be filled from a plan of sign flips.
 * Slots are handled in ascending order, because a carrier reads the output its modulator has just
 * produced and the mix is taken after slot 14.
 */
#include "opl2/chip.h"

#include <algorithm>

#include "chip/registers.h"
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
  // The upper bits of the rate pick how often a step comes, the lower two which pattern row shapes
  // it. Rate 40 has high 10 and shift 2, so it may step when t is a multiple of 4, with t / 4
  // modulo 8 choosing the column. Rate 60 has high 15 and low 0, so it steps by 1 << 2 = 4 every
  // sample. Below 4 nothing moves, which run_stretch relies on for steady envelopes.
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

// A full tremolo cycle is 64 * 210 = 13440 samples and a vibrato cycle of eight positions 8192.
// Both step lengths divide 65536, so step boundaries stay in place when the 16-bit timer wraps.
constexpr int kSamplesPerTremoloStep = 64;
constexpr int kSamplesPerVibratoStep = 1024;
constexpr int kTremoloSteps = 210;
// The mono mix is taken after slots 0-14 of a sample: channels 6-8's carriers (slots 15-17)
// give it their previous sample.
constexpr int kSlotsBeforeMix = 15;

// Slots come in groups of six, three modulators and then their three carriers. Slot 16 gives 16 /
// 6 * 3 + 16 % 3 = 7, and modulator_of(7) gives 13, so a channel's carrier is its modulator plus
// 3.
inline int channel_of(int slot) { return slot / 6 * 3 + slot % 3; }
inline bool is_carrier(int slot) { return slot % 6 >= 3; }
inline int modulator_of(int channel) { return channel / 3 * 6 + channel % 3; }

// The sum of many full-scale slots can leave the 16-bit range, so it saturates instead of
// wrapping.
inline std::int16_t clip(int sample) {
  return static_cast<std::int16_t>(std::clamp(sample, -32768, 32767));
}

// A triangle over 210 positions that peaks at position 105 with 105. The shift sets the depth: 105
// >> 4 is 6 for the shallow setting and 105 >> 2 is 26 for the deep one.
inline std::uint8_t tremolo_value(unsigned position, unsigned shift) {
  const unsigned v = position < kTremoloSteps / 2 ? position : kTremoloSteps - position;
  return static_cast<std::uint8_t>(v >> shift);
}

}  // namespace

// The order matters: set_up_connection reads each channel's connection bit, so the channels are
// cleared first, and it fills in the modulation source the cleared slots lack. The count of silent
// samples is left running across a reset.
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
  silent_plan_.valid = false;
}

// Rhythm mode rules silence out even with every envelope off, since its samples go through
// rhythm_sample and not through the silent plan.
bool Chip::silent() const {
  if (rhythm_ & Opl2::kRhythmMode) return false;
  return std::all_of(slots_.begin(), slots_.end(),
                     [](const Slot& s) { return s.envelope == kOff; });
}

// Works out the noise state as if the postponed steps had been made, without storing it, so asking
// for the counters changes nothing in the chip.
Chip::Counters Chip::counters() const {
  return {timer_, tremolo_position_, vibrato_position_, noise_after(noise_, noise_steps_pending_)};
}

// Makes the postponed noise steps in one jump and clears their count. Both must happen together,
// or the next call would apply the same steps again.
std::uint32_t Chip::noise_now() {
  noise_ = noise_after(noise_, noise_steps_pending_);
  noise_steps_pending_ = 0;
  return noise_;
}

// Registers

void Chip::write(std::uint8_t reg, std::uint8_t value) {
  // Every write drops the plan, even one to a register that is then ignored, because the plan
  // holds copies of increments, weights and modulation that a write may change.
  silent_plan_.valid = false;
  const int low = reg & 0x0f;
  // Each register group spans 20h addresses (operators) or 10h (channels); the library takes
  // nothing from 01h-07h (waveform select enable and timers) or D0h-DFh.
  switch (reg & 0xf0) {
    case Opl2::kCsmNoteSelect & 0xf0:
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
      // Three groups of six slots, at offsets 0-5, 8-D and 10-15.
      const int offset = Opl2::slot_of(reg);
      // Offsets 6-7 and Eh-Fh are gaps between the groups, and 16h and up lie past the last slot.
      // Offset 13h, for instance, is 19, giving 19 / 8 * 6 + 19 % 8 = slot 15.
      if (offset % 8 >= 6 || offset >= 0x16) return;
      write_slot(offset / 8 * 6 + offset % 8, static_cast<std::uint8_t>(reg & 0xe0), value);
      return;
    }
    case Opl2::kFrequencyLow:
      if (low < kChannels) {
        // The frequency is split over two registers, so each write keeps the other's part: with
        // F-number 2AEh, writing 41h here gives 241h and leaves the block alone.
        const Channel& ch = channels_[static_cast<std::size_t>(low)];
        write_frequency(low, static_cast<std::uint16_t>((ch.f_number & 0x300) | value), ch.block);
      }
      return;
    case Opl2::kKeyBlockFrequency:
      if (reg == Opl2::kRhythm) {
        // The new depth does not touch tremolo_ here: advance_counters recomputes it after the
        // next sample, so that sample still adds the old value. The vibrato shift is read directly
        // by phase_increment and counts at once.
        tremolo_shift_ = (value & Opl2::kTremoloDepth) ? 2 : 4;
        vibrato_shift_ = (value & Opl2::kVibratoDepth) ? 0 : 1;
        write_rhythm(value);
      } else if (low < kChannels) {
        const Channel& ch = channels_[static_cast<std::size_t>(low)];
        // The frequency goes in before the key bit is handled, because key_on takes the attack
        // rate from the channel's key scale, and that rate decides whether the attack is skipped.
        write_frequency(low,
                        static_cast<std::uint16_t>((ch.f_number & 0xff) |
                                                   ((value & Opl2::kFrequencyHighBits) << 8)),
                        static_cast<std::uint8_t>((value >> Opl2::kBlockShift) & Opl2::kBlockBits));
        const int m = modulator_of(low);
        // Both slots of the channel follow its key bit, using bit 0 of their key field so that the
        // rhythm keys in bit 1 stay independent.
        for (int s : {m, m + 3}) {
          Slot& slot = slots_[static_cast<std::size_t>(s)];
          if (value & Opl2::kKeyOn) {
            key_on(slot, 1);
          } else {
            key_off(slot, 1);
          }
        }
      }
      return;
    case Opl2::kFeedbackConnection:
      if (low < kChannels) {
        Channel& ch = channels_[static_cast<std::size_t>(low)];
        ch.feedback = (value >> Opl2::kFeedbackShift) & Opl2::kFeedbackBits;
        ch.connection = value & Opl2::kConnection;
        set_up_connection(low);
      }
      return;
    default:
      return;
  }
}

// The caller has masked the register down to its 20h group, so one case serves all the slots. Each
// field that feeds the envelope rate is followed by update_rate, since the rate is stored and not
// worked out per sample.
void Chip::write_slot(int s, std::uint8_t reg_high, std::uint8_t value) {
  Slot& slot = slots_[static_cast<std::size_t>(s)];
  switch (reg_high) {
    case Opl2::kOperatorFlags:
      slot.tremolo = value & Opl2::kTremolo;
      slot.vibrato = value & Opl2::kVibrato;
      slot.sustained = value & Opl2::kSustain;
      slot.key_scale_rate = value & Opl2::kKeyScaleRate;
      slot.multiple = value & Opl2::kMultiplierBits;
      update_rate(slot);
      break;
    case Opl2::kLevels:
      slot.key_scale_level = value >> Opl2::kKeyScaleLevelShift;
      slot.total_level = value & Opl2::kTotalLevelBits;
      update_ksl(slot);
      break;
    case Opl2::kAttackDecay:
      slot.attack = (value >> 4) & 0x0f;
      slot.decay = value & 0x0f;
      update_rate(slot);
      break;
    case Opl2::kSustainRelease:
      slot.sustain_level = (value >> 4) & 0x0f;
      // The sustain level is compared in units of 16, so the top setting ends the decay at 31 * 16
      // = 496, near full attenuation, where 15 would have ended it at 240.
      if (slot.sustain_level == 0x0f) slot.sustain_level = 0x1f;
      slot.release = value & 0x0f;
      update_rate(slot);
      break;
    default:  // E0h: the OPL2's four waveforms, whatever register 01h says
      slot.waveform = value & Opl2::kWaveformBits;
      break;
  }
}

// Stores the frequency and refreshes everything derived from it in both slots. The key scale is
// the block followed by bit 9 of the F-number, or bit 8 with note select on: block 4 and F-number
// 244h give 9, or 8 with note select. A change of note select alone reaches a channel with its
// next frequency write.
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

// A modulator slot takes its own feedback whatever the connection. A carrier takes its modulator's
// slot number for FM, or no modulation when the two are added, in which case mix_weight lets the
// modulator into the mix.
void Chip::set_up_connection(int c) {
  const int m = modulator_of(c);
  slots_[static_cast<std::size_t>(m)].modulation = kFeedback;
  slots_[static_cast<std::size_t>(m + 3)].modulation =
      channels_[static_cast<std::size_t>(c)].connection ? kNoModulation
                                                        : static_cast<std::int8_t>(m);
}

// Drum keys use bit 1 of a slot's key field, so a slot held by its channel key is neither
// restarted by a drum nor released with it. Leaving rhythm mode releases the drum bit of all six
// slots, so no drum stays held by a mode that has ended.
void Chip::write_rhythm(std::uint8_t value) {
  rhythm_ = value & (Opl2::kRhythmMode | Opl2::kBassDrum | Opl2::kSnareDrum | Opl2::kTomTom |
                     Opl2::kCymbal | Opl2::kHiHat);
  // Channels 6-8's slots: bass drum 12 and 15, hi-hat 13, snare 16, tom-tom 14, cymbal 17.
  auto drum = [&](int s, bool on) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    if (on) {
      key_on(slot, 2);
    } else {
      key_off(slot, 2);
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
    for (int c = 6; c < 9; ++c) {
      drum(modulator_of(c), false);
      drum(modulator_of(c) + 3, false);
    }
  }
}

// In rhythm mode each drum output counts twice. Channel 6 then gives its carrier alone, even when
// additive, while both slots of channels 7 and 8 are heard as separate drums. Otherwise a carrier
// counts once, and a modulator once if its channel is additive.
int Chip::mix_weight(int s) const {
  const int c = channel_of(s);
  if ((rhythm_ & Opl2::kRhythmMode) && c >= 6) {
    if (c == 6) return is_carrier(s) ? 2 : 0;
    return 2;
  }
  return is_carrier(s) || channels_[static_cast<std::size_t>(c)].connection ? 1 : 0;
}

// Envelope

void Chip::update_rate(Slot& slot) {
  // Picks the register for the current envelope state, so callers set the state before calling
  // this. Sustain and release share the release rate. A register of 0 stops the envelope whatever
  // the key scale; otherwise attack 12 with key scale 9 gives 48 + 2 = 50, or 48 + 9 = 57 with key
  // scale rate on. The cap of 60 keeps 15 * 4 + 9 = 69 within what envelope_increment accepts.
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
  // F-number 244h has top bits 9, so 58 * 4 = 232, and block 4 takes off 4 * 32 = 128, leaving
  // 104. Low notes would go negative and are held at 0. The slot's own setting is applied later,
  // in attenuation().
  const int ksl = (kKeyScaleLevel[ch.f_number >> 6] << 2) - ((8 - ch.block) << 5);
  slot.ksl_attenuation = static_cast<std::uint8_t>(std::max(ksl, 0));
}

void Chip::key_on(Slot& slot, std::uint8_t type) {
  // A slot already held by either key bit goes on undisturbed and just gains the other bit. A
  // fresh key-on restarts the phase but not the level, so a retriggered note attacks from where it
  // was. A rate of 60 skips the attack: the level drops to 0 at once and the slot starts in decay.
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
  // Without this test a key-off on an idle slot would move it from off into release. The release
  // begins when the last of the two key bits goes, and the state is set first so that update_rate
  // picks the release register.
  if (!slot.key) return;
  slot.key &= static_cast<std::uint8_t>(~type);
  if (!slot.key) {
    slot.envelope = kRelease;
    update_rate(slot);
  }
}

int Chip::attenuation(const Slot& slot) const {
  // A total level unit is four envelope steps, so level 63 adds 252. Key scale setting 0 shifts by
  // 8, which turns the 8-bit attenuation into 0 and so disables it.
  return (slot.total_level << 2) + (slot.ksl_attenuation >> kKeyScaleShift[slot.key_scale_level]) +
         (slot.tremolo ? tremolo_ : 0);
}

int Chip::envelope_step(Slot& slot, unsigned timer, int att) {
  // The output is taken before the level moves, so this sample hears the old level and the next
  // one the new.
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
        // The step shrinks as the level nears 0, giving a curved attack. With inc 1, level 511
        // gives -512 >> 3 = -64 and so 447, and level 1 still reaches 0, since -2 >> 3 rounds down
        // to -1. The change to decay comes on the following call, at any rate.
        const int level = slot.level + ((~slot.level * static_cast<int>(inc)) >> 3);
        slot.level = static_cast<std::int16_t>(std::max(level, 0));
      }
      break;
    case kDecay:
      // The state changes in a call of its own, without moving the level, so the release rate
      // starts to act one sample later. With a sustain level of 0 the decay ends on its first
      // call.
      if (slot.level >= slot.sustain_level << 4) {
        slot.envelope = kSustain;
        update_rate(slot);
      } else {
        slot.level = static_cast<std::int16_t>(slot.level + static_cast<int>(inc));
      }
      break;
    case kSustain:
    case kRelease:
      // A sustained slot holds here until key-off. Without that flag the level keeps falling at
      // the release rate even while the key is held. A step may carry it past 1FFh, which the next
      // call sets back to 1FFh as it turns the envelope off.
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
    // Vibrato bends by the F-number's top three bits: nothing at positions 0 and 4, half at odd
    // positions, all at 2 and 6, and downward from 4 on. F-number 580 has 4 there, so position 2
    // adds 4 at full depth or 2 at half depth, and position 5 takes off 2 or 1.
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
  // F-number 580 in block 4 gives (580 << 4) >> 1 = 4640, and multiple 1 doubles and halves it
  // back to 4640. A waveform period is 2^19 phase units, so that is about 113 samples.
  const std::uint32_t base = (f_number << ch.block) >> 1;
  return (base * kMultipleTimesTwo[slot.multiple]) >> 1;
}

std::int16_t Chip::wave(const Slot& slot, unsigned phase, int eg_out) const {
  // The mask wraps a modulated phase into the 1024 points of the waveform, and the cap keeps the
  // level index within the table. Inverting the bits instead of negating means that a silent
  // negative half gives -1 and not 0, the sign bit that remains of a slot whose envelope is off.
  const Tables::WavePoint& point = tables_.wave[slot.waveform][phase & 0x3ff];
  const unsigned level = std::min<unsigned>(
      point.attenuation + (static_cast<unsigned>(eg_out) << 3), Tables::kSilentAttenuation);
  return static_cast<std::int16_t>(tables_.level[level] ^ point.negative);
}

// Samples

void Chip::advance_counters(std::uint64_t samples) {
  // Counts the step boundaries crossed, so any number of samples costs the same: from timer 60,
  // ten samples end at 70, and 70 / 64 - 60 / 64 is one tremolo step. The end is kept in 64 bits
  // until the steps are counted, or a wrap would lose some. tremolo_ is recomputed even without a
  // step, which is how a new depth takes hold.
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
  // No write can come in the middle of this call, so the rhythm test gives the same answer
  // throughout. run_stretch may return fewer samples than asked for but at least one, so the loop
  // ends.
  while (count > 0) {
    std::size_t done = 1;
    if (rhythm_ & Opl2::kRhythmMode) {
      *mono = rhythm_sample();
    } else {
      done = run_stretch(mono, count);
    }
    mono += done;
    count -= done;
  }
}

namespace {
constexpr std::int16_t kZero = 0;
// Half the sine's period in phase units: bit 18 of a phase is its sign.
constexpr std::uint32_t kHalfPeriod = 1u << 18;
}  // namespace

// What one slot does in each sample of a stretch.
struct Chip::Step {
  // Steps point into slots_ and hold values that are right for one stretch, so they are rebuilt
  // for each. A carrier's modulator pointer gives the current sample's output, because the
  // modulator's step comes earlier.
  Slot* slot;
  const std::int16_t* modulator;  // the output added to the phase (unless feedback)
  std::uint32_t increment;
  int attenuation;              // the envelope's addition; with a steady envelope its whole output
  std::uint8_t feedback_shift;  // 0: no feedback
  bool feedback;
  bool sign_only;  // envelope off: only a sine keeps its sign bit
  bool steady;
  std::int8_t weight;  // outputs of the mix it feeds
};

// Sorts every slot once, then runs as many samples as that sorting stays true for. Live slots are
// computed in full, sign slots give 0 or -1 as their phase moves, and fixed slots are added to the
// mix as a constant and have their phase caught up at the end.
std::size_t Chip::run_stretch(std::int16_t* mono, std::size_t count) {
  const unsigned t0 = timer_;
  // A plan from an earlier stretch still holds if nothing was written and, where vibrato matters,
  // its position is the same. Increments change at the next vibrato step, so the length stops
  // there; tremolo does not matter, since no envelope sounds.
  if (silent_plan_.valid &&
      (!silent_plan_.uses_vibrato || silent_plan_.vibrato_position == vibrato_position_)) {
    std::size_t length = count;
    if (silent_plan_.uses_vibrato) {
      length = std::min<std::size_t>(length, kSamplesPerVibratoStep - t0 % kSamplesPerVibratoStep);
    }
    run_silence(mono, length, false);
    silent_samples_ += length;
    advance_counters(length);
    noise_steps_pending_ += length;
    return length;
  }
  enum Kind : std::uint8_t { kLive, kSign, kFixed };
  std::array<Kind, kSlots> kinds;
  std::array<std::int16_t, kSlots> fixed_out{};
  std::array<std::uint32_t, kSlots> increments;
  std::array<Step, kSlots> steps;
  int computed = 0;
  int computed_before_mix = 0;
  int fixed_mix = 0;
  bool uses_tremolo = false;
  bool uses_vibrato = false;
  bool any_live = false;
  // A fixed slot after the mix whose output changes on the first sample: the mix reads it
  // before it is computed, so the stretch is that one sample.
  bool changes_after_mix = false;

  for (int s = 0; s < kSlots; ++s) {
    const auto i = static_cast<std::size_t>(s);
    Slot& slot = slots_[i];
    const Channel& ch = channels_[slot.channel];
    // Phases run on while an envelope is off, so the increment is needed for every slot, and
    // vibrato limits the stretch even if only an idle slot uses it.
    increments[i] = phase_increment(slot);
    uses_vibrato |= slot.vibrato;
    Kind kind = kSign;
    bool steady = false;
    if (slot.envelope != kOff) {
      kind = kLive;
      any_live = true;
      uses_tremolo |= slot.tremolo;
      // An envelope of rate 0 never steps; a sustained one at its sustain level holds.
      const bool holds = slot.rate == 0;
      // Steady means that envelope_step would change neither level nor state. Rate 0 alone is not
      // enough: an attack at level 0, a decay at its sustain level or a release at 1FFh still
      // changes state on the next call, so those are stepped normally.
      switch (slot.envelope) {
        case kAttack:
          steady = holds && slot.level != 0;
          break;
        case kDecay:
          steady = holds && slot.level < slot.sustain_level << 4;
          break;
        default:
          steady = (slot.envelope == kSustain && slot.sustained) || (holds && slot.level < 0x1ff);
          break;
      }
    } else if (slot.waveform != 0) {
      kind = kFixed;  // off, no sign kept: 0 whatever the phase
    } else {
      // Off: the sine's sign bit at the modulated phase, fixed when neither moves.
      int modulation = 0;
      bool modulation_fixed = true;
      // With feedback the slot's own -1 outputs shift its phase, so the sign cannot be taken as
      // fixed. A modulator has a lower slot number than its carrier, so its kind and fixed output
      // are already known here.
      if (slot.modulation == kFeedback) {
        modulation_fixed = ch.feedback == 0;
      } else if (slot.modulation != kNoModulation) {
        const auto from = static_cast<std::size_t>(slot.modulation);
        modulation_fixed = kinds[from] == kFixed;
        modulation = fixed_out[from];
      }
      if (modulation_fixed && increments[i] == 0) {
        kind = kFixed;
        fixed_out[i] = static_cast<std::int16_t>(
            (((slot.phase >> 9) + static_cast<unsigned>(modulation)) & 0x200) ? -1 : 0);
      }
    }
    const int weight = mix_weight(s);
    // Slot 16, say, may have just gone off with an old output still due in the mix. It is computed
    // for one sample, which lets the mix read that output first; after that its output equals the
    // fixed one and the next stretch can treat it as fixed.
    if (kind == kFixed && s >= kSlotsBeforeMix && weight != 0 && slot.out != fixed_out[i]) {
      kind = kSign;
      changes_after_mix = true;
    }
    kinds[i] = kind;
    if (kind == kFixed) {
      fixed_mix += weight * fixed_out[i];
      continue;
    }
    Step& step = steps[static_cast<std::size_t>(computed++)];
    if (s < kSlotsBeforeMix) computed_before_mix = computed;
    step.slot = &slot;
    step.modulator =
        slot.modulation >= 0 ? &slots_[static_cast<std::size_t>(slot.modulation)].out : &kZero;
    step.increment = increments[i];
    // A steady envelope adds its level here once and skips envelope_step. The tremolo part stays
    // right because the stretch ends at the next tremolo step.
    step.attenuation = attenuation(slot) + (steady ? slot.level : 0);
    step.feedback = slot.modulation == kFeedback;
    step.feedback_shift = static_cast<std::uint8_t>(ch.feedback ? 9 - ch.feedback : 0);
    step.sign_only = kind == kSign;
    step.steady = steady;
    step.weight = static_cast<std::int8_t>(weight);
  }

  // The stretch ends where the tremolo or the vibrato steps (if either matters), and is one
  // sample when the tremolo the envelopes add now is from before a depth change.
  std::size_t length = changes_after_mix ? 1 : count;
  if (uses_tremolo && any_live) {
    length =
        tremolo_ != tremolo_value(tremolo_position_, tremolo_shift_)
            ? 1
            : std::min<std::size_t>(length, kSamplesPerTremoloStep - t0 % kSamplesPerTremoloStep);
  }
  if (uses_vibrato) {
    length = std::min<std::size_t>(length, kSamplesPerVibratoStep - t0 % kSamplesPerVibratoStep);
  }

  // The old outputs are saved before being overwritten, as a one-sample stretch needs them for
  // previous_out. The fixed ones must be in place before any step runs or silence is planned,
  // because carriers read their modulators through slots_.
  std::array<std::int16_t, kSlots> out_before;
  for (int s = 0; s < kSlots; ++s) {
    const auto i = static_cast<std::size_t>(s);
    out_before[i] = slots_[i].out;
    if (kinds[i] == kFixed) slots_[i].out = fixed_out[i];
  }

  if (!any_live && !changes_after_mix &&
      plan_silence(steps.data(), computed, fixed_mix, increments)) {
    silent_plan_.uses_vibrato = uses_vibrato;
    silent_plan_.vibrato_position = vibrato_position_;
    run_silence(mono, length, true);
    silent_samples_ += length;
  } else {
    // The feedback is read before previous_out is replaced, so it sums the two samples before this
    // one; feedback 7 shifts that sum by 2 and feedback 1 by 8. The phase moves before it is used,
    // so the first sample after a key-on is already one increment in.
    auto step_slot = [this](const Step& step, unsigned t) {
      Slot& slot = *step.slot;
      int modulation;
      if (step.feedback) {
        modulation =
            step.feedback_shift ? (slot.previous_out + slot.out) >> step.feedback_shift : 0;
      } else {
        modulation = *step.modulator;
      }
      slot.previous_out = slot.out;
      slot.phase += step.increment;
      const unsigned phase = (slot.phase >> 9) + static_cast<unsigned>(modulation);
      if (step.sign_only) {
        slot.out = static_cast<std::int16_t>(slot.waveform == 0 && (phase & 0x200) ? -1 : 0);
        return;
      }
      const int eg_out = step.steady ? step.attenuation : envelope_step(slot, t, step.attenuation);
      slot.out = wave(slot, phase, eg_out);
    };
    for (std::size_t n = 0; n < length; ++n) {
      const unsigned t = (t0 + static_cast<unsigned>(n)) & 0xffff;
      int mix = fixed_mix;
      for (int k = 0; k < computed_before_mix; ++k) {
        const Step& step = steps[static_cast<std::size_t>(k)];
        step_slot(step, t);
        mix += step.weight * step.slot->out;
      }
      // These slots come after the mix point, so their outputs are added before they are
      // recomputed. Swapping the two lines would bring channels 6-8's carriers a sample early.
      for (int k = computed_before_mix; k < computed; ++k) {
        const Step& step = steps[static_cast<std::size_t>(k)];
        mix += step.weight * step.slot->out;
        step_slot(step, t);
      }
      mono[n] = clip(mix);
    }
    if (!any_live) silent_samples_ += length;
  }

  for (int s = 0; s < kSlots; ++s) {
    const auto i = static_cast<std::size_t>(s);
    if (kinds[i] != kFixed) continue;
    // Fixed slots catch up in one multiplication, where wrapping at 32 bits does no harm because
    // the waveform repeats every 2^19. After two samples or more both remembered outputs are the
    // fixed one; after a single sample the older is the output from before the stretch.
    slots_[i].phase += static_cast<std::uint32_t>(length) * increments[i];
    slots_[i].previous_out = length >= 2 ? fixed_out[i] : out_before[i];
  }
  advance_counters(length);
  // Outside rhythm mode the noise is not heard, so its steps are just counted here and made
  // together by noise_now.
  noise_steps_pending_ += length;
  return length;
}

// Silence in closed form: every envelope off, so each moving slot gives only its sine's sign
// bit, bit 18 of its phase (less 512 while its modulator gives -1). Between the samples where
// one of those bits flips the mix stands still: each next flip comes from a division, and the
// samples up to it are filled.
bool Chip::plan_silence(const Step* steps, int count, int fixed_mix,
                        const std::array<std::uint32_t, kSlots>& increments) {
  // Translates the steps into movers, listed in slot order so that a modulator's flips are known
  // before its carrier's are worked out. On true the plan is complete apart from the vibrato
  // fields, which run_stretch fills in.
  SilentPlan& plan = silent_plan_;
  std::array<int, kSlots> mover_of;
  mover_of.fill(-1);
  for (int k = 0; k < count; ++k) {
    const Step& step = steps[k];
    const Slot& slot = *step.slot;
    const int s = static_cast<int>(&slot - slots_.data());
    // Below half a period per sample the phase crosses at most one sign boundary at a time, so
    // flips can be found by division. F-number 1023 in block 7 with multiple 4 gives 261888 and
    // just passes; multiple 5 gives 327360 and falls back to computing each sample.
    if ((step.feedback && step.feedback_shift) || s >= kSlotsBeforeMix ||
        step.increment >= kHalfPeriod || slot.waveform != 0) {
      return false;
    }
    Mover& m = plan.mover[static_cast<std::size_t>(k)];
    m.slot = static_cast<std::uint8_t>(s);
    m.from = -1;
    m.fixed_modulation = 0;
    // A modulator that moves is linked by its mover index. One that does not has a constant output
    // of 0 or -1, which run_stretch has already stored in the slot, so it can be copied.
    if (!step.feedback && slot.modulation >= 0) {
      m.from = static_cast<std::int8_t>(mover_of[static_cast<std::size_t>(slot.modulation)]);
      if (m.from < 0) m.fixed_modulation = static_cast<std::int8_t>(*step.modulator);
    }
    m.increment = step.increment;
    m.weight = step.weight;
    mover_of[static_cast<std::size_t>(s)] = k;
  }
  plan.movers = count;
  plan.fixed_mix = fixed_mix;
  plan.standing = 0;
  // Every slot that is not a mover still needs its phase advanced when the plan is reused, so its
  // increment is kept as well.
  for (int s = 0; s < kSlots; ++s) {
    if (mover_of[static_cast<std::size_t>(s)] >= 0) continue;
    const auto n = static_cast<std::size_t>(plan.standing++);
    plan.standing_slot[n] = static_cast<std::uint8_t>(s);
    plan.standing_increment[n] = increments[static_cast<std::size_t>(s)];
  }
  plan.valid = true;
  return true;
}

// Works in time proportional to the sign flips, plus one running sum over the samples. Samples in
// a chunk are numbered from 1, because the phase moves before each output: sample e sees phase0 +
// e * increment.
void Chip::run_silence(std::int16_t* mono, std::size_t length, bool standing_done) {
  const SilentPlan& plan = silent_plan_;
  const int count = plan.movers;
  // A chunk at a time: each mover's flips in it, in the chip's order (a carrier's after its
  // modulator's, which move its phase by one step), then the mix as the running sum of the
  // flips' changes.
  constexpr std::size_t kChunk = 256;
  std::array<std::array<std::uint16_t, kChunk>, kSlots> flip_at;  // samples 2..n of the chunk
  std::array<int, kSlots> flips;
  std::array<int, kSlots> first;  // each mover's output at the chunk's first sample
  std::array<int, kChunk + 1> change;
  for (std::size_t done = 0; done < length;) {
    const std::size_t n = std::min(kChunk, length - done);
    std::fill_n(change.begin(), n + 1, 0);
    int mix = plan.fixed_mix;
    for (int k = 0; k < count; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      const Mover& m = plan.mover[kk];
      Slot& slot = slots_[m.slot];
      const std::uint32_t phase0 = slot.phase;
      const int from = m.from;
      const auto ff = static_cast<std::size_t>(from < 0 ? 0 : from);
      // The modulator gives 0 or -1 and flips between them.
      int modulation = from >= 0 ? first[ff] : m.fixed_modulation;
      int modulator_flips_seen = 0;
      // Position n + 1 lies past the chunk and stands for no further flip.
      std::size_t modulator_flip = from >= 0 && flips[ff] > 0 ? flip_at[ff][0] : n + 1;
      auto value_at = [&](std::size_t e) {
        const std::uint32_t phase = phase0 + static_cast<std::uint32_t>(e) * m.increment;
        return (((phase >> 9) + static_cast<unsigned>(modulation)) & 0x200) ? -1 : 0;
      };
      // The sign is bit 18 of the phase less 512 per -1 of modulation: it flips where that
      // crosses the next multiple of a half period.
      auto own_flip_after = [&](std::size_t e) -> std::size_t {
        // From phase 0 with increment 4640, sample 1 has 262144 - 4640 = 257504 to go, which
        // rounds up to 56 more steps, so the sign flips at sample 57: 56 * 4640 is 259840, still
        // short, and 57 * 4640 is 264480. A phase that does not move would divide by zero, so it
        // reports no flip.
        if (m.increment == 0) return n + 1;
        const std::uint32_t shifted = phase0 + static_cast<std::uint32_t>(e) * m.increment +
                                      static_cast<std::uint32_t>(modulation) * 512u;
        const std::uint32_t to_go = kHalfPeriod - (shifted & (kHalfPeriod - 1));
        return e + (to_go + m.increment - 1) / m.increment;
      };
      int value = value_at(1);
      first[kk] = value;
      mix += m.weight * value;
      int count_flips = 0;
      std::size_t own = own_flip_after(1);
      while (true) {
        // Each round goes to the nearer of the slot's own next flip and its modulator's. A
        // modulator flip shifts the phase by 512, which changes the sign only near a boundary and
        // may cancel a flip of the slot's own, so the value is compared before a flip is recorded.
        // The next own flip is then worked out afresh with the new modulation.
        const std::size_t e = std::min(own, modulator_flip);
        if (e > n) break;
        if (e == modulator_flip) {
          modulation = -1 - modulation;
          ++modulator_flips_seen;
          modulator_flip = modulator_flips_seen < flips[ff]
                               ? flip_at[ff][static_cast<std::size_t>(modulator_flips_seen)]
                               : n + 1;
        }
        const int v = value_at(e);
        if (v != value) {
          flip_at[kk][static_cast<std::size_t>(count_flips++)] = static_cast<std::uint16_t>(e);
          change[e] += m.weight * (v - value);
          value = v;
        }
        own = own_flip_after(e);
      }
      flips[kk] = count_flips;
      // The outputs of the chunk's last two samples, and the phase after it.
      if (n >= 2) {
        // The output before the last is the opposite value if the slot flipped on the chunk's last
        // sample, and -1 - value turns 0 into -1 and back. In a chunk of one sample it is the
        // output held before, so it is read before out is overwritten.
        const bool flipped_last =
            count_flips > 0 && flip_at[kk][static_cast<std::size_t>(count_flips - 1)] == n;
        slot.previous_out = static_cast<std::int16_t>(flipped_last ? -1 - value : value);
      } else {
        slot.previous_out = slot.out;
      }
      slot.out = static_cast<std::int16_t>(value);
      slot.phase = phase0 + static_cast<std::uint32_t>(n) * m.increment;
    }
    std::int16_t* to = mono + done;
    // change[1] stays 0, since the first sample's outputs are already in mix. No clipping is
    // needed: the sum is made of a few values of 0 or -1.
    for (std::size_t i = 1; i <= n; ++i) {
      mix += change[i];
      to[i - 1] = static_cast<std::int16_t>(mix);
    }
    done += n;
  }
  // The stretch that made the plan updates its fixed slots itself, and doing it here too would
  // advance their phases twice. On reuse their outputs have not changed, so the previous output
  // equals the current one.
  if (standing_done) return;
  for (int s = 0; s < plan.standing; ++s) {
    const auto i = static_cast<std::size_t>(s);
    Slot& slot = slots_[plan.standing_slot[i]];
    slot.phase += static_cast<std::uint32_t>(length) * plan.standing_increment[i];
    slot.previous_out = slot.out;
  }
}

std::int16_t Chip::rhythm_sample() {
  // Computes all the slots in the chip's order, with the work split in two: prepare moves a slot's
  // phase and envelope, and generate_at turns a phase into output. The drums need the split
  // because they build their phases from other slots' phases and the noise.
  const unsigned t = timer_;
  std::array<int, kSlots> eg_out{};
  std::array<int, kSlots> modulation{};
  auto prepare = [&](int s) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    const unsigned fb = channels_[slot.channel].feedback;
    // The feedback must be taken before previous_out is replaced on the next line, and it is kept
    // in an array because the output may be generated later.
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
  // One noise bit serves the hi-hat and the snare for the whole sample. Reading it first makes the
  // steps postponed outside rhythm mode, and the noise moves by one step at the end.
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
    // Slot 13 has moved to this sample but slot 17 has not, so the hi-hat's bit mixes new and old
    // phases. The resulting phase is 034h or 0D0h with the bit clear and 2D0h or 234h with it set,
    // the noise choosing within each pair.
    const unsigned bit = phase_bit();
    generate_at(13, (bit << 9) | (0x34u << ((bit ^ noise_bit) << 1)));  // hi-hat
  }
  generate_at(14, slots_[14].phase >> 9);  // tom-tom, unmodulated
  int mix = 0;
  // The sum sits between slots 14 and 15 on purpose: bass drum, snare and cymbal outputs come from
  // slots 15-17 and enter with the previous sample's value.
  for (int s = 0; s < kSlots; ++s) mix += mix_weight(s) * slots_[static_cast<std::size_t>(s)].out;
  for (int s = 15; s < 18; ++s) prepare(s);
  generate_modulated(15);
  {
    // Bit 8 of slot 13's phase and the noise bit pick the snare's phase: 100h or 000h with the bit
    // clear, 200h or 300h with it set. The cymbal calls phase_bit again, now with slot 17 moved
    // on, and gets 100h or 300h.
    const unsigned p13 = (slots_[13].phase >> 9) & 0x3ff;
    generate_at(16, (0x100u << ((p13 >> 8) & 1)) ^ (noise_bit << 8));  // snare
    generate_at(17, 0x100u | (phase_bit() << 9));                      // cymbal
  }
  advance_counters(1);
  noise_ = noise_step(noise_);
  return clip(mix);
}

}  // namespace taston::opl2

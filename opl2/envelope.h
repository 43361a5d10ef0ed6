#pragma once

#include <algorithm>
#include <cstdint>

#include "opl2/operator.h"

// The envelope generator: per operator an attenuation that attacks to 0, decays to the sustain
// level, holds or goes on, and releases to 1FFh, stepping as its effective rate says.
namespace taston::opl2 {

// The envelope's steps: for rates 1-12 a step every 2^(12 - rate) samples, of 0 or 1 as the
// pattern of the rate's fraction says; rates 13-15 step every sample by 1-2, times 1, 2, 4.
inline constexpr std::uint8_t kStepPattern[2][4][8] = {
    {{0, 1, 0, 1, 0, 1, 0, 1},
     {0, 1, 0, 1, 1, 1, 0, 1},
     {0, 1, 1, 1, 0, 1, 1, 1},
     {0, 1, 1, 1, 1, 1, 1, 1}},
    {{1, 1, 1, 1, 1, 1, 1, 1},
     {2, 2, 1, 1, 1, 1, 1, 1},
     {2, 2, 1, 1, 2, 2, 1, 1},
     {2, 2, 2, 2, 2, 2, 1, 1}},
};
// Key scale level by the F-number's top four bits, in 0.75 dB / 4 steps for block 8.
inline constexpr std::uint8_t kKeyScaleLevel[16] = {0,  32, 40, 45, 48, 51, 53, 55,
                                                    56, 58, 59, 60, 61, 62, 63, 64};
// How far the key scale level is shifted for the register's settings 0-3 (0: none).
inline constexpr std::uint8_t kKeyScaleShift[4] = {8, 1, 2, 0};
// The attenuation of an envelope that has ended: the operator gives only its sign.
inline constexpr std::int16_t kEnvelopeOff = 0x1ff;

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

// The effective rate of the operator's stage: its register's rate, 4 steps a unit, raised by the
// key scale (all of it with key scale rate, its top bits without), at most 60; 0 stays 0.
inline void update_rate(Operator& op, std::uint8_t key_scale) {
  std::uint8_t reg = op.release_rate;
  if (op.envelope == kOff || op.envelope == kAttack) {
    reg = op.attack_rate;
  } else if (op.envelope == kDecay) {
    reg = op.decay_rate;
  }
  if (reg == 0) {
    op.rate = 0;
    return;
  }
  const int rate = (reg << 2) + (op.key_scale_rate ? key_scale : key_scale >> 2);
  op.rate = static_cast<std::uint8_t>(std::min(rate, 0x3c));
}

// The key scale level's attenuation for a channel's frequency, before the register's shift.
inline std::uint8_t key_scale_attenuation(const Channel& ch) {
  const int ksl = (kKeyScaleLevel[ch.f_number >> 6] << 2) - ((8 - ch.block) << 5);
  return static_cast<std::uint8_t>(std::max(ksl, 0));
}

// A key-on restarts a resting operator's attack (straight to the decay at rate 15) and its phase;
// one already held by the other key goes on as it was.
inline void key_on(Operator& op, std::uint8_t key, std::uint8_t key_scale) {
  if (!op.key) {
    op.envelope = kAttack;
    update_rate(op, key_scale);
    if ((op.rate >> 2) == 0x0f) {
      op.envelope = kDecay;
      update_rate(op, key_scale);
      op.level = 0;
    }
    op.phase = 0;
  }
  op.key |= key;
}

// The release begins when the last key holding the operator lets go.
inline void key_off(Operator& op, std::uint8_t key, std::uint8_t key_scale) {
  if (!op.key) return;
  op.key &= static_cast<std::uint8_t>(~key);
  if (!op.key) {
    op.envelope = kRelease;
    update_rate(op, key_scale);
  }
}

// Total level, key scale level and tremolo: what the envelope adds to its own attenuation.
inline int attenuation(const Operator& op, std::uint8_t tremolo) {
  return (op.total_level << 2) + (op.ksl_attenuation >> kKeyScaleShift[op.key_scale_level]) +
         (op.tremolo ? tremolo : 0);
}

// The envelope's attenuation for this sample (its level and the given addition), then its step
// to the next; a change of stage takes the new stage's rate from the channel's key scale.
inline int envelope_step(Operator& op, const Channel& ch, unsigned timer, int addition) {
  const int eg_out = op.level + addition;
  const unsigned inc = envelope_increment(op.rate, timer);
  switch (op.envelope) {
    case kOff:
      op.level = kEnvelopeOff;
      break;
    case kAttack:
      if (op.level == 0) {
        op.envelope = kDecay;
        update_rate(op, ch.key_scale);
      } else {
        // The attack's step shrinks as it nears 0: an eighth of the way, times the increment.
        const int level = op.level + ((~op.level * static_cast<int>(inc)) >> 3);
        op.level = static_cast<std::int16_t>(std::max(level, 0));
      }
      break;
    case kDecay:
      if (op.level >= op.sustain_level << 4) {
        op.envelope = kSustain;
        update_rate(op, ch.key_scale);
      } else {
        op.level = static_cast<std::int16_t>(op.level + static_cast<int>(inc));
      }
      break;
    case kSustain:
    case kRelease:
      if (op.envelope == kSustain && op.sustain) break;
      if (op.level >= kEnvelopeOff) {
        op.envelope = kOff;
        op.level = kEnvelopeOff;
        update_rate(op, ch.key_scale);
      } else {
        op.level = static_cast<std::int16_t>(op.level + static_cast<int>(inc));
      }
      break;
  }
  return eg_out;
}

// Whether an envelope gives the same attenuation every sample from now until a write: rate 0
// never steps (except where its stage ends at once), and a sustaining one at its level holds.
inline bool envelope_holds(const Operator& op) {
  const bool holds = op.rate == 0;
  switch (op.envelope) {
    case kAttack:
      return holds && op.level != 0;
    case kDecay:
      return holds && op.level < op.sustain_level << 4;
    default:
      return (op.envelope == kSustain && op.sustain) || (holds && op.level < kEnvelopeOff);
  }
}

}  // namespace taston::opl2

// The reference path: one sample as the chip computes it, every operator in its order. This is
// the chip's own loop, kept plain to be read; the fast path (opl2/chip.cpp) gives the same
// samples and state (opl2/chip_test.cpp), and rhythm mode, whose drums read each other's phases
// and the noise, is always computed here.
#include "chip/registers.h"
#include "opl2/chip.h"
#include "opl2/envelope.h"
#include "opl2/mix.h"
#include "opl2/noise_jump.h"
#include "opl2/phase_wave.h"

namespace taston::opl2 {
namespace {

// Rhythm mode's drums on channels 7 and 8, which take phases of their own.
constexpr int kHiHat = 13;
constexpr int kTomTom = 14;
constexpr int kSnareDrum = 16;
constexpr int kCymbal = 17;

}  // namespace

void Chip::generate_reference(std::int16_t* mono, std::size_t count) {
  // The plan of a silence sees only the samples the fast path makes.
  silence_plan_.forget();
  for (std::size_t n = 0; n < count; ++n) mono[n] = reference_sample();
}

std::int16_t Chip::reference_sample() {
  const unsigned t = timer_;
  const bool rhythm = rhythm_ & Opl2::kRhythmMode;
  const unsigned noise_bit = noise_now() & 1;
  // The hi-hat's and cymbal's shared phase bit, from the hi-hat's phase and the cymbal's.
  auto phase_bit = [&]() {
    const unsigned p13 = (ops_[kHiHat].phase >> kPhaseFractionBits) & 0x3ff;
    const unsigned p17 = (ops_[kCymbal].phase >> kPhaseFractionBits) & 0x3ff;
    return ((p13 & 0x08) | (((p13 >> 5) ^ p13) & 0x04) | (((p17 >> 2) ^ p17) & 0x08)) ? 1u : 0u;
  };
  // Where in its wave an operator is this sample: its phase, modulated by its modulator's output
  // or its own feedback; a drum's from the phases and the noise.
  auto wave_phase = [&](int index, int feedback) -> unsigned {
    const Operator& op = ops_[static_cast<std::size_t>(index)];
    if (rhythm) {
      const unsigned p13 = (ops_[kHiHat].phase >> kPhaseFractionBits) & 0x3ff;
      switch (index) {
        case kHiHat: {
          const unsigned bit = phase_bit();
          return (bit << 9) | (0x34u << ((bit ^ noise_bit) << 1));
        }
        case kTomTom:  // unmodulated
          return op.phase >> kPhaseFractionBits;
        case kSnareDrum:
          return (0x100u << ((p13 >> 8) & 1)) ^ (noise_bit << 8);
        case kCymbal:
          return 0x100u | (phase_bit() << 9);
        default:
          break;
      }
    }
    int modulation = 0;
    if (op.modulation == kFeedback) {
      modulation = feedback;
    } else if (op.modulation != kNoModulation) {
      modulation = ops_[static_cast<std::size_t>(op.modulation)].out;
    }
    return (op.phase >> kPhaseFractionBits) + static_cast<unsigned>(modulation);
  };

  int mix = 0;
  for (int index = 0; index < kOperators; ++index) {
    if (index == kOperatorsBeforeMix) {
      for (int k = 0; k < kOperators; ++k) {
        const Operator& op = ops_[static_cast<std::size_t>(k)];
        mix += mix_weight(k, rhythm_, channels_[op.channel]) * op.out;
      }
    }
    Operator& op = ops_[static_cast<std::size_t>(index)];
    const Channel& ch = channels_[op.channel];
    // Feedback adds half the last two outputs at most (shift 9 - feedback).
    const int feedback = ch.feedback ? (op.previous_out + op.out) >> (9 - ch.feedback) : 0;
    op.previous_out = op.out;
    op.phase += phase_increment(op, ch, vibrato_position_, vibrato_shift_);
    const int eg_out = envelope_step(op, ch, t, attenuation(op, tremolo_));
    op.out = wave(tables_, op.waveform, wave_phase(index, feedback) & 0xffff, eg_out);
  }
  advance_counters(1);
  noise_ = noise_step(noise_);
  return clip(mix);
}

}  // namespace taston::opl2

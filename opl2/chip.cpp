// The chip's shared counters and the fast path: samples a stretch at a time, each operator
// computed only as far as it can change the sound.
#include "opl2/chip.h"

#include <algorithm>

#include "chip/registers.h"
#include "opl2/envelope.h"
#include "opl2/mix.h"
#include "opl2/noise_jump.h"
#include "opl2/phase_wave.h"

namespace taston::opl2 {
namespace {

constexpr int kSamplesPerTremoloStep = 64;
constexpr int kSamplesPerVibratoStep = 1024;
constexpr int kTremoloSteps = 210;

constexpr std::int16_t kZero = 0;

// The tremolo's triangle: up over the first half of its positions, down over the second.
inline std::uint8_t tremolo_value(unsigned position, unsigned shift) {
  const unsigned v = position < kTremoloSteps / 2 ? position : kTremoloSteps - position;
  return static_cast<std::uint8_t>(v >> shift);
}

}  // namespace

void Chip::reset() {
  ops_ = {};
  channels_ = {};
  for (int index = 0; index < kOperators; ++index) {
    ops_[static_cast<std::size_t>(index)].channel = static_cast<std::uint8_t>(channel_of(index));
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
  silence_plan_.forget();
}

bool Chip::silent() const {
  if (rhythm_ & Opl2::kRhythmMode) return false;
  return std::all_of(ops_.begin(), ops_.end(),
                     [](const Operator& op) { return op.envelope == kOff; });
}

// Works out the noise state as if the postponed steps had been made, without storing it, so asking
// for the counters changes nothing in the chip.
Chip::Counters Chip::counters() const {
  return {timer_, tremolo_position_, vibrato_position_, noise_after(noise_, noise_steps_pending_)};
}

// The noise generator is stepped only when rhythm mode reads it: until then its steps are
// counted, and taken at once in closed form.
std::uint32_t Chip::noise_now() {
  noise_ = noise_after(noise_, noise_steps_pending_);
  noise_steps_pending_ = 0;
  return noise_;
}

// The timer steps every sample, the tremolo every 64th (over 210 positions), the vibrato every
// 1024th (over 8): any number of samples at once.
void Chip::advance_counters(std::uint64_t samples) {
  const std::uint64_t t0 = timer_;
  const std::uint64_t end = t0 + samples;
  const std::uint64_t tremolo_steps = end / kSamplesPerTremoloStep - t0 / kSamplesPerTremoloStep;
  // Both below kTremoloSteps: one subtraction wraps their sum.
  unsigned tremolo_position =
      tremolo_position_ + static_cast<unsigned>(tremolo_steps % kTremoloSteps);
  if (tremolo_position >= kTremoloSteps) tremolo_position -= kTremoloSteps;
  tremolo_position_ = static_cast<std::uint8_t>(tremolo_position);
  tremolo_ = tremolo_value(tremolo_position_, tremolo_shift_);
  const std::uint64_t vibrato_steps = end / kSamplesPerVibratoStep - t0 / kSamplesPerVibratoStep;
  vibrato_position_ = static_cast<std::uint8_t>((vibrato_position_ + vibrato_steps) & 7);
  timer_ = static_cast<std::uint16_t>(end);
}

void Chip::generate(std::int16_t* mono, std::size_t count) {
  while (count > 0) {
    std::size_t done = 1;
    if (rhythm_ & Opl2::kRhythmMode) {
      // The drums read each other's phases and the noise: no stretch is worth planning.
      *mono = reference_sample();
    } else {
      done = run_stretch(mono, count);
    }
    mono += done;
    count -= done;
  }
}

std::size_t Chip::run_stretch(std::int16_t* mono, std::size_t count) {
  const unsigned t0 = timer_;
  if (silence_plan_.holds(vibrato_position_)) {
    std::size_t length = count;
    if (silence_plan_.uses_vibrato()) {
      length = std::min<std::size_t>(length, kSamplesPerVibratoStep - t0 % kSamplesPerVibratoStep);
    }
    silence_plan_.run(ops_, mono, length, false);
    silent_samples_ += length;
    advance_counters(length);
    noise_steps_pending_ += length;
    return length;
  }
  // How each operator is computed in this stretch: in full (its envelope runs), only its sign
  // (its envelope is off, the sine's sign bit moves), or not at all (its output is fixed).
  enum Kind : std::uint8_t { kLive, kSign, kFixed };
  std::array<Kind, kOperators> kinds;
  std::array<std::int16_t, kOperators> fixed_out{};
  std::array<std::uint32_t, kOperators> increments;
  std::array<StretchStep, kOperators> steps;
  int computed = 0;
  int computed_before_mix = 0;
  int fixed_mix = 0;
  bool uses_tremolo = false;
  bool uses_vibrato = false;
  bool any_live = false;
  // A fixed operator after the mix whose output changes on the first sample: the mix reads it
  // before it is computed, so the stretch is that one sample.
  bool changes_after_mix = false;

  for (int index = 0; index < kOperators; ++index) {
    const auto i = static_cast<std::size_t>(index);
    Operator& op = ops_[i];
    const Channel& ch = channels_[op.channel];
    increments[i] = phase_increment(op, ch, vibrato_position_, vibrato_shift_);
    uses_vibrato |= op.vibrato;
    Kind kind = kSign;
    bool steady = false;
    if (op.envelope != kOff) {
      kind = kLive;
      any_live = true;
      uses_tremolo |= op.tremolo;
      steady = envelope_holds(op);
    } else if (op.waveform != 0) {
      kind = kFixed;  // off, no sign kept: 0 whatever the phase
    } else {
      // Off: the sine's sign bit at the modulated phase, fixed when neither moves.
      int modulation = 0;
      bool modulation_fixed = true;
      if (op.modulation == kFeedback) {
        modulation_fixed = ch.feedback == 0;
      } else if (op.modulation != kNoModulation) {
        const auto from = static_cast<std::size_t>(op.modulation);
        modulation_fixed = kinds[from] == kFixed;
        modulation = fixed_out[from];
      }
      if (modulation_fixed && increments[i] == 0) {
        kind = kFixed;
        fixed_out[i] =
            sign_only(0, (op.phase >> kPhaseFractionBits) + static_cast<unsigned>(modulation));
      }
    }
    const int weight = mix_weight(index, rhythm_, ch);
    if (kind == kFixed && index >= kOperatorsBeforeMix && weight != 0 && op.out != fixed_out[i]) {
      kind = kSign;
      changes_after_mix = true;
    }
    kinds[i] = kind;
    if (kind == kFixed) {
      fixed_mix += weight * fixed_out[i];
      continue;
    }
    StretchStep& step = steps[static_cast<std::size_t>(computed++)];
    if (index < kOperatorsBeforeMix) computed_before_mix = computed;
    step.op = &op;
    step.modulator =
        op.modulation >= 0 ? &ops_[static_cast<std::size_t>(op.modulation)].out : &kZero;
    step.increment = increments[i];
    step.attenuation = attenuation(op, tremolo_) + (steady ? op.level : 0);
    step.feedback = op.modulation == kFeedback;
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

  std::array<std::int16_t, kOperators> out_before;
  for (int index = 0; index < kOperators; ++index) {
    const auto i = static_cast<std::size_t>(index);
    out_before[i] = ops_[i].out;
    if (kinds[i] == kFixed) ops_[i].out = fixed_out[i];
  }

  if (!any_live && !changes_after_mix &&
      silence_plan_.make(ops_, steps.data(), computed, fixed_mix, increments, uses_vibrato,
                         vibrato_position_)) {
    silence_plan_.run(ops_, mono, length, true);
    silent_samples_ += length;
  } else {
    // The per-sample work of an operator, as the reference does it, for what this stretch left
    // to compute.
    auto step_operator = [this](const StretchStep& step, unsigned t) {
      Operator& op = *step.op;
      int modulation;
      if (step.feedback) {
        modulation = step.feedback_shift ? (op.previous_out + op.out) >> step.feedback_shift : 0;
      } else {
        modulation = *step.modulator;
      }
      op.previous_out = op.out;
      op.phase += step.increment;
      const unsigned phase = (op.phase >> kPhaseFractionBits) + static_cast<unsigned>(modulation);
      if (step.sign_only) {
        op.out = sign_only(op.waveform, phase);
        return;
      }
      const int eg_out = step.steady
                             ? step.attenuation
                             : envelope_step(op, channels_[op.channel], t, step.attenuation);
      op.out = wave(tables_, op.waveform, phase, eg_out);
    };
    for (std::size_t n = 0; n < length; ++n) {
      const unsigned t = (t0 + static_cast<unsigned>(n)) & 0xffff;
      int mix = fixed_mix;
      for (int k = 0; k < computed_before_mix; ++k) {
        const StretchStep& step = steps[static_cast<std::size_t>(k)];
        step_operator(step, t);
        mix += step.weight * step.op->out;
      }
      for (int k = computed_before_mix; k < computed; ++k) {
        const StretchStep& step = steps[static_cast<std::size_t>(k)];
        mix += step.weight * step.op->out;
        step_operator(step, t);
      }
      mono[n] = clip(mix);
    }
    if (!any_live) silent_samples_ += length;
  }

  for (int index = 0; index < kOperators; ++index) {
    const auto i = static_cast<std::size_t>(index);
    if (kinds[i] != kFixed) continue;
    ops_[i].phase += static_cast<std::uint32_t>(length) * increments[i];
    ops_[i].previous_out = length >= 2 ? fixed_out[i] : out_before[i];
  }
  advance_counters(length);
  noise_steps_pending_ += length;
  return length;
}

}  // namespace taston::opl2

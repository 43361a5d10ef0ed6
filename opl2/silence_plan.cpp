/*
 * Computes silent stretches from the moments the sine operators' signs flip instead of sample by
 * sample. make sorts the operators into movers, whose sign can change, and standing ones, and
 * records what stays constant; run then takes the phases from the operators and writes them back,
 * so one plan can serve several runs in a row. run does not check that the plan is valid: the
 * caller asks holds() first and keeps the length within one vibrato step.
 */
#include "opl2/silence_plan.h"

#include <algorithm>

#include "opl2/mix.h"
#include "opl2/phase_wave.h"

namespace taston::opl2 {

bool SilencePlan::make(const std::array<Operator, kOperators>& ops, const StretchStep* steps,
                       int count, int fixed_mix,
                       const std::array<std::uint32_t, kOperators>& increments, bool uses_vibrato,
                       std::uint8_t vibrato_position) {
  // Cleared first, so that an early return leaves no half-filled plan in force.
  valid_ = false;
  std::array<int, kOperators> mover_of;
  mover_of.fill(-1);
  for (int k = 0; k < count; ++k) {
    const StretchStep& step = steps[k];
    const Operator& op = *step.op;
    // step.op must point into ops, as the index is its distance from the start.
    const int index = static_cast<int>(&op - ops.data());
    if ((step.feedback && step.feedback_shift) || index >= kOperatorsBeforeMix ||
        step.increment >= kHalfPeriod || op.waveform != 0) {
      return false;
    }
    Mover& m = mover_[static_cast<std::size_t>(k)];
    m.op = static_cast<std::uint8_t>(index);
    m.from = -1;
    m.fixed_modulation = 0;
    if (!step.feedback && op.modulation >= 0) {
      // Steps must list a modulator before its carrier. A modulator that is not a mover has a
      // constant output, taken once here.
      m.from = static_cast<std::int8_t>(mover_of[static_cast<std::size_t>(op.modulation)]);
      if (m.from < 0) m.fixed_modulation = static_cast<std::int8_t>(*step.modulator);
    }
    m.increment = step.increment;
    m.weight = step.weight;
    mover_of[static_cast<std::size_t>(index)] = k;
  }
  movers_ = count;
  fixed_mix_ = fixed_mix;
  standing_ = 0;
  for (int index = 0; index < kOperators; ++index) {
    if (mover_of[static_cast<std::size_t>(index)] >= 0) continue;
    const auto n = static_cast<std::size_t>(standing_++);
    standing_op_[n] = static_cast<std::uint8_t>(index);
    standing_increment_[n] = increments[static_cast<std::size_t>(index)];
  }
  uses_vibrato_ = uses_vibrato;
  vibrato_position_ = vibrato_position;
  valid_ = true;
  return true;
}

void SilencePlan::run(std::array<Operator, kOperators>& ops, std::int16_t* mono, std::size_t length,
                      bool standing_done) const {
  const int count = movers_;
  // A chunk at a time: each mover's flips in it, in the chip's order (a carrier's after its
  // modulator's, which move its phase by one step), then the mix as the running sum of the
  // flips' changes.
  constexpr std::size_t kChunk = 256;
  // Samples count from 1, the phase being advanced before the wave is read; n + 1 stands for no
  // flip in this chunk.
  std::array<std::array<std::uint16_t, kChunk>, kOperators> flip_at;  // samples 2..n of the chunk
  std::array<int, kOperators> flips;
  std::array<int, kOperators> first;  // each mover's output at the chunk's first sample
  std::array<int, kChunk + 1> change;
  for (std::size_t done = 0; done < length;) {
    const std::size_t n = std::min(kChunk, length - done);
    std::fill_n(change.begin(), n + 1, 0);
    int mix = fixed_mix_;
    for (int k = 0; k < count; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      const Mover m = mover_[kk];  // a copy: the operators written below cannot change it
      Operator& op = ops[m.op];
      const std::uint32_t phase0 = op.phase;
      const int from = m.from;
      // Without a modulating mover the 0 is a mere placeholder: flips[0] may not be set yet and is
      // not read.
      const auto ff = static_cast<std::size_t>(from < 0 ? 0 : from);
      // The modulator gives 0 or -1 and flips between them.
      int modulation = from >= 0 ? first[ff] : m.fixed_modulation;
      int modulator_flips_seen = 0;
      std::size_t modulator_flip = from >= 0 && flips[ff] > 0 ? flip_at[ff][0] : n + 1;
      auto value_at = [&](std::size_t e) {
        const std::uint32_t phase = phase0 + static_cast<std::uint32_t>(e) * m.increment;
        return (((phase >> kPhaseFractionBits) + static_cast<unsigned>(modulation)) & kWaveSignBit)
                   ? -1
                   : 0;
      };
      // The sign is bit 18 of the phase less 512 per -1 of modulation: it flips where that
      // crosses the next multiple of a half period.
      auto own_flip_after = [&](std::size_t e) -> std::size_t {
        // Avoids a division by zero; such a mover can still flip through its modulator.
        if (m.increment == 0) return n + 1;
        const std::uint32_t shifted = phase0 + static_cast<std::uint32_t>(e) * m.increment +
                                      static_cast<std::uint32_t>(modulation) * 512u;
        // Rounded up to whole samples: from phase 0 with increment 100000, sample 1 is 162144
        // short of the half period, so the flip comes 2 samples on, at 3, where the phase is
        // 300000.
        const std::uint32_t to_go = kHalfPeriod - (shifted & (kHalfPeriod - 1));
        return e + (to_go + m.increment - 1) / m.increment;
      };
      int value = value_at(1);
      first[kk] = value;
      mix += m.weight * value;
      int count_flips = 0;
      std::size_t own = own_flip_after(1);
      while (true) {
        const std::size_t e = std::min(own, modulator_flip);
        if (e > n) break;
        // Applied before value_at, since the carrier sees its modulator's new output within the
        // same sample.
        if (e == modulator_flip) {
          modulation = -1 - modulation;
          ++modulator_flips_seen;
          modulator_flip = modulator_flips_seen < flips[ff]
                               ? flip_at[ff][static_cast<std::size_t>(modulator_flips_seen)]
                               : n + 1;
        }
        const int v = value_at(e);
        // Compared, not assumed: a modulator's flip often leaves the sign alone, and can cancel
        // the mover's own crossing.
        if (v != value) {
          flip_at[kk][static_cast<std::size_t>(count_flips++)] = static_cast<std::uint16_t>(e);
          change[e] += m.weight * (v - value);
          value = v;
        }
        // Recomputed after each event, because a changed modulation moves the crossing by 512
        // phase units.
        own = own_flip_after(e);
      }
      flips[kk] = count_flips;
      // The outputs of the chunk's last two samples, and the phase after it.
      if (n >= 2) {
        const bool flipped_last =
            count_flips > 0 && flip_at[kk][static_cast<std::size_t>(count_flips - 1)] == n;
        op.previous_out = static_cast<std::int16_t>(flipped_last ? -1 - value : value);
      } else {
        // A chunk of one sample, as the last of 257: the output before it is still in op.out, so
        // this precedes the store below.
        op.previous_out = op.out;
      }
      op.out = static_cast<std::int16_t>(value);
      op.phase = phase0 + static_cast<std::uint32_t>(n) * m.increment;
    }
    std::int16_t* to = mono + done;
    for (std::size_t i = 1; i <= n; ++i) {
      mix += change[i];
      to[i - 1] = static_cast<std::int16_t>(mix);
    }
    done += n;
  }
  if (standing_done) return;
  for (int s = 0; s < standing_; ++s) {
    const auto i = static_cast<std::size_t>(s);
    Operator& op = ops[standing_op_[i]];
    op.phase += static_cast<std::uint32_t>(length) * standing_increment_[i];
    // A standing output does not change, so the last two are equal.
    op.previous_out = op.out;
  }
}

}  // namespace taston::opl2

#include "audio/silent_skip.h"

#include <algorithm>
#include <cstdint>

#include "audio/chip_pointers.h"
#include "audio/noise_jump.h"

namespace taston::nuked {
namespace {

// The chip's frequency multiples (1/2, 1, 2 ... 10, 10, 12, 12, 15, 15), doubled.
constexpr std::uint8_t kMultipleTimesTwo[16] = {1,  2,  4,  6,  8,  10, 12, 14,
                                                16, 18, 20, 20, 24, 24, 30, 30};

// With the envelope off a slot's level is below the last step of the exponent table, so its
// output is only the sign its waveform keeps: -1 or 0.
enum : std::uint8_t {
  kSignNever,    // waveforms 1, 2, 3, 5: always 0
  kSignHalf,     // 0, 6, 7: -1 in the second half of the period
  kSignQuarter,  // 4: -1 in the second quarter
};

std::uint8_t sign_kind(std::uint8_t waveform) {
  switch (waveform) {
    case 0:
    case 6:
    case 7:
      return kSignHalf;
    case 4:
      return kSignQuarter;
    default:
      return kSignNever;
  }
}

inline std::int16_t sign_out(std::uint8_t kind, unsigned phase) {
  if (kind == kSignHalf) return (phase & 0x200) ? -1 : 0;
  if (kind == kSignQuarter) return (phase & 0x300) == 0x100 ? -1 : 0;
  return 0;
}

constexpr int kSamplesPerVibratoStep = 1024;
constexpr int kSamplesPerTremoloStep = 64;
constexpr int kTremoloSteps = 210;
// The chip takes the mono mix after slots 0-14 of a sample and before the others.
constexpr int kSlotsBeforeMix = 15;

// The phase increment of a slot at vibrato position vibpos, as the chip's phase generator
// computes it.
std::uint32_t phase_increment(const opl3_slot& slot, unsigned vibpos, unsigned vibshift) {
  std::uint16_t f_num = slot.channel->f_num;
  if (slot.reg_vib) {
    int range = (f_num >> 7) & 7;
    if (!(vibpos & 3)) {
      range = 0;
    } else if (vibpos & 1) {
      range >>= 1;
    }
    range >>= vibshift;
    if (vibpos & 4) range = -range;
    f_num = static_cast<std::uint16_t>(f_num + range);
  }
  const std::uint32_t base = (static_cast<std::uint32_t>(f_num) << slot.channel->block) >> 1;
  return (base * kMultipleTimesTwo[slot.reg_mult & 0x0f]) >> 1;
}

// How many of n samples, from a timer of t0 and vibrato position vp0, fall on each position.
std::array<std::uint64_t, 8> samples_per_vibrato_position(unsigned t0, unsigned vp0,
                                                          std::uint64_t n) {
  std::array<std::uint64_t, 8> counts{};
  const std::uint64_t first =
      std::min<std::uint64_t>(n, kSamplesPerVibratoStep - t0 % kSamplesPerVibratoStep);
  counts[vp0 & 7] += first;
  const std::uint64_t rest = n - first;
  const std::uint64_t whole = rest / kSamplesPerVibratoStep;
  for (std::uint64_t& c : counts) c += whole / 8 * kSamplesPerVibratoStep;
  for (std::uint64_t r = 1; r <= whole % 8; ++r) counts[(vp0 + r) & 7] += kSamplesPerVibratoStep;
  counts[(vp0 + whole + 1) & 7] += rest % kSamplesPerVibratoStep;
  return counts;
}

bool inside_channels(const opl3_chip& chip, const opl3_channel* channel) {
  const auto at = reinterpret_cast<std::uintptr_t>(channel);
  const auto first = reinterpret_cast<std::uintptr_t>(&chip.channel[0]);
  return at >= first && at < first + sizeof(chip.channel) &&
         (at - first) % sizeof(opl3_channel) == 0;
}

}  // namespace

bool is_silent(const opl3_chip& chip) {
  if (chip.rhy & 0x20) return false;
  if (chip.writebuf_cur >= OPL_WRITEBUF_SIZE || (chip.writebuf[chip.writebuf_cur].reg & 0x200)) {
    return false;
  }
  for (const opl3_slot& slot : chip.slot) {
    if (slot.eg_gen != 0 || slot.eg_rout != 0x1ff) return false;
  }
  return true;
}

bool plan_silence(const opl3_chip& chip, SilencePlan& plan) {
  if (chip.zeromod != 0) return false;
  plan.mix_weight.fill(0);
  for (const opl3_channel& channel : chip.channel) {
    if (channel.cha != 0 && channel.cha != 0xffff) return false;
    for (const Bit16s* out : channel.out) {
      if (out == &chip.zeromod) continue;
      const int from = slot_of_out(chip, out);
      if (from < 0) return false;
      if (channel.cha != 0) ++plan.mix_weight[static_cast<std::size_t>(from)];
    }
  }
  plan.slot_count = kSlots;
  plan.slots_before_mix = kSlotsBeforeMix;
  for (int i = 0; i < kSlots; ++i) {
    const opl3_slot& slot = chip.slot[i];
    if (!inside_channels(chip, slot.channel)) return false;
    SilencePlan::Slot& s = plan.slots[static_cast<std::size_t>(i)];
    s.index = static_cast<std::uint8_t>(i);
    s.sign = sign_kind(slot.reg_wf);
    s.phase = slot.pg_phase;
    s.mod_from = -1;
    if (slot.mod == &slot.fbmod) {
      // Feedback turns the sign bit back into the phase: it can swing on its own, no closed form.
      if (slot.channel->fb != 0 && s.sign != kSignNever) return false;
    } else if (slot.mod != &chip.zeromod) {
      const int from = slot_of_out(chip, slot.mod);
      if (from < 0) return false;
      s.mod_from = static_cast<std::int8_t>(from);
    }
  }
  return true;
}

namespace {

// Samples [0, count) of the plan's silence into mono; out holds each slot's output, on entry
// that of the sample before, on return that of the last sample made.
void render_signs(const opl3_chip& chip, SilencePlan& plan, std::array<std::int16_t, kSlots>& out,
                  std::int16_t* mono, std::size_t count) {
  auto run_slots = [&](int from, int to) {
    for (int k = from; k < to; ++k) {
      SilencePlan::Slot& s = plan.slots[static_cast<std::size_t>(k)];
      s.phase += s.increment;
      const int mod = s.mod_from < 0 ? 0 : out[static_cast<std::size_t>(s.mod_from)];
      out[s.index] = sign_out(s.sign, (s.phase >> 9) + static_cast<unsigned>(mod));
    }
  };
  // The mix takes the slots the chip has computed this sample and the others' previous output.
  std::array<std::uint8_t, kSlots> mixed{};
  int mixed_count = 0;
  int fixed_mix = 0;
  for (int i = 0; i < kSlots; ++i) {
    if (plan.mix_weight[static_cast<std::size_t>(i)] != 0) {
      mixed[static_cast<std::size_t>(mixed_count++)] = static_cast<std::uint8_t>(i);
    }
  }
  auto mix = [&]() {
    int sum = fixed_mix;
    for (int k = 0; k < mixed_count; ++k) {
      const std::uint8_t i = mixed[static_cast<std::size_t>(k)];
      sum += plan.mix_weight[i] * out[i];
    }
    return static_cast<std::int16_t>(sum);
  };
  // After the first sample a slot whose phase stands still, modulated by nothing or by such a
  // slot computed before it, keeps its output: only the moving ones are computed on, and the
  // standing ones' share of the mix is a constant.
  std::array<bool, kSlots> standing{};
  // Whether each moving slot is modulated only by slots computed before it or standing ones:
  // then the slots can be computed one after another over a stretch of samples.
  bool slot_by_slot = true;
  auto keep_moving_slots = [&]() {
    int kept = 0;
    int kept_before_mix = 0;
    for (int k = 0; k < plan.slot_count; ++k) {
      const SilencePlan::Slot& s = plan.slots[static_cast<std::size_t>(k)];
      bool still = s.sign == kSignNever;
      if (!still) {
        bool phase_stands = true;
        for (unsigned v = 0; v < 8 && phase_stands; ++v) {
          phase_stands = phase_increment(chip.slot[s.index], v, chip.vibshift) == 0;
        }
        still = phase_stands &&
                (s.mod_from < 0 ||
                 (s.mod_from < s.index && standing[static_cast<std::size_t>(s.mod_from)]));
      }
      standing[s.index] = still;
      if (still) continue;
      if (k < plan.slots_before_mix) ++kept_before_mix;
      plan.slots[static_cast<std::size_t>(kept++)] = s;
    }
    plan.slot_count = kept;
    plan.slots_before_mix = kept_before_mix;
    int kept_mixed = 0;
    for (int k = 0; k < mixed_count; ++k) {
      const std::uint8_t i = mixed[static_cast<std::size_t>(k)];
      if (standing[i]) {
        fixed_mix += plan.mix_weight[i] * out[i];
      } else {
        mixed[static_cast<std::size_t>(kept_mixed++)] = i;
      }
    }
    mixed_count = kept_mixed;
    for (int k = 0; k < plan.slot_count; ++k) {
      const SilencePlan::Slot& s = plan.slots[static_cast<std::size_t>(k)];
      if (s.mod_from > s.index && !standing[static_cast<std::size_t>(s.mod_from)]) {
        slot_by_slot = false;
      }
    }
  };

  // Samples [from, from + length) of one vibrato step, slot after slot, at most a stretch.
  auto run_stretch = [&](std::size_t from, std::size_t length) {
    for (int k = 0; k < plan.slot_count; ++k) {
      SilencePlan::Slot& s = plan.slots[static_cast<std::size_t>(k)];
      std::array<std::int16_t, SilencePlan::kStretch + 1>& signs = plan.stretch[s.index];
      signs[0] = out[s.index];
      const std::int16_t* mod = nullptr;
      unsigned fixed_mod = 0;
      if (s.mod_from >= 0) {
        const auto m = static_cast<std::size_t>(s.mod_from);
        if (standing[m]) {
          fixed_mod = static_cast<unsigned>(out[m]);
        } else {
          mod = &plan.stretch[m][1];
        }
      }
      std::uint32_t phase = s.phase;
      const std::uint32_t increment = s.increment;
      const unsigned shift = s.sign == kSignHalf ? 9 : 8;
      for (std::size_t n = 0; n < length; ++n) {
        phase += increment;
        const unsigned at = (phase >> 9) + (mod ? static_cast<unsigned>(mod[n]) : fixed_mod);
        // Half: bit 9 of the phase; quarter: bits 9 and 8 are 01.
        const unsigned bits = (at >> shift) & (s.sign == kSignHalf ? 1u : 3u);
        signs[n + 1] = static_cast<std::int16_t>(-static_cast<int>(bits == 1));
      }
      s.phase = phase;
      out[s.index] = signs[length];
    }
    for (std::size_t n = 0; n < length; ++n) {
      int sum = fixed_mix;
      for (int k = 0; k < mixed_count; ++k) {
        const std::uint8_t i = mixed[static_cast<std::size_t>(k)];
        sum += plan.mix_weight[i] * plan.stretch[i][i < kSlotsBeforeMix ? n + 1 : n];
      }
      mono[from + n] = static_cast<std::int16_t>(sum);
    }
  };

  unsigned timer = chip.timer;
  unsigned vibpos = chip.vibpos;
  std::size_t done = 0;
  bool first = true;
  while (done < count) {
    const std::size_t length = std::min<std::size_t>(
        count - done, kSamplesPerVibratoStep - timer % kSamplesPerVibratoStep);
    for (int k = 0; k < plan.slot_count; ++k) {
      SilencePlan::Slot& s = plan.slots[static_cast<std::size_t>(k)];
      s.increment = phase_increment(chip.slot[s.index], vibpos, chip.vibshift);
    }
    std::size_t n = 0;
    if (first) {
      run_slots(0, plan.slots_before_mix);
      mono[done] = mix();
      run_slots(plan.slots_before_mix, plan.slot_count);
      first = false;
      keep_moving_slots();
      n = 1;
    }
    if (slot_by_slot) {
      for (; n < length; n += SilencePlan::kStretch) {
        run_stretch(done + n, std::min(length - n, SilencePlan::kStretch));
      }
    } else {
      for (; n < length; ++n) {
        run_slots(0, plan.slots_before_mix);
        mono[done + n] = mix();
        run_slots(plan.slots_before_mix, plan.slot_count);
      }
    }
    done += length;
    timer += static_cast<unsigned>(length);
    if (timer % kSamplesPerVibratoStep == 0) vibpos = (vibpos + 1) & 7;
  }
}

}  // namespace

void advance_silent_state(opl3_chip& chip, std::uint64_t n) {
  if (n == 0) return;
  const unsigned t0 = chip.timer;
  const std::array<std::uint64_t, 8> per_position =
      samples_per_vibrato_position(t0, chip.vibpos, n);
  for (opl3_slot& slot : chip.slot) {
    std::uint32_t advance = 0;
    if (slot.reg_vib) {
      for (unsigned v = 0; v < 8; ++v) {
        advance +=
            static_cast<std::uint32_t>(per_position[v]) * phase_increment(slot, v, chip.vibshift);
      }
    } else {
      advance = static_cast<std::uint32_t>(n) * phase_increment(slot, 0, chip.vibshift);
    }
    slot.pg_phase += advance;
  }

  const std::uint64_t end = t0 + n;
  if (const std::uint64_t steps = end / kSamplesPerTremoloStep - t0 / kSamplesPerTremoloStep) {
    chip.tremolopos = static_cast<Bit8u>((chip.tremolopos + steps % kTremoloSteps) % kTremoloSteps);
  }
  const unsigned position = chip.tremolopos;
  chip.tremolo = static_cast<Bit8u>(
      (position < kTremoloSteps / 2 ? position : kTremoloSteps - position) >> chip.tremoloshift);
  if (const std::uint64_t steps = end / kSamplesPerVibratoStep - t0 / kSamplesPerVibratoStep) {
    chip.vibpos = static_cast<Bit8u>((chip.vibpos + steps) & 7);
  }
  chip.noise = noise_after(chip.noise, n);
  chip.timer = static_cast<Bit16u>(end);
  chip.writebuf_samplecnt += n;
}

void skip_silence(opl3_chip& chip, SilencePlan& plan, std::int16_t* mono, std::size_t count) {
  // All but the last two samples from the signs; the last two from the library itself, which
  // sets what each sample derives from the ones before (envelope level, feedback, the mix).
  constexpr std::size_t kLibrarySamples = 2;
  const std::size_t signed_samples = count - kLibrarySamples;
  std::array<std::int16_t, kSlots> out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = chip.slot[i].out;
  render_signs(chip, plan, out, mono, signed_samples);
  for (std::size_t i = 0; i < out.size(); ++i) chip.slot[i].out = out[i];
  advance_silent_state(chip, signed_samples);
  generate(chip, mono + signed_samples, kLibrarySamples);
}

}  // namespace taston::nuked

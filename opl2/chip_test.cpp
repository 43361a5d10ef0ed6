// The fast path against the reference loop: the same writes, the same samples and counters. The
// streams are random but shaped like music: an instrument written at random, keys struck and
// released, and gaps from one sample to long silences, so that stretches, their tremolo and
// vibrato ends, the silence plan and rhythm mode all come up.
#include "opl2/chip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "chip/set_up.h"
#include "testing/rendering_pair.h"

namespace taston::opl2 {
namespace {

// The reference loop as one side of a pair.
struct ReferenceLoop {
  Chip chip;
  void write(std::uint8_t reg, std::uint8_t value) { chip.write(reg, value); }
  void generate(std::int16_t* mono, std::size_t count) { chip.generate_reference(mono, count); }
};

// Two chips given the same writes, one run by the fast path, one by the reference.
class FastAndReference : public test::RenderingPair<Chip, ReferenceLoop> {
 public:
  FastAndReference() : RenderingPair(Chip(), ReferenceLoop(), "fast", "reference") {}

  // count samples of both; an empty string, or where they first differ: a sample, the shared
  // counters or whether the chip is silent.
  std::string same(std::size_t count) {
    if (RenderingPair::generate(count) >= 0) return last_difference();
    const std::string after = " after " + std::to_string(position());
    if (!(first().counters() == second().chip.counters())) return "counters" + after;
    if (first().silent() != second().chip.silent()) return "silence" + after;
    return {};
  }

  const Chip& fast() const { return first(); }
};

constexpr std::uint8_t kOperatorGroups[] = {Opl2::kOperatorFlags, Opl2::kLevels, Opl2::kAttackDecay,
                                            Opl2::kSustainRelease, Opl2::kWaveform};

// A write to any of the registers that shape a sound, the key left off.
void write_instrument(FastAndReference& chips, std::mt19937& rng, bool rhythm) {
  const unsigned kind = rng() % 8;
  auto value = static_cast<std::uint8_t>(rng());
  if (kind < 5) {
    // Any of the 22 offsets, the four that name no operator among them.
    chips.write(static_cast<std::uint8_t>(kOperatorGroups[kind] + rng() % 0x16), value);
  } else if (kind == 5) {
    chips.write(Opl2::frequency_low(static_cast<int>(rng() % 9)), value);
  } else if (kind == 6) {
    // Feedback on a third of them: it turns the sign back into the phase.
    if (rng() % 3 != 0)
      value &= static_cast<std::uint8_t>(~(Opl2::kFeedbackBits << Opl2::kFeedbackShift));
    chips.write(Opl2::feedback_connection(static_cast<int>(rng() % 9)), value);
  } else {
    if (!rhythm) value &= static_cast<std::uint8_t>(~Opl2::kRhythmMode);
    chips.write(rng() % 2 ? Opl2::kRhythm : Opl2::kCsmNoteSelect, value);
  }
}

// One sample to many thousands, long ones rarer.
std::size_t gap(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      return 1 + rng() % 8;
    case 1:
      return 1 + rng() % 300;
    case 2:
      return 1 + rng() % 3000;
    default:
      return 1 + rng() % 20000;
  }
}

TEST(ChipReference, FastPathGivesTheReferenceSamples) {
  int seeds_with_closed_silence = 0;
  for (unsigned seed = 0; seed < 12; ++seed) {
    std::mt19937 rng(seed);
    FastAndReference chips;
    // Half the streams from the program's own set-up, a quarter with rhythm mode.
    if (seed % 2 == 0) {
      for (const RegisterValue& w : kChipSetUp) chips.write(w.reg, w.value);
    }
    const bool rhythm = seed % 4 == 3;
    for (int note = 0; note < 12; ++note) {
      const std::string what = "seed " + std::to_string(seed) + ", note " + std::to_string(note);
      for (int w = static_cast<int>(rng() % 6); w > 0; --w) write_instrument(chips, rng, rhythm);
      std::vector<int> keyed;
      for (int c = 0; c < 9; ++c) {
        if (rng() % 3 != 0) continue;
        keyed.push_back(c);
        chips.write(Opl2::key_block_frequency(c),
                    static_cast<std::uint8_t>(Opl2::kKeyOn | (rng() & Opl2::kBlockFrequencyHigh)));
        ASSERT_EQ(chips.same(1 + rng() % 4), "") << what << ", keying on";
      }
      ASSERT_EQ(chips.same(gap(rng)), "") << what << ", sounding";
      for (int c : keyed) {
        chips.write(Opl2::key_block_frequency(c),
                    static_cast<std::uint8_t>(rng() & Opl2::kBlockFrequencyHigh));
      }
      ASSERT_EQ(chips.same(gap(rng)), "") << what << ", released";
      ASSERT_EQ(chips.same(gap(rng)), "") << what << ", after";
    }
    if (chips.fast().silent_samples() > 0) ++seeds_with_closed_silence;
  }
  // The comparison covered the closed form of silence in most streams, not by chance in one.
  EXPECT_GE(seeds_with_closed_silence, 6);
}

// The program's set-up and a tone's release leave the chip to the closed form of silence, with a
// vibrato moving one phase's increment in it.
TEST(ChipReference, SilenceInClosedFormGivesTheReferenceSamples) {
  FastAndReference chips;
  for (const RegisterValue& w : kChipSetUp) chips.write(w.reg, w.value);
  const std::pair<std::uint8_t, std::uint8_t> tone[] = {{Opl2::frequency_low(0), 0x6B},
                                                        {Opl2::frequency_low(1), 0xD9},
                                                        {Opl2::key_block_frequency(0), 0x35},
                                                        {Opl2::key_block_frequency(1), 0x35}};
  // Vibrato on channel 1's carrier: its increment changes with the vibrato's steps in silence too.
  chips.write(static_cast<std::uint8_t>(Opl2::kOperatorFlags + Opl2::carrier(1)), 0x41);
  for (int round = 0; round < 3; ++round) {
    for (const auto& [reg, value] : tone) chips.write(reg, value);
    ASSERT_EQ(chips.same(4971), "") << "tone " << round;
    chips.write(Opl2::key_block_frequency(0), 0x15);
    chips.write(Opl2::key_block_frequency(1), 0x15);
    const std::uint64_t silent_before = chips.fast().silent_samples();
    ASSERT_EQ(chips.same(30000), "") << "silence " << round;
    EXPECT_GT(chips.fast().silent_samples() - silent_before, 25000u) << "silence " << round;
  }
}

}  // namespace
}  // namespace taston::opl2

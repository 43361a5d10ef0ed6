#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "audio/opl_core.h"
#include "audio/sync_renderer.h"
#include "chip/registers.h"
#include "testing/sample_buffer.h"
#include "testing/tone_setup.h"
#include "time/sample_time.h"

namespace taston {
namespace {
using namespace taston::test;

struct SampleCase {
  std::int64_t time_us;
  std::int64_t sample;
};

TEST(SampleAt, RoundsToTheNearestSample) {
  const SampleCase cases[] = {
      {0, 0},           {10, 0},                  // 0.497
      {11, 1},                                    // 0.547
      {123456, 6138},                             // 6137.74
      {124990, 6214},                             // 6213.997
      {125000, 6215},                             // exactly 6214.5: halves round up
      {1000000, 49716}, {3600000000, 178977600},  // an hour in, no overflow
  };
  for (const SampleCase& c : cases) EXPECT_EQ(sample_at_us(c.time_us), c.sample) << c.time_us;
}

bool silent(std::int16_t sample) { return sample == 0 || sample == -1; }

// The chip driven directly: channel 0 set up at sample 0, the key-on written before sample
// key_on_sample is generated.
std::vector<std::int16_t> key_on_reference(std::int64_t key_on_sample, std::size_t length) {
  OplCore core;
  write_all(core, kSineChannel0);
  core.write(Opl2::frequency_low(0), 0x95);
  std::vector<std::int16_t> out(length);
  core.generate(out.data(), static_cast<std::size_t>(key_on_sample));
  core.write(Opl2::key_block_frequency(0), 0x33);
  core.generate(out.data() + key_on_sample, length - static_cast<std::size_t>(key_on_sample));
  return out;
}

// A silent channel gives 0 or -1 (the sine's sign bit with nothing left of its level). After the
// key-on the attack waits for the envelope clock's next step; for this key-on sample that step
// comes 15 samples later.
constexpr std::int64_t kKeyOnTimeUs = 123456;
constexpr std::int64_t kKeyOnSample = 6138;
constexpr std::int64_t kFirstSoundAfterKeyOnSamples = 15;

TEST(ChipTiming, KeyOnSoundsFromItsOwnSample) {
  SampleBuffer buffer;
  SyncRenderer renderer(buffer);
  write_all(renderer, 0, kSineChannel0);
  renderer.write_register(0, Opl2::frequency_low(0), 0x95);
  renderer.write_register(kKeyOnTimeUs, Opl2::key_block_frequency(0), 0x33);
  renderer.render_until_us(200000);
  const std::vector<std::int16_t>& out = buffer.samples();
  ASSERT_EQ(sample_at_us(kKeyOnTimeUs), kKeyOnSample);
  ASSERT_EQ(out.size(), static_cast<std::size_t>(sample_at_us(200000)));

  for (std::int64_t i = 0; i < kKeyOnSample; ++i) ASSERT_TRUE(silent(out[i])) << i;
  std::int64_t first_sound = -1;
  for (std::size_t i = 0; i < out.size() && first_sound < 0; ++i) {
    if (!silent(out[i])) first_sound = static_cast<std::int64_t>(i);
  }
  EXPECT_EQ(first_sound, kKeyOnSample + kFirstSoundAfterKeyOnSamples);
  int loud = 0;
  for (std::int16_t s : out) loud += std::abs(s) > 3000;
  EXPECT_GT(loud, 1000);  // a full-level sine follows

  // Sample for sample the chip with the key-on written at exactly that sample, and not one
  // earlier or later.
  EXPECT_EQ(out, key_on_reference(kKeyOnSample, out.size()));
  EXPECT_NE(out, key_on_reference(kKeyOnSample - 1, out.size()));
  EXPECT_NE(out, key_on_reference(kKeyOnSample + 1, out.size()));
}

// With a tone sounding, a total-level write changes the very sample it is stamped for: the chip
// has no pipeline delay on the output used.
TEST(ChipTiming, LevelWriteTakesEffectAtItsSample) {
  const std::int64_t stamps_us[] = {50000, 124990, 125000, 200000, 333333};
  for (std::int64_t stamp_us : stamps_us) {
    SampleBuffer steady;
    SampleBuffer changed;
    SyncRenderer steady_renderer(steady);
    SyncRenderer changed_renderer(changed);
    for (SyncRenderer* r : {&steady_renderer, &changed_renderer}) {
      write_all(*r, 0, kSineChannel0);
      r->write_register(0, Opl2::frequency_low(0), 0x95);
      r->write_register(0, Opl2::key_block_frequency(0), 0x33);
    }
    changed_renderer.write_register(stamp_us, Opl2::kLevels + Opl2::carrier(0), 0x3F);
    steady_renderer.render_until_us(400000);
    changed_renderer.render_until_us(400000);

    std::int64_t first_difference = -1;
    for (std::size_t i = 0; i < steady.samples().size() && first_difference < 0; ++i) {
      if (steady.samples()[i] != changed.samples()[i])
        first_difference = static_cast<std::int64_t>(i);
    }
    EXPECT_EQ(first_difference, sample_at_us(stamp_us)) << stamp_us;
  }
}

TEST(ChipTiming, WriteStampedInThePastTakesEffectAtTheNextSample) {
  SampleBuffer late;
  SyncRenderer late_renderer(late);
  write_all(late_renderer, 0, kSineChannel0);
  late_renderer.write_register(0, Opl2::frequency_low(0), 0x95);
  late_renderer.render_until_us(123456);
  late_renderer.write_register(100000, Opl2::key_block_frequency(0),
                               0x33);  // its sample has been rendered already
  late_renderer.render_until_us(200000);
  EXPECT_EQ(late.samples(), key_on_reference(kKeyOnSample, late.samples().size()));
}

// A copy goes on exactly as the chip it was taken from would, and on its own: writes to one do
// not reach the other.
TEST(ChipTiming, ACopyGoesOnFromTheSameState) {
  OplCore original;
  write_all(original, kSineChannel0);
  original.write(Opl2::frequency_low(0), 0x95);
  original.write(Opl2::key_block_frequency(0), 0x33);
  std::vector<std::int16_t> before(3000);
  original.generate(before.data(), before.size());

  OplCore copy(original);
  copy.write(Opl2::key_block_frequency(0), 0x13);  // key off in the copy only
  std::vector<std::int16_t> from_original(5000);
  std::vector<std::int16_t> from_copy(5000);
  original.generate(from_original.data(), from_original.size());
  copy.generate(from_copy.data(), from_copy.size());
  EXPECT_NE(from_copy, from_original);

  OplCore again(original);
  std::vector<std::int16_t> from_original_again(5000);
  std::vector<std::int16_t> from_again(5000);
  original.generate(from_original_again.data(), from_original_again.size());
  again.generate(from_again.data(), from_again.size());
  EXPECT_EQ(from_again, from_original_again);
  int loud = 0;
  for (std::int16_t x : from_again) loud += std::abs(x) > 3000;
  EXPECT_GT(loud, 1000);  // still the tone the original keyed on
}

}  // namespace
}  // namespace taston

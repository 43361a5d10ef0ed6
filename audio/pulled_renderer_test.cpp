#include "audio/pulled_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/device_feed.h"
#include "audio/sync_renderer.h"
#include "chip/registers.h"
#include "testing/sample_buffer.h"
#include "testing/tone_setup.h"
#include "testing/virtual_clock.h"
#include "time/clock.h"
#include "time/sample_time.h"

namespace taston {
namespace {
using namespace taston::test;

// Two tones on channels 0 and 1 with a change of pitch in the middle.
std::vector<TimedWrite> tone_script() {
  std::vector<TimedWrite> script;
  for (const RegisterValue& w : kSineChannel0) script.push_back({0, w.reg, w.value});
  for (const RegisterValue& w : kSineChannel1) script.push_back({0, w.reg, w.value});
  const TimedWrite tones[] = {
      {40000, Opl2::frequency_low(0), 0x95},        {42000, Opl2::frequency_low(1), 0x1B},
      {44000, Opl2::key_block_frequency(0), 0x33},  {46000, Opl2::key_block_frequency(1), 0x37},
      {146000, Opl2::key_block_frequency(0), 0x13}, {148000, Opl2::key_block_frequency(1), 0x17},
      {248000, Opl2::frequency_low(0), 0xF5},       {250000, Opl2::key_block_frequency(0), 0x33},
      {301003, Opl2::key_block_frequency(0), 0x13},
  };
  script.insert(script.end(), std::begin(tones), std::end(tones));
  return script;
}

std::vector<std::int16_t> render_synchronously(const std::vector<TimedWrite>& script,
                                               std::int64_t end_us) {
  SampleBuffer buffer;
  SyncRenderer renderer(buffer);
  for (const TimedWrite& w : script) renderer.write_register(w.time_us, w.reg, w.value);
  renderer.render_until_us(end_us);
  return buffer.samples();
}

TEST(PulledRenderer, BlocksOfAnySizeGiveTheSynchronousStream) {
  const std::vector<TimedWrite> script = tone_script();
  const std::vector<std::int16_t> expected = render_synchronously(script, 400000);
  for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{512}, std::size_t{4096}}) {
    PulledRenderer renderer(0);
    for (const TimedWrite& w : script) renderer.write_register(w.time_us, w.reg, w.value);
    std::vector<std::int16_t> out(expected.size());
    for (std::size_t done = 0; done < out.size(); done += block) {
      renderer.fill(out.data() + done, std::min(block, out.size() - done));
    }
    EXPECT_EQ(out, expected) << "block " << block;
    EXPECT_EQ(renderer.position(), static_cast<std::int64_t>(out.size()));
  }
}

// Where the chip last sounded, on both synthesis paths (the library's says nothing of silence: its
// samples do): past the last key-off by its release, not beyond however long the silence after it.
TEST(PulledRenderer, SoundedUntilEndsWithTheLastRelease) {
  for (const ChipPath path : {ChipPath::core, ChipPath::full}) {
    PulledRenderer renderer(0, path);
    for (const TimedWrite& w : tone_script()) renderer.write_register(w.time_us, w.reg, w.value);
    std::vector<std::int16_t> block(256);
    while (renderer.position() < sample_at_us(2000000)) renderer.fill(block.data(), block.size());
    const std::int64_t last_key_off = sample_at_us(301003);
    EXPECT_GT(renderer.sounded_until(), last_key_off) << static_cast<int>(path);
    EXPECT_LT(renderer.sounded_until(), last_key_off + sample_at_us(100000))
        << static_cast<int>(path);
  }
}

TEST(PulledRenderer, LateWriteTakesEffectAtTheFirstSampleOfTheNextBlock) {
  // The key-on is stamped for sample 500 but arrives after samples 0-999 have been rendered.
  std::vector<TimedWrite> expected_script;
  for (const RegisterValue& w : kSineChannel0) expected_script.push_back({0, w.reg, w.value});
  expected_script.push_back({0, Opl2::frequency_low(0), 0x95});
  const std::int64_t sample_1000_us = 20114;
  ASSERT_EQ(sample_at_us(sample_1000_us), 1000);
  expected_script.push_back({sample_1000_us, Opl2::key_block_frequency(0), 0x33});
  const std::vector<std::int16_t> expected = render_synchronously(expected_script, 60000);

  PulledRenderer renderer(0);
  write_all(renderer, 0, kSineChannel0);
  renderer.write_register(0, Opl2::frequency_low(0), 0x95);
  std::vector<std::int16_t> out(expected.size());
  renderer.fill(out.data(), 1000);
  renderer.write_register(10057, Opl2::key_block_frequency(0), 0x33);  // sample 500
  renderer.fill(out.data() + 1000, out.size() - 1000);
  EXPECT_EQ(out, expected);
}

// The device thread and the program on one simulated real clock: the device plays at exactly the
// chip rate, fills its queue of two blocks at once and then asks for each block while two are
// still queued. Once it is steady (a settling time after its first block) the program makes each
// write when the clock reaches its stamp. The device gets the stream it would get with every
// write known in advance, numbered so that the first steady block starts a latency behind the
// real clock.
TEST(DeviceFeed, WritesMadeOnTimeLandOnTheirSamples) {
  constexpr std::int64_t kLatencyUs = 30000;
  constexpr std::size_t kBlock = 256;
  constexpr std::int64_t kDeviceStartUs = 3210;
  constexpr std::int64_t kProgramStartUs = 100000;
  std::vector<TimedWrite> script = tone_script();
  for (TimedWrite& w : script) w.time_us += kProgramStartUs;

  VirtualClock clock;
  TimeLine line(clock, true);
  PulledRenderer renderer(0);
  SampleBuffer device;
  DeviceFeed feed(renderer, line, &device, kLatencyUs, kLatencyUs);

  std::size_t next_write = 0;
  std::int64_t blocks = 0;
  std::int64_t first_steady_block = -1;
  std::int64_t first_steady_us = 0;
  std::vector<std::int16_t> block(kBlock);
  const std::int64_t end_sample = sample_at_us(kProgramStartUs + 400000);
  while (renderer.position() < end_sample || first_steady_block < 0) {
    // The device asks for block b when block b - 2 starts to play.
    const std::int64_t ask_us =
        kDeviceStartUs + std::max<std::int64_t>(0, blocks - 2) * kBlock * 1000000 / kChipRateHz;
    while (next_write < script.size() && script[next_write].time_us <= ask_us) {
      ASSERT_TRUE(feed.steady()) << "the program writes only once the device is steady";
      clock.sleep_until_us(script[next_write].time_us);
      renderer.write_register(script[next_write].time_us, script[next_write].reg,
                              script[next_write].value);
      ++next_write;
    }
    clock.sleep_until_us(ask_us);
    feed.fill(block.data(), kBlock);
    if (feed.steady() && first_steady_block < 0) {
      first_steady_block = blocks;
      first_steady_us = ask_us;
    }
    ++blocks;
  }
  EXPECT_GE(sample_at_us(first_steady_us),
            sample_at_us(kDeviceStartUs) + StreamPacer::kSettleSamples);
  EXPECT_LT(first_steady_us - kDeviceStartUs, 60000);

  const std::int64_t first_sample = sample_at_us(first_steady_us) - sample_at_us(kLatencyUs) -
                                    first_steady_block * static_cast<std::int64_t>(kBlock);
  PulledRenderer known_in_advance(first_sample);
  for (const TimedWrite& w : script) known_in_advance.write_register(w.time_us, w.reg, w.value);
  std::vector<std::int16_t> expected(device.samples().size());
  known_in_advance.fill(expected.data(), expected.size());
  EXPECT_EQ(device.samples(), expected);
  EXPECT_EQ(renderer.position(), known_in_advance.position());
}

}  // namespace
}  // namespace taston

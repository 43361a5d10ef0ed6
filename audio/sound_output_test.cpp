#include "audio/sound_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "testing/dtmf_probe.h"
#include "testing/temp_file.h"
#include "testing/tone_setup.h"
#include "testing/virtual_clock.h"
#include "testing/wav_file.h"
#include "time/clock.h"
#include "time/sample_time.h"

namespace taston {
namespace {
using namespace taston::test;

// The symbol 1 as a sequence plays it, on the line's own time: 100 ms of tone, 100 ms of
// silence, with the register waits.
void play_symbol_one(SoundOutput& sound, TimeLine& line) {
  set_up_sine_channels(sound, line.now_us());
  const RegisterValue on[] = {{Opl2::frequency_low(0), 0x95},
                              {Opl2::frequency_low(1), 0x1B},
                              {Opl2::key_block_frequency(0), 0x33},
                              {Opl2::key_block_frequency(1), 0x37}};
  const RegisterValue off[] = {{Opl2::key_block_frequency(0), 0x13},
                               {Opl2::key_block_frequency(1), 0x17}};
  for (const RegisterValue& w : on) {
    line.delay(1);
    sound.write_register(line.now_us(), w.reg, w.value);
    line.delay(1);
  }
  line.delay(100);
  for (const RegisterValue& w : off) {
    line.delay(1);
    sound.write_register(line.now_us(), w.reg, w.value);
    line.delay(1);
  }
  line.delay(100);
}

TEST(SoundOutput, RecordsWithoutADevice) {
  const std::string path = temp_path("recording");
  VirtualClock clock;
  TimeLine line(clock, false);
  std::string error;
  std::unique_ptr<SoundOutput> sound =
      SoundOutput::open({.use_device = false, .wav_path = path, .device_name = ""}, line, error);
  ASSERT_NE(sound, nullptr) << error;
  EXPECT_FALSE(sound->device_open());
  EXPECT_TRUE(sound->recording());

  line.delay(50);
  play_symbol_one(*sound, line);
  const std::int64_t end_us = line.now_us();
  sound->finish(end_us);

  const std::vector<std::int16_t> recorded = read_wav(path).samples;
  EXPECT_EQ(static_cast<std::int64_t>(recorded.size()),
            sample_at_us(end_us + SoundOutput::kTailUs));
  EXPECT_EQ(decode_dtmf(recorded, kChipRateHz), "1");

  sound->finish(end_us + 500000);  // again: nothing more
  sound->write_register(end_us + 600000, Opl2::key_block_frequency(0), 0x33);
  sound.reset();
  EXPECT_EQ(read_wav(path).samples.size(), recorded.size());
  std::remove(path.c_str());
}

TEST(SoundOutput, NeitherDeviceNorRecording) {
  VirtualClock clock;
  TimeLine line(clock, false);
  std::string error;
  std::unique_ptr<SoundOutput> sound =
      SoundOutput::open({.use_device = false, .wav_path = "", .device_name = ""}, line, error);
  ASSERT_NE(sound, nullptr);
  EXPECT_FALSE(sound->device_open());
  EXPECT_FALSE(sound->recording());
  sound->write_register(0, Opl2::key_block_frequency(0), 0x33);
  sound->finish(0);
}

TEST(SoundOutput, UnwritableRecordingFailsToOpen) {
  VirtualClock clock;
  TimeLine line(clock, false);
  std::string error;
  EXPECT_EQ(
      SoundOutput::open(
          {.use_device = false, .wav_path = "/nonexistent-directory/a.wav", .device_name = ""},
          line, error),
      nullptr);
  EXPECT_FALSE(error.empty());
}

// A device on SDL's dummy driver, which pulls blocks in real time like a sound card (so these
// tests really wait), and the recording of what it got.
class SoundOutputOnADevice : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    sound =
        SoundOutput::open({.use_device = true, .wav_path = path, .device_name = ""}, line, error);
    ASSERT_NE(sound, nullptr) << error;
    ASSERT_TRUE(sound->device_open()) << sound->device_error();
  }
  void TearDown() override {
    sound.reset();
    std::remove(path.c_str());
  }

  const std::string path = temp_path("device");
  SteadyClock clock;
  TimeLine line{clock, true};
  std::unique_ptr<SoundOutput> sound;
};

// About half a second. The recording is what the device got.
TEST_F(SoundOutputOnADevice, PlaysWhatTheLineStamps) {
  line.delay(20);
  play_symbol_one(*sound, line);
  sound->finish(line.now_us());

  const std::vector<std::int16_t> recorded = read_wav(path).samples;
  // To the end of the tail at least: finish() waits until the device has taken that much. (What
  // it takes during the drain after that depends on how soon its thread runs.)
  EXPECT_GE(static_cast<std::int64_t>(recorded.size()),
            sample_at_us(line.now_us() + SoundOutput::kTailUs));
  EXPECT_EQ(decode_dtmf(recorded, kChipRateHz), "1");
}

// Silent for kQuietCloseUs, the device is closed, and the next sequence opens it again; the
// recording goes on through the closed stretch (its length keeps the line's pace) and holds both
// sequences. Real time again (about 3 s).
TEST_F(SoundOutputOnADevice, ClosedWhileSilentAndOpenedAgain) {
  play_symbol_one(*sound, line);
  EXPECT_TRUE(sound->device_playing());
  const std::int64_t quiet_from_us = line.now_us();
  // The sound output's own thread sees the quiet stretch go by.
  while (line.now_us() < quiet_from_us + SoundOutput::kQuietCloseUs + 300000) line.delay(100);
  EXPECT_FALSE(sound->device_playing());
  // The end keys both channels off: nothing to hear, no reason to open the device.
  sound->write_register(line.now_us(), Opl2::key_block_frequency(0), 0x00);
  sound->write_register(line.now_us(), Opl2::key_block_frequency(1), 0x00);
  EXPECT_FALSE(sound->device_playing());
  const std::int64_t reopened_us = line.now_us();
  play_symbol_one(*sound, line);
  EXPECT_TRUE(sound->device_playing());
  sound->finish(line.now_us());
  EXPECT_EQ(sound->missing_sound(), "");

  const std::vector<std::int16_t> recorded = read_wav(path).samples;
  EXPECT_EQ(decode_dtmf(recorded, kChipRateHz), "11");
  // The closed stretch is in the recording: at least the line's time up to the second sequence.
  EXPECT_GE(static_cast<std::int64_t>(recorded.size()), sample_at_us(reopened_us));
}

}  // namespace
}  // namespace taston

// A session that sits idle at the prompt with a recording and no device: the recording is
// rendered as time goes on, so the file holds the session up to about now and its end only has
// the last fraction of a second and the tail to write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "audio/sound_output.h"
#include "console/console.h"
#include "console/key_source.h"
#include "console/pc_keys.h"
#include "console/screen.h"
#include "testing/temp_file.h"
#include "testing/virtual_clock.h"
#include "testing/wav_file.h"
#include "time/sample_time.h"
#include "time/time_line.h"

namespace taston {
namespace {

using namespace taston::test;

// Nobody types: each read waits a tick of the virtual clock without a key; ESC once the idle time
// is over. Every ten seconds the recording on disk is looked at.
class NobodyAtTheKeys final : public KeySource {
 public:
  NobodyAtTheKeys(VirtualClock& clock, std::int64_t idle_us, std::function<void()> look)
      : clock_(clock), end_us_(clock.now_us() + idle_us), look_(std::move(look)) {}
  int read_key(bool& blocked) override {
    blocked = true;
    if (clock_.now_us() >= end_us_) return kEscKey;
    clock_.advance_us(kTickMs * 1000);
    if (++ticks_ % 50 == 0) look_();
    return kInterrupted;
  }

 private:
  VirtualClock& clock_;
  std::int64_t end_us_;
  std::function<void()> look_;
  int ticks_ = 0;
};

TEST(LongSession, AnIdleMinuteIsOnDiskAsItPassesAndTheEndHasNothingLeftToRender) {
  const std::string path = temp_path("idle_minute");
  VirtualClock clock;
  TimeLine time(clock, true);
  time.configure({.stall_limit_us = SoundOutput::kMaxDeviceLatencyUs});
  std::string error;
  std::unique_ptr<SoundOutput> sound =
      SoundOutput::open({.use_device = false, .wav_path = path, .device_name = ""}, time, error);
  ASSERT_NE(sound, nullptr) << error;

  // The sound output's thread renders as the line's progress goes on; it is given (real) time
  // to get there.
  const std::int64_t behind_at_most =
      sample_at_us(SoundOutput::kRenderStepUs + KeySource::kTickMs * 1000);
  const auto on_disk_once_at_least = [&](std::int64_t frames) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::int64_t on_disk = read_wav(path).info.frames;
    while (on_disk < frames && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      on_disk = read_wav(path).info.frames;
    }
    return on_disk;
  };
  int looks = 0;
  NobodyAtTheKeys keys(clock, 60'000'000, [&] {
    ++looks;
    const std::int64_t now = sample_at_us(time.real_now_us());
    const std::int64_t on_disk = on_disk_once_at_least(now - behind_at_most);
    EXPECT_LE(on_disk, now);
    EXPECT_GE(on_disk, now - behind_at_most) << "at " << time.real_now_us() / 1000000 << " s";
  });
  Screen screen(Screen::kMaxColumns);
  Console con(screen, keys, time);
  EXPECT_EQ(con.getch(), 27);
  EXPECT_EQ(looks, 6);

  const std::int64_t before_end =
      on_disk_once_at_least(sample_at_us(time.real_now_us()) - behind_at_most);
  sound->finish(time.now_us());
  const std::int64_t at_end = read_wav(path).info.frames;
  EXPECT_LE(at_end - before_end, sample_at_us(SoundOutput::kRenderStepUs +
                                              KeySource::kTickMs * 1000 + SoundOutput::kTailUs));
  // As long as the session, and its tail.
  EXPECT_EQ(at_end, sample_at_us(60'000'000 + SoundOutput::kTailUs));
  unlink(path.c_str());
}

}  // namespace
}  // namespace taston

#include "audio/device_feed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/pulled_renderer.h"
#include "testing/sample_buffer.h"
#include "testing/virtual_clock.h"
#include "time/sample_time.h"
#include "time/stall_rule.h"
#include "time/time_line.h"

namespace taston {
namespace {

using namespace taston::test;

constexpr std::int64_t kLatencyUs = 12000;

// The player's stall rule while a tone is made ahead, as far as the line's waits see it: they do
// not sleep.
struct ToneMadeAhead final : StallRule {
  std::int64_t lateness_allowed_us() const override { return 0; }
  bool stall_held() const override { return false; }
  bool stall_found() override { return true; }
  bool ends_wait() override { return false; }
  bool waits_ahead() const override { return in_tone; }
  void deadline_kept() override {}

  bool in_tone = false;
};

// A device that queues ahead, fed at moments of a virtual clock: the line makes a tone ahead
// as the machine does with such a device.
struct AheadRig {
  AheadRig() {
    line.configure({.sound_live = true, .stall_limit_us = kLatencyUs, .tones_ahead = true});
    line.follow(&tone);
    line.device_reports().opened_at(0);
  }
  // The device asks with room for room samples, holding queued of them unplayed.
  DeviceFeed::AheadBlock ask(std::size_t room, std::size_t queued) {
    block.resize(room);
    return feed.fill_ahead(block.data(), room, queued);
  }

  VirtualClock clock;
  TimeLine line{clock, true};
  ToneMadeAhead tone;
  PulledRenderer renderer{0};
  SampleBuffer recording;
  DeviceFeed feed{renderer, line, &recording, kLatencyUs, 4 * kLatencyUs};
  std::vector<std::int16_t> block;
};

// What the line has published is rendered, and nothing past it (a write stamped there still
// lands at its sample); while the line publishes nothing ahead, the real clock: the device then
// holds the stream's latency.
TEST(DeviceFeedAhead, RendersWhatTheLineMadeKnownAndNoFurther) {
  AheadRig rig;
  rig.clock.advance_us(100'000);
  rig.line.resync();
  const DeviceFeed::AheadBlock first = rig.ask(kChipRateHz, 0);
  EXPECT_FALSE(first.take_back);
  EXPECT_EQ(rig.renderer.position(), sample_at_us(100'000));
  EXPECT_NEAR(static_cast<double>(first.count), static_cast<double>(sample_at_us(kLatencyUs)), 1);

  // A tone's waits made at once: the line publishes 200 ms ahead of the real clock.
  rig.tone.in_tone = true;
  rig.line.delay(200);
  EXPECT_EQ(rig.clock.now_us(), 100'000) << "a tone's wait slept";
  const DeviceFeed::AheadBlock ahead = rig.ask(kChipRateHz, first.count);
  EXPECT_EQ(rig.renderer.position(), sample_at_us(300'000));
  EXPECT_EQ(ahead.count, static_cast<std::size_t>(sample_at_us(300'000) - sample_at_us(100'000)));

  // No more than there is room for.
  rig.line.delay(200);
  EXPECT_EQ(rig.ask(100, first.count + ahead.count).count, 100u);

  // The recording gets only what the device has played: here, nothing of the stream yet (only
  // the silence before the device's first block), then all of it, and the silence of the stretch
  // in which its queue ran dry, so that it keeps the stream's pace.
  EXPECT_EQ(rig.recording.samples().size(), sample_at_us(100'000) - first.count);
  rig.clock.advance_us(400'000);
  rig.ask(0, 0);
  EXPECT_EQ(static_cast<std::int64_t>(rig.recording.samples().size()), rig.renderer.position());
  EXPECT_GT(rig.renderer.position(),
            static_cast<std::int64_t>(sample_at_us(100'000) + ahead.count + 100));
}

// A stop of the program that the queue covers breaks nothing; a server that stood still with
// sound queued has it taken back, the break reported where the device's sound stopped, and the
// recording lacks what was taken back.
TEST(DeviceFeedAhead, TakesBackWhatAStalledServerHolds) {
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server ? "the server stalled" : "the program stopped");
    AheadRig rig;
    rig.clock.advance_us(100'000);
    rig.line.resync();
    const std::size_t held = rig.ask(kChipRateHz, 0).count;
    rig.tone.in_tone = true;
    rig.line.delay(300);
    const std::size_t queued = held + rig.ask(kChipRateHz, held).count;
    // 150 ms later, with the device asking for nothing: a stopped program's server played on,
    // a stalled server played nothing.
    rig.clock.advance_us(150'000);
    const std::size_t played = server ? 0 : static_cast<std::size_t>(sample_at_us(150'000));
    const DeviceFeed::AheadBlock after = rig.ask(kChipRateHz, queued - played);
    EXPECT_EQ(after.take_back, server);
    const DeviceReports& reports = rig.line.device_reports();
    EXPECT_EQ(reports.breaks(), server ? 1u : 0u);
    if (server) {
      EXPECT_NEAR(static_cast<double>(reports.last_break_us()), 100'000 - kLatencyUs, 25);
    }
    // What was taken back never reaches the recording: it holds what played and the silence
    // heard instead, as long as the stream went.
    const std::int64_t recorded_before_end =
        static_cast<std::int64_t>(rig.recording.samples().size());
    EXPECT_EQ(recorded_before_end, rig.renderer.position() -
                                       static_cast<std::int64_t>(queued - played + after.count) +
                                       (server ? static_cast<std::int64_t>(queued) : 0));
    rig.clock.advance_us(1'000'000);
    rig.ask(0, 0);
    EXPECT_EQ(static_cast<std::int64_t>(rig.recording.samples().size()), rig.renderer.position());
  }
}

}  // namespace
}  // namespace taston

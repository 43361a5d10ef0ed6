#include "audio/stream_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "audio/sample_time.h"

namespace taston {
namespace {

constexpr std::int64_t kLatencySamples = 1492;     // 30 ms
constexpr std::int64_t kMaxLatencySamples = 2486;  // 50 ms

// A device that plays its own clock's samples (off by ppm from the real clock) and asks for
// block b when block b - queued_blocks starts to play, each ask a little early or late.
struct Device {
  std::int64_t block_samples;
  std::int64_t queued_blocks;
  double ppm;
};

struct PacedRun {
  std::int64_t min_slack_after_settling = std::numeric_limits<std::int64_t>::max();
  std::int64_t corrections_after_start = 0;  // sum of deltas
  std::int64_t final_latency_samples = 0;
};

PacedRun simulate(const Device& device, double seconds) {
  StreamPacer pacer(kLatencySamples, kMaxLatencySamples);
  std::int64_t position = 777;  // wherever the stream happened to be numbered
  PacedRun run;
  const double device_rate_hz = OplCore::kRateHz * (1.0 + device.ppm * 1e-6);
  const double start_us = 5000.0;
  std::uint32_t noise = 12345;
  for (std::int64_t b = 0;; ++b) {
    noise = noise * 1103515245u + 12345u;
    const double jitter_us = static_cast<double>(noise >> 16) / 65536.0 * 600.0 - 300.0;
    const double playing = static_cast<double>(std::max<std::int64_t>(0, b - device.queued_blocks));
    const double ask_us =
        start_us + playing * device.block_samples / device_rate_hz * 1e6 + (b > 0 ? jitter_us : 0);
    if (ask_us > seconds * 1e6) break;
    const std::int64_t now_sample = sample_at_us(static_cast<std::int64_t>(ask_us));
    const std::int64_t delta = pacer.before_block(position, now_sample, device.block_samples);
    position += delta;
    if (b > 0) run.corrections_after_start += delta;
    if (ask_us > start_us + 1.2e6) {
      run.min_slack_after_settling = std::min(run.min_slack_after_settling,
                                              now_sample - (position + device.block_samples));
    }
    position += device.block_samples;
  }
  run.final_latency_samples = pacer.latency_samples();
  return run;
}

TEST(StreamPacer, AtTheRealRateNothingMoves) {
  const PacedRun run = simulate({256, 2, 0.0}, 120);
  EXPECT_EQ(run.corrections_after_start, 0);
  EXPECT_EQ(run.final_latency_samples, kLatencySamples);
  EXPECT_GE(run.min_slack_after_settling, StreamPacer::kMarginSamples);
}

// Ten minutes of a device 200 ppm off: the corrections add up to its drift (about 6000 samples)
// and the writes never fall behind.
TEST(StreamPacer, FollowsADriftingDeviceClock) {
  for (double ppm : {200.0, -200.0}) {
    const PacedRun run = simulate({256, 2, ppm}, 600);
    const double drift_samples = -ppm * 1e-6 * 600 * OplCore::kRateHz;
    EXPECT_NEAR(static_cast<double>(run.corrections_after_start), drift_samples,
                StreamPacer::kToleranceSamples + StreamPacer::kMaxStepSamples)
        << ppm;
    EXPECT_GE(run.min_slack_after_settling, 0) << ppm;
  }
}

// A device holding 2304 samples (46 ms) at the start needs more than 30 ms of latency.
TEST(StreamPacer, GivesADeepDeviceTheLatencyItNeeds) {
  const PacedRun run = simulate({256, 8, 0.0}, 30);
  EXPECT_GT(run.final_latency_samples, kLatencySamples);
  EXPECT_LE(run.final_latency_samples, kMaxLatencySamples);
  EXPECT_GE(run.min_slack_after_settling, 0);
}

TEST(StreamPacer, LatencyStopsAtItsLimit) {
  const PacedRun run = simulate({256, 12, 0.0}, 30);
  EXPECT_EQ(run.final_latency_samples, kMaxLatencySamples);
}

}  // namespace
}  // namespace taston

#include "audio/stream_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "time/sample_time.h"

namespace taston {
namespace {

constexpr std::int64_t kLatencySamples = 1492;     // 30 ms
constexpr std::int64_t kMaxLatencySamples = 2486;  // 50 ms

// A device that plays by its own clock (off by ppm from the real one), stops playing for
// stall_s seconds at stall_at_s, and keeps queued_blocks queued: when its queue runs down to
// that, it asks for the next burst_blocks blocks at once. Each ask comes up to 0.3 ms early or
// late.
struct Device {
  std::int64_t block_samples;
  std::int64_t queued_blocks;
  std::int64_t burst_blocks = 1;
  double ppm = 0.0;
  double stall_at_s = 1e9;
  double stall_s = 0.0;
};

struct PacedRun {
  // While steady: how far the end of each block stayed behind the real clock (a write made on
  // time is queued before its sample is rendered while this is >= 0).
  std::int64_t min_slack = std::numeric_limits<std::int64_t>::max();
  // From the third window after the device settled on.
  std::int64_t late_min_slack = std::numeric_limits<std::int64_t>::max();
  std::int64_t max_behind = 0;  // how far the stream's numbering ran behind the real clock
  std::int64_t corrections = 0;
  std::int64_t final_latency_samples = 0;
  double steady_from_s = -1.0;  // when the pacer last became steady
  bool steady_at_end = false;
};

constexpr double kStartS = 0.005;

PacedRun simulate(const Device& device, double seconds) {
  StreamPacer pacer(kLatencySamples, kMaxLatencySamples);
  std::int64_t position = 777;  // wherever the stream happened to be numbered
  PacedRun run;
  const double device_rate_hz = kChipRateHz * (1.0 + device.ppm * 1e-6);
  std::uint32_t noise = 12345;
  for (std::int64_t b = 0;; ++b) {
    noise = noise * 1103515245u + 12345u;
    const double jitter_s = (static_cast<double>(noise >> 16) / 65536.0 * 0.6 - 0.3) * 1e-3;
    const std::int64_t burst_start = b - b % device.burst_blocks;
    const auto playing =
        static_cast<double>(std::max<std::int64_t>(0, burst_start - device.queued_blocks));
    double play_s = playing * static_cast<double>(device.block_samples) / device_rate_hz;
    if (play_s >= device.stall_at_s) play_s += device.stall_s;
    const double ask_s = kStartS + play_s + (b > 0 ? jitter_s : 0.0);
    if (ask_s > seconds) break;
    const std::int64_t now_sample = sample_at_us(static_cast<std::int64_t>(ask_s * 1e6));
    const bool was_steady = pacer.steady();
    const std::int64_t delta = pacer.before_block(position, now_sample, device.block_samples);
    position += delta;
    if (pacer.steady() && !was_steady) run.steady_from_s = ask_s;
    const double settled_s = run.steady_from_s + 2.5 * StreamPacer::kWindowSamples / kChipRateHz;
    if (pacer.steady()) {
      run.min_slack = std::min(run.min_slack, now_sample - (position + device.block_samples));
    }
    if (pacer.steady() && ask_s > settled_s) {
      run.corrections += delta;
      run.late_min_slack =
          std::min(run.late_min_slack, now_sample - (position + device.block_samples));
      run.max_behind = std::max(run.max_behind, now_sample - position);
    }
    position += device.block_samples;
  }
  run.final_latency_samples = pacer.latency_samples();
  run.steady_at_end = pacer.steady();
  return run;
}

TEST(StreamPacer, AtTheRealRateNothingMovesOnceSteady) {
  const PacedRun run = simulate({.block_samples = 256, .queued_blocks = 2}, 120);
  EXPECT_TRUE(run.steady_at_end);
  EXPECT_EQ(run.corrections, 0);
  EXPECT_EQ(run.final_latency_samples, kLatencySamples);
  EXPECT_GE(run.min_slack, StreamPacer::kMarginSamples);
  EXPECT_LE(run.max_behind, kLatencySamples + StreamPacer::kToleranceSamples);
}

// Once the burst that fills the device is over, the stream settles within a block of the settling
// time; a device that holds many blocks but asks for one at a time needs no more latency.
TEST(StreamPacer, SettlesAfterTheStartingBurst) {
  for (std::int64_t queued : {0, 2, 8}) {
    const PacedRun run = simulate({.block_samples = 256, .queued_blocks = queued}, 10);
    const double settle_s = static_cast<double>(StreamPacer::kSettleSamples) / kChipRateHz;
    EXPECT_GE(run.steady_from_s, kStartS + settle_s) << queued;
    EXPECT_LE(run.steady_from_s, kStartS + settle_s + 0.006) << queued;
    EXPECT_EQ(run.final_latency_samples, kLatencySamples) << queued;
    EXPECT_GE(run.min_slack, StreamPacer::kMarginSamples) << queued;
  }
}

// Ten minutes of a device 200 ppm off: the corrections add up to its drift (about 6000 samples),
// the writes never fall behind and the latency does not creep.
TEST(StreamPacer, FollowsADriftingDeviceClock) {
  for (double ppm : {200.0, -200.0}) {
    const PacedRun run = simulate({.block_samples = 256, .queued_blocks = 2, .ppm = ppm}, 600);
    const double drift_samples = -ppm * 1e-6 * (600 - 2.5) * kChipRateHz;
    EXPECT_NEAR(static_cast<double>(run.corrections), drift_samples,
                2 * StreamPacer::kToleranceSamples)
        << ppm;
    EXPECT_GE(run.min_slack, 0) << ppm;
    EXPECT_LE(run.max_behind, kLatencySamples + 2 * StreamPacer::kToleranceSamples) << ppm;
    EXPECT_EQ(run.final_latency_samples, kLatencySamples) << ppm;
  }
}

// A device that stops for 1.8 s right after opening (as PulseAudio's null sink does) or for
// 300 ms later on: the pacer is not steady before the device plays again and settles soon after;
// the stream does not stay behind by the stall, nor does the latency grow.
TEST(StreamPacer, CatchesUpAfterAStall) {
  for (double stall_at_s : {0.001, 20.0}) {
    const double stall_s = stall_at_s < 1 ? 1.8 : 0.3;
    const PacedRun run = simulate(
        {.block_samples = 256, .queued_blocks = 2, .stall_at_s = stall_at_s, .stall_s = stall_s},
        40);
    const double settle_s = static_cast<double>(StreamPacer::kSettleSamples) / kChipRateHz;
    EXPECT_GE(run.steady_from_s, kStartS + stall_at_s + stall_s + settle_s) << stall_at_s;
    EXPECT_LE(run.steady_from_s, kStartS + stall_at_s + stall_s + settle_s + 0.011) << stall_at_s;
    EXPECT_LE(run.max_behind, kLatencySamples + StreamPacer::kToleranceSamples) << stall_at_s;
    EXPECT_GE(run.min_slack, 0) << stall_at_s;
    EXPECT_EQ(run.final_latency_samples, kLatencySamples) << stall_at_s;
  }
}

// A device that asks for 8 blocks (41 ms) at a time reaches further ahead than 30 ms allow; the
// pacer learns that in its first window.
TEST(StreamPacer, GivesABurstingDeviceTheLatencyItNeeds) {
  const PacedRun run = simulate({.block_samples = 256, .queued_blocks = 2, .burst_blocks = 8}, 30);
  EXPECT_GT(run.final_latency_samples, kLatencySamples);
  EXPECT_LT(run.final_latency_samples, kMaxLatencySamples);
  EXPECT_GE(run.late_min_slack, 0);
}

TEST(StreamPacer, LatencyStopsAtItsLimit) {
  const PacedRun run = simulate({.block_samples = 256, .queued_blocks = 2, .burst_blocks = 12}, 30);
  EXPECT_EQ(run.final_latency_samples, kMaxLatencySamples);
}

// A device closed while the chip was silent and opened again: the stream went on meanwhile a
// latency behind the clock, and each start begins with a burst of three blocks (the server's
// buffer), then one a block's time apart. Each start settles anew within a block of the settling
// time; from then on no block is rendered before its writes are made, and the stream is not
// renumbered (a tone begun there keeps its length).
TEST(StreamPacer, ARestartedStreamSettlesAgain) {
  constexpr std::int64_t kBlock = 256;
  constexpr std::int64_t kBurst = 3;
  StreamPacer pacer(kLatencySamples, kMaxLatencySamples);
  std::int64_t position = 0;
  for (const double start_s : {0.005, 3.0, 9.5}) {
    if (start_s > 1) {
      position = sample_at_us(static_cast<std::int64_t>(start_s * 1e6)) - pacer.latency_samples();
      pacer.restart();
    }
    double steady_from_s = -1;
    std::int64_t renumbered_once_steady = 0;
    std::int64_t min_slack = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t b = 0; b < 400; ++b) {
      const std::int64_t paced = std::max<std::int64_t>(0, b - kBurst + 1);
      const double ask_s = start_s + static_cast<double>(paced * kBlock) / kChipRateHz;
      const std::int64_t now_sample = sample_at_us(static_cast<std::int64_t>(ask_s * 1e6));
      const bool was_steady = pacer.steady();
      const std::int64_t delta = pacer.before_block(position, now_sample, kBlock);
      position += delta;
      if (was_steady) {
        renumbered_once_steady += delta;
        min_slack = std::min(min_slack, now_sample - (position + kBlock));
      } else if (pacer.steady()) {
        steady_from_s = ask_s;
      }
      position += kBlock;
    }
    const double settle_s = static_cast<double>(StreamPacer::kSettleSamples) / kChipRateHz;
    EXPECT_GE(steady_from_s, start_s + settle_s) << start_s;
    EXPECT_LE(steady_from_s, start_s + settle_s + 0.006) << start_s;
    EXPECT_EQ(renumbered_once_steady, 0) << start_s;
    EXPECT_GE(min_slack, 0) << start_s;
    EXPECT_EQ(pacer.latency_samples(), kLatencySamples) << start_s;
  }
}

// A stream the program fills itself, held while the chip was silent and started again: it takes
// the four blocks its server holds at once, then one a block's time apart. It is steady from the
// first block, its buffer ends a latency behind the clock (a write made on time is never late),
// and nothing is renumbered afterwards: the start's blocks are no stall and no lead to correct.
TEST(StreamPacer, AStreamFilledAtItsStartIsSteadyAtOnce) {
  constexpr std::int64_t kBlock = 256;
  constexpr std::int64_t kHeld = 4 * kBlock;
  StreamPacer pacer(kLatencySamples, kMaxLatencySamples);
  std::int64_t position = 1000;  // wherever the stream stood while held
  for (const double start_s : {2.0, 40.0}) {
    pacer.restart_filled(kHeld);
    const std::int64_t start_sample = sample_at_us(static_cast<std::int64_t>(start_s * 1e6));
    std::int64_t renumbered_after_first = 0;
    std::int64_t min_slack = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t b = 0; b < 400; ++b) {
      const std::int64_t paced = std::max<std::int64_t>(0, b - 3);
      const std::int64_t now_sample = start_sample + paced * kBlock;
      const std::int64_t delta = pacer.before_block(position, now_sample, kBlock);
      EXPECT_TRUE(pacer.steady()) << start_s << " block " << b;
      if (b == 0) {
        EXPECT_EQ(position + delta, start_sample - kLatencySamples - kHeld + kBlock) << start_s;
      } else {
        renumbered_after_first += delta;
      }
      position += delta;
      min_slack = std::min(min_slack, now_sample - (position + kBlock));
      position += kBlock;
    }
    EXPECT_EQ(renumbered_after_first, 0) << start_s;
    EXPECT_GE(min_slack, 0) << start_s;
    EXPECT_EQ(pacer.stalls(), 0U) << start_s;
    EXPECT_EQ(pacer.latency_samples(), kLatencySamples) << start_s;
  }
}

}  // namespace
}  // namespace taston

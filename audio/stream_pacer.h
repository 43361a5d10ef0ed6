#pragma once

#include <cstdint>

#include "audio/opl_core.h"

namespace taston {

// Keeps the sound device's stream far enough behind the real clock that every write, made when
// the real clock reaches its stamp, is queued before its sample is rendered; and keeps it there
// although the device's sample clock runs a little fast or slow against the real one (tens of
// ppm: a few ms an hour). It only ever renumbers the stream (see ChipStream::renumber): the sound
// is not cut or stretched, only the sample at which later writes land moves.
//
// Slack is how far the end of the block about to be rendered lies behind the real clock; it
// must not go below zero. The device asks for blocks in bursts, so the measure is the lowest
// slack of a window of about a second. The first window starts the stream latency behind the
// real clock and adds latency if the device holds more than that (up to a limit); the second
// takes the reference; from then on drift away from it is corrected.
class StreamPacer {
 public:
  static constexpr std::int64_t kWindowSamples = OplCore::kRateHz;
  // Headroom kept above zero slack, against jitter of the device thread (about 1 ms).
  static constexpr std::int64_t kMarginSamples = 50;
  // Drift within this of the reference is left alone (about 1 ms).
  static constexpr std::int64_t kToleranceSamples = 50;
  // At most one step per window: follows clocks up to 1000 ppm apart.
  static constexpr std::int64_t kMaxStepSamples = 50;

  StreamPacer(std::int64_t latency_samples, std::int64_t max_latency_samples)
      : latency_samples_(latency_samples), max_latency_samples_(max_latency_samples) {}

  // Before each block: the stream's position, the sample of the real clock now, and the size of
  // the block. Returns the delta to renumber the stream by (0 mostly).
  std::int64_t before_block(std::int64_t position, std::int64_t now_sample, std::int64_t count);

  // How far the stream's numbering runs behind the real clock, as set so far.
  std::int64_t latency_samples() const { return latency_samples_; }

 private:
  enum class Phase { kStart, kSettling, kReference, kTracking };

  // The correction for a finished window whose lowest slack was min_slack.
  std::int64_t end_window(std::int64_t min_slack);

  std::int64_t latency_samples_;
  std::int64_t max_latency_samples_;
  Phase phase_ = Phase::kStart;
  std::int64_t window_filled_ = 0;
  std::int64_t window_min_slack_ = 0;
  std::int64_t reference_slack_ = 0;
};

}  // namespace taston

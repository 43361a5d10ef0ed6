#include "audio/stream_pacer.h"

#include <algorithm>

namespace taston {

std::int64_t StreamPacer::before_block(std::int64_t position, std::int64_t now_sample,
                                       std::int64_t count) {
  if (phase_ == Phase::kStart) {
    phase_ = Phase::kSettling;
    window_min_slack_ = latency_samples_ - count;
    window_filled_ = count;
    return now_sample - latency_samples_ - position;
  }
  const std::int64_t slack = now_sample - (position + count);
  if (window_filled_ == 0 || slack < window_min_slack_) window_min_slack_ = slack;
  window_filled_ += count;
  if (window_filled_ < kWindowSamples) return 0;
  window_filled_ = 0;
  return end_window(window_min_slack_);
}

std::int64_t StreamPacer::end_window(std::int64_t min_slack) {
  switch (phase_) {
    case Phase::kStart:
    case Phase::kSettling: {
      phase_ = Phase::kReference;
      // The device holds more than the latency covers: give it what it needs, within the limit.
      const std::int64_t extra = std::clamp<std::int64_t>(
          kMarginSamples - min_slack, 0, max_latency_samples_ - latency_samples_);
      latency_samples_ += extra;
      return -extra;
    }
    case Phase::kReference:
      phase_ = Phase::kTracking;
      reference_slack_ = min_slack;
      return 0;
    case Phase::kTracking:
      break;
  }
  const std::int64_t drift = min_slack - reference_slack_;
  if (drift >= -kToleranceSamples && drift <= kToleranceSamples) return 0;
  // Less slack than the reference: the device runs fast, so later writes must land later.
  return std::clamp(drift, -kMaxStepSamples, kMaxStepSamples);
}

}  // namespace taston

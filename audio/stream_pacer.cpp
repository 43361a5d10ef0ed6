#include "audio/stream_pacer.h"

#include <algorithm>

namespace taston {

std::int64_t StreamPacer::before_block(std::int64_t position, std::int64_t now_sample,
                                       std::int64_t count) {
  std::int64_t delta = 0;
  if (!started_) {
    started_ = true;
    // A stream filled at its start asks for the next block once the first has played: that one
    // is the first steady block, at a lead of 0.
    const std::int64_t behind = filled_at_start_ > 0 ? filled_at_start_ - count : 0;
    delta = now_sample - latency_samples_ - behind - position;
    filling_left_ = filled_at_start_;
    filled_at_start_ = 0;
    if (filling_left_ > 0) {
      steady_ = true;
      start_window();
    } else {
      start_settling(now_sample);
    }
  }
  if (filling_left_ > 0) {
    // The blocks the server holds from the start lie behind the steady ones by design.
    filling_left_ -= count;
    return delta;
  }
  std::int64_t lead = position + delta - (now_sample - latency_samples_);
  if (lead < -latency_samples_) {
    // Nothing a device holds explains this: it stopped playing for a while. Whatever was due
    // meanwhile is past; go on from now.
    delta -= lead;
    lead = 0;
    ++stalls_;
    start_settling(now_sample);
  }
  if (!steady_) {
    if (now_sample < settled_at_sample_) return delta;
    // The device's burst is over and it asks at its own pace now: this block sets the lead.
    delta -= lead;
    lead = 0;
    steady_ = true;
    start_window();
  }
  if (window_filled_ == 0 || lead < window_min_lead_) window_min_lead_ = lead;
  window_reach_ = std::max(window_reach_, lead + count - window_min_lead_);
  window_filled_ += count;
  if (window_filled_ >= kWindowSamples) delta += end_window();
  return delta;
}

std::int64_t StreamPacer::end_window() {
  const std::int64_t grow = std::clamp(window_reach_ + kMarginSamples - latency_samples_,
                                       std::int64_t{0}, max_latency_samples_ - latency_samples_);
  latency_samples_ += grow;
  // With the target moved back by grow, every lead of the window is that much larger.
  const std::int64_t min_lead = window_min_lead_ + grow;
  start_window();
  if (min_lead >= -kToleranceSamples && min_lead <= kToleranceSamples) return 0;
  return -min_lead;
}

void StreamPacer::start_window() {
  window_filled_ = 0;
  window_reach_ = 0;
}

void StreamPacer::start_settling(std::int64_t now_sample) {
  steady_ = false;
  settled_at_sample_ = now_sample + kSettleSamples;
}

}  // namespace taston

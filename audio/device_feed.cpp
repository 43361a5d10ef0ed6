#include "audio/device_feed.h"

#include <algorithm>

#include "time/sample_time.h"
#include "time/signal_wake.h"

namespace taston {

DeviceFeed::DeviceFeed(PulledRenderer& renderer, const TimeLine& line, SampleSink* recording,
                       std::int64_t latency_us, std::int64_t max_latency_us)
    : renderer_(renderer),
      line_(line),
      recording_(recording),
      pacer_(sample_at_us(latency_us), sample_at_us(max_latency_us)),
      max_latency_us_(max_latency_us) {}

void DeviceFeed::fill(std::int16_t* samples, std::size_t count) {
  const std::int64_t played_until = renderer_.position();
  const std::uint64_t stalls = pacer_.stalls();
  const std::int64_t now_us = line_.real_now_us();
  // Longer than anything the device and its server hold: whoever listens heard a gap.
  const bool heard_a_gap = asked_before_us_ && now_us - *asked_before_us_ > max_latency_us_;
  asked_before_us_ = now_us;
  renderer_.renumber(
      pacer_.before_block(played_until, sample_at_us(now_us), static_cast<std::int64_t>(count)));
  if (pacer_.stalls() != stalls && heard_a_gap && !muted_ && !renderer_.silent()) {
    muted_ = true;
    line_.device_reports().broke_off_at(us_at_sample(played_until));
    notify_signal_wake();
  }
  steady_.store(pacer_.steady(), std::memory_order_release);
  renderer_.fill(samples, count);
  if (muted_) {
    std::fill(samples, samples + count, std::int16_t{0});
    muted_ = !renderer_.silent();
  }
  line_.device_reports().played_block();
  if (recording_ != nullptr) recording_->write_samples(samples, count);
}

}  // namespace taston

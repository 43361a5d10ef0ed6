#include "audio/device_feed.h"

#include <algorithm>

#include "time/sample_time.h"
#include "time/signal_wake.h"

namespace taston {
namespace {

// What render_until renders at a time.
constexpr std::size_t kRenderBlockSamples = 4096;

}  // namespace

DeviceFeed::DeviceFeed(PulledRenderer& renderer, const TimeLine& line, SampleSink* recording,
                       std::int64_t latency_us, std::int64_t max_latency_us)
    : renderer_(renderer),
      line_(line),
      recording_(recording),
      pacer_(sample_at_us(latency_us), sample_at_us(max_latency_us)) {}

void DeviceFeed::fill(std::int16_t* samples, std::size_t count) {
  const std::int64_t played_until = renderer_.position();
  const std::uint64_t stalls = pacer_.stalls();
  const std::int64_t now_us = line_.real_now_us();
  line_.device_reports().asked_at(now_us);
  const bool heard_a_gap = asked_before_us_ && now_us - *asked_before_us_ > kHeardGapUs;
  asked_before_us_ = now_us;
  renderer_.renumber(
      pacer_.before_block(played_until, sample_at_us(now_us), static_cast<std::int64_t>(count)));
  if (pacer_.stalls() != stalls && heard_a_gap) {
    // Whatever sounds from here on (the rest of a tone, or one whose start fell in the gap) is
    // kept silent until the chip is: the line hears where the sound broke off and what was
    // never heard, and decides whether to send the symbol again.
    muted_ = true;
    line_.device_reports().broke_off_at(us_at_sample(played_until),
                                        us_at_sample(renderer_.position()));
    notify_signal_wake();
  }
  steady_.store(pacer_.steady(), std::memory_order_release);
  renderer_.fill(samples, count);
  if (muted_) {
    std::fill(samples, samples + count, std::int16_t{0});
    muted_ = !renderer_.silent();
  }
  line_.device_reports().played_block(us_at_sample(renderer_.position()));
  if (recording_ != nullptr) recording_->write_samples(samples, count);
}

void DeviceFeed::restart() {
  pacer_.restart();
  // The gap since the last device is no stall of this one's.
  asked_before_us_.reset();
  muted_ = false;
  steady_.store(false, std::memory_order_release);
}

void DeviceFeed::restart_filled(std::int64_t held_samples) {
  restart();
  pacer_.restart_filled(held_samples);
  steady_.store(true, std::memory_order_release);
}

void DeviceFeed::render_until(std::int64_t end_sample) {
  std::int16_t block[kRenderBlockSamples];
  while (renderer_.position() < end_sample) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(end_sample - renderer_.position(), kRenderBlockSamples));
    renderer_.fill(block, count);
    if (recording_ != nullptr) recording_->write_samples(block, count);
  }
}

}  // namespace taston

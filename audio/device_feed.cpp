#include "audio/device_feed.h"

#include "time/sample_time.h"

namespace taston {

DeviceFeed::DeviceFeed(PulledRenderer& renderer, const TimeLine& line, SampleSink* recording,
                       std::int64_t latency_us, std::int64_t max_latency_us)
    : renderer_(renderer),
      line_(line),
      recording_(recording),
      pacer_(sample_at_us(latency_us), sample_at_us(max_latency_us)) {}

void DeviceFeed::fill(std::int16_t* samples, std::size_t count) {
  renderer_.renumber(pacer_.before_block(renderer_.position(), sample_at_us(line_.real_now_us()),
                                         static_cast<std::int64_t>(count)));
  steady_.store(pacer_.steady(), std::memory_order_release);
  renderer_.fill(samples, count);
  if (recording_ != nullptr) recording_->write_samples(samples, count);
}

}  // namespace taston

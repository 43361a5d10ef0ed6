#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/pulled_renderer.h"
#include "audio/sample_stream.h"
#include "audio/stream_pacer.h"
#include "time/time_line.h"

namespace taston {

// What the sound device's thread runs for each block: keeps the stream behind the real clock
// (latency_us from the first block on, more if the device needs it, up to max_latency_us),
// renders the block and hands it to the recording, if there is one.
class DeviceFeed final : public SampleSource {
 public:
  DeviceFeed(PulledRenderer& renderer, const TimeLine& line, SampleSink* recording,
             std::int64_t latency_us, std::int64_t max_latency_us);

  void fill(std::int16_t* samples, std::size_t count) override;

  // Whether the device plays steadily (see StreamPacer::steady); any thread.
  bool steady() const { return steady_.load(std::memory_order_acquire); }

 private:
  PulledRenderer& renderer_;
  const TimeLine& line_;
  SampleSink* recording_;
  StreamPacer pacer_;
  std::atomic<bool> steady_{false};
};

}  // namespace taston

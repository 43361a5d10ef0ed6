#pragma once

#include <cstdint>

#include "audio/opl_core.h"
#include "audio/sample_stream.h"
#include "ports/register_sink.h"

namespace taston {

// Drives the chip from the writes themselves, with no sound device: each write first renders the
// stream up to its own sample into the sink, so it takes effect exactly there.
class SyncRenderer final : public RegisterSink {
 public:
  explicit SyncRenderer(SampleSink& sink, ChipPath path = ChipPath::core)
      : sink_(sink), stream_(0, path) {}

  // A write stamped earlier than what has been rendered takes effect at the next sample.
  void write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) override;
  // Renders every sample before the one of time_us.
  void render_until_us(std::int64_t time_us);
  std::int64_t position() const { return stream_.position(); }

 private:
  SampleSink& sink_;
  ChipStream stream_;
};

}  // namespace taston

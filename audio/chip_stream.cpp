/*
 * Renders the chip through a fixed stack buffer, advancing the position with each block, so a
 * stretch of 2500 samples reaches the sink as blocks of 1024, 1024 and 452.
 */
#include "audio/chip_stream.h"

#include <algorithm>
#include <array>

namespace taston {

void ChipStream::render(std::int16_t* samples, std::size_t count) {
  core_.generate(samples, count);
  position_ += static_cast<std::int64_t>(count);
}

void ChipStream::render_until(std::int64_t end_sample, SampleSink& sink) {
  std::array<std::int16_t, 1024> block;
  while (position_ < end_sample) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(end_sample - position_, static_cast<std::int64_t>(block.size())));
    render(block.data(), count);
    sink.write_samples(block.data(), count);
  }
}

}  // namespace taston

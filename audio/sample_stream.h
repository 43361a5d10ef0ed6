#pragma once

#include <cstddef>
#include <cstdint>

namespace taston {

// Takes rendered mono samples at the chip rate, in order: a recording, a test buffer.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void write_samples(const std::int16_t* samples, std::size_t count) = 0;
};

// Gives the next count samples when asked; the sound device's thread asks.
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  virtual void fill(std::int16_t* samples, std::size_t count) = 0;
};

}  // namespace taston

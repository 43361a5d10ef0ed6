#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Keeps everything written, in memory: for tests and measurements.
class SampleBuffer final : public SampleSink {
 public:
  void write_samples(const std::int16_t* samples, std::size_t count) override {
    samples_.insert(samples_.end(), samples, samples + count);
  }
  const std::vector<std::int16_t>& samples() const { return samples_; }

 private:
  std::vector<std::int16_t> samples_;
};

}  // namespace taston

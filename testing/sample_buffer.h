#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/sample_stream.h"

namespace taston::test {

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

}  // namespace taston::test

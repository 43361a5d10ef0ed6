#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sample_stream.h"

struct soxr;

namespace taston {

// The rates a recording can be made at: the chip's own, or any from telephone to studio rates.
inline constexpr int kMinRecordingRateHz = 8000;
inline constexpr int kMaxRecordingRateHz = 192000;

// A recording rate as given; false, and what it must be in must_be, when it is neither the
// chip's rate nor within the range.
bool parse_recording_rate(std::string_view text, int& rate_hz, std::string& must_be);

// Takes the chip's samples and hands them on at another rate: libsoxr at its high quality
// (linear phase, 20-bit precision, no dither), which keeps a tone's edges where they were to a
// small part of an output sample.
class ResamplingSink final : public SampleSink {
 public:
  ResamplingSink(SampleSink& out, int from_rate_hz, int to_rate_hz);
  ~ResamplingSink() override;
  ResamplingSink(const ResamplingSink&) = delete;
  ResamplingSink& operator=(const ResamplingSink&) = delete;

  void write_samples(const std::int16_t* samples, std::size_t count) override;
  // Hands on what the filter still holds: the last few milliseconds. Later writes are dropped.
  // Idempotent.
  void flush();

 private:
  void drain(const std::int16_t* samples, std::size_t count);

  SampleSink& out_;
  soxr* soxr_;
  std::vector<std::int16_t> block_;
  bool flushed_ = false;
};

}  // namespace taston

#include "audio/resampling_sink.h"

#include <soxr.h>

#include <charconv>
#include <stdexcept>

#include "time/sample_time.h"

namespace taston {

namespace {

constexpr std::size_t kBlockSamples = 4096;

}  // namespace

bool parse_recording_rate(std::string_view text, int& rate_hz, std::string& must_be) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec == std::errc() && ptr == end && !text.empty() &&
      (parsed == kChipRateHz || (parsed >= kMinRecordingRateHz && parsed <= kMaxRecordingRateHz))) {
    rate_hz = parsed;
    return true;
  }
  must_be = std::to_string(kChipRateHz) + " (the chip's own) or a rate from " +
            std::to_string(kMinRecordingRateHz) + " to " + std::to_string(kMaxRecordingRateHz) +
            " Hz";
  return false;
}

ResamplingSink::ResamplingSink(SampleSink& out, int from_rate_hz, int to_rate_hz)
    : out_(out), block_(kBlockSamples) {
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(from_rate_hz, to_rate_hz, 1, &error, &io, &quality, nullptr);
  // soxr refuses only a rate or a sample format it does not take; the rates are checked where
  // the options are read, and the formats are fixed here.
  if (soxr_ == nullptr) throw std::runtime_error(std::string("soxr: ") + soxr_strerror(error));
}

ResamplingSink::~ResamplingSink() { soxr_delete(soxr_); }

void ResamplingSink::write_samples(const std::int16_t* samples, std::size_t count) {
  if (flushed_ || count == 0) return;
  drain(samples, count);
}

void ResamplingSink::flush() {
  if (flushed_) return;
  flushed_ = true;
  drain(nullptr, 0);
}

void ResamplingSink::drain(const std::int16_t* samples, std::size_t count) {
  // Input is taken as far as the output block allows; a null input is the end of the stream,
  // which soxr then empties block by block.
  for (;;) {
    std::size_t used = 0;
    std::size_t made = 0;
    soxr_process(soxr_, samples, count, &used, block_.data(), block_.size(), &made);
    if (made > 0) out_.write_samples(block_.data(), made);
    if (samples != nullptr) {
      samples += used;
      count -= used;
      if (count == 0 && made < block_.size()) return;
    } else if (made == 0) {
      return;
    }
  }
}

}  // namespace taston

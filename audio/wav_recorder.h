#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/opl_core.h"
#include "audio/sample_stream.h"
#include "time/sample_time.h"

typedef struct sf_private_tag SNDFILE;

namespace taston {

// A recording of the chip's output: 16-bit PCM mono WAV at the chip rate (or at the rate its
// samples were resampled to). The header is brought
// up to date with every write, so the file stays playable even if the program is killed.
class WavRecorder final : public SampleSink {
 public:
  // nullptr and a message in error when the file cannot be created.
  static std::unique_ptr<WavRecorder> open(const std::string& path, std::string& error,
                                           int rate_hz = kChipRateHz);
  ~WavRecorder() override;
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;

  void write_samples(const std::int16_t* samples, std::size_t count) override;
  // Finishes the file; later writes are dropped. Idempotent.
  void close();

  std::int64_t frames_written() const { return frames_written_; }
  // Set once a write could not be completed (disk full, ...); later writes are dropped.
  bool write_failed() const { return write_failed_; }
  // Why the first write that failed did (the system's words); empty while none has.
  const std::string& write_error() const { return write_error_; }

 private:
  explicit WavRecorder(SNDFILE* file) : file_(file) {}
  void fail(int error_number);

  SNDFILE* file_;
  std::int64_t frames_written_ = 0;
  bool write_failed_ = false;
  std::string write_error_;
};

}  // namespace taston

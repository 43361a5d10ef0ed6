#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/sample_stream.h"
#include "time/sample_time.h"

struct soxr;
typedef struct sf_private_tag SNDFILE;

namespace taston {

// The WAV recording, in the order the samples go: from the device's thread through the tap to a
// writer of its own, resampled when another rate is asked for, into the file.

// Hands the samples the sound device plays to a recording without letting file writes hold up
// the device's thread: the device thread only appends to a buffer, a thread of its own writes
// them out, in the same order, to the sink.
class RecordingTap final : public SampleSink {
 public:
  explicit RecordingTap(SampleSink& sink);
  ~RecordingTap() override;
  RecordingTap(const RecordingTap&) = delete;
  RecordingTap& operator=(const RecordingTap&) = delete;

  // The device thread.
  void write_samples(const std::int16_t* samples, std::size_t count) override;
  // Writes out everything handed over so far and stops the writer. Idempotent; once the writer
  // has stopped, the tap writes straight to the sink.
  void close();

 private:
  void run();

  SampleSink& sink_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::int16_t> filling_;  // guarded by mutex_
  bool closing_ = false;               // guarded by mutex_
  bool writer_done_ = false;           // guarded by mutex_
  bool closed_ = false;                // the closing thread only
  std::thread writer_;
};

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

// A recording of the chip's output: 16-bit PCM mono WAV at the chip rate (or at the rate its
// samples were resampled to). The header is brought
// up to date with every write, so the file stays playable even if the program is killed.
class WavRecorder final : public SampleSink {
 public:
  // The most sound a WAV file's 32-bit sizes can describe, with room for its header: 4 GiB,
  // some 12 hours at the chip's rate. A recording stops there, as if the disk were full, with
  // the reason in write_error(); the file up to there is whole and its header true.
  static constexpr std::int64_t kMaxDataBytes = 0xFFFFFFFFLL - 4096;

  // The line that tells a recording could not be made at path, and why.
  static std::string open_fault(const std::string& path, const std::string& why) {
    return "cannot write " + path + ": " + why;
  }
  // nullptr and a message in error when the file cannot be created. max_data_bytes: where the
  // recording stops (smaller in tests). held_fd: the file at path, opened for writing already
  // (and locked for the run) by the caller, who keeps it: the recording is written through a
  // copy of it, from its start, instead of opening path anew.
  static std::unique_ptr<WavRecorder> open(const std::string& path, std::string& error,
                                           int rate_hz = kChipRateHz,
                                           std::int64_t max_data_bytes = kMaxDataBytes,
                                           int held_fd = -1);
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
  WavRecorder(SNDFILE* file, int rate_hz, std::int64_t max_frames)
      : file_(file), rate_hz_(rate_hz), max_frames_(max_frames) {}
  void fail(int error_number);

  SNDFILE* file_;
  int rate_hz_;
  std::int64_t max_frames_;
  std::int64_t frames_written_ = 0;
  bool write_failed_ = false;
  std::string write_error_;
};

}  // namespace taston

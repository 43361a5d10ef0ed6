#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/sample_stream.h"

namespace taston {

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

}  // namespace taston

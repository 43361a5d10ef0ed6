/*
 * Samples pass from the caller to the sink through two buffers that swap under the mutex. The
 * writer thread calls the sink without holding the lock, so a slow sink does not block
 * write_samples.
 */
#include "audio/recording_tap.h"

#include "time/sample_time.h"

namespace taston {

RecordingTap::RecordingTap(SampleSink& sink) : sink_(sink) {
  // A second of sound: the writer empties it far more often, so the device thread never grows it.
  filling_.reserve(kChipRateHz);
  writer_ = std::thread([this] { run(); });
}

RecordingTap::~RecordingTap() { close(); }

void RecordingTap::write_samples(const std::int16_t* samples, std::size_t count) {
  {
    std::lock_guard lock(mutex_);
    if (!writer_done_) {
      filling_.insert(filling_.end(), samples, samples + count);
      wake_.notify_one();
      return;
    }
  }
  sink_.write_samples(samples, count);
}

void RecordingTap::run() {
  std::vector<std::int16_t> writing;
  writing.reserve(kChipRateHz);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !filling_.empty(); });
    // Read before the unlock: the writer stops only if closing was already seen and nothing
    // arrived during the sink call. Setting writer_done_ under the lock means no sample lands in a
    // buffer nobody empties.
    const bool last = closing_;
    std::swap(writing, filling_);
    lock.unlock();
    if (!writing.empty()) sink_.write_samples(writing.data(), writing.size());
    writing.clear();
    lock.lock();
    if (last && filling_.empty()) {
      writer_done_ = true;
      return;
    }
  }
}

void RecordingTap::close() {
  if (closed_) return;
  closed_ = true;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

}  // namespace taston

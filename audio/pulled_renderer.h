#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "audio/opl_core.h"
#include "audio/sample_stream.h"
#include "ports/register_sink.h"

namespace taston {

// Drives the chip from the sound device's thread. Writes are queued with the sample of their
// stamp; each block the device asks for is rendered with every queued write applied at its
// sample, or at the next sample rendered if its own has gone by already.
class PulledRenderer final : public RegisterSink, public SampleSource {
 public:
  explicit PulledRenderer(std::int64_t first_sample, ChipPath path = ChipPath::core);

  // Any thread; the stamps must not go back.
  void write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) override;

  // The device thread only, never at the same time as each other (while no device plays, the
  // thread that renders in its place).
  void fill(std::int16_t* samples, std::size_t count) override;
  // Renumbers the stream (see ChipStream::renumber), to follow the device's clock.
  void renumber(std::int64_t delta);

  // Whether the chip is silent as rendered so far (queued writes aside); the device thread only.
  bool silent() const { return stream_.silent(); }

  // The number of the next sample to be rendered; any thread.
  std::int64_t position() const { return position_.load(std::memory_order_acquire); }
  // The position at the end of the last block after which the chip still sounded (where the
  // synthesis cannot tell, a block louder than a silent chip's few steps) or a write was waiting
  // (the first sample, if never): from there on the chip has been silent. Any thread.
  std::int64_t sounded_until() const { return sounded_until_.load(std::memory_order_acquire); }

 private:
  struct QueuedWrite {
    std::int64_t sample;
    std::uint8_t reg;
    std::uint8_t value;
  };

  // Applies every queued write due at or before the stream's position.
  void apply_due_writes();
  // The sample of the next write not yet applied, or end_sample if none is due before it.
  std::int64_t next_write_sample(std::int64_t end_sample) const;
  // Moves the queued writes to the device thread's side; false if there were none.
  bool take_pending();

  std::mutex mutex_;
  std::vector<QueuedWrite> pending_;  // guarded by mutex_

  // Owned by the device thread.
  ChipStream stream_;
  std::vector<QueuedWrite> taken_;
  std::size_t taken_next_ = 0;

  std::atomic<std::int64_t> position_;
  std::atomic<std::int64_t> sounded_until_;
};

}  // namespace taston

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "audio/pulled_renderer.h"
#include "audio/sample_stream.h"
#include "audio/stream_pacer.h"
#include "time/time_line.h"

namespace taston {

// What the sound device's thread runs for each block: keeps the stream behind the real clock
// (latency_us from the first block on, more if the device needs it, up to max_latency_us),
// renders the block and hands it to the recording, if there is one. It tells the time line how far
// the device has played. When the device stopped playing for a while (the process was stopped, or
// its server), the sound broke off there for whoever listens: whatever sounds after the gap is not
// played (the blocks stay silent until the chip is, its key-off and release included), and the time
// line is told where it broke off and where the device played again, and woken, so that the
// program can key off and decide whether to send the symbol again. While no device plays, the
// stream goes on through render_until, so that the chip and the recording keep the time line's
// pace.
class DeviceFeed final : public SampleSource {
 public:
  DeviceFeed(PulledRenderer& renderer, const TimeLine& line, SampleSink* recording,
             std::int64_t latency_us, std::int64_t max_latency_us);

  void fill(std::int16_t* samples, std::size_t count) override;

  // No device plays: renders the stream (every write queued before end_sample applied at its
  // sample) up to end_sample, for the recording. Not while a device may ask for blocks.
  void render_until(std::int64_t end_sample);
  // A device is about to play again: its first block is numbered as a start, and it settles
  // again. Not while one plays.
  void restart();
  // The same for a device that takes held_samples at once at its start and plays steadily from
  // there (see StreamPacer::restart_filled): the writes land a steady latency behind their stamps
  // from its first block on.
  void restart_filled(std::int64_t held_samples);
  // How far behind the real clock the stream runs; where render_until keeps it while no device
  // plays. Not while a device plays.
  std::int64_t latency_samples() const { return pacer_.latency_samples(); }

  // A device that asked for nothing for longer than this left whoever listens a gap: more than
  // the device and its server hold (20 ms asked of PulseAudio, a PipeWire quantum of up to
  // 43 ms). A shorter stall only shortens the sound it fell into.
  static constexpr std::int64_t kHeardGapUs = 100000;

  // Whether the device plays steadily (see StreamPacer::steady); any thread.
  bool steady() const { return steady_.load(std::memory_order_acquire); }

 private:
  PulledRenderer& renderer_;
  const TimeLine& line_;
  SampleSink* recording_;
  StreamPacer pacer_;
  std::atomic<bool> steady_{false};
  bool muted_ = false;
  std::optional<std::int64_t> asked_before_us_;  // the real clock at the last block
};

}  // namespace taston

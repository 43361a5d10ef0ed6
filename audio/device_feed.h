#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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
// program can key off and decide whether to send the symbol again. Where the stream skips what
// the device took nothing in (before its first block, or such a gap), the recording is given that
// stretch as silence, so that it keeps the real clock's pace. While no device plays, the
// stream goes on through render_until, so that the chip and the recording keep the time line's
// pace.
class DeviceFeed final : public SampleSource {
 public:
  DeviceFeed(PulledRenderer& renderer, LineLink line, SampleSink* recording,
             std::int64_t latency_us, std::int64_t max_latency_us);

  void fill(std::int16_t* samples, std::size_t count) override;

  // For a device that queues sound ahead at its server (seconds of it), instead of fill: called
  // from the device's thread whenever it can take more (each time its server asks, and at least
  // every few ms while it plays, so that what the line made known is queued at once), with room
  // for max_count samples, and queued: how many of the samples it was given its server has not
  // played yet (by the server's own clock of what it played). Renders from the stream's position
  // up to what the line has made known (never past its published progress: no write lands in a
  // rendered stretch), and at least up to the real clock, so that the device holds at least the
  // stream's latency and never runs dry. The stream is kept a latency behind the real clock by
  // what the device played (the pacer); the recording gets each sample once the device has played
  // it. After a stall of the server, what the device still holds would sound after the gap:
  // take_back then says to drop it (flush) before the block's samples are queued.
  struct AheadBlock {
    std::size_t count = 0;   // samples rendered into the caller's buffer, to queue
    bool take_back = false;  // drop what is queued and unplayed first
  };
  AheadBlock fill_ahead(std::int16_t* samples, std::size_t max_count, std::size_t queued);
  // How far the device has played, as a stream position (with fill, how far it was handed);
  // any thread.
  std::int64_t played_position() const { return played_.load(std::memory_order_acquire); }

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
  // With fill_ahead: how much unplayed sound is held for the recording (8 s), beyond which it
  // goes to the recording as it is rendered.
  static constexpr std::size_t kUnplayedCapacity = 8 * kChipRateHz;

  // Whether the device plays steadily (see StreamPacer::steady); any thread.
  bool steady() const { return steady_.load(std::memory_order_acquire); }

 private:
  PulledRenderer& renderer_;
  LineLink link_;
  SampleSink* recording_;
  StreamPacer pacer_;
  // Writes count samples of silence to the recording, if there is one.
  void record_silence(std::int64_t count);

  std::atomic<bool> steady_{false};
  bool muted_ = false;
  bool numbered_ = false;  // the device's first block since its start has come
  std::optional<std::int64_t> asked_before_us_;  // the real clock at the last block
  std::atomic<std::int64_t> played_{0};
  // With fill_ahead: what was rendered and is not yet played, oldest first, for the recording.
  std::vector<std::int16_t> unplayed_;

  // Whether the device stopped asking long enough to leave a gap; notes the moment it asked.
  bool asked_after_a_gap(std::int64_t now_us);
  // The device broke off at played (the stream's numbering before the pacer caught up): its
  // sound after the gap is kept silent, and the line told.
  void report_break(std::int64_t played);
  // The recording gets what the device has played of what it was handed (all but queued).
  void record_played(std::size_t queued);
};

}  // namespace taston

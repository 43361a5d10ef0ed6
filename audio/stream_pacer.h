#pragma once

#include <cstdint>

#include "time/sample_time.h"

namespace taston {

// Keeps the sound device's stream a latency behind the real clock, so that every write, made
// when the real clock reaches its stamp, is queued before its sample is rendered; and keeps it
// there although the device's sample clock runs a little fast or slow against the real one (tens
// of ppm: a few ms an hour) or the device stalls for a while. It only ever renumbers the stream
// (see ChipStream::renumber): the sound is not cut or stretched, only the sample at which later
// writes land moves.
//
// The lead of a block is how far its first sample is ahead of the real clock less the latency.
// A device starts with a burst of blocks that fill its buffer (and some sound servers then stop
// asking for a second or two before they really start); after a stall it refills in a burst
// again. So after the first block and after a stall the pacer waits until the device has been
// asking for a settling time, then puts the lead of the next block at 0: from then on the stream
// is steady. A device asks for blocks in bursts, so the steady pacer looks at windows of a
// quarter second: the lowest lead of each is brought back to 0, and if the blocks reach further
// ahead than the latency allows, the latency grows (up to a limit). A block more than a whole
// latency late (the device has stalled) is caught up at once.
class StreamPacer {
 public:
  static constexpr std::int64_t kWindowSamples = kChipRateHz / 4;
  // How long a device may fill its buffer in a burst after its start or a stall (50 ms).
  static constexpr std::int64_t kSettleSamples = kChipRateHz / 20;
  // Kept between the furthest sample rendered and the real clock, against jitter of the device
  // thread (about 1 ms).
  static constexpr std::int64_t kMarginSamples = 50;
  // A lowest lead within this of 0 is left alone (about 1 ms).
  static constexpr std::int64_t kToleranceSamples = 50;

  StreamPacer(std::int64_t latency_samples, std::int64_t max_latency_samples)
      : latency_samples_(latency_samples),
        max_latency_samples_(max_latency_samples > latency_samples ? max_latency_samples
                                                                   : latency_samples) {}

  // Before each block: the stream's position, the sample of the real clock now, and the size of
  // the block. Returns the delta to renumber the stream by (0 mostly).
  std::int64_t before_block(std::int64_t position, std::int64_t now_sample, std::int64_t count);

  // The device starts anew (it was closed and opened again): its first block is numbered as at
  // the first start, and it settles again.
  void restart() { started_ = false; }
  // The device starts anew and takes held_samples at once, which its server then holds (a stream
  // the program fills itself, no burst of the device's own, asking for the next block once one has
  // played): its first block is numbered so that the first block asked for after them, a block
  // later, is a latency behind the real clock, and it is steady at once.
  void restart_filled(std::int64_t held_samples) {
    started_ = false;
    filled_at_start_ = held_samples;
  }

  // Whether the device has settled since its start or its last stall: only then do writes land
  // a steady latency behind their stamps.
  bool steady() const { return steady_; }
  // How many times the device has stopped playing for a while (each caught up at once).
  std::uint64_t stalls() const { return stalls_; }
  // How far the stream's numbering runs behind the real clock at the lowest lead.
  std::int64_t latency_samples() const { return latency_samples_; }

 private:
  // The renumbering at the end of a window.
  std::int64_t end_window();
  void start_window();
  void start_settling(std::int64_t now_sample);

  std::int64_t latency_samples_;
  std::int64_t max_latency_samples_;
  bool started_ = false;
  bool steady_ = false;
  std::uint64_t stalls_ = 0;
  std::int64_t settled_at_sample_ = 0;  // while not steady: when settling ends (real clock)
  std::int64_t filled_at_start_ = 0;    // what the next start takes at once (restart_filled)
  std::int64_t filling_left_ = 0;       // of that, still to come
  std::int64_t window_filled_ = 0;
  std::int64_t window_min_lead_ = 0;
  // The furthest any block of the window reached beyond the lowest lead seen before it: what the
  // device holds, which the latency has to cover.
  std::int64_t window_reach_ = 0;
};

}  // namespace taston

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace taston::test {

// Finds where tones start and end in a recording, precisely enough to tell whether a sound
// server played a stream without gaps: the edges of the same tones in what was handed to the
// device and in what the server played must lie a constant time apart. For tests and
// measurements.

struct ToneSpan {
  // Where the tone's envelope (its RMS under an 8 ms Hann window, the same shape in time at any
  // rate) crosses half the tone's level, in seconds from the recording's first sample,
  // interpolated between samples. The same tone at two rates gives edges a few microseconds
  // apart.
  double start_s;
  double end_s;
  double level_rms;  // the median of a 4 ms RMS inside the tone
};

// A stretch inside a tone where the sound all but stops.
struct Dropout {
  double at_s;
  double length_ms;
};

// The tones (at least 10 ms long, above a tenth of the loudest envelope) in order.
std::vector<ToneSpan> find_tones(std::span<const std::int16_t> samples, int rate_hz);

// Runs of at least 0.3 ms in the inner part of each tone where every sample stays below 4 % of
// the tone's level. A tone pair does that on its own only where its two tones cancel, for
// 0.2 ms at most.
std::vector<Dropout> find_dropouts(std::span<const std::int16_t> samples, int rate_hz,
                                   std::span<const ToneSpan> tones);

struct EdgeComparison {
  bool same_count = false;
  // The median of played minus reference over the tones' ends: how much later the sound was
  // played than handed over.
  double offset_ms = 0.0;
  // The largest distance of a tone's start or end from that offset: any sample a server drops
  // or inserts (as silence, when it runs dry) moves every later edge by its length.
  double max_deviation_ms = 0.0;
  std::size_t worst_tone = 0;  // the tone with the largest deviation, from 0
};

// Compares the edges of the same tones in two recordings (at any rates).
EdgeComparison compare_edges(std::span<const ToneSpan> reference, std::span<const ToneSpan> played);

}  // namespace taston::test

// sound_check: did a sound server play what the program handed to the device, without gaps?
//   sound_check DEVICE_WAV PLAYED_RAW PLAYED_RATE_HZ [RUN_GAP_S]
// DEVICE_WAV is the program's recording in device mode (TASTON_WAV), PLAYED_RAW what the server
// played (16-bit mono raw, e.g. from parec on the sink's monitor). Prints the tones, the offset
// of their edges and any dropout; exits 1 if the tones differ in number, an edge moved by more
// than 0.01 ms (half a sample at 48 kHz) against the others, or a tone has a dropout. With
// RUN_GAP_S, a silence longer than that in the recording starts a run of tones of its own, with
// an offset of its own: the device was closed in between and played on from a new start.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "testing/tone_edges.h"
#include "testing/wav_file.h"

int main(int argc, char** argv) {
  constexpr double kMaxDeviationMs = 0.01;
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: sound_check DEVICE_WAV PLAYED_RAW PLAYED_RATE_HZ [RUN_GAP_S]\n");
    return 2;
  }
  const double run_gap_s = argc == 5 ? std::atof(argv[4]) : 0.0;
  std::vector<std::int16_t> device;
  std::vector<std::int16_t> played;
  int device_rate_hz = 0;
  const int played_rate_hz = std::atoi(argv[3]);
  if (!taston::test::read_mono_wav(argv[1], device, device_rate_hz) || !taston::test::read_raw_mono(argv[2], played) ||
      played_rate_hz <= 0) {
    std::fprintf(stderr, "sound_check: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  const auto device_tones = taston::test::find_tones(device, device_rate_hz);
  const auto played_tones = taston::test::find_tones(played, played_rate_hz);
  const auto device_dropouts = taston::test::find_dropouts(device, device_rate_hz, device_tones);
  const auto played_dropouts = taston::test::find_dropouts(played, played_rate_hz, played_tones);
  std::printf("tones: %zu handed to the device, %zu played\n", device_tones.size(),
              played_tones.size());
  bool edges_kept = device_tones.size() == played_tones.size() && !device_tones.empty();
  for (std::size_t first = 0; edges_kept && first < device_tones.size();) {
    std::size_t end = first + 1;
    while (
        end < device_tones.size() &&
        (run_gap_s <= 0 || device_tones[end].start_s - device_tones[end - 1].end_s <= run_gap_s)) {
      ++end;
    }
    const std::span<const taston::test::ToneSpan> handed(device_tones.data() + first, end - first);
    const std::span<const taston::test::ToneSpan> heard(played_tones.data() + first, end - first);
    const taston::test::EdgeComparison edges = taston::test::compare_edges(handed, heard);
    std::printf(
        "tones %zu-%zu: played %.3f ms after they were handed over, every edge within %.4f ms of "
        "that (tone %zu the furthest)\n",
        first + 1, end, edges.offset_ms, edges.max_deviation_ms, first + edges.worst_tone + 1);
    edges_kept = edges.same_count && edges.max_deviation_ms <= kMaxDeviationMs;
    first = end;
  }
  for (const auto& d : device_dropouts) {
    std::printf("dropout in the device stream at %.4f s, %.3f ms\n", d.at_s, d.length_ms);
  }
  for (const auto& d : played_dropouts) {
    std::printf("dropout in the played sound at %.4f s, %.3f ms\n", d.at_s, d.length_ms);
  }
  const bool good = edges_kept && device_dropouts.empty() && played_dropouts.empty();
  std::printf("%s\n", good ? "played without gaps" : "NOT played as handed over");
  return good ? 0 : 1;
}

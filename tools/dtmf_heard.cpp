// dtmf_heard: what spandsp's DTMF receiver hears in a recording, and the tones in it.
//   dtmf_heard FILE.wav          a mono WAV file
//   dtmf_heard FILE RATE_HZ      raw 16-bit little-endian mono at RATE_HZ (parec's output)
//   dtmf_heard --levels FILE...  the same, and a third line: each tone's low and high group's
//                                levels in dBFS (LOW/HIGH), measured inside it
// Prints the symbols heard on the first line, then the length of every tone in ms, in order.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "testing/dtmf_probe.h"
#include "testing/tone_edges.h"
#include "testing/wav_file.h"

int main(int argc, char** argv) {
  const bool levels = argc > 1 && std::string(argv[1]) == "--levels";
  if (levels) {
    --argc;
    ++argv;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: dtmf_heard FILE.wav | dtmf_heard RAW_FILE RATE_HZ\n");
    return 2;
  }
  std::vector<std::int16_t> samples;
  int rate_hz = 0;
  const bool read = argc == 2 ? taston::test::read_mono_wav(argv[1], samples, rate_hz)
                              : (rate_hz = std::atoi(argv[2])) > 0 &&
                                    taston::test::read_raw_mono(argv[1], samples);
  if (!read) {
    std::fprintf(stderr, "dtmf_heard: cannot read %s\n", argv[1]);
    return 2;
  }
  std::printf("%s\n", taston::test::decode_dtmf(samples, rate_hz).c_str());
  const std::vector<taston::test::ToneSpan> tones = taston::test::find_tones(samples, rate_hz);
  for (const taston::test::ToneSpan& tone : tones) {
    std::printf("%.1f ", (tone.end_s - tone.start_s) * 1000);
  }
  std::printf("\n");
  if (!levels) return 0;
  // Clear of the edges, where the envelope still rises or falls.
  constexpr double kInsideS = 0.008;
  for (const taston::test::ToneSpan& tone : tones) {
    const auto from = static_cast<std::size_t>((tone.start_s + kInsideS) * rate_hz);
    const auto to = static_cast<std::size_t>((tone.end_s - kInsideS) * rate_hz);
    if (to <= from + 2) continue;
    const taston::test::GroupLevels level = taston::test::measure_group_levels(
        std::span<const std::int16_t>(samples).subspan(from, to - from), rate_hz);
    std::printf("%.2f/%.2f ", level.low_dbfs, level.high_dbfs);
  }
  std::printf("\n");
  return 0;
}

// rate_check: does a recording at another rate hold what the chip's own recording holds?
//   rate_check CHIP_WAV RESAMPLED_WAV
// Both recordings of the same run, the one at the chip's rate, the other at any rate. Prints
// what spandsp's DTMF receiver hears in the resampled one; exits 1 if that differs from what it
// hears in the chip's, or if any tone's length or start differs by more than one sample of the
// resampled rate.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/dtmf_probe.h"
#include "testing/tone_edges.h"
#include "testing/wav_file.h"
#include "time/sample_time.h"

int main(int argc, char** argv) {
  using namespace taston;
  using namespace taston::test;
  if (argc != 3) {
    std::fprintf(stderr, "usage: rate_check CHIP_WAV RESAMPLED_WAV\n");
    return 2;
  }
  std::vector<std::int16_t> chip, resampled;
  int chip_rate_hz = 0, rate_hz = 0;
  if (!read_mono_wav(argv[1], chip, chip_rate_hz) || chip_rate_hz != kChipRateHz ||
      !read_mono_wav(argv[2], resampled, rate_hz)) {
    std::fprintf(stderr, "rate_check: cannot read the two mono recordings\n");
    return 2;
  }
  const std::string heard = decode_dtmf(resampled, rate_hz);
  std::printf("%s\n", heard.c_str());
  bool good = true;
  if (heard != decode_dtmf(chip, chip_rate_hz)) {
    std::fprintf(stderr, "rate_check: spandsp hears other symbols at %d Hz\n", rate_hz);
    good = false;
  }
  const std::vector<ToneSpan> reference = find_tones(chip, chip_rate_hz);
  const std::vector<ToneSpan> tones = find_tones(resampled, rate_hz);
  if (tones.size() != reference.size()) {
    std::fprintf(stderr, "rate_check: %zu tones at %d Hz, %zu at the chip's rate\n", tones.size(),
                 rate_hz, reference.size());
    return 1;
  }
  const double sample_s = 1.0 / rate_hz;
  double worst_length_s = 0, worst_start_s = 0;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const double length_s =
        std::abs((tones[i].end_s - tones[i].start_s) - (reference[i].end_s - reference[i].start_s));
    const double start_s = std::abs(tones[i].start_s - reference[i].start_s);
    worst_length_s = std::max(worst_length_s, length_s);
    worst_start_s = std::max(worst_start_s, start_s);
    if (length_s > sample_s || start_s > sample_s) {
      std::fprintf(stderr, "rate_check: tone %zu is %.1f us longer or shorter, %.1f us off\n",
                   i + 1, length_s * 1e6, start_s * 1e6);
      good = false;
    }
  }
  std::fprintf(stderr,
               "rate_check: %zu tones at %d Hz: lengths within %.1f us, starts within %.1f us "
               "(one sample: %.1f us)\n",
               tones.size(), rate_hz, worst_length_s * 1e6, worst_start_s * 1e6, sample_s * 1e6);
  return good ? 0 : 1;
}

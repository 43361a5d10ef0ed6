// timing_check: is a recording of the built program, made without a device, exactly the timing
// reference?
//   timing_check [--exact=FIRST_TL_MS] RECORDING_WAV TL_MS TP_MS ZP_MS ROW...
// --exact: the timings were given in milliseconds (--tone-ms, --gap-ms, --first-tone-ms), a
// first tone of FIRST_TL_MS (0: TL_MS).
// The run must have been: the card screen's key, then the slots of ROW... typed ahead (each
// sequence starting where the one before ended). Finds the key times that reproduce the
// recording sample for sample up to the end of the last sequence; exits 1 if none does.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/timing_reference.h"
#include "testing/wav_file.h"
#include "time/sample_time.h"

int main(int argc, char** argv) {
  taston::test::timing::Session session;
  if (argc > 1 && std::string(argv[1]).rfind("--exact=", 0) == 0) {
    session.timings.exact = true;
    session.timings.first_tl_ms = std::atoi(argv[1] + 8);
    --argc;
    ++argv;
  }
  if (argc < 6) {
    std::fprintf(
        stderr,
        "usage: timing_check [--exact=FIRST_TL_MS] RECORDING_WAV TL_MS TP_MS ZP_MS ROW...\n");
    return 2;
  }
  std::vector<std::int16_t> recording;
  int rate_hz = 0;
  if (!taston::test::read_mono_wav(argv[1], recording, rate_hz) || rate_hz != taston::kChipRateHz) {
    std::fprintf(stderr, "timing_check: %s is not a mono recording at the chip rate\n", argv[1]);
    return 2;
  }
  session.timings.tl_ms = std::atoi(argv[2]);
  session.timings.tp_ms = std::atoi(argv[3]);
  session.timings.zp_ms = std::atoi(argv[4]);
  for (int i = 5; i < argc; ++i) session.rows.emplace_back(argv[i]);
  taston::vor(session.table);

  const taston::test::timing::SessionFit fit =
      taston::test::timing::fit_session(recording, session);
  if (!fit.found) {
    std::printf("NO FIT: %s\n", fit.failure.c_str());
    return 1;
  }
  std::printf(
      "set-up at %lld us (+%lld), first sequence at %lld us (+%lld), last ends at %lld us\n",
      static_cast<long long>(fit.setup_us), static_cast<long long>(fit.setup_range_us - 1),
      static_cast<long long>(fit.first_sequence_us),
      static_cast<long long>(fit.first_sequence_range_us - 1), static_cast<long long>(fit.end_us));
  long long fewest = 0;
  long long most = 0;
  for (std::size_t k = 1; k < fit.key_on_samples.size(); ++k) {
    const long long step = fit.key_on_samples[k] - fit.key_on_samples[k - 1];
    if (k == 1 || step < fewest) fewest = step;
    if (k == 1 || step > most) most = step;
  }
  std::printf(
      "%zu key-ons of channel 0, %lld to %lld samples apart; all %zu samples equal the "
      "reference\n",
      fit.key_on_samples.size(), fewest, most, fit.compared);
  return 0;
}

// timing_check: is a recording of the built program, made without a device, exactly the timing
// reference?
//   timing_check RECORDING_WAV TL_MS TP_MS ZP_MS ROW...
// The run must have been: the card screen's key, then the slots of ROW... typed ahead (each
// sequence starting where the one before ended). Finds the key times that reproduce the
// recording sample for sample up to the end of the last sequence; exits 1 if none does.
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/timing_reference.h"

namespace {

bool read_wav(const char* path, std::vector<std::int16_t>& samples) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) return false;
  const bool chip_rate = info.channels == 1 && info.samplerate == 49716;
  samples.resize(static_cast<std::size_t>(info.frames));
  samples.resize(static_cast<std::size_t>(sf_read_short(file, samples.data(), info.frames)));
  sf_close(file);
  return chip_rate;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: timing_check RECORDING_WAV TL_MS TP_MS ZP_MS ROW...\n");
    return 2;
  }
  std::vector<std::int16_t> recording;
  if (!read_wav(argv[1], recording)) {
    std::fprintf(stderr, "timing_check: %s is not a mono recording at the chip rate\n", argv[1]);
    return 2;
  }
  taston::timing::Session session;
  session.setup = taston::timing::card_setup();
  session.timings = {std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
  for (int i = 5; i < argc; ++i) session.rows.emplace_back(argv[i]);
  taston::vor(session.table);

  const taston::timing::SessionFit fit = taston::timing::fit_session(recording, session);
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

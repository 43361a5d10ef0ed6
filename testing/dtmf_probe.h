#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace taston::test {

// Listens to rendered sound the way a telephone exchange would, for tests: resampling to the
// telephone rate, a DTMF receiver (spandsp's), and a precise measure of a tone's frequency.

inline constexpr int kTelephoneRateHz = 8000;

// Band-limited resampling (windowed sinc, cut off below the lower of the two Nyquist
// frequencies) of mono samples from from_rate_hz to to_rate_hz.
std::vector<std::int16_t> resample(std::span<const std::int16_t> samples, int from_rate_hz,
                                   int to_rate_hz);

// The DTMF symbols (0-9, *, #, A-D) spandsp's receiver hears in the sound, in order. The sound is
// resampled to 8000 Hz first and followed by silence, so that a final symbol is reported too.
std::string decode_dtmf(std::span<const std::int16_t> samples, int rate_hz);

// The frequency of the strongest component between low_hz and high_hz, to well under 0.1 Hz for
// a steady tone of some tenths of a second: the peak of the Hann-windowed spectrum, searched in
// steps of a quarter bin and refined by golden-section search.
double measure_frequency_hz(std::span<const std::int16_t> samples, int rate_hz, double low_hz,
                            double high_hz);

// The levels of a tone pair's two tones in dBFS (a sine whose peak is full scale being 0 dBFS):
// of each group the strongest of its four frequencies as the chip sounds them, measured by a
// Hann-windowed Goertzel filter over the samples (some tens of ms inside the tone).
struct GroupLevels {
  double low_dbfs;
  double high_dbfs;
};
GroupLevels measure_group_levels(std::span<const std::int16_t> samples, int rate_hz);

}  // namespace taston::test

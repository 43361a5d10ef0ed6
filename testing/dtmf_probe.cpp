/*
 * Measures audio samples for tests: the DTMF digits heard in them, the frequency of a tone, and
 * the levels of the low and high tone groups. decode_dtmf() resamples to the telephone rate and
 * feeds SpanDSP's receiver. The two measurements stay at the given rate and rest on
 * windowed_magnitude(), one searching a band for its peak, the other probing the frequencies of
 * the DTMF table.
 */
#include "testing/dtmf_probe.h"

#include <spandsp.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fm/dtmf_table.h"

namespace taston::test {
namespace {

constexpr double kPi = std::numbers::pi;

// The limit at 0 is given outright, since the quotient would be 0/0 when an output sample falls
// exactly on an input sample.
double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

// Blackman window over [-1, 1].
double blackman(double x) {
  // 1 at the centre and 0.42 - 0.5 + 0.08 = 0 at both ends, so the filter fades out instead of
  // breaking off.
  return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2.0 * kPi * x);
}

// |X(f)| of the Hann-windowed samples.
double windowed_magnitude(std::span<const std::int16_t> samples, int rate_hz, double frequency_hz) {
  const double n = static_cast<double>(samples.size());
  const double step = 2.0 * kPi * frequency_hz / rate_hz;
  // Goertzel recurrence on the windowed signal.
  const double coefficient = 2.0 * std::cos(step);
  double s1 = 0.0;
  double s2 = 0.0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / (n - 1.0));
    const double s0 = window * samples[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The last two states alone give the squared magnitude, without complex arithmetic.
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  // Rounding can leave a tiny negative power, which the square root would turn into NaN.
  return std::sqrt(std::max(power, 0.0));
}

}  // namespace

std::vector<std::int16_t> resample(std::span<const std::int16_t> samples, int from_rate_hz,
                                   int to_rate_hz) {
  constexpr int kHalfWidth = 16;  // in periods of the lower rate
  const double ratio = static_cast<double>(from_rate_hz) / to_rate_hz;
  // Cut-off at 0.9 of the lower Nyquist frequency, as a fraction of the input rate.
  const double cutoff = 0.45 * std::min(from_rate_hz, to_rate_hz) / from_rate_hz;
  // Going down in rate widens the filter: from 48000 to 8000 Hz the ratio is 6, the cut-off 0.075
  // (3600 Hz) and the half width 96 input samples.
  const double half_width = kHalfWidth * std::max(ratio, 1.0);  // in input samples
  const auto out_count =
      static_cast<std::size_t>(std::floor(static_cast<double>(samples.size()) / ratio));
  std::vector<std::int16_t> out(out_count);
  for (std::size_t k = 0; k < out_count; ++k) {
    const double centre = static_cast<double>(k) * ratio;
    const auto first = static_cast<std::ptrdiff_t>(std::ceil(centre - half_width));
    const auto last = static_cast<std::ptrdiff_t>(std::floor(centre + half_width));
    double sum = 0.0;
    // Positions before the first or after the last sample are skipped, so they count as silence.
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(first, 0);
         i <= last && i < static_cast<std::ptrdiff_t>(samples.size()); ++i) {
      const double x = static_cast<double>(i) - centre;
      // The factor 2 * cutoff keeps the gain in the pass band close to 1.
      sum += samples[static_cast<std::size_t>(i)] * 2.0 * cutoff * sinc(2.0 * cutoff * x) *
             blackman(x / half_width);
    }
    // The filter can overshoot on loud input; without the clamp the cast would wrap it round.
    out[k] = static_cast<std::int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
  }
  return out;
}

std::string decode_dtmf(std::span<const std::int16_t> samples, int rate_hz) {
  std::vector<std::int16_t> telephone = resample(samples, rate_hz, kTelephoneRateHz);
  telephone.resize(telephone.size() + kTelephoneRateHz / 2, 0);  // 500 ms of silence after
  // Each digit as it is heard: the receiver's own buffer keeps only the first 128.
  std::string digits;
  const digits_rx_callback_t collect = [](void* user_data, const char* heard, int count) {
    static_cast<std::string*>(user_data)->append(heard, static_cast<std::size_t>(count));
  };
  // The receiver keeps the address of digits for the callback, so digits must live until the
  // receiver is freed.
  dtmf_rx_state_t* receiver = dtmf_rx_init(nullptr, collect, &digits);
  if (receiver == nullptr) return {};
  dtmf_rx(receiver, telephone.data(), static_cast<int>(telephone.size()));
  dtmf_rx_free(receiver);
  return digits;
}

double measure_frequency_hz(std::span<const std::int16_t> samples, int rate_hz, double low_hz,
                            double high_hz) {
  // The window divides by n - 1, so a single sample cannot be measured.
  if (samples.size() < 2) return 0.0;
  // A quarter of a bin: 4800 samples at 48000 Hz have bins of 10 Hz and are searched in steps of
  // 2.5 Hz.
  const double step_hz = static_cast<double>(rate_hz) / static_cast<double>(samples.size()) / 4.0;
  double best_hz = low_hz;
  // Below any magnitude, so the first frequency tried is taken even in silence.
  double best = -1.0;
  for (double f = low_hz; f <= high_hz; f += step_hz) {
    const double magnitude = windowed_magnitude(samples, rate_hz, f);
    if (magnitude > best) {
      best = magnitude;
      best_hz = f;
    }
  }
  // The main lobe of the Hann window spans two bins each side: the peak lies within a step.
  double a = best_hz - step_hz;
  double b = best_hz + step_hz;
  const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - golden * (b - a);
  double d = a + golden * (b - a);
  double fc = windowed_magnitude(samples, rate_hz, c);
  double fd = windowed_magnitude(samples, rate_hz, d);
  // Golden-section search: each pass keeps about 0.618 of the interval and reuses one inner point,
  // so it needs one new magnitude. It ends within 0.0001 Hz.
  while (b - a > 1e-4) {
    if (fc > fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - golden * (b - a);
      fc = windowed_magnitude(samples, rate_hz, c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + golden * (b - a);
      fd = windowed_magnitude(samples, rate_hz, d);
    }
  }
  return (a + b) / 2.0;
}

GroupLevels measure_group_levels(std::span<const std::int16_t> samples, int rate_hz) {
  DtmfTable table;
  vor(table);
  double window_sum = 0.0;
  const double n = static_cast<double>(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    window_sum += 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / (n - 1.0));
  }
  // Which digit sounds is not known, so each group keeps its largest magnitude over the whole
  // table; frequencies that repeat there do no harm.
  double strongest[2] = {0.0, 0.0};
  for (int k = 0; k < 16; ++k) {
    const double low_hz = channel_frequency_hz(table.byte1[k], table.byte2[k]);
    const double high_hz = channel_frequency_hz(table.byte3[k], table.byte4[k]);
    strongest[0] = std::max(strongest[0], windowed_magnitude(samples, rate_hz, low_hz));
    strongest[1] = std::max(strongest[1], windowed_magnitude(samples, rate_hz, high_hz));
  }
  // A sine of amplitude a gives a peak of a * window_sum / 2.
  const auto dbfs = [&](double magnitude) {
    // Full scale is 0 dBFS: an amplitude of 16384 gives about -6.02, a magnitude of zero minus
    // infinity.
    return 20.0 * std::log10(2.0 * magnitude / window_sum / 32768.0);
  };
  return {dbfs(strongest[0]), dbfs(strongest[1])};
}

}  // namespace taston::test

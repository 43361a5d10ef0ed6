/*
 * Locates the tones in a 16-bit recording and compares their edges between two recordings.
 * find_tones works in two passes: a plain RMS envelope splits the recording into loud stretches
 * and gives each tone its level, then a Hann-weighted RMS, computed only near each edge, places
 * that edge between samples. Its spans go to find_dropouts, together with the same samples and
 * rate, or in pairs to compare_edges. Spans hold seconds, not sample numbers, so compare_edges
 * needs no rates. The functions share no state.
 */
#include "testing/tone_edges.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace taston::test {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEnvelopeWindowS = 0.004;
constexpr double kEdgeWindowS = 0.008;
constexpr double kMinToneS = 0.010;
constexpr double kToneThreshold = 0.1;  // of the loudest envelope
constexpr double kDropoutLevel = 0.04;  // of the tone's level
constexpr double kMinDropoutS = 0.0003;

// The RMS over a window centred on each sample.
std::vector<double> envelope(std::span<const std::int16_t> samples, int rate_hz) {
  const auto half = static_cast<std::ptrdiff_t>(kEnvelopeWindowS * rate_hz / 2);
  const auto n = static_cast<std::ptrdiff_t>(samples.size());
  // Prefix sums: energy[i] is the sum of squares of the samples before i, so a window's energy is
  // one subtraction whatever its length.
  std::vector<double> energy(samples.size() + 1, 0.0);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const double x = samples[static_cast<std::size_t>(i)];
    energy[static_cast<std::size_t>(i) + 1] = energy[static_cast<std::size_t>(i)] + x * x;
  }
  std::vector<double> rms(samples.size());
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, i - half);
    // The upper bound is exclusive, so a full window has 2 * half + 1 samples (193 at 48 kHz). At
    // the recording's ends it is clipped and divided by its real length.
    const std::ptrdiff_t to = std::min(n, i + half + 1);
    const double sum =
        energy[static_cast<std::size_t>(to)] - energy[static_cast<std::size_t>(from)];
    rms[static_cast<std::size_t>(i)] =
        std::sqrt(std::max(0.0, sum) / static_cast<double>(to - from));
  }
  return rms;
}

// The RMS at sample `at` weighted by a Hann window of kEdgeWindowS: the same shape in time at
// any rate, so that the same sound gives the same envelope at two rates.
double smooth_rms(std::span<const std::int16_t> samples, int rate_hz, std::ptrdiff_t at) {
  const double half_s = kEdgeWindowS / 2;
  const auto reach = static_cast<std::ptrdiff_t>(half_s * rate_hz) + 1;
  double weighted = 0.0;
  double weights = 0.0;
  for (std::ptrdiff_t i = at - reach; i <= at + reach; ++i) {
    const double t = static_cast<double>(i - at) / rate_hz;
    if (std::abs(t) >= half_s) continue;
    const double w = 0.5 + 0.5 * std::cos(kPi * t / half_s);
    weights += w;
    // The weight is counted before this check, so positions outside the recording act as silence.
    // A tone already sounding at sample 0 thus still has a rising edge, which may lie slightly
    // before 0.
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(samples.size())) continue;
    const double x = samples[static_cast<std::size_t>(i)];
    weighted += w * x * x;
  }
  return std::sqrt(weighted / weights);
}

// Where the smooth envelope crosses level near sample `near` (within kEdgeWindowS), rising or
// falling, interpolated between samples; `near` itself if it does not.
double crossing(std::span<const std::int16_t> samples, int rate_hz, std::size_t near, double level,
                bool rising) {
  const auto span = static_cast<std::ptrdiff_t>(kEdgeWindowS * rate_hz);
  const auto centre = static_cast<std::ptrdiff_t>(near);
  double before = smooth_rms(samples, rate_hz, centre - span);
  for (std::ptrdiff_t i = centre - span + 1; i <= centre + span; ++i) {
    const double now = smooth_rms(samples, rate_hz, i);
    const bool crossed =
        rising ? (before < level && now >= level) : (before >= level && now < level);
    // One formula serves both directions: with level 50, going from 40 to 60 or from 60 to 40
    // gives i - 0.5. The divisor can't be zero, since a crossing needs two different values.
    if (crossed) return static_cast<double>(i - 1) + (level - before) / (now - before);
    before = now;
  }
  return static_cast<double>(near);
}

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values: 3 for {1, 2, 3, 4}.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

std::vector<ToneSpan> find_tones(std::span<const std::int16_t> samples, int rate_hz) {
  const std::vector<double> rms = envelope(samples, rate_hz);
  const double loudest = rms.empty() ? 0.0 : *std::max_element(rms.begin(), rms.end());
  const double on_level = kToneThreshold * loudest;
  const auto min_tone = static_cast<std::size_t>(kMinToneS * rate_hz);
  const auto window = static_cast<std::size_t>(kEnvelopeWindowS * rate_hz);
  std::vector<ToneSpan> tones;
  if (loudest <= 0.0) return tones;
  std::size_t i = 0;
  while (i < rms.size()) {
    if (rms[i] <= on_level) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    while (i < rms.size() && rms[i] > on_level) ++i;
    const std::size_t last = i - 1;
    // A single click is smeared by the window to about 4 ms, which is still too short to count. i
    // is already past the stretch, so the scan goes on behind it.
    if (last - first + 1 < min_tone) continue;
    // Leaves out one window at each end so that the ramps don't pull the level down: first 1000
    // and last 5799 at 48 kHz give 1192 to 5607. The clamps keep the range at one sample or more.
    const std::size_t inner_from = std::min(first + window, last);
    const std::size_t inner_to = last > window ? std::max(last - window, inner_from) : inner_from;
    const double level =
        median(std::vector<double>(rms.begin() + static_cast<std::ptrdiff_t>(inner_from),
                                   rms.begin() + static_cast<std::ptrdiff_t>(inner_to) + 1));
    const double half_level = level / 2.0;
    // The envelope crosses half the level once on each side of the tone.
    std::size_t up = first;
    while (up < last && rms[up] < half_level) ++up;
    std::size_t down = last;
    while (down > up && rms[down] < half_level) --down;
    // up and down are only starting points; crossing searches 8 ms to both sides of them.
    const double start = crossing(samples, rate_hz, up, half_level, true);
    const double end = crossing(samples, rate_hz, down, half_level, false);
    tones.push_back({start / rate_hz, end / rate_hz, level});
  }
  return tones;
}

std::vector<Dropout> find_dropouts(std::span<const std::int16_t> samples, int rate_hz,
                                   std::span<const ToneSpan> tones) {
  std::vector<Dropout> dropouts;
  // At least two samples even at low rates, so that one sample near a zero crossing is no dropout;
  // 48 kHz gives 14.
  const auto min_run = std::max<std::size_t>(2, static_cast<std::size_t>(kMinDropoutS * rate_hz));
  for (const ToneSpan& tone : tones) {
    const double quiet = kDropoutLevel * tone.level_rms;
    // Stays 4 ms inside both edges, where the tone's own rise and decay would look like dropouts.
    const auto from = static_cast<std::size_t>((tone.start_s + kEnvelopeWindowS) * rate_hz);
    const auto to = std::min(samples.size(),
                             static_cast<std::size_t>((tone.end_s - kEnvelopeWindowS) * rate_hz));
    std::size_t i = from;
    while (i < to) {
      if (std::abs(static_cast<double>(samples[i])) > quiet) {
        ++i;
        continue;
      }
      const std::size_t run_start = i;
      while (i < to && std::abs(static_cast<double>(samples[i])) <= quiet) ++i;
      if (i - run_start >= min_run) {
        dropouts.push_back({static_cast<double>(run_start) / rate_hz,
                            1000.0 * static_cast<double>(i - run_start) / rate_hz});
      }
    }
  }
  return dropouts;
}

EdgeComparison compare_edges(std::span<const ToneSpan> reference,
                             std::span<const ToneSpan> played) {
  EdgeComparison result;
  // Tones are paired by position, so after a missing tone the later pairs don't match; check
  // same_count before relying on the other results.
  result.same_count = reference.size() == played.size();
  const std::size_t count = std::min(reference.size(), played.size());
  if (count == 0) return result;
  std::vector<double> end_offsets;
  for (std::size_t k = 0; k < count; ++k)
    end_offsets.push_back(played[k].end_s - reference[k].end_s);
  const double offset_s = median(end_offsets);
  result.offset_ms = 1000.0 * offset_s;
  for (std::size_t k = 0; k < count; ++k) {
    const double deviation_ms =
        1000.0 * std::max(std::abs(end_offsets[k] - offset_s),
                          std::abs(played[k].start_s - reference[k].start_s - offset_s));
    // The worst tone is the one furthest from the median, not necessarily the damaged one: 1 ms
    // inserted in the second of three tones gives end offsets d, d + 1, d + 1, so the first tone
    // deviates by 1 ms.
    if (deviation_ms > result.max_deviation_ms) {
      result.max_deviation_ms = deviation_ms;
      result.worst_tone = k;
    }
  }
  return result;
}

}  // namespace taston::test

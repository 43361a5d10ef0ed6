#pragma once

#include <optional>
#include <string>

namespace taston {

// Timings in milliseconds that replace the configuration file's.
struct TimingOverrides {
  std::optional<int> tone_ms = std::nullopt;
  std::optional<int> gap_ms = std::nullopt;
  std::optional<int> pause_ms = std::nullopt;
  std::optional<int> first_tone_ms = std::nullopt;
  bool operator==(const TimingOverrides&) const = default;
};

// How the sequences are played beyond the configuration file: timings of their own, and a
// transmit time-out.
struct PlayOptions {
  TimingOverrides timing{};
  // The longest the transmitter stays keyed (without one, the longest a sequence sounds); none:
  // as long as the sequence lasts.
  std::optional<int> time_out_ms = std::nullopt;
};

// How a sequence went.
struct PlayOutcome {
  bool cut = false;      // the time-out cut it
  std::string sent;      // cut: the symbols sent before it (a tone a receiver took, cut or not)
  std::string sequence;  // cut: every symbol it holds
  bool in_tone = false;  // cut: inside a tone, not in a gap, a pause or the PTT tail
};

}  // namespace taston

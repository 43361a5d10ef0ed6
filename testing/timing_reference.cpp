#include "testing/timing_reference.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "audio/opl_core.h"
#include "chip/registers.h"
#include "fm/playback.h"
#include "time/sample_time.h"
#include "time/time_line.h"

namespace taston::test::timing {
namespace {

constexpr std::int64_t kMs = 1000;

std::int64_t time_of_sample(std::int64_t sample) { return sample * 1000000 / kChipRateHz; }

// A chip rendering on from where it stands, with writes and a recording to compare against.
class Replay {
 public:
  Replay() = default;
  Replay(const Replay& other) = default;

  std::int64_t position() const { return position_; }

  // Renders up to end (at most), applying the writes due on the way, and stops at the first
  // sample that differs from the recording; returns where it stopped.
  std::int64_t run(std::span<const TimedWrite> writes, std::size_t& next_write,
                   std::span<const std::int16_t> recording, std::int64_t end) {
    std::int16_t block[256];
    while (position_ < end) {
      while (next_write < writes.size() && sample_at_us(writes[next_write].time_us) <= position_) {
        chip_.write(writes[next_write].reg, writes[next_write].value);
        ++next_write;
      }
      std::int64_t stop = std::min<std::int64_t>(end, position_ + 256);
      if (next_write < writes.size()) {
        stop = std::min(stop, sample_at_us(writes[next_write].time_us));
      }
      const auto count = static_cast<std::size_t>(stop - position_);
      chip_.generate(block, count);
      for (std::size_t i = 0; i < count; ++i) {
        if (block[i] != recording[static_cast<std::size_t>(position_) + i]) {
          position_ += static_cast<std::int64_t>(i);
          return position_;
        }
      }
      position_ = stop;
    }
    return position_;
  }

 private:
  OplCore chip_;
  std::int64_t position_ = 0;
};

std::vector<std::int64_t> write_samples(std::span<const TimedWrite> writes) {
  std::vector<std::int64_t> samples;
  samples.reserve(writes.size());
  for (const TimedWrite& w : writes) samples.push_back(sample_at_us(w.time_us));
  return samples;
}

// The writes of some work that starts at a given time.
using Layout = std::function<std::vector<TimedWrite>(std::int64_t start_us)>;

Layout shifted(std::span<const TimedWrite> relative) {
  return [relative](std::int64_t by_us) {
    std::vector<TimedWrite> writes(relative.begin(), relative.end());
    for (TimedWrite& w : writes) w.time_us += by_us;
    return writes;
  };
}

struct Match {
  std::int64_t first_us;
  std::int64_t last_us;
  Replay end;  // the chip at the end of the comparison, for the first start time
};

// Tries every start time in [from_us, to_us], in order, for the writes layout(start time) on top
// of a replay that stands before any of them: those that match the recording up to the sample
// end_of(start time). Start times that put every write on the same samples are tried once.
std::vector<Match> search(Replay base, const Layout& layout, std::int64_t from_us,
                          std::int64_t to_us, std::span<const std::int16_t> recording,
                          const std::function<std::int64_t(std::int64_t)>& end_of) {
  std::vector<Match> matches;
  std::vector<std::int64_t> previous;
  bool previous_matched = false;
  for (std::int64_t start_us = from_us; start_us <= to_us; ++start_us) {
    const std::vector<TimedWrite> writes = layout(start_us);
    std::vector<std::int64_t> samples = write_samples(writes);
    if (samples == previous) {
      if (previous_matched) matches.back().last_us = start_us;
      continue;
    }
    previous = std::move(samples);
    previous_matched = false;
    // Up to the first write every start time sees the same sound: the base must match it.
    std::size_t none = 0;
    if (base.run({}, none, recording, previous.front()) < previous.front()) break;
    Replay replay(base);
    std::size_t next = 0;
    const std::int64_t end_sample = end_of(start_us);
    if (replay.run(writes, next, recording, end_sample) == end_sample && next == writes.size()) {
      matches.push_back({start_us, start_us, replay});
      previous_matched = true;
    }
  }
  return matches;
}

std::optional<std::size_t> first_index(std::span<const std::int16_t> recording, auto predicate) {
  for (std::size_t i = 0; i < recording.size(); ++i) {
    if (predicate(recording[i])) return i;
  }
  return std::nullopt;
}

}  // namespace

std::int64_t append_register_writes(std::vector<TimedWrite>& writes, std::int64_t start_us,
                                    std::span<const RegisterValue> registers) {
  std::int64_t t = start_us;
  for (const RegisterValue& r : registers) {
    writes.push_back({t + kMs, r.reg, r.value});
    t += 2 * kMs;
  }
  return t;
}

std::int64_t append_sequence(std::vector<TimedWrite>& writes, std::int64_t start_us,
                             std::string_view row, const Timings& timings, const DtmfTable& table,
                             std::vector<std::int64_t>* key_on_us) {
  std::int64_t t = start_us;
  bool first_tone = true;
  for (std::size_t g = 0; g < row.size() && g < kMaxSymbols; ++g) {
    // The symbols and the table row each sounds are the playback's; the times are laid out here.
    const int k = tone_index(static_cast<std::uint8_t>(row[g]));
    if (k < 0) break;
    if (k == kPauseSymbol) {
      t += timings.zp_ms * kMs;
      continue;
    }
    const auto at = static_cast<std::size_t>(k);
    // A0h, A1h, B0h: full register writes; B1h: index, 1 ms, data, then the tone.
    writes.push_back({t + 1 * kMs, Opl2::frequency_low(0), table.byte1[at]});
    writes.push_back({t + 3 * kMs, Opl2::frequency_low(1), table.byte3[at]});
    writes.push_back({t + 5 * kMs, Opl2::key_block_frequency(0), table.byte2[at]});
    if (key_on_us != nullptr) key_on_us->push_back(t + 5 * kMs);
    writes.push_back({t + 7 * kMs, Opl2::key_block_frequency(1), table.byte4[at]});
    if (timings.exact) {
      // Each channel keyed off as long after its key-on as the tone lasts.
      const int tl_ms = first_tone && timings.first_tl_ms > 0 ? timings.first_tl_ms : timings.tl_ms;
      writes.push_back({t + (5 + tl_ms) * kMs, Opl2::key_block_frequency(0), table.aus1[at]});
      writes.push_back({t + (7 + tl_ms) * kMs, Opl2::key_block_frequency(1), table.aus2[at]});
      t += (tl_ms + timings.tp_ms) * kMs;
      first_tone = false;
      continue;
    }
    t += 7 * kMs + timings.tl_ms * kMs;
    // B0h: a full register write; B1h: index, 1 ms, data, then the silence.
    writes.push_back({t + 1 * kMs, Opl2::key_block_frequency(0), table.aus1[at]});
    writes.push_back({t + 3 * kMs, Opl2::key_block_frequency(1), table.aus2[at]});
    t += 3 * kMs + timings.tp_ms * kMs;
  }
  return t + 10 * kMs;
}

std::vector<std::int16_t> render(std::span<const TimedWrite> writes, std::size_t count) {
  OplCore chip;
  std::vector<std::int16_t> out(count);
  std::size_t done = 0;
  for (const TimedWrite& w : writes) {
    const auto at = static_cast<std::size_t>(
        std::clamp<std::int64_t>(sample_at_us(w.time_us), 0, static_cast<std::int64_t>(count)));
    if (at > done) {
      chip.generate(out.data() + done, at - done);
      done = at;
    }
    chip.write(w.reg, w.value);
  }
  chip.generate(out.data() + done, count - done);
  return out;
}

std::size_t first_difference(std::span<const std::int16_t> a, std::span<const std::int16_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return i;
  }
  return n;
}

namespace {

// The slots' sequences typed ahead from start_us: each next key is read where the sequence before
// ended, and the time line then moves on to the chip's sample grid. Returns where the last ends.
std::int64_t typed_ahead(std::vector<TimedWrite>& writes, std::int64_t start_us,
                         const Session& session, std::vector<std::int64_t>* key_on_us = nullptr) {
  std::int64_t t = start_us;
  for (std::size_t i = 0; i < session.rows.size(); ++i) {
    if (i > 0) t = TimeLine::aligned_to_chip_samples(t);
    t = append_sequence(writes, t, session.rows[i], session.timings, session.table, key_on_us);
  }
  return t;
}

}  // namespace

SessionFit fit_session(std::span<const std::int16_t> recording, const Session& session) {
  SessionFit fit;
  std::vector<TimedWrite> setup;
  const std::int64_t setup_length_us = append_register_writes(setup, 0, session.setup);
  // The sequences as they would lie from time 0, for the guesses below.
  std::vector<TimedWrite> sequences;
  std::vector<std::int64_t> key_on_us;
  const std::int64_t sequences_us = typed_ahead(sequences, 0, session, &key_on_us);
  if (setup.empty() || sequences.empty()) {
    fit.failure = "the session has no set-up or no tone";
    return fit;
  }

  // Where to look: the set-up starts the silent channels' phases running, which shows as the
  // first change of the silent output; the first tone shows as the first loud sample.
  const std::int16_t at_rest = recording.empty() ? 0 : recording[0];
  const auto first_change = first_index(recording, [&](std::int16_t x) { return x != at_rest; });
  const auto first_loud = first_index(recording, [](std::int16_t x) { return std::abs(x) > 1000; });
  if (!first_change || !first_loud) {
    fit.failure = "the recording holds no sound";
    return fit;
  }
  // How long the set-up takes to show, for a set-up at time 0.
  const std::vector<std::int16_t> setup_alone =
      render(setup, static_cast<std::size_t>(sample_at_us(setup_length_us + 20 * kMs)));
  const auto shows = first_index(setup_alone, [&](std::int16_t x) { return x != setup_alone[0]; });
  if (!shows) {
    fit.failure = "the set-up alone makes no change to the output";
    return fit;
  }
  const std::int64_t setup_guess_us =
      time_of_sample(static_cast<std::int64_t>(*first_change) - static_cast<std::int64_t>(*shows));
  const std::int64_t sequence_guess_us =
      time_of_sample(static_cast<std::int64_t>(*first_loud)) - key_on_us.front();

  // The set-up: compared up to where the sequences' search begins. Set-up times a sample or so
  // apart can sound the same up to there; each goes on to the sequences' search, the earliest
  // first.
  const std::int64_t from_us = sequence_guess_us - 3 * kMs;
  const std::int64_t to_us = sequence_guess_us + kMs;
  const std::int64_t compare_us = sequences_us + kMs;
  const std::int64_t search_sample = sample_at_us(from_us + sequences.front().time_us);
  if (sample_at_us(to_us + compare_us) > static_cast<std::int64_t>(recording.size())) {
    fit.failure = "the recording ends before the last sequence";
    return fit;
  }
  const std::vector<Match> setups =
      search(Replay(), shifted(setup), std::max<std::int64_t>(0, setup_guess_us - kMs / 2),
             setup_guess_us + kMs / 2, recording, [&](std::int64_t) { return search_sample; });
  if (setups.empty()) {
    fit.failure = "no set-up time fits the recording up to the first sequence";
    return fit;
  }
  for (const Match& s : setups) {
    const Layout from_start = [&session](std::int64_t start_us) {
      std::vector<TimedWrite> writes;
      typed_ahead(writes, start_us, session);
      return writes;
    };
    const std::vector<Match> starts =
        search(s.end, from_start, from_us, to_us, recording, [&](std::int64_t start_us) {
          std::vector<TimedWrite> unused;
          return sample_at_us(typed_ahead(unused, start_us, session) + kMs);
        });
    if (starts.empty()) continue;
    fit.found = true;
    fit.setup_us = s.first_us;
    fit.setup_range_us = s.last_us - s.first_us + 1;
    fit.first_sequence_us = starts.front().first_us;
    fit.first_sequence_range_us = starts.front().last_us - starts.front().first_us + 1;
    std::vector<TimedWrite> found;
    std::vector<std::int64_t> found_key_on_us;
    fit.end_us = typed_ahead(found, fit.first_sequence_us, session, &found_key_on_us);
    fit.compared = static_cast<std::size_t>(sample_at_us(fit.end_us + kMs));
    for (std::int64_t t : found_key_on_us) fit.key_on_samples.push_back(sample_at_us(t));
    return fit;
  }
  fit.failure = "no start of the sequences fits the recording";
  return fit;
}

}  // namespace taston::test::timing

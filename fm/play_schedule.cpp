#include "fm/play_schedule.h"

#include <algorithm>

#include "chip/registers.h"
#include "console/pc_colours.h"
#include "fm/chip.h"

namespace taston {

namespace {

using Kind = PlayStep::Kind;

// Ends the symbols of a row, in the order the playback tests them.
bool ends_row(std::uint8_t t1) {
  return t1 == '\r' || t1 == '\n' || t1 == ' ' || tone_index(t1) < 0;
}

// Where the tones of a row lie: how long its leading pauses last, and which symbol is its last
// tone (-1: the row holds none).
struct RowTones {
  int before_first_ms = 0;
  int last = -1;
};

RowTones row_tones(const std::array<std::uint8_t, ConfigTables::kRowBytes>& row, int zp) {
  RowTones span;
  for (int g = 0; g < kMaxSymbols && !ends_row(row[g]); ++g) {
    if (tone_index(row[g]) != kPauseSymbol) {
      span.last = g;
    } else if (span.last < 0) {
      span.before_first_ms += zp;
    }
  }
  return span;
}

PlayStep step(Kind kind) { return PlayStep{kind}; }
PlayStep wait(int ms) { return PlayStep{.kind = Kind::kWait, .ms = ms}; }
PlayStep write(std::uint8_t reg, std::uint8_t value) {
  return PlayStep{.kind = Kind::kWrite, .reg = reg, .value = value};
}

}  // namespace

PlayTimings play_timings(int tl, int tp, int zp, const TimingOverrides& overrides) {
  PlayTimings timings{.tl = overrides.tone_ms.value_or(tl),
                      .tp = overrides.gap_ms.value_or(tp),
                      .zp = overrides.pause_ms.value_or(zp)};
  timings.exact = overrides.tone_ms || overrides.gap_ms || overrides.first_tone_ms;
  timings.first_tl = overrides.first_tone_ms.value_or(0);
  return timings;
}

int tone_index(std::uint8_t symbol) {
  if (symbol >= '1' && symbol <= '9') return symbol - '0';
  switch (symbol) {
    case '0':
      return 10;
    case '*':
      return 11;
    case '#':
      return 12;
    case 'A':
      return 13;
    case 'B':
      return 14;
    case 'C':
      return 15;
    case 'D':
      return 0;
    case 'P':
      return kPauseSymbol;
    default:
      return -1;
  }
}

std::vector<PlayStep> play_schedule(const std::array<std::uint8_t, ConfigTables::kRowBytes>& row,
                                    const PlayTimings& timings, const DtmfTable& table,
                                    std::optional<PttTiming> ptt, bool time_out) {
  const RowTones span = ptt || time_out ? row_tones(row, timings.zp) : RowTones{};
  const bool keyed = ptt && span.last >= 0;
  const bool counted = time_out && span.last >= 0;
  // Exact timings: channel 0 keys on kToneStartMs into the symbol and channel 1 kToneWritesMs;
  // each keys off as long after, channel 0 an access after the tone's wait and channel 1 three.
  // The next symbol then starts tl + tp after this one.
  const auto tone_wait_ms = [&](int tl) {
    return timings.exact
               ? tl - (FmChip::kToneWritesMs - FmChip::kToneStartMs) - FmChip::kAccessWaitMs
               : tl;
  };
  const int silence_wait_ms = timings.exact ? timings.tp - FmChip::kToneWritesMs : timings.tp;
  bool first_tone = true;
  std::vector<PlayStep> steps;

  steps.push_back({.kind = Kind::kColour, .value = kYellow});
  // PTT on is asked for the lead before the first tone sounds, but no later than its first write
  // and no sooner than the sequence: the wait for the rig's confirmation comes before anything of
  // the tone, and the lead is counted from that confirmation.
  const int lead_before_writes_ms = keyed ? std::max(0, ptt->lead_ms - FmChip::kToneStartMs) : 0;
  if (keyed) {
    steps.push_back(
        {.kind = Kind::kKeyAt, .ms = std::max(0, span.before_first_ms - lead_before_writes_ms)});
    // The transmitter may key as soon as it is asked: the time-out counts from there.
    if (counted) steps.push_back({.kind = Kind::kTimeOutFrom, .ms = steps.back().ms});
  }
  std::size_t until_keyed = 0;  // its step, once the first tone is reached
  for (int g = 0; g < kMaxSymbols; ++g) {
    const std::uint8_t t1 = row[g];
    if (ends_row(t1)) break;
    const int tt = tone_index(t1);
    if (keyed && tt != kPauseSymbol && until_keyed == 0) {
      until_keyed = steps.size();
      steps.push_back({.kind = Kind::kUntilKeyed, .ms = ptt->lead_ms - FmChip::kToneStartMs});
    }
    steps.push_back({.kind = Kind::kEcho, .value = t1});
    if (tt == kPauseSymbol) {
      steps.push_back(wait(timings.zp));
      continue;
    }
    // Channel 1's key-on and key-off are the last writes before a wait of their own, so they
    // skip the trailing access wait: both channels then sound and fall silent for the same tl
    // and tp.
    const int tone_from = static_cast<int>(steps.size());
    steps.push_back(write(Opl2::frequency_low(0), table.byte1[tt]));
    steps.push_back(write(Opl2::frequency_low(1), table.byte3[tt]));
    steps.push_back(step(Kind::kToneBegins));
    // Without a transmitter the time-out counts the sound: from channel 0's first key-on.
    if (counted && !keyed && first_tone) {
      steps.push_back({.kind = Kind::kTimeOutFrom, .ms = FmChip::kAccessWaitMs});
    }
    steps.push_back(write(Opl2::key_block_frequency(0), table.byte2[tt]));
    steps.push_back({.kind = Kind::kIndex, .reg = Opl2::key_block_frequency(1)});
    steps.push_back(wait(FmChip::kAccessWaitMs));
    steps.push_back({.kind = Kind::kData, .value = table.byte4[tt]});
    steps.push_back(step(Kind::kBothSound));
    steps.push_back(
        wait(tone_wait_ms(first_tone && timings.first_tl > 0 ? timings.first_tl : timings.tl)));
    first_tone = false;
    steps.push_back(write(Opl2::key_block_frequency(0), table.aus1[tt]));
    steps.push_back({.kind = Kind::kIndex, .reg = Opl2::key_block_frequency(1)});
    steps.push_back(wait(FmChip::kAccessWaitMs));
    steps.push_back({.kind = Kind::kData, .value = table.aus2[tt]});
    steps.push_back(step(Kind::kToneEnds));
    // Told while the silence after the last tone runs: the worker unkeys on the moment.
    if (keyed && g == span.last) steps.push_back({.kind = Kind::kUnkeyAt, .ms = ptt->tail_ms});
    if (counted && g == span.last) steps.push_back(step(Kind::kTimeOutTo));
    steps.push_back(wait(silence_wait_ms));
    // A tone that a stall broke off before a receiver must have taken it goes again, whole (its
    // echo stands), after its silence.
    steps.push_back({.kind = Kind::kAgainIfBroken, .to = tone_from});
  }
  // A sequence dropped for want of the rig's PTT goes on here.
  if (keyed) steps[until_keyed].to = static_cast<int>(steps.size());
  steps.push_back({.kind = Kind::kColour, .value = kLightRed});
  steps.push_back(wait(10));
  // The next key is not read before the transmitter is off.
  if (keyed) steps.push_back(step(Kind::kUntilUnkeyed));
  return steps;
}

}  // namespace taston

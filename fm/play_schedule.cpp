#include "fm/play_schedule.h"

#include <algorithm>

namespace taston {

namespace {

// Ends the symbols of a row, in the order the playback tests them.
bool ends_row(std::uint8_t t1) {
  return t1 == '\r' || t1 == '\n' || t1 == ' ' || tone_index(t1) < 0;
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

PlaySchedule play_schedule(const std::array<std::uint8_t, ConfigTables::kRowBytes>& row,
                           const PlayTimings& timings, const DtmfTable& table,
                           std::optional<PttTiming> ptt, bool time_out) {
  PlaySchedule schedule;
  int before_first_ms = 0;  // the leading pauses
  for (int g = 0; g < kMaxSymbols; ++g) {
    const std::uint8_t t1 = row[g];
    if (ends_row(t1)) break;
    const int tt = tone_index(t1);
    ScheduledSymbol symbol{.symbol = t1, .tone = std::nullopt};
    if (tt == kPauseSymbol) {
      symbol.pause_ms = timings.zp;
      if (schedule.first_tone < 0) before_first_ms += timings.zp;
    } else {
      ToneRecord tone = tone_writes(table, tt);
      const int tl =
          schedule.first_tone < 0 && timings.first_tl > 0 ? timings.first_tl : timings.tl;
      if (timings.exact) {
        // Channel 0 sounds from its key-on to its key-off, tl; the next symbol starts tl + tp
        // after this one.
        tone.sound_ms = tl - (writes_ms(tone.on) - tone.key_on_ms()) - tone.key_off_ms();
        tone.silence_ms =
            tl + timings.tp - writes_ms(tone.on) - tone.sound_ms - writes_ms(tone.off);
      } else {
        tone.sound_ms = tl;
        tone.silence_ms = timings.tp;
      }
      symbol.tone = tone;
      if (schedule.first_tone < 0) schedule.first_tone = static_cast<int>(schedule.symbols.size());
      schedule.last_tone = static_cast<int>(schedule.symbols.size());
    }
    schedule.symbols.push_back(symbol);
  }
  if (schedule.first_tone < 0) return schedule;
  schedule.time_out = time_out;
  if (ptt) {
    // PTT on is asked for the lead before the first tone sounds, but no later than its first
    // write and no sooner than the sequence; the lead is counted from the rig's confirmation.
    const int key_on_ms = schedule.symbols[schedule.first_tone].tone->key_on_ms();
    const int lead_before_writes_ms = std::max(0, ptt->lead_ms - key_on_ms);
    schedule.keying =
        ScheduledKeying{.key_at_ms = std::max(0, before_first_ms - lead_before_writes_ms),
                        .after_confirmation_ms = ptt->lead_ms - key_on_ms,
                        .tail_ms = ptt->tail_ms};
  }
  return schedule;
}

}  // namespace taston

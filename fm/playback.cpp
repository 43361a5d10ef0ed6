#include "fm/playback.h"

#include <optional>

namespace taston {

void play_steps(FmChip& chip, const std::vector<PlayStep>& steps, Transmitter* transmitter) {
  using Kind = PlayStep::Kind;
  Console& con = chip.con;
  TimeLine& time = con.time();
  std::int64_t both_sound_us = 0;
  std::int64_t unkey_at_us = 0;
  bool sent = true;
  std::uint8_t symbol = 0;  // the last echoed
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const PlayStep& s = steps[i];
    switch (s.kind) {
      case Kind::kColour:
        con.textcolor(s.value);
        break;
      case Kind::kEcho:
        symbol = static_cast<std::uint8_t>(s.value);
        con.cprintf("%c", s.value);
        break;
      case Kind::kWrite:
        chip.write_register(s.reg, s.value);
        break;
      case Kind::kIndex:
        chip.bus.out(chip.ioadr, s.reg);
        break;
      case Kind::kData:
        chip.bus.out(chip.datadr, s.value);
        break;
      case Kind::kWait:
        con.delay(static_cast<std::uint16_t>(s.ms));
        break;
      case Kind::kToneBegins:
        time.begin_tone();
        break;
      case Kind::kBothSound:
        both_sound_us = time.now_us();
        break;
      case Kind::kToneEnds: {
        // One that sounded long enough counts as sent.
        const std::optional<std::int64_t> broke_off_us = time.end_tone();
        const std::int64_t sounded_us = broke_off_us ? *broke_off_us - both_sound_us : 0;
        sent = !broke_off_us || sounded_us >= kReceiverTakesUs;
        if (!sent && sounded_us >= kReceiverMayTakeUs) {
          time.note_repeat_risk(
              {.symbol = symbol, .cut_at_us = *broke_off_us, .sounded_us = sounded_us});
        }
        break;
      }
      case Kind::kKeyAt:
        if (transmitter) transmitter->switch_at(true, time.now_us() + s.ms * std::int64_t{1000});
        break;
      case Kind::kUnkeyAt:
        if (sent && transmitter) {
          unkey_at_us = time.now_us() + s.ms * std::int64_t{1000};
          transmitter->switch_at(false, unkey_at_us);
        }
        break;
      case Kind::kAgainIfBroken:
        if (!sent) i = static_cast<std::size_t>(s.to) - 1;
        break;
      case Kind::kUntilUnkeyed:
        if (time.now_us() < unkey_at_us)
          con.delay(static_cast<std::uint16_t>((unkey_at_us - time.now_us() + 999) / 1000));
        break;
    }
  }
}

void tonausg(FmChip& chip, const ConfigTables& tables, std::uint8_t c, const PttKeying* ptt) {
  const PlayTimings timings{.tl = tables.tl, .tp = tables.tp, .zp = tables.zp};
  const std::optional<PttTiming> ptt_timing =
      ptt ? std::optional(PttTiming{.lead_ms = ptt->lead_ms, .tail_ms = ptt->tail_ms})
          : std::nullopt;
  play_steps(chip, play_schedule(tables.t[c], timings, chip.table, ptt_timing),
             ptt ? &ptt->transmitter : nullptr);
}

}  // namespace taston

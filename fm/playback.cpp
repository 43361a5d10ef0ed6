#include "fm/playback.h"

#include <optional>

namespace taston {

namespace {

// Waits until the rig has confirmed the PTT on due at key_us, then until after_ms past that
// confirmation. False when the rig refused it, or had not confirmed it kKeyConfirmLimitMs after
// its moment.
bool wait_until_keyed(Console& con, Transmitter& transmitter, std::int64_t key_us, int after_ms) {
  TimeLine& time = con.time();
  for (;;) {
    const KeyAnswer answer = transmitter.key_answer();
    if (answer.kind == KeyAnswer::Kind::kConfirmed) {
      const std::int64_t from_us = answer.at_us + after_ms * std::int64_t{1000};
      // Whole milliseconds: the writes keep their places between the chip's samples.
      if (time.now_us() < from_us)
        con.delay(static_cast<std::uint16_t>((from_us - time.now_us() + 999) / 1000));
      return true;
    }
    if (answer.kind == KeyAnswer::Kind::kRefused ||
        time.now_us() >= key_us + kKeyConfirmLimitMs * std::int64_t{1000}) {
      return false;
    }
    con.delay(1);
  }
}

}  // namespace

void play_steps(FmChip& chip, const std::vector<PlayStep>& steps, Transmitter* transmitter) {
  using Kind = PlayStep::Kind;
  Console& con = chip.con;
  TimeLine& time = con.time();
  std::int64_t both_sound_us = 0;
  std::int64_t key_at_us = 0;
  std::int64_t unkey_at_us = 0;
  bool sent = true;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const PlayStep& s = steps[i];
    switch (s.kind) {
      case Kind::kColour:
        con.textcolor(s.value);
        break;
      case Kind::kEcho:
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
        sent = !broke_off_us || *broke_off_us - both_sound_us >= kReceiverTakesUs;
        break;
      }
      case Kind::kKeyAt:
        if (transmitter) {
          key_at_us = time.now_us() + s.ms * std::int64_t{1000};
          transmitter->switch_at(true, key_at_us);
        }
        break;
      case Kind::kUntilKeyed:
        if (transmitter && !wait_until_keyed(con, *transmitter, key_at_us, s.ms)) {
          transmitter->key_dropped(key_at_us);
          i = static_cast<std::size_t>(s.to) - 1;
        }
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

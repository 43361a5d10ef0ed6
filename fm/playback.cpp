#include "fm/playback.h"

#include <algorithm>
#include <optional>

#include "chip/registers.h"
#include "console/pc_colours.h"

namespace taston {

namespace {

// The shortest tone pair every DTMF receiver must take as a digit (shorter ones it may take or
// not): a tone broken off sooner is sent again.
constexpr std::int64_t kReceiverTakesUs = 40000;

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

RowTones row_tones(const ConfigTables& tables, std::uint8_t c) {
  RowTones span;
  const auto& row = tables.t[c];
  for (int g = 0; g < kMaxSymbols && !ends_row(row[g]); ++g) {
    if (tone_index(row[g]) != kPauseSymbol) {
      span.last = g;
    } else if (span.last < 0) {
      span.before_first_ms += tables.zp;
    }
  }
  return span;
}

}  // namespace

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

void tonausg(FmChip& chip, const ConfigTables& tables, std::uint8_t c, const PttKeying* ptt) {
  Console& con = chip.con;
  PortBus& bus = chip.bus;
  const DtmfTable& table = chip.table;
  const auto& row = tables.t[c];
  const RowTones span = ptt ? row_tones(tables, c) : RowTones{};
  const bool keyed = span.last >= 0;
  std::int64_t unkey_at_us = 0;

  con.textcolor(kYellow);
  if (keyed) {
    // Asked for before the wait, so that the worker keys on the moment.
    const int lead_left_ms =
        std::max(0, ptt->lead_ms - span.before_first_ms - FmChip::kToneStartMs);
    const std::int64_t first_tone_us =
        con.time().now_us() +
        (lead_left_ms + span.before_first_ms + FmChip::kToneStartMs) * std::int64_t{1000};
    ptt->transmitter.switch_at(true, first_tone_us - ptt->lead_ms * std::int64_t{1000});
    if (lead_left_ms > 0) con.delay(static_cast<std::uint16_t>(lead_left_ms));
  }
  for (int g = 0; g < kMaxSymbols; ++g) {
    const std::uint8_t t1 = row[g];
    if (ends_row(t1)) break;
    const int tt = tone_index(t1);
    con.cprintf("%c", t1);
    if (tt == kPauseSymbol) {
      con.delay(static_cast<std::uint16_t>(tables.zp));
      continue;
    }
    for (bool sent = false; !sent;) {
      TimeLine& time = con.time();
      // Channel 1's key-on and key-off are the last writes before a wait of their own, so they
      // skip the trailing 1 ms: both channels then sound and fall silent for the same tl and tp.
      chip.write_register(Opl2::frequency_low(0), table.byte1[tt]);
      chip.write_register(Opl2::frequency_low(1), table.byte3[tt]);
      time.begin_tone();
      chip.write_register(Opl2::key_block_frequency(0), table.byte2[tt]);
      bus.out(chip.ioadr, Opl2::key_block_frequency(1));
      con.delay(FmChip::kAccessWaitMs);
      bus.out(chip.datadr, table.byte4[tt]);
      const std::int64_t both_sound_us = time.now_us();
      con.delay(static_cast<std::uint16_t>(tables.tl));
      chip.write_register(Opl2::key_block_frequency(0), table.aus1[tt]);
      bus.out(chip.ioadr, Opl2::key_block_frequency(1));
      con.delay(FmChip::kAccessWaitMs);
      bus.out(chip.datadr, table.aus2[tt]);
      // A tone that a stall broke off before a receiver must have taken it goes again, whole
      // (its echo stands), after its silence; one that sounded long enough counts as sent.
      const std::optional<std::int64_t> broke_off_us = time.end_tone();
      sent = !broke_off_us || *broke_off_us - both_sound_us >= kReceiverTakesUs;
      if (sent && keyed && g == span.last) {
        // Told now, while the silence after the tone runs: the worker unkeys on the moment.
        unkey_at_us = time.now_us() + ptt->tail_ms * std::int64_t{1000};
        ptt->transmitter.switch_at(false, unkey_at_us);
      }
      con.delay(static_cast<std::uint16_t>(tables.tp));
    }
  }
  con.textcolor(kLightRed);
  con.delay(10);
  if (keyed && con.time().now_us() < unkey_at_us) {
    // The next key is not read before the transmitter is off.
    con.delay(static_cast<std::uint16_t>((unkey_at_us - con.time().now_us() + 999) / 1000));
  }
}

}  // namespace taston

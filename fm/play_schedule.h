#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/tables.h"
#include "fm/dtmf_table.h"
#include "fm/play_options.h"
#include "fm/tone_writes.h"

namespace taston {

// The most symbols one slot plays.
constexpr int kMaxSymbols = 35;

// The tone index of a DTMF symbol ('D' = 0, '1'-'9', '0' = 10, '*' = 11, '#' = 12, 'A'-'C' =
// 13-15); kPauseSymbol for 'P'; -1 for anything else, lower-case letters included.
constexpr int kPauseSymbol = 16;
int tone_index(std::uint8_t symbol);

// One symbol of a slot's row as it is played: echoed at the cursor, then its tone, or for the
// pause symbol pause_ms of silence.
struct ScheduledSymbol {
  std::uint8_t symbol = 0;
  std::optional<ToneRecord> tone;
  int pause_ms = 0;
  bool operator==(const ScheduledSymbol&) const = default;
};

// The transmitter keyed around a sequence's tones.
struct ScheduledKeying {
  int key_at_ms = 0;  // PTT on, from the sequence's start
  // The first tone's first write, from the rig's confirmation of the PTT on (may be negative).
  int after_confirmation_ms = 0;
  int tail_ms = 0;  // PTT off, after the last tone's last key-off
  bool operator==(const ScheduledKeying&) const = default;
};

// A slot's sequence as played: its symbols echoed, then kEndMs of quiet after them. first_tone and
// last_tone index the symbols (-1: the row holds no tone). time_out: the span a transmit time-out
// counts is marked, from the PTT on (without keying, the first tone's first key-on) to the PTT off
// (the last tone's last key-off).
struct PlaySchedule {
  static constexpr int kEndMs = 10;

  std::vector<ScheduledSymbol> symbols;
  int first_tone = -1;
  int last_tone = -1;
  std::optional<ScheduledKeying> keying;
  bool time_out = false;
  bool operator==(const PlaySchedule&) const = default;
};

// The timings a slot's playback follows.
struct PlayTimings {
  int tl = 0;  // tone length (ms)
  int tp = 0;  // silence after each tone (ms)
  int zp = 0;  // length of the pause symbol (ms)
  // A tone symbol lasts exactly tl + tp: each channel sounds tl and rests tp, the register
  // accesses' waits inside. Otherwise they come on top, as the configuration file's timings
  // have always been played.
  bool exact = false;
  int first_tl = 0;  // exact: the first tone's length; 0: tl
};

// The file's tl, tp and zp with the overrides over them; a tone or gap given (the first tone's
// included) makes the tone symbols' timing exact.
PlayTimings play_timings(int tl, int tp, int zp, const TimingOverrides& overrides);

// When a keyed sequence switches the transmitter: lead_ms before its first tone, tail_ms after
// its last tone is released.
struct PttTiming {
  int lead_ms = 0;
  int tail_ms = 0;
};

// The schedule that plays `row` (a slot's symbols): each symbol, a tone pair of tl ms followed
// by tp ms of silence, or zp ms of silence for 'P'. Stops at a space, CR, LF or a byte that is not
// a symbol, and after kMaxSymbols. With ptt, a sequence that holds a tone keys the transmitter
// around its tones; with time_out, the span a transmit time-out counts is marked.
PlaySchedule play_schedule(const std::array<std::uint8_t, ConfigTables::kRowBytes>& row,
                           const PlayTimings& timings, const DtmfTable& table,
                           std::optional<PttTiming> ptt, bool time_out = false);

}  // namespace taston

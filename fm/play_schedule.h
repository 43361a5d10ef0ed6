#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/tables.h"
#include "fm/dtmf_table.h"
#include "fm/play_options.h"

namespace taston {

// The most symbols one slot plays.
constexpr int kMaxSymbols = 35;

// The tone index of a DTMF symbol ('D' = 0, '1'-'9', '0' = 10, '*' = 11, '#' = 12, 'A'-'C' =
// 13-15); kPauseSymbol for 'P'; -1 for anything else, lower-case letters included.
constexpr int kPauseSymbol = 16;
int tone_index(std::uint8_t symbol);

// One timed step of a slot's playback. The steps take no time of their own; only kWait and the
// register accesses' waits move the clock.
struct PlayStep {
  enum class Kind : std::uint8_t {
    kColour,         // text colour `value` for the echo
    kEcho,           // the symbol `value` at the cursor
    kWrite,          // register `reg` := `value`, with the access wait after each half
    kIndex,          // register number `reg` to the index port, no wait
    kData,           // `value` to the data port, no wait
    kWait,           // `ms` milliseconds
    kToneBegins,     // the tone's first key-on is next
    kBothSound,      // both channels are keyed on: the tone sounds from here
    kToneEnds,       // both channels are keyed off: did the tone sound long enough?
    kKeyAt,          // PTT on, `ms` from now
    kUntilKeyed,     // wait for the rig to confirm the PTT on, then until `ms` past that (may be
                     // negative); on to step `to` when it refuses or does not confirm in time
    kUnkeyAt,        // PTT off, `ms` from now, when the tone before counts as sent
    kAgainIfBroken,  // back to step `to` when the tone before broke off too soon
    kUntilUnkeyed,   // wait until the PTT off has passed
    kTimeOutFrom,    // the transmit time-out counts from `ms` from now
    kTimeOutTo,      // the span the time-out counts ends here (a PTT off asked for before it)
  };
  Kind kind;
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
  int ms = 0;
  int to = 0;

  bool operator==(const PlayStep&) const = default;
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

// The steps that play `row` (a slot's symbols): each symbol echoed, a tone pair of tl ms
// followed by tp ms of silence, or zp ms of silence for 'P'. Stops at a space, CR, LF or a byte
// that is not a symbol, and after kMaxSymbols. With ptt, a sequence that holds a tone keys the
// transmitter around its tones. With time_out, the span a transmit time-out counts is marked:
// from the PTT on (without ptt, the first tone's first key-on) to the PTT off (the last tone's
// last key-off).
std::vector<PlayStep> play_schedule(const std::array<std::uint8_t, ConfigTables::kRowBytes>& row,
                                    const PlayTimings& timings, const DtmfTable& table,
                                    std::optional<PttTiming> ptt, bool time_out = false);

}  // namespace taston

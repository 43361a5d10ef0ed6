#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/tables.h"
#include "fm/chip.h"
#include "fm/play_schedule.h"
#include "rig/transmitter.h"

namespace taston {

// The shortest tone pair every DTMF receiver must take as a digit (shorter ones it may take or
// not): a tone broken off sooner is sent again.
inline constexpr std::int64_t kReceiverTakesUs = 40000;
// The shortest piece some receivers take as a digit: a tone broken off between the two and sent
// again may be heard twice, which the tone policy notes (ToneWatch::note_repeat_risk).
inline constexpr std::int64_t kReceiverMayTakeUs = 20000;

// Plays schedule against the chip's ports and its host's waits, echoing on the host; PTT
// moments go to transmitter (none: the schedule keys nothing). A tone that a stall broke off
// before a receiver must have taken it (less than kReceiverTakesUs sounded) is played again from
// its first write. With time_out_ms, the span the schedule marks for it never lasts longer: where
// it would, the sequence is cut as late as it can be (the channels keyed off, the PTT off at the
// time-out, the rest not sent) and ends as one that played out does.
PlayOutcome run_schedule(FmChip& chip, const PlaySchedule& schedule,
                         Transmitter* transmitter = nullptr,
                         std::optional<int> time_out_ms = std::nullopt);

// Plays row c of the sequence table, echoing each symbol in yellow at the cursor: a tone pair of
// tl ms followed by tp ms of silence, or zp ms of silence for 'P'. Stops at a space, CR, LF or a
// byte that is not a symbol, and after 35 symbols.
// With ptt, a sequence that holds a tone keys the transmitter: PTT on is asked for lead_ms
// before the first tone starts (no later than its first write, no sooner than the sequence), and
// the first tone waits until lead_ms after the rig confirmed it (waiting first for as much of the
// lead as the sequence does not already hold before that tone); off tail_ms after the last tone
// is released (waiting at the end for what is left of the tail). Between the two the sequence's
// timing is its own. A PTT on that the rig refuses, or does not confirm within
// kKeyConfirmLimitMs, sends no tone of the sequence. The options' timings replace the file's, and
// their time-out may cut the sequence.
PlayOutcome tonausg(FmChip& chip, const ConfigTables& tables, std::uint8_t c,
                    const PttKeying* ptt = nullptr, const PlayOptions& options = {});

}  // namespace taston

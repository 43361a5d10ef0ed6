#pragma once

#include <cstdint>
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
// again may be heard twice, which the time line notes (TimeLine::note_repeat_risk).
inline constexpr std::int64_t kReceiverMayTakeUs = 20000;

// Runs steps against the chip's ports and the console's clock, echoing at the cursor; PTT moments
// go to transmitter (none: the steps hold none). A tone that a stall broke off before a receiver
// must have taken it (less than kReceiverTakesUs sounded) is played again from its first write.
void play_steps(FmChip& chip, const std::vector<PlayStep>& steps,
                Transmitter* transmitter = nullptr);

// Plays row c of the sequence table, echoing each symbol in yellow at the cursor: a tone pair of
// tl ms followed by tp ms of silence, or zp ms of silence for 'P'. Stops at a space, CR, LF or a
// byte that is not a symbol, and after 35 symbols.
// With ptt, a sequence that holds a tone keys the transmitter: on lead_ms before the first tone
// starts (waiting first for as much of the lead as the sequence does not already hold before
// that tone), off tail_ms after the last tone is released (waiting at the end for what is left
// of the tail). Between the two the sequence's timing is its own.
void tonausg(FmChip& chip, const ConfigTables& tables, std::uint8_t c,
             const PttKeying* ptt = nullptr);

}  // namespace taston

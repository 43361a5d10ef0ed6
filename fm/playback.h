#pragma once

#include <cstdint>

#include "config/tables.h"
#include "fm/chip.h"
#include "rig/transmitter.h"

namespace taston {

// The most symbols one slot plays.
constexpr int kMaxSymbols = 35;

// The tone index of a DTMF symbol ('D' = 0, '1'-'9', '0' = 10, '*' = 11, '#' = 12, 'A'-'C' =
// 13-15); kPauseSymbol for 'P'; -1 for anything else, lower-case letters included.
constexpr int kPauseSymbol = 16;
int tone_index(std::uint8_t symbol);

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

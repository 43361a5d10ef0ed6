#pragma once

#include <cstdint>

#include "config/environment.h"
#include "fm/chip.h"

namespace taston {

// Finds the chip's port pair (BLASTER, else the timer probe of 388h and 200h-270h), tells the
// operator, and sets channels 0 and 1 up as sine generators. Returns kEscKey when the operator
// chose to end at the no-card screen, else 0.
std::uint8_t initon(FmChip& chip, const Environment& env);

// The same search without a screen or a key, BLASTER's address probed too: true when a chip
// answered and was set up.
bool set_up_card(FmChip& chip, const Environment& env);

// The timer test: true when a chip answers at the pair set in chip.
bool probe_chip(FmChip& chip);

}  // namespace taston

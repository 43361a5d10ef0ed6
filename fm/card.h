#pragma once

#include <cstdint>

#include "config/environment.h"
#include "fm/chip.h"

namespace taston {

// The card search, by the screens' order (initon, main/card_screens.h) or without a screen.

// The port pair BLASTER gives, taken into chip without a test; false when it gives none.
bool blaster_card(FmChip& chip, const Environment& env);

// The timer probe of 388h, then 200h-270h, leaving the pair that answered in chip; false when
// no chip answered.
bool search_card(FmChip& chip);

// Sets channels 0 and 1 up as sine generators at chip's levels.
void set_up_chip(FmChip& chip);

// The same search without a screen or a key, BLASTER's address probed too: true when a chip
// answered and was set up.
bool set_up_card(FmChip& chip, const Environment& env);

// The timer test: true when a chip answers at the pair set in chip.
bool probe_chip(FmChip& chip);

}  // namespace taston

#pragma once

#include <cstdint>

#include "config/environment.h"
#include "console/console.h"
#include "fm/chip.h"

namespace taston {

// Finds the chip's port pair (BLASTER, else the timer probe of 388h and 200h-270h), tells the
// operator on con, and sets channels 0 and 1 up as sine generators. Returns kEscKey when the
// operator chose to end at the no-card screen, else 0.
std::uint8_t initon(FmChip& chip, Console& con, const Environment& env);

}  // namespace taston

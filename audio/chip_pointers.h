#pragma once

#include <cstddef>
#include <vector>

#include "audio/nuked_chip.h"

namespace taston::nuked {

// The chip's state holds pointers into itself (slots to their channel, modulator input and
// tremolo; channels to their slots and outputs). A byte copy's must be made to point into the
// copy.
void repoint_copy(const opl3_chip& from, opl3_chip& to);

// The whole state as bytes, each pointer into the chip replaced by its offset from the chip's
// start: two chips in the same state have the same image wherever they are in memory.
std::vector<std::byte> state_image(const opl3_chip& chip);

// The slot whose out field p is, or -1.
int slot_of_out(const opl3_chip& chip, const void* p);

}  // namespace taston::nuked

#pragma once

#include <cstdint>

namespace taston {

// The slot a key selects: '1'-'9' 1-9, '0' 10, '#' 11, '+' 12, 'A'-'L' (either case) 13-24;
// 0 for every other key.
std::uint8_t slot_for_key(int key);

}  // namespace taston

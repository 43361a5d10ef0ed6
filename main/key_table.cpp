/*
 * Turns a key code into a slot number by testing character ranges in turn.
 */
#include "main/key_table.h"

namespace taston {

std::uint8_t slot_for_key(int key) {
  if (key >= '1' && key <= '9') return static_cast<std::uint8_t>(key - '0');
  if (key == '0') return 10;
  if (key == '#') return 11;
  if (key == '+') return 12;
  // 'c' becomes 'C' here, and the next line makes it 13 + 2 = 15.
  if (key >= 'a' && key <= 'l') key -= 'a' - 'A';
  if (key >= 'A' && key <= 'L') return static_cast<std::uint8_t>(13 + key - 'A');
  return 0;
}

}  // namespace taston

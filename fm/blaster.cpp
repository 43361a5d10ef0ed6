/*
 * Scans a BLASTER value once, left to right, and sums its address fields.
 */
#include "fm/blaster.h"

namespace taston {

namespace {

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

}  // namespace

std::uint16_t blaster_address(const char* value) {
  if (value == nullptr) return 0;
  unsigned address = 0;
  const char* p = value;
  while (*p != '\0') {
    if (*p != 'A' && *p != 'a') {
      ++p;
      continue;
    }
    ++p;
    char buf[3];
    int n = 0;
    while (n < 3 && p[0] != '\0') buf[n++] = *p++;
    if (n < 3) break;  // the value ended inside the field
    unsigned field = 0;
    bool valid = true;
    for (char ch : buf) {
      const int dig = hex_digit(ch);
      if (dig < 0) valid = false;
      // A bad digit counts as 0 only to finish the loop; valid then discards the whole field.
      // "220" builds up as 2h, 22h, 220h.
      field = field * 16 + static_cast<unsigned>(dig < 0 ? 0 : dig);
    }
    if (valid) address += field;
  }
  // The sum wraps at 16 bits: seventeen fields of FFFh make 10FEFh, returned as FEFh.
  return static_cast<std::uint16_t>(address & 0xFFFF);
}

}  // namespace taston

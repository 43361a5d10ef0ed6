#pragma once

#include <cstdint>

namespace taston {

// The card address named by a BLASTER value such as "A220 I5 D1 T3": the sum of its address
// fields (an A or a followed by three hexadecimal digits), 0 when there is none. A field with
// fewer than three characters after its letter, or with one that is not a hexadecimal digit,
// adds nothing. Never reads past the value's end.
std::uint16_t blaster_address(const char* value);

}  // namespace taston

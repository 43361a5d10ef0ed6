#include "fm/blaster.h"

#include <gtest/gtest.h>

namespace taston {
namespace {

struct BlasterCase {
  const char* value;
  std::uint16_t address;
};

constexpr BlasterCase kCases[] = {
    {"A220 I5 D1 T3", 0x220},
    {"A220 I5 D1", 0x220},
    {"a2e0", 0x2E0},
    {"A220 A010", 0x230},  // every address field counts
    {"I5 D1 T3", 0},       // no address field
    {"", 0},
    {"A22", 0},  // the value ends inside the field
    {"A", 0},
    {"A2G0 I5", 0},  // not a hexadecimal digit
    {"A22 I5", 0},   // the field's third character is a space
    {"T6 A240", 0x240},
    {"AAAA", 0xAAA},     // the three characters after the letter are the field
    {"A220 A2", 0x220},  // a short field at the end adds nothing
};

TEST(BlasterAddress, SumsTheValidAddressFields) {
  for (const BlasterCase& c : kCases) {
    EXPECT_EQ(blaster_address(c.value), c.address) << '"' << c.value << '"';
  }
  EXPECT_EQ(blaster_address(nullptr), 0);
}

}  // namespace
}  // namespace taston

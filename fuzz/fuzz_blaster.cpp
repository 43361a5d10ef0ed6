// Any bytes as the value of BLASTER. The value is copied to a buffer of exactly its length plus
// the NUL, so AddressSanitizer stops a read past its end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fm/blaster.h"
#include "fuzz/fuzz_check.h"

namespace taston {
namespace {

// The value of one hexadecimal digit, -1 for any other character.
int digit_value(char ch) {
  static constexpr std::string_view kUpper = "0123456789ABCDEF";
  static constexpr std::string_view kLower = "0123456789abcdef";
  std::size_t at = kUpper.find(ch);
  if (at == std::string_view::npos) at = kLower.find(ch);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Every A or a starts a field of the three characters behind it; a field of three hexadecimal
// digits adds its value, any other field adds nothing, and the scan goes on behind the field.
// An A too close to the end has no field.
std::uint16_t expected_address(std::string_view value) {
  std::uint32_t sum = 0;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const char ch = value[pos++];
    if (ch != 'A' && ch != 'a') continue;
    if (value.size() - pos < 3) break;
    const std::string_view field = value.substr(pos, 3);
    pos += 3;
    const int high = digit_value(field[0]);
    const int middle = digit_value(field[1]);
    const int low = digit_value(field[2]);
    if (high >= 0 && middle >= 0 && low >= 0) {
      sum += static_cast<std::uint32_t>(high * 256 + middle * 16 + low);
    }
  }
  return static_cast<std::uint16_t>(sum % 0x10000);
}

}  // namespace
}  // namespace taston

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace taston;
  auto value = std::make_unique<char[]>(size + 1);
  std::memcpy(value.get(), data, size);
  value[size] = '\0';
  // The environment holds C strings: the value ends at its first NUL.
  const std::string_view text(value.get());

  require(blaster_address(value.get()) == expected_address(text),
          "blaster_address sums the address fields");
  return 0;
}

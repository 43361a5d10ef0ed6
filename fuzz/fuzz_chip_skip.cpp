// Any bytes as register writes and runs of samples, on two chips: one synthesized in full, one
// that skips its silences. After every run their samples and their whole state must be the
// same.
//
// Three bytes an operation: [op, a, b].
//   op < 0x80:  write b to register ((op & 1) << 8) | a
//   op < 0xC0:  generate ((op & 0x3f) << 8 | a) + 1 samples in one call
//   otherwise:  every key of the first bank off and rhythm off, then samples until the chip is
//               silent (at most 40000) and b * 64 + 1 more in one call

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/opl_core.h"
#include "fuzz/fuzz_check.h"

namespace taston {
namespace {

// The full path is the costly one: enough samples for silences to come, few enough to keep an
// input short.
constexpr std::size_t kMaxSamplesPerInput = 200000;

struct Pair {
  OplCore full{ChipPath::full};
  OplCore skip{ChipPath::skip_silence};
  std::size_t samples = 0;

  void write(std::uint16_t reg, std::uint8_t value) {
    full.write_opl3(reg, value);
    skip.write_opl3(reg, value);
  }

  void generate(std::size_t count) {
    if (samples + count > kMaxSamplesPerInput) count = kMaxSamplesPerInput - samples;
    if (count == 0) return;
    samples += count;
    std::vector<std::int16_t> a(count);
    std::vector<std::int16_t> b(count);
    full.generate(a.data(), count);
    skip.generate(b.data(), count);
    require(a == b, "the skip gives the full synthesis' samples");
    require(full.state_image() == skip.state_image(), "the skip leaves the full synthesis' state");
  }
};

}  // namespace
}  // namespace taston

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace taston;
  require(OplCore::skip_verified(), "the skip agrees with the library at start-up");
  Pair chips;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    const std::uint8_t op = data[i];
    const std::uint8_t a = data[i + 1];
    const std::uint8_t b = data[i + 2];
    if (op < 0x80) {
      chips.write(static_cast<std::uint16_t>(((op & 1) << 8) | a), b);
    } else if (op < 0xC0) {
      chips.generate((static_cast<std::size_t>(op & 0x3f) << 8 | a) + 1);
    } else {
      for (std::uint8_t channel = 0; channel < 9; ++channel) {
        chips.write(static_cast<std::uint16_t>(0xB0 + channel), 0);
      }
      chips.write(0xBD, 0);
      for (int n = 0; n < 40000 && !chips.full.silent(); n += 64) chips.generate(64);
      chips.generate(static_cast<std::size_t>(b) * 64 + 1);
    }
  }
  return 0;
}

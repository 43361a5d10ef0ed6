// Any bytes as register writes and runs of samples, on the program's own core and on the
// library's full synthesis: every sample must be the same.
//
// Three bytes an operation: [op, a, b].
//   op < 0x80:  write b to register a
//   op < 0xC0:  generate ((op & 0x3f) << 8 | a) + 1 samples in one call
//   otherwise:  every key off and rhythm off, then samples until the core is silent (at most
//               40000) and b * 64 + 1 more in one call

#include <cstddef>
#include <cstdint>

#include "chip/registers.h"
#include "fuzz/fuzz_check.h"
#include "testing/chip_pair.h"

namespace taston {
namespace {

// The library is the costly one: enough samples for silences to come, few enough to keep an
// input short.
constexpr std::size_t kMaxSamplesPerInput = 200000;

struct Run {
  test::ChipPair chips;
  std::size_t samples = 0;

  void generate(std::size_t count) {
    if (samples + count > kMaxSamplesPerInput) count = kMaxSamplesPerInput - samples;
    if (count == 0) return;
    samples += count;
    require(chips.generate(count) < 0, "the core gives the library's samples");
  }
};

}  // namespace
}  // namespace taston

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace taston;
  Run run;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    const std::uint8_t op = data[i];
    const std::uint8_t a = data[i + 1];
    const std::uint8_t b = data[i + 2];
    if (op < 0x80) {
      run.chips.write(a, b);
    } else if (op < 0xC0) {
      run.generate((static_cast<std::size_t>(op & 0x3f) << 8 | a) + 1);
    } else {
      for (std::uint8_t channel = 0; channel < 9; ++channel) {
        run.chips.write(Opl2::key_block_frequency(channel), 0);
      }
      run.chips.write(Opl2::kRhythm, 0);
      for (int n = 0; n < 40000 && !run.chips.core().silent(); n += 64) run.generate(64);
      run.generate(static_cast<std::size_t>(b) * 64 + 1);
    }
  }
  return 0;
}

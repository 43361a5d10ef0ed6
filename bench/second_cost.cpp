// What SECONDS of sound cost the program in one state, for counting instructions (callgrind, or
// qemu-user for another architecture: bench/second_cost.sh): the sound device's thread filling
// its blocks of SdlOutput::kBlockSamples (pacer, queued writes, chip) and, while a sequence plays,
// the main thread's waits on the time line in 5 ms steps (more wake-ups than the program's one a
// wait), both on a virtual clock that never sleeps.
//   playing  the DTMF pair of symbol 1 sounding throughout
//   silent   a sequence's silence: the tone released, the main thread still waiting
//   prompt   at the prompt: the chip silent, the main thread asleep in poll() (costing nothing)
// Usage: second_cost playing|silent|prompt SECONDS
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/device_feed.h"
#include "audio/pulled_renderer.h"
#include "audio/sdl_output.h"
#include "chip/registers.h"
#include "chip/set_up.h"
#include "fm/dtmf_table.h"
#include "testing/virtual_clock.h"
#include "time/sample_time.h"
#include "time/time_line.h"

namespace taston {
namespace {

constexpr std::int64_t kBlock = SdlOutput::kBlockSamples;
constexpr int kSymbolOne = 1;  // tone index of symbol 1

int run(const std::string& state, int seconds) {
  test::VirtualClock clock;
  TimeLine line(clock, true);
  line.configure({.stall_limit_us = 50000});
  PulledRenderer renderer(0);
  DeviceFeed feed(renderer, line, nullptr, 30000, 50000);
  for (const RegisterValue& w : kChipSetUp) renderer.write_register(0, w.reg, w.value);
  DtmfTable table;
  vor(table);
  if (state != "prompt") {
    renderer.write_register(1000, Opl2::frequency_low(0), table.byte1[kSymbolOne]);
    renderer.write_register(1000, Opl2::frequency_low(1), table.byte3[kSymbolOne]);
    renderer.write_register(1000, Opl2::key_block_frequency(0), table.byte2[kSymbolOne]);
    renderer.write_register(1000, Opl2::key_block_frequency(1), table.byte4[kSymbolOne]);
  }
  if (state == "silent") {
    renderer.write_register(101000, Opl2::key_block_frequency(0), table.aus1[kSymbolOne]);
    renderer.write_register(101000, Opl2::key_block_frequency(1), table.aus2[kSymbolOne]);
  }
  const bool main_waits = state != "prompt";
  // Half a second to settle first (the release has ended by then), then the seconds counted.
  const std::int64_t blocks = (sample_at_us(500000) + seconds * sample_at_us(1000000)) / kBlock;
  std::vector<std::int16_t> block(kBlock);
  std::int64_t sum = 0;
  for (std::int64_t b = 0; b < blocks; ++b) {
    const std::int64_t until_us = (b + 1) * kBlock * 1000000 / kChipRateHz;
    while (main_waits && line.now_us() + 5000 <= until_us) line.delay(5);
    clock.sleep_until_us(until_us);
    feed.fill(block.data(), block.size());
    for (const std::int16_t s : block) sum += s < 0 ? -s : s;
  }
  // What was rendered, so that none of it can be left out.
  std::printf("%s: %d s, %lld blocks, level sum %lld\n", state.c_str(), seconds,
              static_cast<long long>(blocks), static_cast<long long>(sum));
  return 0;
}

}  // namespace
}  // namespace taston

int main(int argc, char** argv) {
  const std::string state = argc == 3 ? argv[1] : "";
  if (state != "playing" && state != "silent" && state != "prompt") {
    std::fprintf(stderr, "usage: second_cost playing|silent|prompt SECONDS\n");
    return 2;
  }
  return taston::run(state, std::atoi(argv[2]));
}

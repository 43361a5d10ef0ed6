// The emulated chip's render speed, as a multiple of real time (the chip's 49716 samples a
// second): the bare synthesis, a device block through the pacer and the renderer, and a
// recording made without a device.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/device_feed.h"
#include "audio/opl_core.h"
#include "audio/pulled_renderer.h"
#include "audio/sample_stream.h"
#include "audio/sync_renderer.h"
#include "testing/sample_buffer.h"
#include "testing/tone_setup.h"
#include "testing/virtual_clock.h"
#include "time/clock.h"
#include "time/sample_time.h"
#include "time/time_line.h"

namespace taston {
namespace {
using namespace taston::test;

constexpr double kRateHz = kChipRateHz;

void set_real_time_counter(benchmark::State& state, std::int64_t samples) {
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(samples) / kRateHz, benchmark::Counter::kIsRate);
}

// Both channels sounding a DTMF pair.
void key_on_pair(OplCore& chip) {
  for (const RegisterValue& w : kSineChannel0) chip.write(w.reg, w.value);
  for (const RegisterValue& w : kSineChannel1) chip.write(w.reg, w.value);
  chip.write(0xA0, 0x95);
  chip.write(0xA1, 0x1B);
  chip.write(0xB0, 0x33);
  chip.write(0xB1, 0x37);
}

// Renders 4096-sample blocks from the chip as it stands, for as long as the benchmark runs.
void render_blocks(benchmark::State& state, OplCore& chip) {
  std::vector<std::int16_t> block(4096);
  std::int64_t samples = 0;
  for (auto _ : state) {
    chip.generate(block.data(), block.size());
    benchmark::DoNotOptimize(block.data());
    samples += static_cast<std::int64_t>(block.size());
  }
  set_real_time_counter(state, samples);
}

void BM_ChipSounding(benchmark::State& state) {
  OplCore chip;
  key_on_pair(chip);
  render_blocks(state, chip);
}
BENCHMARK(BM_ChipSounding);

void BM_ChipSilent(benchmark::State& state) {
  OplCore chip;
  render_blocks(state, chip);
}
BENCHMARK(BM_ChipSilent);

// What the sound device's thread does for each 256-sample block, writes queued on the way.
void BM_DeviceBlock(benchmark::State& state) {
  VirtualClock clock;
  TimeLine line(clock, true);
  PulledRenderer renderer(0);
  DeviceFeed feed(renderer, line, nullptr, 30000, 50000);
  set_up_sine_channels(renderer, 0);
  std::vector<std::int16_t> block(256);
  std::int64_t samples = 0;
  std::int64_t t_us = 0;
  for (auto _ : state) {
    t_us += 256 * 1000000 / kChipRateHz;
    clock.sleep_until_us(t_us);
    renderer.write_register(t_us, 0xB0, (samples / 256) % 40 < 20 ? 0x33 : 0x13);
    feed.fill(block.data(), block.size());
    benchmark::DoNotOptimize(block.data());
    samples += static_cast<std::int64_t>(block.size());
  }
  set_real_time_counter(state, samples);
}
BENCHMARK(BM_DeviceBlock);

// A recording without a device: one symbol (100 ms tone, 100 ms silence) a round.
void BM_RecordingSymbol(benchmark::State& state) {
  std::int64_t t_us = 0;
  SampleBuffer sink;
  SyncRenderer renderer(sink);
  set_up_sine_channels(renderer, 0);
  for (auto _ : state) {
    renderer.write_register(t_us + 1000, 0xA0, 0x95);
    renderer.write_register(t_us + 3000, 0xA1, 0x1B);
    renderer.write_register(t_us + 5000, 0xB0, 0x33);
    renderer.write_register(t_us + 7000, 0xB1, 0x37);
    renderer.write_register(t_us + 108000, 0xB0, 0x13);
    renderer.write_register(t_us + 110000, 0xB1, 0x17);
    t_us += 210000;
    renderer.render_until_us(t_us);
  }
  set_real_time_counter(state, renderer.position());
}
BENCHMARK(BM_RecordingSymbol);

}  // namespace
}  // namespace taston

BENCHMARK_MAIN();

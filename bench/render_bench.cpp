// The emulated chip's render speed, as a multiple of real time (the chip's kChipRateHz samples
// a second): the bare synthesis, a device block through the pacer and the renderer, and
// recordings made without a device. Each on both paths: /core (the program's own OPL2 core,
// the default) and /full (the library synthesizing every sample, TASTON_CHIP=full).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "audio/device_feed.h"
#include "audio/opl_core.h"
#include "audio/pulled_renderer.h"
#include "audio/sample_stream.h"
#include "audio/sync_renderer.h"
#include "chip/registers.h"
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
  write_all(chip, kSineChannel0);
  write_all(chip, kSineChannel1);
  chip.write(Opl2::frequency_low(0), 0x95);
  chip.write(Opl2::frequency_low(1), 0x1B);
  chip.write(Opl2::key_block_frequency(0), 0x33);
  chip.write(Opl2::key_block_frequency(1), 0x37);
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

void BM_ChipSounding(benchmark::State& state, ChipPath path) {
  OplCore chip(path);
  key_on_pair(chip);
  render_blocks(state, chip);
}
BENCHMARK_CAPTURE(BM_ChipSounding, core, ChipPath::core);
BENCHMARK_CAPTURE(BM_ChipSounding, full, ChipPath::full);

void BM_ChipSilent(benchmark::State& state, ChipPath path) {
  OplCore chip(path);
  render_blocks(state, chip);
}
BENCHMARK_CAPTURE(BM_ChipSilent, core, ChipPath::core);
BENCHMARK_CAPTURE(BM_ChipSilent, full, ChipPath::full);

// What the sound device's thread does for each 256-sample block; with keying, writes are queued
// on the way that key the tone pair on for 20 blocks (100 ms) and off for 20.
void render_device_blocks(benchmark::State& state, ChipPath path, bool keying) {
  VirtualClock clock;
  TimeLine line(clock, true);
  PulledRenderer renderer(0, path);
  DeviceFeed feed(renderer, line, nullptr, 30000, 50000);
  set_up_sine_channels(renderer, 0);
  std::vector<std::int16_t> block(256);
  std::int64_t samples = 0;
  std::int64_t t_us = 0;
  for (auto _ : state) {
    t_us += 256 * 1000000 / kChipRateHz;
    clock.sleep_until_us(t_us);
    if (keying)
      renderer.write_register(t_us, Opl2::key_block_frequency(0),
                              (samples / 256) % 40 < 20 ? 0x33 : 0x13);
    feed.fill(block.data(), block.size());
    benchmark::DoNotOptimize(block.data());
    samples += static_cast<std::int64_t>(block.size());
  }
  set_real_time_counter(state, samples);
}

void BM_DeviceBlock(benchmark::State& state, ChipPath path) {
  render_device_blocks(state, path, true);
}
BENCHMARK_CAPTURE(BM_DeviceBlock, core, ChipPath::core);
BENCHMARK_CAPTURE(BM_DeviceBlock, full, ChipPath::full);

// The device thread at the prompt: nothing keyed on.
void BM_DeviceBlockIdle(benchmark::State& state, ChipPath path) {
  render_device_blocks(state, path, false);
}
BENCHMARK_CAPTURE(BM_DeviceBlockIdle, core, ChipPath::core);
BENCHMARK_CAPTURE(BM_DeviceBlockIdle, full, ChipPath::full);

// One symbol as the program sends it: the tone pair's writes 2 ms apart, the tone 100 ms, the
// silence after it 100 ms.
void write_symbol(SyncRenderer& renderer, std::int64_t t_us) {
  renderer.write_register(t_us + 1000, Opl2::frequency_low(0), 0x95);
  renderer.write_register(t_us + 3000, Opl2::frequency_low(1), 0x1B);
  renderer.write_register(t_us + 5000, Opl2::key_block_frequency(0), 0x33);
  renderer.write_register(t_us + 7000, Opl2::key_block_frequency(1), 0x37);
  renderer.write_register(t_us + 108000, Opl2::key_block_frequency(0), 0x13);
  renderer.write_register(t_us + 110000, Opl2::key_block_frequency(1), 0x17);
}

// A recording without a device: one symbol a round.
void BM_RecordingSymbol(benchmark::State& state, ChipPath path) {
  std::int64_t t_us = 0;
  SampleBuffer sink;
  SyncRenderer renderer(sink, path);
  set_up_sine_channels(renderer, 0);
  for (auto _ : state) {
    write_symbol(renderer, t_us);
    t_us += 210000;
    renderer.render_until_us(t_us);
  }
  set_real_time_counter(state, renderer.position());
}
BENCHMARK_CAPTURE(BM_RecordingSymbol, core, ChipPath::core);
BENCHMARK_CAPTURE(BM_RecordingSymbol, full, ChipPath::full);

// A whole recording with pauses a round: "1P23P45P67P8" (eight symbols, four 1 s pauses) and the
// 100 ms tail, 5.7 s of sound. The samples of the two paths are compared once at the end.
std::vector<std::int16_t> g_pauses_recording[2];

void BM_RecordingWithPauses(benchmark::State& state, ChipPath path) {
  constexpr int kSymbolUs = 200000;
  constexpr int kPauseUs = 1000000;
  constexpr int kTailUs = 100000;
  std::int64_t samples = 0;
  for (auto _ : state) {
    SampleBuffer sink;
    SyncRenderer renderer(sink, path);
    set_up_sine_channels(renderer, 0);
    std::int64_t t_us = 0;
    for (const char c : std::string("1P23P45P67P8")) {
      if (c == 'P') {
        t_us += kPauseUs;
      } else {
        write_symbol(renderer, t_us);
        t_us += kSymbolUs;
      }
    }
    renderer.render_until_us(t_us + kTailUs);
    samples += renderer.position();
    g_pauses_recording[path == ChipPath::full] = sink.samples();
  }
  set_real_time_counter(state, samples);
  if (path == ChipPath::full && !g_pauses_recording[0].empty()) {
    state.SetLabel(g_pauses_recording[0] == g_pauses_recording[1] ? "same samples as /core"
                                                                  : "DIFFERENT SAMPLES");
  }
}
BENCHMARK_CAPTURE(BM_RecordingWithPauses, core, ChipPath::core);
BENCHMARK_CAPTURE(BM_RecordingWithPauses, full, ChipPath::full);

}  // namespace
}  // namespace taston

BENCHMARK_MAIN();

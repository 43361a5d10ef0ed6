// A stall (the program stopped with SIGSTOP, or not run by a busy machine) in the middle of a
// sequence delays the rest of it: every symbol is still heard, with its tone and its gap at their
// lengths, from the sound device as from a recording made without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "audio/device_feed.h"
#include "audio/pulled_renderer.h"
#include "audio/sound_output.h"
#include "audio/sync_renderer.h"
#include "config/environment.h"
#include "console/console.h"
#include "fm/card.h"
#include "fm/chip.h"
#include "fm/playback.h"
#include "ports/emulated_card.h"
#include "testing/dtmf_probe.h"
#include "testing/map_environment.h"
#include "testing/pulling_device.h"
#include "testing/sample_buffer.h"
#include "testing/scripted_keys.h"
#include "testing/slot_tables.h"
#include "testing/tone_edges.h"
#include "testing/virtual_clock.h"
#include "time/sample_time.h"

namespace taston {
namespace {

using namespace taston::test;

constexpr const char* kRow = "*21*0301234567#";
constexpr std::uint8_t kSlot = 13;
// How far a tone's length and a key-on's distance may be off after a stall with a device: a
// block of the device and a step of the watched wait.
constexpr double kToleranceMs = 12;

// The card set up, then the slot played with the sample timing.
void play_slot(TimeLine& time, RegisterSink& sink) {
  Screen screen(Screen::kMaxColumns);
  ScriptedKeys keys{' '};
  Console con(screen, keys, time);
  EmulatedCard card(time, sink, std::nullopt);
  FmChip chip(card, con);
  MapEnvironment env;
  vor(chip.table);
  initon(chip, env);
  const ConfigTables tables = tables_with_row(kSlot, kRow);
  tonausg(chip, tables, kSlot);
  time.delay(300);  // the last tone's release
}

struct StallCase {
  const char* name;
  std::int64_t after_start_us;  // from the first key-on
  std::int64_t length_us;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

const StallCase kStalls[] = {
    {"TwoSecondsInATone", 1'000'000, 2'000'000},
    {"RightAfterAKeyOn", 4 * 210'000 + 1'000, 2'000'000},
    {"InAGap", 5 * 210'000 + 150'000, 2'000'000},
    {"ATenthOfASecondInATone", 1'000'000, 150'000},
    {"JustOverTheLatency", 1'000'000, 30'000},
};

// The tones of the slot played without a stall, rendered from the writes.
const std::vector<ToneSpan>& reference_tones() {
  static const std::vector<ToneSpan> tones = [] {
    VirtualClock clock;
    TimeLine time(clock, true);
    SampleBuffer recording;
    SyncRenderer renderer(recording);
    play_slot(time, renderer);
    renderer.render_until_us(time.now_us());
    return find_tones(recording.samples(), kChipRateHz);
  }();
  return tones;
}

// How far the tones are from their lengths without the stall, and the key-ons from their
// distances, in ms, the largest distance aside: one key-on may come later, as the device's stream
// has no gap where the process stood still. Infinite if a tone is missing.
double worst_tone_difference_ms(const std::vector<std::int16_t>& sound) {
  const std::vector<ToneSpan> tones = find_tones(sound, kChipRateHz);
  const std::vector<ToneSpan>& reference = reference_tones();
  if (tones.size() != reference.size()) return HUGE_VAL;
  std::vector<double> steps_ms;
  double worst_ms = 0;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const double length_ms =
        (tones[i].end_s - tones[i].start_s - (reference[i].end_s - reference[i].start_s)) * 1000;
    worst_ms = std::max(worst_ms, std::abs(length_ms));
    if (i == 0) continue;
    steps_ms.push_back(std::abs(tones[i].start_s - tones[i - 1].start_s -
                                (reference[i].start_s - reference[i - 1].start_s)) *
                       1000);
  }
  std::sort(steps_ms.begin(), steps_ms.end());
  steps_ms.pop_back();
  return std::max(worst_ms, steps_ms.back());
}

class StallWithADevice : public ::testing::TestWithParam<StallCase> {
 protected:
  // Plays the slot through the device, the process stopped as the case says; returns what the
  // device played.
  std::vector<std::int16_t> play(std::int64_t stall_limit_us) {
    PullingDeviceClock clock;
    TimeLine time(clock, true);
    time.set_stall_limit_us(stall_limit_us);
    PulledRenderer renderer(0);
    DeviceFeed feed(renderer, time, nullptr, SoundOutput::kDeviceLatencyUs,
                    SoundOutput::kMaxDeviceLatencyUs);
    clock.attach(feed);
    clock.sleep_until_us(200'000);  // the device's start
    EXPECT_TRUE(feed.steady());
    time.resync();
    // The card set-up takes 5 ms of waits before the first key-on.
    clock.stop_at_us(time.now_us() + 5'000 + GetParam().after_start_us, GetParam().length_us);
    play_slot(time, renderer);
    stalled_us = time.stalled_us();
    return clock.played();
  }
  std::int64_t stalled_us = 0;
};

TEST_P(StallWithADevice, DelaysTheRestOfTheSequenceAndLosesNoSymbol) {
  const std::vector<std::int16_t> played = play(SoundOutput::kDeviceLatencyUs);
  EXPECT_EQ(decode_dtmf(played, kChipRateHz), kRow);
  // The tones keep their lengths to within a block of the device and a watching step.
  EXPECT_LT(worst_tone_difference_ms(played), kToleranceMs);
  EXPECT_GT(stalled_us, GetParam().length_us - 2 * TimeLine::kWatchStepUs);
  EXPECT_LE(stalled_us, GetParam().length_us);
}

// Without moving the line on, the same stall cuts the tone it fell into short and lets every
// deadline that passed meanwhile fire at once: what the device catches up over is lost.
class StallWithALineThatDoesNotMoveOn : public StallWithADevice {};

TEST_P(StallWithALineThatDoesNotMoveOn, CutsOrLosesTones) {
  const std::vector<std::int16_t> played = play(0);
  EXPECT_GT(worst_tone_difference_ms(played), kToleranceMs);
  if (GetParam().length_us > 1'000'000) {
    EXPECT_NE(decode_dtmf(played, kChipRateHz), kRow);
  }
}

std::string case_name(const ::testing::TestParamInfo<StallCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Stalls, StallWithADevice, ::testing::ValuesIn(kStalls), case_name);
// The device's refill after a stall hides a stall of a few tens of ms.
INSTANTIATE_TEST_SUITE_P(Stalls, StallWithALineThatDoesNotMoveOn,
                         ::testing::ValuesIn(kStalls, kStalls + 4), case_name);

class StallWithoutADevice : public ::testing::TestWithParam<StallCase> {};

// At a terminal without a device the recording is rendered from the stamped writes: the stall
// lengthens the tone or gap it fell into, and everything after it is sample for sample as it
// would have been, only later.
TEST_P(StallWithoutADevice, RecordingDelaysTheRestOfTheSequence) {
  PullingDeviceClock clock;  // no device attached: only its clock and its stop
  TimeLine time(clock, true);
  time.set_stall_limit_us(SoundOutput::kMaxDeviceLatencyUs);
  SampleBuffer recording;
  SyncRenderer renderer(recording);
  clock.stop_at_us(5'000 + GetParam().after_start_us, GetParam().length_us);
  play_slot(time, renderer);
  renderer.render_until_us(time.now_us());
  const std::vector<std::int16_t>& sound = recording.samples();
  EXPECT_EQ(decode_dtmf(sound, kChipRateHz), kRow);

  // Every tone edge is where it was without the stall, or later by what the line moved on (to
  // within the chip's envelope steps, which the move does not keep in phase).
  const std::vector<ToneSpan> tones = find_tones(sound, kChipRateHz);
  const std::vector<ToneSpan>& reference = reference_tones();
  ASSERT_EQ(tones.size(), reference.size());
  const double moved_ms = static_cast<double>(time.stalled_us()) / 1000;
  if (GetParam().length_us > SoundOutput::kMaxDeviceLatencyUs) {
    EXPECT_GT(time.stalled_us(), GetParam().length_us - TimeLine::kWatchStepUs);
    EXPECT_LE(time.stalled_us(), GetParam().length_us);
  } else {
    EXPECT_EQ(time.stalled_us(), 0) << "a stall within the limit is absorbed";
  }
  bool moved = false;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    for (const double offset_ms : {(tones[i].start_s - reference[i].start_s) * 1000,
                                   (tones[i].end_s - reference[i].end_s) * 1000}) {
      if (!moved && moved_ms > 0 && std::abs(offset_ms - moved_ms) < 0.2) moved = true;
      EXPECT_NEAR(offset_ms, moved ? moved_ms : 0.0, 0.2) << "tone " << i;
    }
  }
  EXPECT_EQ(moved, moved_ms > 0);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallWithoutADevice, ::testing::ValuesIn(kStalls), case_name);

}  // namespace
}  // namespace taston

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
#include "fm/chip.h"
#include "fm/playback.h"
#include "fm/tone_watch.h"
#include "main/card_screens.h"
#include "main/console_play_host.h"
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
void play_slot(TimeLine& time, RegisterSink& sink, ToneWatch* tones = nullptr) {
  Screen screen(Screen::kMaxColumns);
  ScriptedKeys keys{' '};
  Console con(screen, keys, time);
  EmulatedCard card(time, sink, std::nullopt);
  ConsolePlayHost host(con);
  FmChip chip(card, host);
  chip.tones = tones;
  MapEnvironment env;
  vor(chip.table);
  initon(chip, con, env);
  const ConfigTables tables = tables_with_row(kSlot, kRow);
  tonausg(chip, tables, kSlot);
  time.delay(300);  // the last tone's release
}

// Where the process stops: at a moment of the line, from the start of the slot's tone `tone` in
// the reference (its first key-on), for length_us.
struct StallCase {
  const char* name;
  int tone;
  std::int64_t into_tone_us;
  std::int64_t length_us;
  // What the device's sound shows of the tone the stall fell into: whole (the stall came before
  // its sound or after it), broken off after enough of it to count as sent, or broken off too
  // early and sent again whole.
  enum Heard { kWhole, kCounted, kSentAgain } heard;
  // Whether every receiver must hear the row as it is: not where the piece that sounded is
  // between what a receiver must reject and what it must take (spandsp takes 28 ms).
  bool decidable = true;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

const StallCase kStalls[] = {
    {"AtAKeyOn", 3, 0, 2'000'000, StallCase::kWhole},
    // The piece that sounded (5 ms) is too short to show as a tone; the tone comes again whole.
    {"JustAfterAKeyOn", 3, 15'000, 2'000'000, StallCase::kWhole},
    {"EarlyInATone", 3, 25'000, 2'000'000, StallCase::kSentAgain},
    {"InTheUndecidedRange", 3, 40'000, 2'000'000, StallCase::kSentAgain, false},
    {"PastWhatAReceiverMustTake", 3, 55'000, 2'000'000, StallCase::kCounted},
    {"LateInATone", 3, 95'000, 2'000'000, StallCase::kCounted},
    {"InAGap", 3, 160'000, 2'000'000, StallCase::kWhole},
    {"ATenthOfASecondEarlyInTheLastTone", 14, 25'000, 150'000, StallCase::kSentAgain},
    // Less than the device and its server hold: no gap is heard, the tone only comes out shorter
    // by the stall (the stream goes on from where the real clock stands).
    {"ShorterThanTheDeviceHoldsInATone", 5, 20'000, 30'000, StallCase::kCounted},
    {"ShorterThanTheDeviceHoldsLateInATone", 5, 70'000, 30'000, StallCase::kCounted},
};

// The slot played without a stall, rendered from the writes: its tones, and where its line ended.
struct Reference {
  std::vector<ToneSpan> tones;
  double end_s;
};

const Reference& reference() {
  static const Reference played = [] {
    VirtualClock clock;
    TimeLine time(clock, true);
    SampleBuffer recording;
    SyncRenderer renderer(recording);
    play_slot(time, renderer);
    renderer.render_until_us(time.now_us());
    return Reference{find_tones(recording.samples(), kChipRateHz),
                     static_cast<double>(time.now_us()) / 1e6};
  }();
  return played;
}

const std::vector<ToneSpan>& reference_tones() { return reference().tones; }

// Where the case stops the process, on the line of the reference.
std::int64_t stop_on_line_us(const StallCase& c) {
  return static_cast<std::int64_t>(std::llround(reference_tones()[c.tone].start_s * 1e6)) +
         c.into_tone_us;
}

double length_ms(const ToneSpan& tone) { return (tone.end_s - tone.start_s) * 1000; }

// What the sound shows of the case's tone: every tone at its length (to within the device's
// latency: a key-on written before the stall is played where the device goes on) but that one,
// which is whole, or a piece of it (and then, if the piece was short, the tone again, whole). Fails
// the test where the sound is anything else: a tone missing, a remainder after a piece, a tone cut
// short that is not the stopped one.
StallCase::Heard heard_of_stopped_tone(const std::vector<std::int16_t>& sound, int tone) {
  const std::vector<ToneSpan> tones = find_tones(sound, kChipRateHz);
  const std::vector<ToneSpan>& reference = reference_tones();
  StallCase::Heard heard = StallCase::kWhole;
  std::size_t j = 0;
  for (std::size_t i = 0; i < reference.size(); ++i, ++j) {
    if (j >= tones.size()) {
      ADD_FAILURE() << "tone " << i << " missing";
      return heard;
    }
    const double whole_ms = length_ms(reference[i]);
    if (std::abs(length_ms(tones[j]) - whole_ms) < kToleranceMs) continue;
    if (static_cast<int>(i) != tone || length_ms(tones[j]) > whole_ms) {
      ADD_FAILURE() << "tone " << i << " lasts " << length_ms(tones[j]) << " ms";
      return heard;
    }
    heard =
        length_ms(tones[j]) * 1000 < kReceiverTakesUs ? StallCase::kSentAgain : StallCase::kCounted;
    if (heard == StallCase::kSentAgain) ++j;  // the same tone again, whole
    const bool whole_next =
        j < tones.size() && std::abs(length_ms(tones[j]) - whole_ms) < kToleranceMs;
    if (heard == StallCase::kSentAgain && !whole_next) {
      ADD_FAILURE() << "tone " << i << " not sent again whole";
    }
  }
  EXPECT_EQ(j, tones.size()) << "more tones than the row's";
  return heard;
}

// A recording of the device's sound that holds the stretches the device took nothing in as the
// silence they were keeps the real clock's pace: it is as long as the run (to within what the
// device holds and its latency behind the clock), and the slot's last tone lies where the line
// put it: as far before the line's end (line_end_us) as in the reference, however much the stalls
// and a tone sent again moved it (within a device's block and a step of the watched wait).
void expect_recording_on_the_clock(const std::vector<std::int16_t>& recorded,
                                   std::int64_t line_end_us, std::int64_t end_us) {
  const std::int64_t behind = sample_at_us(end_us) - static_cast<std::int64_t>(recorded.size());
  EXPECT_LE(std::abs(behind), sample_at_us(SoundOutput::kMaxDeviceLatencyUs))
      << "the recording is not as long as the run";
  const std::vector<ToneSpan> tones = find_tones(recorded, kChipRateHz);
  ASSERT_FALSE(tones.empty());
  // The device's first block (at the clock's start) is numbered a latency behind it: the
  // recording's first sample.
  const double expected_s = static_cast<double>(line_end_us + SoundOutput::kDeviceLatencyUs) / 1e6 -
                            (reference().end_s - reference_tones().back().start_s);
  EXPECT_NEAR(tones.back().start_s * 1000, expected_s * 1000, kToleranceMs)
      << "the recording moved the last tone";
}

class StallWithADevice : public ::testing::TestWithParam<StallCase> {
 protected:
  // Plays the slot through the device, the process stopped as the case says; returns what the
  // device played.
  // With server, the sound server stops instead, the program running on.
  std::vector<std::int16_t> play(std::int64_t stall_limit_us, bool server = false) {
    PullingDeviceClock clock;
    TimeLine time(clock, true);
    ToneWatch tones(time);
    time.configure({.sound_live = true, .stall_limit_us = stall_limit_us});
    PulledRenderer renderer(0);
    DeviceFeed feed(renderer, time, &recording, SoundOutput::kDeviceLatencyUs,
                    SoundOutput::kMaxDeviceLatencyUs);
    clock.attach(feed);
    time.device_reports().opened_at(0);
    clock.sleep_until_us(200'000);  // the device's start
    EXPECT_TRUE(feed.steady());
    time.resync();
    if (server) {
      clock.stop_server_at_us(time.now_us() + stop_on_line_us(GetParam()), GetParam().length_us);
    } else {
      clock.stop_at_us(time.now_us() + stop_on_line_us(GetParam()), GetParam().length_us);
    }
    play_slot(time, renderer, &tones);
    stalled_us = time.stalled_us();
    repeat_risks = tones.repeat_risks();
    line_end_us = time.now_us();
    end_us = clock.now_us();
    return clock.played();
  }
  SampleBuffer recording;  // what the device's feed recorded
  std::int64_t line_end_us = 0;
  std::int64_t end_us = 0;  // the real clock at the end
  std::int64_t stalled_us = 0;
  std::vector<ToneWatch::RepeatRisk> repeat_risks;
};

// Whoever listens to the device hears every symbol of the row once: what sounded of the tone the
// stall fell into stays as it sounded, its rest is not played, and it is sent again whole when
// less of it sounded than a receiver must take.
TEST_P(StallWithADevice, NoSymbolTwiceAndNoneLost) {
  const std::vector<std::int16_t> played = play(SoundOutput::kDeviceLatencyUs);
  EXPECT_EQ(heard_of_stopped_tone(played, GetParam().tone), GetParam().heard);
  if (GetParam().decidable) {
    EXPECT_EQ(decode_dtmf(played, kChipRateHz), kRow);
  }
  // The line moves on by the stall and at most the wait it fell into.
  EXPECT_LE(std::abs(stalled_us - GetParam().length_us), 210'000);
  // The recording hears what the device's listener heard: a stall shorter than the device holds
  // leaves no gap in a tone there either.
  if (GetParam().decidable) {
    EXPECT_EQ(decode_dtmf(recording.samples(), kChipRateHz), kRow);
  }
  if (GetParam().length_us > DeviceFeed::kHeardGapUs) {
    expect_recording_on_the_clock(recording.samples(), line_end_us, end_us);
  }
}

// Without moving the line on, the same stall lets every deadline that passed meanwhile fire at
// once: tones are lost.
class StallWithALineThatDoesNotMoveOn : public StallWithADevice {};

TEST_P(StallWithALineThatDoesNotMoveOn, LosesTones) {
  const std::vector<std::int16_t> played = play(0);
  EXPECT_NE(decode_dtmf(played, kChipRateHz), kRow);
}

// The sound server stops while the program runs on: the tone's end waits for the server, the
// tone's sound after the break (and a tone whose start fell in the stop) is not played, and the
// tone is sent again whole when less of it sounded than a receiver must take; nothing is lost.
class StallOfTheServer : public StallWithADevice {};

TEST_P(StallOfTheServer, NoSymbolTwiceAndNoneLost) {
  const std::vector<std::int16_t> played = play(SoundOutput::kDeviceLatencyUs, /*server=*/true);
  EXPECT_EQ(heard_of_stopped_tone(played, GetParam().tone), GetParam().heard);
  if (GetParam().decidable) {
    EXPECT_EQ(decode_dtmf(played, kChipRateHz), kRow);
  }
  EXPECT_LE(std::abs(stalled_us - GetParam().length_us), 210'000);
  // A tone sent again after a piece some receivers take is noted for the end, and only such.
  for (const ToneWatch::RepeatRisk& risk : repeat_risks) {
    EXPECT_EQ(risk.symbol, kRow[GetParam().tone]);
    EXPECT_GE(risk.sounded_us, kReceiverMayTakeUs);
    EXPECT_LT(risk.sounded_us, kReceiverTakesUs);
  }
  if (!GetParam().decidable) {
    EXPECT_EQ(repeat_risks.size(), 1u) << "a piece in the receivers' window not noted";
  }
  expect_recording_on_the_clock(recording.samples(), line_end_us, end_us);
}

const StallCase kServerStalls[] = {
    {"AtAKeyOn", 3, 0, 500'000, StallCase::kWhole},
    {"EarlyInATone", 3, 25'000, 500'000, StallCase::kSentAgain},
    {"InTheReceiversWindow", 3, 34'000, 500'000, StallCase::kSentAgain, false},
    {"PastWhatAReceiverMustTake", 3, 55'000, 500'000, StallCase::kCounted},
    {"InAGap", 3, 160'000, 250'000, StallCase::kWhole},
    {"ThreeSecondsEarlyInATone", 3, 25'000, 3'000'000, StallCase::kSentAgain},
};

std::string case_name(const ::testing::TestParamInfo<StallCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Stalls, StallOfTheServer, ::testing::ValuesIn(kServerStalls), case_name);

// A server that takes a new stream's first blocks and then nothing for a while (an idle PulseAudio
// null sink sleeps out up to 2 s it had rendered ahead), the key pressed after it plays: the
// recording holds the run from its start, the wait as silence, and the tones where the line put
// them.
TEST(StartOfADevice, RecordingHoldsTheWaitOfItsServer) {
  PullingDeviceClock clock;
  TimeLine time(clock, true);
  time.configure({.sound_live = true, .stall_limit_us = SoundOutput::kDeviceLatencyUs});
  PulledRenderer renderer(0);
  SampleBuffer recording;
  DeviceFeed feed(renderer, time, &recording, SoundOutput::kDeviceLatencyUs,
                  SoundOutput::kMaxDeviceLatencyUs);
  clock.attach(feed);
  time.device_reports().opened_at(0);
  clock.stop_server_at_us(15'000, 1'400'000);  // after its first three blocks
  clock.sleep_until_us(1'500'000);             // the key
  ASSERT_TRUE(feed.steady());
  time.resync();
  play_slot(time, renderer);
  EXPECT_EQ(decode_dtmf(recording.samples(), kChipRateHz), kRow);
  expect_recording_on_the_clock(recording.samples(), time.now_us(), clock.now_us());
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallWithADevice, ::testing::ValuesIn(kStalls), case_name);
// The device's refill after a stall hides a stall of a few tens of ms.
INSTANTIATE_TEST_SUITE_P(Stalls, StallWithALineThatDoesNotMoveOn,
                         ::testing::Values(kStalls[2], kStalls[4], kStalls[6]), case_name);

class StallWithoutADevice : public ::testing::TestWithParam<StallCase> {};

// At a terminal without a device the recording is rendered from the stamped writes, so nothing
// was heard in pieces: the tone the stall fell into keeps its length, the stall becomes silence
// after it (or lengthens the gap it fell into), and everything later is sample for sample as it
// would have been, only later.
TEST_P(StallWithoutADevice, RecordingKeepsEveryToneAndDelaysTheRest) {
  PullingDeviceClock clock;  // no device attached: only its clock and its stop
  TimeLine time(clock, true);
  time.configure({.stall_limit_us = SoundOutput::kMaxDeviceLatencyUs});
  SampleBuffer recording;
  SyncRenderer renderer(recording);
  clock.stop_at_us(stop_on_line_us(GetParam()), GetParam().length_us);
  play_slot(time, renderer);
  renderer.render_until_us(time.now_us());
  const std::vector<std::int16_t>& sound = recording.samples();
  EXPECT_EQ(decode_dtmf(sound, kChipRateHz), kRow);

  // Every tone edge is where it was without the stall, or later by what the line moved on (to
  // within the chip's envelope steps, which the move does not keep in phase); never a tone's end
  // alone.
  const std::vector<ToneSpan> tones = find_tones(sound, kChipRateHz);
  const std::vector<ToneSpan>& reference = reference_tones();
  ASSERT_EQ(tones.size(), reference.size());
  const double moved_ms = static_cast<double>(time.stalled_us()) / 1000;
  if (GetParam().length_us > SoundOutput::kMaxDeviceLatencyUs) {
    // The stall and at most the wait it fell into.
    EXPECT_LE(std::abs(time.stalled_us() - GetParam().length_us), 210'000);
  } else {
    EXPECT_EQ(time.stalled_us(), 0) << "a stall within the limit is absorbed";
  }
  bool moved = false;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(length_ms(tones[i]), length_ms(reference[i]), 0.2) << "tone " << i;
    const double offset_ms = (tones[i].start_s - reference[i].start_s) * 1000;
    if (!moved && moved_ms > 0 && std::abs(offset_ms - moved_ms) < 0.2) moved = true;
    EXPECT_NEAR(offset_ms, moved ? moved_ms : 0.0, 0.2) << "tone " << i;
  }
  // After the last tone nothing is left to come later.
  if (GetParam().tone + 1 < static_cast<int>(reference.size())) {
    EXPECT_EQ(moved, moved_ms > 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallWithoutADevice, ::testing::ValuesIn(kStalls), case_name);

}  // namespace
}  // namespace taston

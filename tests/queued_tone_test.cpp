// With a sound device that queues ahead at its server, a tone's writes are made at once when it
// begins, so the whole tone is queued before it sounds: a stop of the program anywhere in a
// sequence cuts nothing, and a stall of the server that cuts a queued tone has it sent again
// whole. The whole program in-process on the device's virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "audio/device_feed.h"
#include "audio/pulled_renderer.h"
#include "audio/sound_output.h"
#include "console/pc_keys.h"
#include "fm/playback.h"
#include "fm/tone_writes.h"
#include "main/program.h"
#include "testing/config_file_builder.h"
#include "testing/console_rig.h"
#include "testing/dtmf_probe.h"
#include "testing/fake_transmitter.h"
#include "testing/program_rig.h"
#include "testing/queueing_device.h"
#include "testing/sample_buffer.h"
#include "testing/sample_config.h"
#include "testing/tone_edges.h"
#include "time/sample_time.h"

namespace taston {
namespace {

using namespace taston::test;

constexpr const char* kRow = "0123456789";
constexpr int kToneMs = 100;
constexpr int kSilenceMs = 100;
// A tone as played may differ from its length without a stall by the chip's envelope steps.
constexpr double kToneToleranceMs = 0.5;

// Where a stall falls, from the key-on (stamped on the line) of the row's tone `tone`: before
// it (the tone's writes not yet made, or made and not yet sounding), in its sound, or in the gap
// after it.
struct StallPlace {
  const char* name;
  int tone;
  std::int64_t from_key_on_us;
};

const StallPlace kPlaces[] = {
    {"BeforeItsWrites", 4, -20'000}, {"BeforeItSounds", 4, -5'000},
    {"EarlyInATone", 4, 10'000},     {"InTheReceiversWindow", 4, 30'000},
    {"InTheMiddle", 4, 50'000},      {"LateInATone", 4, 90'000},
    {"InAGap", 4, 150'000},          {"InTheLastTone", 9, 30'000},
};
const std::int64_t kLengthsUs[] = {50'000, 150'000, 500'000, 3'000'000};

struct Played {
  std::vector<std::int16_t> heard;  // at the server
  std::vector<std::int16_t> recorded;
  std::vector<std::int64_t> key_ons;
  int tones_played = 0;
  int taken_back = 0;
  std::int64_t last_loud_us = 0;  // when the server played the last tone's last sound
  std::int64_t unkey_us = -1;     // the PTT off's moment on the line
};

// The whole program on a device that queues ahead, with a recording of what it played.
struct QueueingMachine {
  explicit QueueingMachine(bool woken_by_line = true) : clock(woken_by_line) {
    clock.attach(feed);
    rig.time.device_reports().opened_at(0);
  }

  QueueingDeviceClock clock;
  PulledRenderer renderer{0};
  ProgramRig rig{
      {.sink = &renderer, .writes_ahead = true, .clock = &clock, .queueing_device = true}};
  SampleBuffer recording;
  DeviceFeed feed{renderer, rig.time, &recording, SoundOutput::kDeviceLatencyUs,
                  SoundOutput::kMaxDeviceLatencyUs};
};

// Slot 1 played on the queueing device with a transmitter keyed around it; stall says where
// the program (or with server, the server) stops, and for how long.
Played play(std::optional<std::pair<std::int64_t, std::int64_t>> stall = std::nullopt,
            bool server = false, bool woken_by_line = true) {
  QueueingMachine machine(woken_by_line);
  QueueingDeviceClock& clock = machine.clock;
  ProgramRig& rig = machine.rig;
  if (stall) {
    if (server) {
      clock.stop_server_at_us(stall->first, stall->second);
    } else {
      clock.stop_at_us(stall->first, stall->second);
    }
  }
  FakeTransmitter transmitter(rig.time);
  const PttKeying keying{transmitter, 200, 100};
  rig.ptt = &keying;
  ConfigFileBuilder config;
  config.set("TL:", std::to_string(kToneMs) + "\r\n")
      .set("TP:", std::to_string(kSilenceMs) + "\r\n")
      .set("01=", std::string(kRow) + "\r\n");
  EXPECT_EQ(rig.run(config.build(), {' ', '1', kEscKey}), 0);
  // The server plays out what it holds.
  clock.sleep_until_us(clock.now_us() + 300'000);

  Played played;
  played.heard = clock.heard();
  played.recorded = machine.recording.samples();
  played.key_ons = rig.key_writes(true);
  played.tones_played = rig.tones_played();
  played.taken_back = clock.taken_back();
  for (std::size_t i = played.heard.size(); i-- > 0;) {
    if (std::abs(played.heard[i]) > 64) {
      played.last_loud_us = us_at_sample(static_cast<std::int64_t>(i));
      break;
    }
  }
  for (const PttSwitch& change : transmitter.switches) {
    if (!change.on) played.unkey_us = change.line_us;
  }
  return played;
}

// What a receiver decodes, with every stretch of silence longer than a gap of the row's cut to
// one (the receiver hears the same; decoding costs less).
std::string decoded(const std::vector<std::int16_t>& sound) {
  constexpr std::size_t kKept = kChipRateHz * kSilenceMs / 1000;
  std::vector<std::int16_t> kept;
  kept.reserve(sound.size());
  std::size_t quiet = 0;
  for (std::int16_t sample : sound) {
    quiet = std::abs(sample) > 64 ? 0 : quiet + 1;
    if (quiet <= kKept) kept.push_back(sample);
  }
  return decode_dtmf(kept, kChipRateHz);
}

// The samples of a sound that are not silence (a silent chip gives 0, -1 or -2; a server with
// nothing to play, 0): what a listener heard, and what the recording must hold in the same order.
std::vector<std::int16_t> sounding(const std::vector<std::int16_t>& sound) {
  std::vector<std::int16_t> loud;
  std::copy_if(sound.begin(), sound.end(), std::back_inserter(loud),
               [](std::int16_t sample) { return sample > 0 || sample < -2; });
  return loud;
}

double length_ms(const ToneSpan& tone) { return (tone.end_s - tone.start_s) * 1000; }

// A run without a stall: where each case's stall falls, and each tone's length as heard.
const Played& reference() {
  static const Played played = play();
  return played;
}
const std::vector<std::int64_t>& reference_key_ons() { return reference().key_ons; }
double whole_ms(std::size_t tone) {
  static const std::vector<ToneSpan> tones = find_tones(reference().heard, kChipRateHz);
  return tone < tones.size() ? length_ms(tones[tone]) : 0;
}

// Every tone of the row once, each at its whole length.
void expect_every_tone_whole_once(const std::vector<std::int16_t>& sound, const char* what) {
  EXPECT_EQ(decoded(sound), kRow) << what;
  const std::vector<ToneSpan> tones = find_tones(sound, kChipRateHz);
  ASSERT_EQ(tones.size(), std::string(kRow).size()) << what;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(length_ms(tones[i]), whole_ms(i), kToneToleranceMs) << what << ": tone " << i;
  }
}

struct ProgramStop {
  StallPlace place;
  std::int64_t length_us;
};
void PrintTo(const ProgramStop& c, std::ostream* os) {
  *os << c.place.name << " for " << c.length_us / 1000 << " ms";
}

class ProgramStopWithAQueueingDevice : public ::testing::TestWithParam<ProgramStop> {};

// The tone in the queue plays whole through a stop of the program; the rest of the sequence
// comes later. No tone is sent again, and the PTT goes off only after the last tone was heard.
TEST_P(ProgramStopWithAQueueingDevice, CutsNothing) {
  const ProgramStop& c = GetParam();
  ASSERT_EQ(reference_key_ons().size(), std::string(kRow).size());
  const Played played =
      play(std::pair{reference_key_ons()[c.place.tone] + c.place.from_key_on_us, c.length_us});
  EXPECT_EQ(played.tones_played, static_cast<int>(std::string(kRow).size())) << "a tone sent again";
  EXPECT_EQ(played.taken_back, 0);
  expect_every_tone_whole_once(played.heard, "heard");
  EXPECT_TRUE(sounding(played.recorded) == sounding(played.heard))
      << "the recording is not what was heard";
  EXPECT_GE(played.unkey_us, played.last_loud_us);
}

std::vector<ProgramStop> program_stops() {
  std::vector<ProgramStop> stops;
  for (const StallPlace& place : kPlaces) {
    for (std::int64_t length_us : kLengthsUs) stops.push_back({place, length_us});
  }
  return stops;
}

INSTANTIATE_TEST_SUITE_P(Stops, ProgramStopWithAQueueingDevice,
                         ::testing::ValuesIn(program_stops()),
                         [](const ::testing::TestParamInfo<ProgramStop>& param) {
                           return std::string(param.param.place.name) + "For" +
                                  std::to_string(param.param.length_us / 1000) + "ms";
                         });

// The server stops with a tone queued: what it still holds is taken back. A tone cut before a
// receiver must have taken it is sent again once, whole; one cut later counts as sent.
struct ServerStall {
  StallPlace place;
  std::int64_t length_us;
  bool sent_again;
};
void PrintTo(const ServerStall& c, std::ostream* os) {
  *os << c.place.name << " for " << c.length_us / 1000 << " ms";
}

class ServerStallWithAQueueingDevice : public ::testing::TestWithParam<ServerStall> {};

TEST_P(ServerStallWithAQueueingDevice, SendsACutToneAgainWhole) {
  const ServerStall& c = GetParam();
  ASSERT_EQ(reference_key_ons().size(), std::string(kRow).size());
  const Played played = play(
      std::pair{reference_key_ons()[c.place.tone] + c.place.from_key_on_us, c.length_us}, true);
  const int row_tones = static_cast<int>(std::string(kRow).size());
  EXPECT_EQ(played.tones_played, row_tones + (c.sent_again ? 1 : 0));
  EXPECT_EQ(played.taken_back, 1);
  EXPECT_EQ(decoded(played.heard), kRow);
  EXPECT_TRUE(sounding(played.recorded) == sounding(played.heard))
      << "the recording is not what was heard";
  // The cut tone's piece, then (when sent again) the tone whole; every other tone whole.
  const std::vector<ToneSpan> tones = find_tones(played.heard, kChipRateHz);
  ASSERT_EQ(static_cast<int>(tones.size()), row_tones + (c.sent_again ? 1 : 0));
  const double piece_ms = length_ms(tones[c.place.tone]);
  EXPECT_LT(piece_ms, whole_ms(c.place.tone) - kToneToleranceMs);
  EXPECT_EQ(piece_ms * 1000 < kReceiverTakesUs, c.sent_again) << piece_ms << " ms sounded";
  for (std::size_t i = 0, row_tone = 0; i < tones.size(); ++i, ++row_tone) {
    if (static_cast<int>(i) == c.place.tone) {
      if (c.sent_again) --row_tone;  // the same tone again next, whole
      continue;
    }
    EXPECT_NEAR(length_ms(tones[i]), whole_ms(row_tone), kToneToleranceMs) << "tone " << i;
  }
  EXPECT_GE(played.unkey_us, played.last_loud_us);
}

const ServerStall kServerStalls[] = {
    {{"EarlyInATone", 4, 25'000}, 500'000, true},
    {{"LateInATone", 4, 80'000}, 500'000, false},
    {{"EarlyInTheLastTone", 9, 25'000}, 3'000'000, true},
};

INSTANTIATE_TEST_SUITE_P(Stalls, ServerStallWithAQueueingDevice, ::testing::ValuesIn(kServerStalls),
                         [](const ::testing::TestParamInfo<ServerStall>& param) {
                           return std::string(param.param.place.name);
                         });

// A device that asks only every server period may not yet hold a tone whose writes were just
// made: a stop of the program then cuts it before anything of it sounded, and it is sent again
// whole, once.
TEST(QueueingDevice, AToneNotYetQueuedWhenTheProgramStopsIsSentAgainWhole) {
  ASSERT_EQ(reference_key_ons().size(), std::string(kRow).size());
  // The tone's writes are made when the silence before it ends, its key-on's stamp ahead.
  const std::int64_t writes_us =
      reference_key_ons()[4] - ToneRecord{}.key_on_ms() * std::int64_t{1000};
  const std::int64_t stop_us = writes_us + 50;
  ASSERT_LT(stop_us,
            (writes_us / QueueingDeviceClock::kPeriodUs + 1) * QueueingDeviceClock::kPeriodUs)
      << "the device asks before the stop";
  for (const std::int64_t length_us : {50'000, 500'000, 3'000'000}) {
    SCOPED_TRACE(length_us);
    const Played played = play(std::pair{stop_us, length_us}, false, /*woken_by_line=*/false);
    EXPECT_EQ(played.tones_played, static_cast<int>(std::string(kRow).size()) + 1);
    expect_every_tone_whole_once(played.heard, "heard");
    EXPECT_TRUE(sounding(played.recorded) == sounding(played.heard));
    EXPECT_GE(played.unkey_us, played.last_loud_us);
  }
}

// Without a stall the machine that makes its tones ahead writes everything it would write
// otherwise, at the same stamps, with the same screens, PTT moments and a time-out's cut: only
// when its waits sleep differs.
TEST(QueueingDevice, WithoutAStallEveryStampScreenPttAndCutIsAsWithoutIt) {
  QueueingMachine machine;
  ProgramRig in_step({.writes_ahead = true});
  for (ProgramRig* rig : {&machine.rig, &in_step}) {
    rig->play.time_out_ms = 1000;
  }
  FakeTransmitter ahead_transmitter(machine.rig.time), transmitter(in_step.time);
  const PttKeying ahead_keying{ahead_transmitter, 300, 100}, keying{transmitter, 300, 100};
  machine.rig.ptt = &ahead_keying;
  in_step.ptt = &keying;
  std::vector<PlayOutcome> ahead_cuts, cuts;
  machine.rig.start.cuts = &ahead_cuts;
  in_step.start.cuts = &cuts;
  ASSERT_EQ(machine.rig.run(sample_config(), {' ', '1', '2', kEscKey}), kTimeOutStatus);
  ASSERT_EQ(in_step.run(sample_config(), {' ', '1', '2', kEscKey}), kTimeOutStatus);

  EXPECT_EQ(machine.rig.bus.ops, in_step.bus.ops);
  EXPECT_EQ(ahead_transmitter.switches, transmitter.switches);
  ASSERT_EQ(ahead_cuts.size(), 2u);
  EXPECT_EQ(ahead_cuts[0].sent, cuts[0].sent);
  EXPECT_EQ(ahead_cuts[1].sent, cuts[1].sent);
  ASSERT_EQ(machine.rig.snapshots.shots.size(), in_step.snapshots.shots.size());
  for (std::size_t i = 0; i < in_step.snapshots.shots.size(); ++i) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      EXPECT_EQ(row_text(machine.rig.snapshots.shots[i], row),
                row_text(in_step.snapshots.shots[i], row))
          << "screen " << i << " row " << row;
    }
  }
  EXPECT_EQ(machine.rig.time.stalled_us(), 0);
  EXPECT_LT(machine.rig.time.sleeps(), in_step.time.sleeps());
}

}  // namespace
}  // namespace taston

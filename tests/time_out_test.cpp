// The transmit time-out, in-process on the virtual clock: the transmitter (without one, the
// sound) never lasts longer than it; a sequence that would is cut, the rest not sent, and the
// key loop goes on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "console/pc_keys.h"
#include "main/program.h"
#include "testing/config_file_builder.h"
#include "testing/console_rig.h"
#include "testing/fake_transmitter.h"
#include "testing/program_rig.h"
#include "testing/sample_config.h"

namespace taston {
namespace {

using namespace taston::test;

constexpr std::int64_t kMs = 1000;

// Every write to a channel's B register after from_us: time, channel and whether it keys on.
struct KeyWrite {
  std::int64_t time_us;
  int channel;
  bool on;
};
std::vector<KeyWrite> key_writes(const ProgramRig& rig, std::int64_t from_us, std::int64_t to_us) {
  std::vector<KeyWrite> found;
  for (const TimedWrite& w : rig.bus.register_writes()) {
    if (w.time_us < from_us || w.time_us > to_us) continue;
    for (int ch = 0; ch < 2; ++ch) {
      if (w.reg == Opl2::key_block_frequency(ch)) {
        found.push_back({w.time_us, ch, (w.value & Opl2::kKeyOn) != 0});
      }
    }
  }
  return found;
}

// Slots 1 and 2 of the sample hold ten symbols each (0301234567, 0301234568), 210 ms apart; with
// a lead of 200 ms a time-out of 1 s falls in the gap after the fourth tone, with 300 ms or
// 340 ms inside it, 70 ms or 30 ms after it began: taken by a receiver, it went out; not, it
// did not. Either way the PTT is off exactly 1 s after it was keyed, both channels are keyed off
// by then and nothing sounds until the next sequence, which the key loop plays as before.
TEST(TimeOut, TheTransmitterIsNeverKeyedLongerAndTheRestIsNotSent) {
  struct Case {
    int lead_ms;
    int tones;  // keyed on
    const char* sent;
  } cases[] = {{200, 4, "0301"}, {300, 4, "0301"}, {340, 4, "030"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lead_ms);
    ProgramRig rig;
    FakeTransmitter transmitter(rig.time);
    const PttKeying keying{transmitter, c.lead_ms, 100};
    rig.ptt = &keying;
    rig.play.time_out_ms = 1000;
    std::vector<PlayOutcome> cuts;
    rig.start.cuts = &cuts;
    ASSERT_EQ(rig.run(sample_config(), {' ', '1', '2', kEscKey}), kTimeOutStatus);

    ASSERT_EQ(transmitter.switches.size(), 6u);
    for (int sequence = 0; sequence < 2; ++sequence) {
      const PttSwitch& on = transmitter.switches[1 + 2 * sequence];
      const PttSwitch& off = transmitter.switches[2 + 2 * sequence];
      ASSERT_TRUE(on.on);
      ASSERT_FALSE(off.on);
      EXPECT_EQ(off.line_us - on.line_us, 1000 * kMs);
      const std::vector<KeyWrite> writes = key_writes(rig, on.line_us, off.line_us);
      ASSERT_FALSE(writes.empty());
      // The cut's key-off: channel 1's last, at the time-out at the latest.
      EXPECT_FALSE(writes.back().on);
      EXPECT_EQ(writes.back().channel, 1);
      EXPECT_LE(writes.back().time_us, off.line_us);
      EXPECT_FALSE(writes[writes.size() - 2].on);
      int tones = 0;
      for (const KeyWrite& w : writes) tones += w.on && w.channel == 0;
      EXPECT_EQ(tones, c.tones);
      // Nothing sounds after it until the next sequence keys the transmitter.
      const std::int64_t next_us =
          sequence == 0 ? transmitter.switches[3].line_us : rig.time.now_us();
      for (const KeyWrite& w : key_writes(rig, off.line_us + 1, next_us)) EXPECT_FALSE(w.on);
    }
    // The prompt is back at the key read after each cut (shots: the card screen, then the
    // reads of '1', '2' and ESC).
    ASSERT_EQ(rig.snapshots.shots.size(), 4u);
    for (std::size_t shot = 2; shot < 4; ++shot) {
      EXPECT_NE(row_text(rig.snapshots.shots[shot], 25).find("Bitte jetzt Tontaste"),
                std::string::npos);
    }
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].sequence, "0301234567");
    EXPECT_EQ(cuts[0].sent, c.sent);
    EXPECT_EQ(cuts[1].sequence, "0301234568");
  }
}

// Without a rig the sound is what is counted: from the first key-on to the last key-off.
TEST(TimeOut, WithoutARigTheSoundNeverLastsLonger) {
  ProgramRig rig;
  rig.play.time_out_ms = 1000;
  ASSERT_EQ(rig.run(sample_config(), {' ', '1', kEscKey}), kTimeOutStatus);
  const std::vector<std::int64_t> on = rig.key_writes(true);
  ASSERT_EQ(on.size(), 5u);  // 03012, the next tone would start 1050 ms after the first
  const std::vector<KeyWrite> writes = key_writes(rig, on[0], rig.time.now_us());
  std::int64_t last_off_us = 0;
  for (const KeyWrite& w : writes) {
    if (!w.on) last_off_us = w.time_us;
  }
  // The cut's key-off of channel 1 at the time-out; then only the exit's own (tonaus).
  EXPECT_EQ(writes[writes.size() - 3].time_us, on[0] + 1000 * kMs);
  EXPECT_EQ(writes[writes.size() - 4].time_us, on[0] + 998 * kMs);
  EXPECT_GT(last_off_us, on[0] + 1000 * kMs);
  EXPECT_EQ(rig.tones_played(), 5);
}

// A sequence that takes the whole time-out and no more is not cut; a millisecond more and its
// tail is shortened to the time-out, every symbol sent. One tone of 698 ms given in milliseconds:
// PTT on 200 ms before channel 0 keys on, off 100 ms after channel 1 keys off, 2 ms after
// channel 0: 1000 ms in all.
TEST(TimeOut, ASequenceThatFitsIsNotCutAndATailThatDoesNotIsShortened) {
  struct Case {
    int tone_ms;
    int status;
  } cases[] = {{698, 0}, {699, kTimeOutStatus}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tone_ms);
    ProgramRig rig;
    FakeTransmitter transmitter(rig.time);
    const PttKeying keying{transmitter, 200, 100};
    rig.ptt = &keying;
    rig.play.time_out_ms = 1000;
    rig.play.timing.tone_ms = c.tone_ms;
    std::vector<PlayOutcome> cuts;
    rig.start.cuts = &cuts;
    ConfigFileBuilder config;
    config.set("01=", "5\r\n");
    ASSERT_EQ(rig.run(config.build(), {' ', '1', kEscKey}), c.status);
    ASSERT_EQ(transmitter.switches.size(), 4u);
    EXPECT_EQ(transmitter.switches[2].line_us - transmitter.switches[1].line_us, 1000 * kMs);
    EXPECT_EQ(rig.tones_played(), 1);
    ASSERT_EQ(cuts.size(), c.status == 0 ? 0u : 1u);
    if (!cuts.empty()) {
      EXPECT_EQ(cuts[0].sent, "5");
    }
  }
}

// A lead as long as the time-out, or a rig that confirms the PTT on too late for a tone within
// it (or not at all), leaves no time for a tone: nothing is sent, and the PTT off is asked for
// at the time-out, not after it.
TEST(TimeOut, ALeadOrAConfirmationLongerThanTheTimeOutSendsNothing) {
  struct Case {
    int lead_ms;
    std::optional<std::int64_t> confirmed_after_ms;  // nullopt: never
  } cases[] = {{1500, 0}, {200, 900}, {200, 1500}, {200, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lead_ms) + " " +
                 std::to_string(c.confirmed_after_ms.value_or(-1)));
    ProgramRig rig;
    FakeTransmitter transmitter(rig.time);
    transmitter.key_confirmed_after_us =
        c.confirmed_after_ms ? std::optional(*c.confirmed_after_ms * kMs) : std::nullopt;
    const PttKeying keying{transmitter, c.lead_ms, 100};
    rig.ptt = &keying;
    rig.play.time_out_ms = 1000;
    std::vector<PlayOutcome> cuts;
    rig.start.cuts = &cuts;
    ASSERT_EQ(rig.run(sample_config(), {' ', '1', kEscKey}), kTimeOutStatus);
    EXPECT_EQ(rig.tones_played(), 0);
    ASSERT_EQ(transmitter.switches.size(), 4u);
    EXPECT_EQ(transmitter.switches[2].line_us - transmitter.switches[1].line_us, 1000 * kMs);
    EXPECT_EQ(transmitter.asked_late, 0);
    EXPECT_TRUE(transmitter.dropped_keys.empty());
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].sent, "");
  }
}

// The time-out alone changes nothing in a sequence that fits: the same writes at the same times.
TEST(TimeOut, ASequenceWithinItSoundsAsWithoutIt) {
  std::vector<TimedWrite> writes[2];
  for (int with = 0; with < 2; ++with) {
    ProgramRig rig;
    FakeTransmitter transmitter(rig.time);
    const PttKeying keying{transmitter, 200, 100};
    rig.ptt = &keying;
    if (with) rig.play.time_out_ms = 3000;
    ASSERT_EQ(rig.run(sample_config(), {' ', '1', '2', kEscKey}), 0);
    writes[with] = rig.bus.register_writes();
  }
  EXPECT_EQ(writes[0], writes[1]);
}

}  // namespace
}  // namespace taston

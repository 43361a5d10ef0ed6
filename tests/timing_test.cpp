// The sound of a sequence, recorded without a device, is exactly what a bare chip gives with
// every register write at the sample of its time by the sequence timing: each tone's key-on
// (tl + tp + 10) ms after the one before, a pause adding zp, rounded to the nearest sample.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sample_stream.h"
#include "audio/sync_renderer.h"
#include "chip/registers.h"
#include "console/pc_keys.h"
#include "fm/playback.h"
#include "main/card_screens.h"
#include "main/console_play_host.h"
#include "main/program.h"
#include "testing/program_rig.h"
#include "testing/sample_buffer.h"
#include "testing/sample_config.h"
#include "testing/slot_tables.h"
#include "testing/timing_reference.h"
#include "time/sample_time.h"

namespace taston {
namespace {
using namespace taston::test;

struct SequenceCase {
  const char* name;
  int tl_ms;
  int tp_ms;
  int zp_ms;
  const char* row;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

// A recording of the chip's sound without a device, made before the rig that plays into it.
struct RecordedSound {
  SampleBuffer sound;
  SyncRenderer renderer{sound};
};

// The card set up after its screen's key, then one slot played from where the line stands.
struct PlaybackRig : RecordedSound, ProgramRig {
  PlaybackRig() : ProgramRig({.sink = &renderer}), host(console), chip(bus, host) {
    vor(chip.table);
    keys.push(' ');
    initon(chip, console, env);
  }

  ConsolePlayHost host;
  FmChip chip;
};

class SequenceTiming : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceTiming, EveryWriteLandsOnTheSampleOfItsTime) {
  const SequenceCase& c = GetParam();
  PlaybackRig rig;
  const std::vector<TimedWrite> setup = rig.bus.register_writes();
  const ConfigTables tables = tables_with_row(3, c.row, {c.tl_ms, c.tp_ms, c.zp_ms});

  // A start between two samples, off the millisecond grid, so that the rounding of every later
  // time matters.
  const std::int64_t start_us = rig.time.now_us() + 37;
  rig.clock.advance_us(37);
  rig.time.resync();
  ASSERT_EQ(rig.time.now_us(), start_us);
  tonausg(rig.chip, tables, 3);
  const std::int64_t end_us = rig.time.now_us();
  rig.renderer.render_until_us(end_us + 300000);

  std::vector<TimedWrite> expected = setup;
  std::vector<std::int64_t> key_on_us;
  const std::int64_t expected_end_us = timing::append_sequence(
      expected, start_us, c.row, {c.tl_ms, c.tp_ms, c.zp_ms}, rig.chip.table, &key_on_us);
  EXPECT_EQ(end_us, expected_end_us);

  const std::vector<std::int16_t>& recorded = rig.sound.samples();
  const std::vector<std::int16_t> reference = timing::render(expected, recorded.size());
  EXPECT_EQ(timing::first_difference(recorded, reference), recorded.size());

  // One write a sample late is a different sound.
  ASSERT_GT(expected.size(), setup.size() + 3);
  std::vector<TimedWrite> one_late = expected;
  one_late[setup.size() + 2].time_us += 1000000 / kChipRateHz + 1;  // the first key-on
  EXPECT_LT(timing::first_difference(recorded, timing::render(one_late, recorded.size())),
            recorded.size());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SequenceTiming,
    ::testing::Values(SequenceCase{"SampleTimings", 100, 100, 1000, "089987654"},
                      SequenceCase{"PauseBetweenTones", 130, 270, 1500, "12P3"},
                      SequenceCase{"PausesFirstAndLast", 100, 1000, 2000, "PD*P#P"},
                      SequenceCase{"LongTonesShortSilences", 1000, 100, 1000, "A0B"},
                      SequenceCase{"StopsAtALowerCaseLetter", 100, 100, 1000, "12a3"},
                      SequenceCase{"PlaysTheFirst35Of37", 100, 100, 1000,
                                   "1234567890*#ABCD1234567890*#ABCD123"
                                   "45"}),
    [](const ::testing::TestParamInfo<SequenceCase>& param) {
      return std::string(param.param.name);
    });

// Timings given in milliseconds: the same exactness, each tone symbol tone + gap long.
struct ExactCase {
  const char* name;
  TimingOverrides given;
  timing::Timings reference;  // exact
  const char* row;
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class ExactTiming : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactTiming, EveryWriteLandsOnTheSampleOfItsTime) {
  const ExactCase& c = GetParam();
  PlaybackRig rig;
  const std::vector<TimedWrite> setup = rig.bus.register_writes();
  // The file's own timings, which the given ones replace.
  const ConfigTables tables = tables_with_row(3, c.row, {300, 400, 2000});
  const std::int64_t start_us = rig.time.now_us() + 37;
  rig.clock.advance_us(37);
  rig.time.resync();
  tonausg(rig.chip, tables, 3, nullptr, PlayOptions{.timing = c.given});
  const std::int64_t end_us = rig.time.now_us();
  rig.renderer.render_until_us(end_us + 300000);

  std::vector<TimedWrite> expected = setup;
  EXPECT_EQ(end_us,
            timing::append_sequence(expected, start_us, c.row, c.reference, rig.chip.table));
  const std::vector<std::int16_t>& recorded = rig.sound.samples();
  EXPECT_EQ(timing::first_difference(recorded, timing::render(expected, recorded.size())),
            recorded.size());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExactTiming,
    ::testing::Values(
        ExactCase{
            "FastDialling", {.tone_ms = 50, .gap_ms = 50}, {50, 50, 2000, true}, "0301234567"},
        ExactCase{"Shortest",
                  {.tone_ms = 20, .gap_ms = 20, .pause_ms = 100},
                  {20, 20, 100, true},
                  "1P2#"},
        ExactCase{"GapAloneKeepsTheFilesTone", {.gap_ms = 70}, {300, 70, 2000, true}, "*9"},
        ExactCase{"LongFirstTone",
                  {.tone_ms = 70, .gap_ms = 70, .first_tone_ms = 500},
                  {70, 70, 2000, true, 500},
                  "P#123"},
        ExactCase{"LongToneAlone", {.tone_ms = 3000}, {3000, 400, 2000, true}, "5"},
        ExactCase{"PauseAloneChangesNothingElse", {.pause_ms = 60000}, {300, 400, 60000}, "1P2"}),
    [](const ::testing::TestParamInfo<ExactCase>& param) { return std::string(param.param.name); });

// The reference itself: key-ons (tl + tp + 10) ms apart, a pause adding zp, and a sequence of
// nothing but pauses writing nothing.
TEST(TimingReference, KeyOnsFollowTheSequenceTiming) {
  DtmfTable table;
  vor(table);
  std::vector<TimedWrite> writes;
  std::vector<std::int64_t> key_on_us;
  const timing::Timings timings{120, 230, 1700};
  const std::int64_t end_us =
      timing::append_sequence(writes, 1000, "1P23", timings, table, &key_on_us);
  ASSERT_EQ(key_on_us.size(), 3u);
  EXPECT_EQ(key_on_us[0], 1000 + 5000);
  EXPECT_EQ(key_on_us[1] - key_on_us[0], (120 + 230 + 10) * 1000 + 1700 * 1000);
  EXPECT_EQ(key_on_us[2] - key_on_us[1], (120 + 230 + 10) * 1000);
  EXPECT_EQ(end_us, 1000 + 3 * (120 + 230 + 10) * 1000 + 1700 * 1000 + 10000);
  EXPECT_EQ(writes.size(), 18u);

  std::vector<TimedWrite> none;
  EXPECT_EQ(timing::append_sequence(none, 0, "PP", timings, table), 2 * 1700 * 1000 + 10000);
  EXPECT_TRUE(none.empty());
}

// With timings in milliseconds: key-ons tl + tp apart, each channel keyed tl, the first tone
// first_tl.
TEST(TimingReference, ExactTimingsKeepEachChannelsToneAndSilence) {
  DtmfTable table;
  vor(table);
  std::vector<TimedWrite> writes;
  std::vector<std::int64_t> key_on_us;
  const timing::Timings timings{
      .tl_ms = 50, .tp_ms = 40, .zp_ms = 700, .exact = true, .first_tl_ms = 200};
  const std::int64_t end_us =
      timing::append_sequence(writes, 1000, "1P23", timings, table, &key_on_us);
  ASSERT_EQ(key_on_us.size(), 3u);
  EXPECT_EQ(key_on_us[1] - key_on_us[0], (200 + 40 + 700) * 1000);
  EXPECT_EQ(key_on_us[2] - key_on_us[1], (50 + 40) * 1000);
  EXPECT_EQ(end_us, 1000 + (200 + 40 + 700 + 2 * (50 + 40) + 10) * 1000);
  // Each channel keyed off as long after its key-on as its tone lasts.
  std::vector<std::int64_t> on[2], off[2];
  for (const TimedWrite& w : writes) {
    for (int ch = 0; ch < 2; ++ch) {
      if (w.reg != Opl2::key_block_frequency(ch)) continue;
      ((w.value & Opl2::kKeyOn) ? on : off)[ch].push_back(w.time_us);
    }
  }
  for (int ch = 0; ch < 2; ++ch) {
    ASSERT_EQ(off[ch].size(), 3u);
    EXPECT_EQ(off[ch][0] - on[ch][0], 200000);
    EXPECT_EQ(off[ch][2] - on[ch][2], 50000);
    EXPECT_EQ(on[ch][2] - off[ch][1], 40000);
  }
}

// A whole run of the program, keys typed ahead, recorded without a device.
struct SessionRun : RecordedSound, ProgramRig {
  SessionRun() : ProgramRig({.sink = &renderer}) {}

  void run(std::initializer_list<int> key_codes) {
    ASSERT_EQ(ProgramRig::run(sample_config(), key_codes), 0);
    renderer.render_until_us(time.now_us() + 100000);
  }
};

timing::Session sample_session(std::vector<std::string> rows) {
  timing::Session session;
  session.rows = std::move(rows);
  session.timings = {100, 100, 1000};
  vor(session.table);
  return session;
}

// What the test of the built program relies on: for a run whose key times nobody knows, the
// search finds the times that reproduce the recording, and they are the true ones.
TEST(SessionFit, FindsTheTimesOfARun) {
  SessionRun run;
  run.run({' ', '5', 'J', '0', kEscKey});
  const std::vector<TimedWrite> writes = run.bus.register_writes();
  // The set-up's third register is the first 20h write (the probe's timer registers come before
  // it); the first sequence starts 1 ms before its first A0h write after the set-up.
  std::optional<std::int64_t> setup_us;
  std::optional<std::int64_t> sequence_us;
  for (const TimedWrite& w : writes) {
    if (!setup_us && w.reg == Opl2::kOperatorFlags + Opl2::modulator(0))
      setup_us = w.time_us - 5000;
    if (!sequence_us && w.reg == Opl2::frequency_low(0) && setup_us &&
        w.time_us > *setup_us + 44000) {
      sequence_us = w.time_us - 1000;
    }
  }
  ASSERT_TRUE(setup_us && sequence_us);

  const timing::SessionFit fit =
      timing::fit_session(run.sound.samples(), sample_session({"089987654", "ABCD", "0P11833"}));
  ASSERT_TRUE(fit.found) << fit.failure;
  EXPECT_LE(fit.first_sequence_us, *sequence_us);
  EXPECT_GT(fit.first_sequence_us + fit.first_sequence_range_us, *sequence_us);
  // Set-up times a few samples apart sound the same up to the first tone; the earliest is found.
  EXPECT_LE(fit.setup_us, *setup_us);
  EXPECT_GT(fit.setup_us + fit.setup_range_us + 100, *setup_us);
  EXPECT_EQ(fit.key_on_samples.size(), 9u + 4u + 6u);
  EXPECT_GT(fit.compared, static_cast<std::size_t>(sample_at_us(*sequence_us + 5000000)));
}

// The search does not make a wrong timing fit: a pause 1 ms longer, a silence 1 ms shorter or a
// symbol left out are told apart from the run.
TEST(SessionFit, NoOtherTimingFits) {
  SessionRun run;
  run.run({' ', 'J', '0', kEscKey});
  const std::vector<std::int16_t>& sound = run.sound.samples();
  timing::Session right = sample_session({"ABCD", "0P11833"});
  ASSERT_TRUE(timing::fit_session(sound, right).found);

  timing::Session longer_pause = right;
  longer_pause.timings.zp_ms += 1;
  EXPECT_FALSE(timing::fit_session(sound, longer_pause).found);
  timing::Session shorter_silence = right;
  shorter_silence.timings.tp_ms -= 1;
  EXPECT_FALSE(timing::fit_session(sound, shorter_silence).found);
  timing::Session other_rows = right;
  other_rows.rows = {"ABCD", "0P1833"};
  EXPECT_FALSE(timing::fit_session(sound, other_rows).found);
}

}  // namespace
}  // namespace taston

// Recordings at other rates than the chip's: the program's sound, resampled on its way to the
// file, must still be heard by a DTMF receiver as the row it played, every tone as long as in
// the chip's own recording to within one sample of the file's rate, and where it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "audio/opl_core.h"
#include "audio/recording.h"
#include "audio/sound_output.h"
#include "fm/playback.h"
#include "main/card_screens.h"
#include "ports/emulated_card.h"
#include "testing/console_rig.h"
#include "testing/dtmf_probe.h"
#include "testing/map_environment.h"
#include "testing/slot_tables.h"
#include "testing/temp_file.h"
#include "testing/tone_edges.h"
#include "testing/wav_file.h"
#include "time/sample_time.h"

namespace taston {
namespace {

using namespace taston::test;

struct Recording {
  int rate_hz = 0;
  std::vector<std::int16_t> samples;
};

// The rate comes from the file's own header, so the caller can check what was really written
// against the rate it asked for.
Recording read_recording(const std::string& path) {
  WavContents wav = read_wav(path);
  return {wav.info.samplerate, std::move(wav.samples)};
}

// Each of the sixteen DTMF symbols once, so symbol i of the row can be matched with tone i of a
// recording.
const std::string kRow = "123A456B789C*0#D";

// The card set up and kRow played with tones of tl_ms, recorded at rate_hz as the program does.
Recording play_and_record(int rate_hz, int tl_ms) {
  const std::string path = temp_path("rate_" + std::to_string(rate_hz));
  {
    // The output, card and chip live only in this block: they are destroyed before the file is
    // read back below, while the rig they refer to, declared first, goes last.
    ConsoleRig rig;
    SoundOptions options;
    options.use_device = false;
    options.wav_path = path;
    options.wav_rate_hz = rate_hz;
    std::string error;
    std::unique_ptr<SoundOutput> sound = SoundOutput::open(options, rig.time, error);
    // The empty recording returned here has rate 0, so the caller's rate assertions stop the test
    // before any samples are compared.
    if (!sound) {
      ADD_FAILURE() << error;
      return {};
    }
    EmulatedCard card(rig.time, *sound, std::nullopt);
    FmChip chip(card, rig.host);
    MapEnvironment env;
    vor(chip.table);
    // Queued before initon, since nothing can press a key while that call runs.
    rig.keys.push(' ');
    EXPECT_EQ(initon(chip, rig.console, env), 0);
    const ConfigTables tables = tables_with_row(9, kRow, {.tl_ms = tl_ms});
    tonausg(chip, tables, 9);
    // The end time is read only after tonausg has returned, so it lies behind the whole row.
    sound->finish(rig.time.now_us());
  }
  Recording recording = read_recording(path);
  unlink(path.c_str());
  return recording;
}

struct RateCase {
  int rate_hz;
  int tl_ms;
};

class RecordingRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(RecordingRate, SameSymbolsSameTonesWithinOneSample) {
  const RateCase c = GetParam();
  const Recording chip = play_and_record(kChipRateHz, c.tl_ms);
  const Recording resampled = play_and_record(c.rate_hz, c.tl_ms);
  ASSERT_EQ(chip.rate_hz, kChipRateHz);
  ASSERT_EQ(resampled.rate_hz, c.rate_hz);

  // As long as the chip's recording, to the sample.
  const double expected_frames = static_cast<double>(chip.samples.size()) * c.rate_hz / kChipRateHz;
  // For one second of the chip's sound at 8000 Hz, 7999 to 8001 frames pass.
  EXPECT_NEAR(static_cast<double>(resampled.samples.size()), expected_frames, 1.0);

  EXPECT_EQ(decode_dtmf(resampled.samples, c.rate_hz), kRow);

  const std::vector<ToneSpan> chip_tones = find_tones(chip.samples, chip.rate_hz);
  const std::vector<ToneSpan> tones = find_tones(resampled.samples, c.rate_hz);
  // Both counts are asserted, not just expected, because the loop below uses one index for both
  // tone lists and the row.
  ASSERT_EQ(chip_tones.size(), kRow.size());
  ASSERT_EQ(tones.size(), kRow.size());
  // The tolerance shrinks as the rate grows: 0.125 ms at 8000 Hz, about 0.005 ms at 192000 Hz.
  const double one_sample_s = 1.0 / c.rate_hz;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE(kRow[i]);
    EXPECT_NEAR(tones[i].end_s - tones[i].start_s, chip_tones[i].end_s - chip_tones[i].start_s,
                one_sample_s);
    // Equal lengths alone would let a recording pass with all its tones shifted.
    EXPECT_NEAR(tones[i].start_s, chip_tones[i].start_s, one_sample_s);
    // The level's tolerance is relative: against a chip tone of 1000 RMS, 980 to 1020 passes.
    EXPECT_NEAR(tones[i].level_rms, chip_tones[i].level_rms, chip_tones[i].level_rms * 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, RecordingRate,
                         ::testing::Values(RateCase{8000, 100}, RateCase{48000, 100},
                                           RateCase{8000, 130}, RateCase{11025, 100},
                                           RateCase{44100, 250}, RateCase{192000, 100}),
                         [](const ::testing::TestParamInfo<RateCase>& param_info) {
                           // Gives names such as 8000Hz_tl100. The tone length is needed in them
                           // because 8000 Hz occurs twice and googletest requires unique names.
                           return std::to_string(param_info.param.rate_hz) + "Hz_tl" +
                                  std::to_string(param_info.param.tl_ms);
                         });

// Both bounds are themselves accepted, their outer neighbours 7999 and 192001 refused, and text
// left over after a number, even one space, refuses the whole.
TEST(RecordingRate, OnlyTheChipsRateOrTelephoneToStudioRates) {
  struct Case {
    const char* text;
    bool taken;
  } cases[] = {{"49716", true},  {"8000", true},    {"192000", true}, {"48000", true},
               {"7999", false},  {"192001", false}, {"44.1k", false}, {"", false},
               {"-8000", false}, {"48000 ", false}};
  for (const Case& c : cases) {
    // Set afresh for each case, so a refused text can be shown to leave the caller's rate
    // untouched.
    int rate_hz = kChipRateHz;
    std::string error;
    EXPECT_EQ(parse_recording_rate(c.text, rate_hz, error), c.taken) << c.text;
    if (c.taken) {
      // Only reached for accepted texts; std::stoi would throw on the empty one.
      EXPECT_EQ(rate_hz, std::stoi(c.text));
    } else {
      EXPECT_EQ(rate_hz, kChipRateHz);
      EXPECT_NE(error.find("8000 to 192000"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace taston

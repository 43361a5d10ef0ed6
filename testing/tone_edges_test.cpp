#include "testing/tone_edges.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/opl_core.h"
#include "audio/sample_stream.h"
#include "audio/sync_renderer.h"
#include "chip/registers.h"
#include "testing/dtmf_probe.h"
#include "testing/sample_buffer.h"
#include "testing/tone_setup.h"
#include "time/sample_time.h"

namespace taston::test {
namespace {

constexpr int kPlayedRateHz = 48000;
constexpr std::size_t kLead = 1234;  // silence the server played before the stream

// Three tone pairs of 100 ms with 100 ms between them, at the chip rate.
std::vector<std::int16_t> three_tones() {
  SampleBuffer sound;
  SyncRenderer renderer(sound);
  set_up_sine_channels(renderer, 0);
  const std::uint8_t rows[3][2] = {{0x95, 0x33}, {0xF5, 0x33}, {0x31, 0x36}};
  std::int64_t t_us = 50000;
  for (const auto& row : rows) {
    renderer.write_register(t_us, Opl2::frequency_low(0), row[0]);
    renderer.write_register(t_us, Opl2::frequency_low(1), 0x6F);
    renderer.write_register(t_us, Opl2::key_block_frequency(0), row[1]);
    renderer.write_register(t_us + 2000, Opl2::key_block_frequency(1), 0x37);
    renderer.write_register(t_us + 102000, Opl2::key_block_frequency(0),
                            row[1] & Opl2::kBlockFrequencyHigh);
    renderer.write_register(t_us + 104000, Opl2::key_block_frequency(1), 0x17);
    t_us += 210000;
  }
  renderer.render_until_us(t_us + 100000);
  return sound.samples();
}

// What a server playing it at 48 kHz would have recorded, after some silence of its own.
std::vector<std::int16_t> played(const std::vector<std::int16_t>& stream) {
  std::vector<std::int16_t> out(kLead, 0);
  const std::vector<std::int16_t> resampled = resample(stream, kChipRateHz, kPlayedRateHz);
  out.insert(out.end(), resampled.begin(), resampled.end());
  return out;
}

// The sample of the played sound in the middle of the second tone (the product needs 64 bits).
std::size_t inside_second_tone() {
  return kLead + static_cast<std::size_t>(std::int64_t{260000 + 50000} * kPlayedRateHz / 1000000);
}

TEST(ToneEdges, TheSameTonesAtAnotherRateHaveTheSameEdges) {
  const std::vector<std::int16_t> stream = three_tones();
  const std::vector<std::int16_t> server = played(stream);
  const auto reference = find_tones(stream, kChipRateHz);
  const auto heard = find_tones(server, kPlayedRateHz);
  ASSERT_EQ(reference.size(), 3u);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_NEAR(reference[0].end_s - reference[0].start_s, 0.104, 0.003);  // with the release
  const EdgeComparison edges = compare_edges(reference, heard);
  EXPECT_TRUE(edges.same_count);
  EXPECT_NEAR(edges.offset_ms, 1000.0 * kLead / kPlayedRateHz, 0.01);
  EXPECT_LT(edges.max_deviation_ms, 0.005);
  EXPECT_TRUE(find_dropouts(stream, kChipRateHz, reference).empty());
  EXPECT_TRUE(find_dropouts(server, kPlayedRateHz, heard).empty());
}

struct Fault {
  const char* name;
  int inserted_silence;  // samples of silence put in the middle of the second tone
  int dropped;           // samples taken out there
  bool dropout;          // whether it shows as a dropout of its own
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class ToneEdgesFault : public ::testing::TestWithParam<Fault> {};

// Any sample a server inserts or drops moves the later edges; a gap of a millisecond is also a
// dropout inside its tone.
TEST_P(ToneEdgesFault, IsFound) {
  const Fault& f = GetParam();
  const std::vector<std::int16_t> stream = three_tones();
  std::vector<std::int16_t> server = played(stream);
  const auto at = server.begin() + static_cast<std::ptrdiff_t>(inside_second_tone());
  server.erase(at, at + f.dropped);
  server.insert(server.begin() + static_cast<std::ptrdiff_t>(inside_second_tone()),
                static_cast<std::size_t>(f.inserted_silence), 0);
  const auto heard = find_tones(server, kPlayedRateHz);
  const EdgeComparison edges = compare_edges(find_tones(stream, kChipRateHz), heard);
  ASSERT_TRUE(edges.same_count);
  const double moved_ms = 1000.0 * (f.inserted_silence + f.dropped) / kPlayedRateHz;
  EXPECT_GT(edges.max_deviation_ms, 0.01);
  EXPECT_NEAR(edges.max_deviation_ms, moved_ms, 0.6 * moved_ms);
  EXPECT_EQ(!find_dropouts(server, kPlayedRateHz, heard).empty(), f.dropout);
}

INSTANTIATE_TEST_SUITE_P(Faults, ToneEdgesFault,
                         ::testing::Values(Fault{"OneSampleOfSilence", 1, 0, false},
                                           Fault{"AMillisecondOfSilence", 48, 0, true},
                                           Fault{"ThreeSamplesDropped", 0, 3, false}),
                         [](const ::testing::TestParamInfo<Fault>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace taston::test

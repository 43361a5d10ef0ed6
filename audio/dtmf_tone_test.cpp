#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "audio/sync_renderer.h"
#include "chip/registers.h"
#include "testing/dtmf_probe.h"
#include "testing/sample_buffer.h"
#include "testing/tone_setup.h"
#include "time/sample_time.h"

namespace taston {
namespace {
using namespace taston::test;

// Three symbols' frequency registers, written here as the chip takes them (the DTMF table lies
// above the chip, in fm/); the frequencies follow from F-number and block alone. The whole
// table is heard through the playback in tests/sound_test.cpp.
struct ToneCase {
  char symbol;
  std::uint8_t a0, b0, a1, b1;  // channel 0 and 1 frequency registers, key-on set
  double low_hz, high_hz;       // what the registers give
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.symbol; }

class DtmfTone : public testing::TestWithParam<ToneCase> {};

// 100 ms of the tone pair, then 100 ms of silence, as a sequence plays it.
TEST_P(DtmfTone, DecodesAndHasItsFrequencies) {
  const ToneCase& c = GetParam();
  constexpr std::int64_t kOnUs = 10000;
  constexpr std::int64_t kOffUs = kOnUs + 100000;
  SampleBuffer buffer;
  SyncRenderer renderer(buffer);
  set_up_sine_channels(renderer, 0);
  renderer.write_register(kOnUs, Opl2::frequency_low(0), c.a0);
  renderer.write_register(kOnUs, Opl2::frequency_low(1), c.a1);
  renderer.write_register(kOnUs, Opl2::key_block_frequency(0), c.b0);
  renderer.write_register(kOnUs, Opl2::key_block_frequency(1), c.b1);
  renderer.write_register(kOffUs, Opl2::key_block_frequency(0), c.b0 & Opl2::kBlockFrequencyHigh);
  renderer.write_register(kOffUs, Opl2::key_block_frequency(1), c.b1 & Opl2::kBlockFrequencyHigh);
  renderer.render_until_us(kOffUs + 100000);

  EXPECT_EQ(decode_dtmf(buffer.samples(), kChipRateHz), std::string(1, c.symbol));

  const std::span<const std::int16_t> tone(buffer.samples().data() + sample_at_us(kOnUs),
                                           buffer.samples().data() + sample_at_us(kOffUs));
  EXPECT_NEAR(measure_frequency_hz(tone, kChipRateHz, 650, 1000), c.low_hz, 0.5);
  EXPECT_NEAR(measure_frequency_hz(tone, kChipRateHz, 1150, 1700), c.high_hz, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Symbols, DtmfTone,
                         testing::Values(ToneCase{'1', 0x95, 0x33, 0x1B, 0x37, 695.6, 1206.2},
                                         ToneCase{'#', 0x6C, 0x36, 0xCC, 0x37, 940.7, 1474.7},
                                         ToneCase{'D', 0x6C, 0x36, 0x19, 0x3A, 940.7, 1629.5}),
                         [](const testing::TestParamInfo<ToneCase>& param) {
                           return param.param.symbol == '#' ? std::string("Hash")
                                                            : std::string(1, param.param.symbol);
                         });

TEST(DtmfProbe, SilenceHoldsNoSymbol) {
  const std::vector<std::int16_t> silence(kChipRateHz / 2, 0);
  EXPECT_EQ(decode_dtmf(silence, kChipRateHz), "");
}

// A single tone is not a symbol, however loud.
TEST(DtmfProbe, SingleToneHoldsNoSymbol) {
  std::vector<std::int16_t> tone(kChipRateHz / 4);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<std::int16_t>(
        8000 * std::sin(2 * std::numbers::pi * 697.0 * static_cast<double>(i) / kChipRateHz));
  }
  EXPECT_EQ(decode_dtmf(tone, kChipRateHz), "");
}

TEST(DtmfProbe, MeasuresASynthesizedSine) {
  const double frequency_hz = 1000.3;
  std::vector<std::int16_t> tone(kChipRateHz / 10);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<std::int16_t>(
        std::lround(8000 * std::sin(2 * std::numbers::pi * frequency_hz * static_cast<double>(i) /
                                    kChipRateHz)));
  }
  EXPECT_NEAR(measure_frequency_hz(tone, kChipRateHz, 900, 1100), frequency_hz, 0.05);
}

// Resampling keeps a tone's frequency and level: 1 kHz at 49716 Hz becomes 1 kHz at 8000 Hz.
TEST(DtmfProbe, ResamplingKeepsFrequencyAndLevel) {
  std::vector<std::int16_t> tone(kChipRateHz / 5);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<std::int16_t>(std::lround(
        10000 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / kChipRateHz)));
  }
  const std::vector<std::int16_t> telephone = resample(tone, kChipRateHz, kTelephoneRateHz);
  ASSERT_EQ(telephone.size(), tone.size() * kTelephoneRateHz / kChipRateHz);
  EXPECT_NEAR(measure_frequency_hz(telephone, kTelephoneRateHz, 900, 1100), 1000.0, 0.05);
  int peak = 0;
  for (std::size_t i = 100; i + 100 < telephone.size(); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(telephone[i])));
  }
  EXPECT_NEAR(peak, 10000, 100);
}

}  // namespace
}  // namespace taston

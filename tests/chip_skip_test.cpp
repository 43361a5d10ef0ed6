// The silent chip skipped in closed form against the full synthesis: the same samples and the
// same whole state for any length of silence, from the states the program reaches and from
// register variants, and the same sound from the tone that follows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/noise_jump.h"
#include "audio/opl_core.h"
#include "fm/dtmf_table.h"
#include "testing/timing_reference.h"
#include "testing/tone_setup.h"

namespace taston {
namespace {

using namespace taston::test;

struct Write16 {
  std::uint16_t reg;
  std::uint8_t value;
};

std::vector<std::int16_t> generate(OplCore& chip, std::size_t count) {
  std::vector<std::int16_t> out(count);
  chip.generate(out.data(), count);
  return out;
}

// Where two images first differ, for the failure message.
std::string first_difference(const std::vector<std::byte>& a, const std::vector<std::byte>& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return "first at byte " + std::to_string(i);
  }
  return "none";
}

using timing::first_difference;

// Each DTMF symbol's register values as the program writes them.
DtmfTable dtmf_table() {
  DtmfTable table;
  vor(table);
  return table;
}

void key_on(OplCore& chip, const DtmfTable& table, int symbol) {
  chip.write(0xA0, table.byte1[symbol]);
  chip.write(0xA1, table.byte3[symbol]);
  chip.write(0xB0, table.byte2[symbol]);
  chip.write(0xB1, table.byte4[symbol]);
}

void key_off(OplCore& chip, const DtmfTable& table, int symbol) {
  chip.write(0xB0, table.aus1[symbol]);
  chip.write(0xB1, table.aus2[symbol]);
}

// The full path, one sample at a time until the chip is silent; false if it never is.
bool run_until_silent(OplCore& chip, std::size_t limit = 40000) {
  std::int16_t sample;
  for (std::size_t i = 0; i < limit && !chip.silent(); ++i) chip.generate(&sample, 1);
  return chip.silent();
}

// From start, n samples in one call on each path; then a tone and its release, sample for
// sample. skip_expected: whether the skip covers this state (else both take the full path).
void expect_same_from(const OplCore& start, std::size_t n, const std::string& what,
                      bool skip_expected = true) {
  SCOPED_TRACE(what + ", " + std::to_string(n) + " samples of silence");
  OplCore full(start, ChipPath::full);
  OplCore skip(start, ChipPath::skip_silence);
  ASSERT_EQ(skip.path(), ChipPath::skip_silence) << OplCore::skip_check_report();
  const std::uint64_t skipped_before = skip.skipped_samples();
  const std::vector<std::int16_t> full_silence = generate(full, n);
  const std::vector<std::int16_t> skip_silence = generate(skip, n);
  ASSERT_EQ(skip_silence, full_silence)
      << "first at " << first_difference(skip_silence, full_silence);
  ASSERT_TRUE(skip.state_image() == full.state_image())
      << first_difference(skip.state_image(), full.state_image());
  const bool skipped = skip.skipped_samples() - skipped_before == n;
  EXPECT_EQ(skipped, skip_expected && n >= 8);

  const DtmfTable table = dtmf_table();
  for (OplCore* chip : {&full, &skip}) key_on(*chip, table, 5);
  const std::vector<std::int16_t> full_tone = generate(full, 2500);
  const std::vector<std::int16_t> skip_tone = generate(skip, 2500);
  ASSERT_EQ(skip_tone, full_tone) << "first at " << first_difference(skip_tone, full_tone);
  for (OplCore* chip : {&full, &skip}) key_off(*chip, table, 5);
  const std::vector<std::int16_t> full_release = generate(full, 2000);
  const std::vector<std::int16_t> skip_release = generate(skip, 2000);
  ASSERT_EQ(skip_release, full_release);
  EXPECT_TRUE(skip.state_image() == full.state_image());
}

// The program's set-up list, a symbol's tone of tone_samples, its release to silence.
OplCore silent_after_symbol(int symbol, std::size_t tone_samples,
                            std::span<const Write16> variant = {}, bool falls_silent = true) {
  OplCore chip(ChipPath::full);
  write_all(chip, kSineChannel0);
  write_all(chip, kSineChannel1);
  for (const Write16& w : variant) chip.write_opl3(w.reg, w.value);
  const DtmfTable table = dtmf_table();
  key_on(chip, table, symbol);
  generate(chip, tone_samples);
  key_off(chip, table, symbol);
  EXPECT_EQ(run_until_silent(chip), falls_silent);
  return chip;
}

TEST(ChipSkip, AgreesWithTheLibraryAtStartUp) {
  EXPECT_TRUE(OplCore::skip_verified()) << OplCore::skip_check_report();
  EXPECT_EQ(OplCore(ChipPath::skip_silence).path(), ChipPath::skip_silence);
  EXPECT_EQ(OplCore(ChipPath::full).path(), ChipPath::full);
}

// Silence is not zero: the sine slots keep their sign bit, and the skip has to give it.
TEST(ChipSkip, SilenceCarriesTheSignBits) {
  OplCore skip = silent_after_symbol(1, 4971);
  const std::vector<std::int16_t> silence = generate(skip, 8561);
  int counts[3] = {};
  for (std::int16_t s : silence) {
    ASSERT_TRUE(s == 0 || s == -1 || s == -2) << s;
    ++counts[-s];
  }
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[2], 0);
}

// One length of silence after another from the set-up list's silence: short ones below and
// above the skip's threshold, vibrato (1024) and tremolo (64 x 210) steps, the timer's wrap at
// 65536.
TEST(ChipSkip, LengthsOfSilence) {
  const OplCore start = silent_after_symbol(1, 4971);
  for (std::size_t n :
       {1,    2,    3,    7,    8,     9,     10,    63,    64,    65,    1023,  1024,
        1025, 8191, 8192, 8193, 13439, 13440, 13441, 65535, 65536, 65537, 200003}) {
    expect_same_from(start, n, "after symbol 1");
  }
}

// The noise generator's period (2^23 - 1) and one either side, on one full-path run.
TEST(ChipSkip, NoisePeriod) {
  const OplCore start = silent_after_symbol(9, 4971);
  OplCore full(start, ChipPath::full);
  std::size_t done = 0;
  for (std::size_t n : {(1u << 23) - 2, (1u << 23) - 1, 1u << 23}) {
    generate(full, n - done);
    done = n;
    OplCore skip(start, ChipPath::skip_silence);
    generate(skip, n);
    EXPECT_EQ(skip.skipped_samples(), n);
    ASSERT_TRUE(skip.state_image() == full.state_image())
        << n << ": " << first_difference(skip.state_image(), full.state_image());
    expect_same_from(skip, 9, "after " + std::to_string(n));
  }
}

// Every symbol released after tones of several lengths: the silence begins at other envelope
// clock phases and other phases of the slots.
TEST(ChipSkip, AfterEachSymbol) {
  for (int symbol = 0; symbol < 16; ++symbol) {
    for (std::size_t tone : {700, 4971, 9943}) {
      const OplCore start = silent_after_symbol(symbol, tone);
      expect_same_from(start, 4000,
                       "symbol " + std::to_string(symbol) + ", tone " + std::to_string(tone));
    }
  }
}

// Silence entered at many phases of the envelope clock, the tremolo and the vibrato: tones that
// end a sample apart, then further apart, with vibrato and tremolo on.
TEST(ChipSkip, SilenceEnteredAtManyTimerPhases) {
  constexpr Write16 kVibratoTremolo[] = {
      {0xBD, 0xC0}, {0x20, 0xC1}, {0x23, 0xC1}, {0x21, 0xC1}, {0x24, 0xC1}};
  for (std::size_t extra = 0; extra < 2100; extra += extra < 16 ? 1 : 97) {
    const OplCore start = silent_after_symbol(3, 4971 + extra, kVibratoTremolo);
    expect_same_from(start, 2222, "tone longer by " + std::to_string(extra));
  }
}

struct Variant {
  const char* name;
  std::vector<Write16> writes;
  bool skip_covers = true;
  bool falls_silent = true;
};

// Register variants written after the set-up list, before the tone.
TEST(ChipSkip, RegisterVariants) {
  const std::vector<Variant> variants = {
      {"deep tremolo and vibrato", {{0xBD, 0xC0}, {0x20, 0xC1}, {0x23, 0xC1}, {0x24, 0xC1}}},
      {"shallow tremolo and vibrato", {{0xBD, 0x00}, {0x20, 0xC1}, {0x23, 0xC1}, {0x24, 0xC1}}},
      {"vibrato on the modulator only", {{0xBD, 0x40}, {0x20, 0x41}}},
      {"half sine", {{0xE0, 0x01}, {0xE3, 0x01}, {0xE4, 0x01}}},
      {"absolute sine", {{0xE0, 0x02}, {0xE3, 0x02}, {0xE4, 0x02}}},
      {"quarter sine", {{0xE0, 0x03}, {0xE3, 0x03}, {0xE1, 0x03}, {0xE4, 0x03}}},
      {"key scale level", {{0x43, 0xC0}, {0x44, 0x80}, {0x40, 0x7F}}},
      {"key scale rate, other multiples", {{0x20, 0x1F}, {0x23, 0x1C}, {0x24, 0x0A}}},
      {"sustained envelope type", {{0x23, 0x21}, {0x24, 0x21}}},
      {"note select", {{0x08, 0x40}}},
      {"feedback on a sine modulator", {{0xC0, 0x0E}}, false},
      {"feedback on a sine carrier only", {{0xC0, 0x0F}, {0xE0, 0x01}}},
      {"feedback on a half-sine modulator", {{0xC0, 0x0A}, {0xE0, 0x01}}},
      {"additive channels", {{0xC0, 0x01}, {0xC1, 0x01}}},
      {"rhythm mode", {{0xBD, 0x20}}, false, false},
      {"OPL3: waveforms 4 to 7",
       {{0x105, 0x01}, {0xE0, 0x04}, {0xE3, 0x06}, {0xE1, 0x07}, {0xE4, 0x05}}},
      {"OPL3: one channel on the left output only", {{0x105, 0x01}, {0xC0, 0x10}, {0xC1, 0x20}}},
      {"OPL3: the second bank sounding too",
       {{0x105, 0x01},
        {0x121, 0x41},
        {0x124, 0x01},
        {0x161, 0xAA},
        {0x164, 0xAA},
        {0x181, 0x7B},
        {0x184, 0x7B},
        {0x1E4, 0x04},
        {0x1C1, 0x31},
        {0x1A1, 0x6F},
        {0x1B1, 0x37}}},
      {"OPL3: four operators on channels 0 and 3",
       {{0x105, 0x01},
        {0x104, 0x01},
        {0x28, 0x01},
        {0x2B, 0x02},
        {0x68, 0xA0},
        {0x6B, 0xA0},
        {0x88, 0x7B},
        {0x8B, 0x7B},
        {0xE8, 0x06},
        {0xC3, 0x01}}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    const OplCore start = silent_after_symbol(7, 4971, v.writes, v.falls_silent);
    for (std::size_t n : {9, 3001}) expect_same_from(start, n, v.name, v.skip_covers);
  }
  // Every frequency multiple, vibrato on.
  for (std::uint8_t multiple = 0; multiple < 16; ++multiple) {
    const Write16 writes[] = {{0xBD, 0x40},
                              {0x20, static_cast<std::uint8_t>(0x40 | multiple)},
                              {0x23, static_cast<std::uint8_t>(0x40 | (15 - multiple))}};
    const OplCore start = silent_after_symbol(2, 997, writes);
    expect_same_from(start, 9000, "multiple " + std::to_string(multiple));
  }
}

// Registers written while the chip is silent leave it silent; the skip takes them as they are.
TEST(ChipSkip, WritesDuringSilence) {
  OplCore start = silent_after_symbol(4, 4971);
  start.write(0xE3, 0x03);  // a waveform that drops the sign
  start.write(0xA0, 0x00);  // a phase that stands still
  start.write(0xBD, 0xC0);
  start.write(0x23, 0xC1);
  ASSERT_TRUE(start.silent());
  expect_same_from(start, 5000, "waveform and frequency written in silence");
}

TEST(ChipSkip, PowerOnSilence) {
  const OplCore start(ChipPath::full);
  expect_same_from(start, 20000, "power-on state");
}

TEST(NoiseJump, MatchesStepping) {
  std::uint32_t stepped = 0x306600;
  for (std::uint64_t n = 0; n < 70000; ++n) {
    ASSERT_EQ(noise_after(0x306600, n), stepped) << n;
    stepped = noise_step(stepped);
  }
  std::uint32_t x = 0x306600;
  for (std::uint64_t n = 0; n < (1u << 23) - 1; ++n) x = noise_step(x);
  EXPECT_EQ(x, 0x306600u);  // the period
  EXPECT_EQ(noise_after(0x306600, (1u << 23) - 1), 0x306600u);
  EXPECT_EQ(noise_after(0x306600, 1u << 23), noise_step(0x306600));
  EXPECT_EQ(noise_after(0x12345, 5'000'000'000ull),
            noise_after(noise_after(0x12345, 2'500'000'000ull), 2'500'000'000ull));
}

TEST(ChipPathSetting, FullOrDefault) {
  ChipPath path = ChipPath::full;
  EXPECT_TRUE(chip_path_from_setting(nullptr, path));
  EXPECT_EQ(path, ChipPath::skip_silence);
  EXPECT_TRUE(chip_path_from_setting("full", path));
  EXPECT_EQ(path, ChipPath::full);
  EXPECT_TRUE(chip_path_from_setting("", path));
  EXPECT_EQ(path, ChipPath::skip_silence);
  EXPECT_FALSE(chip_path_from_setting("fast", path));
}

}  // namespace
}  // namespace taston

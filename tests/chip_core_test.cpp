// The program's own OPL2 core against the library's full synthesis (Nuked OPL3 in its OPL2
// mode), sample for sample: the program's set-up and every DTMF symbol at many tone and pause
// lengths, releases begun at many phases of the envelope timer, long silences (timer wraps, the
// noise generator's period), every OPL2 register and what the library does with each, rhythm
// mode, and random register streams with random timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "chip/set_up.h"
#include "chip/sound.h"
#include "fm/dtmf_table.h"
#include "opl2/chip.h"
#include "opl2/noise_jump.h"
#include "testing/chip_pair.h"
#include "testing/tone_setup.h"

namespace taston {
namespace {

using namespace taston::test;

// The data writes of one register write as the program makes them are 2 ms apart.
constexpr std::size_t kWriteGap = 99;

// One byte addresses a register, as the OPL2 has a single bank of 256. The members stand in the
// order (reg, value) that the brace lists below rely on.
struct Write {
  std::uint8_t reg;
  std::uint8_t value;
};

// By the use made of the table below, byte1 and byte3 hold the low frequency bytes of channels 0
// and 1, byte2 and byte4 their key-on values, aus1 and aus2 their key-off values, each indexed by
// symbol.
DtmfTable dtmf_table() {
  DtmfTable table;
  vor(table);
  return table;
}

// generate returns -1 when both sides gave the same samples. ASSERT_EQ returns from the enclosing
// function on a failure, so the macro fits only functions returning void, and a failure inside a
// helper ends that helper while its caller goes on. The message is built only on failure, so the
// string concatenations passed as what cost nothing in a passing run.
#define EXPECT_SAME(pair, count, what)                               \
  do {                                                               \
    const std::int64_t at = (pair).generate(count);                  \
    ASSERT_EQ(at, -1) << (what) << ": " << (pair).last_difference(); \
  } while (0)

// No samples are generated between these writes, so after set_up on a new pair the sample count is
// still 0 and a test can reckon the time of later writes from there.
void set_up(ChipPair& pair) {
  for (const RegisterValue& w : kChipSetUp) pair.write(w.reg, w.value);
}

// A symbol as the program plays it: both frequencies, both keys, the tone, both keys off.
void play_symbol(ChipPair& pair, const DtmfTable& table, int symbol, std::size_t tone,
                 std::size_t pause, const std::string& what) {
  // The low frequency bytes go first: the key-on write carries the block and the top F-number
  // bits, so the channel's whole frequency is in place when its key goes down.
  const Write writes[] = {{Opl2::frequency_low(0), table.byte1[symbol]},
                          {Opl2::frequency_low(1), table.byte3[symbol]},
                          {Opl2::key_block_frequency(0), table.byte2[symbol]},
                          {Opl2::key_block_frequency(1), table.byte4[symbol]}};
  // The gap after each write is part of the key's time. Channel 0 is keyed on for 99 + 99 + tone
  // samples and channel 1 for 99 + tone + 99, so both sound for tone + 198. A tone of 1 therefore
  // means 199 samples, about 4 ms at the OPL2's 49716 Hz.
  for (const Write& w : writes) {
    pair.write(w.reg, w.value);
    EXPECT_SAME(pair, kWriteGap, what + ", keying on");
  }
  EXPECT_SAME(pair, tone, what + ", tone");
  // The keys go up in the order they went down, one gap apart, which keeps the two channels' key
  // times equal. On return channel 0 has been released for 198 + pause samples and channel 1 for
  // 99 + pause.
  pair.write(Opl2::key_block_frequency(0), table.aus1[symbol]);
  EXPECT_SAME(pair, kWriteGap, what + ", key off");
  pair.write(Opl2::key_block_frequency(1), table.aus2[symbol]);
  EXPECT_SAME(pair, pause, what + ", pause");
}

// Samples until the core is silent (at most limit), compared on the way.
void run_until_silent(ChipPair& pair, std::size_t limit, const std::string& what) {
  // Silence is looked for every 16 samples, so the run may go up to 15 samples into it. Reaching
  // the limit is not reported here: a test that needs silence has to check silent() itself. With
  // the chip already silent, nothing is generated.
  for (std::size_t n = 0; n < limit && !pair.core().silent(); n += 16) {
    EXPECT_SAME(pair, 16, what + ", release");
  }
}

TEST(ChipCore, EverySymbolAtManyToneAndPauseLengths) {
  const DtmfTable table = dtmf_table();
  // Tone and pause lengths in samples: from 1 ms to 1 s, and odd ones that end the tone in the
  // attack, at other envelope steps and other tremolo and vibrato positions.
  const std::size_t tones[] = {1, 50, 99, 497, 1000, 4971, 9943, 24858};
  const std::size_t pauses[] = {0, 1, 37, 497, 1390, 4971};
  for (int symbol = 0; symbol < 16; ++symbol) {
    // One pair serves all 48 combinations of a symbol, so envelopes, phases and timers carry over
    // from one tone to the next. With pause 0 a channel is off for four gaps, 396 samples, before
    // it is keyed on again, which can catch it still in its release.
    ChipPair pair;
    set_up(pair);
    for (std::size_t tone : tones) {
      for (std::size_t pause : pauses) {
        play_symbol(pair, table, symbol, tone, pause,
                    "symbol " + std::to_string(symbol) + ", tone " + std::to_string(tone) +
                        ", pause " + std::to_string(pause));
      }
    }
  }
}

// Key-offs a sample apart and further apart, with vibrato and tremolo on: the release begins at
// every phase of the envelope timer's steps.
TEST(ChipCore, ReleaseAtManyTimerPhases) {
  const DtmfTable table = dtmf_table();
  // 0xC0 sets both depth bits and leaves rhythm mode off. 0xC1 turns on tremolo and vibrato with
  // multiple 1 and clears the sustain and key scale rate bits of the slot.
  const Write vibrato_tremolo[] = {{Opl2::kRhythm, 0xC0},
                                   {Opl2::kOperatorFlags + Opl2::modulator(0), 0xC1},
                                   {Opl2::kOperatorFlags + Opl2::carrier(0), 0xC1},
                                   {Opl2::kOperatorFlags + Opl2::modulator(1), 0xC1},
                                   {Opl2::kOperatorFlags + Opl2::carrier(1), 0xC1}};
  for (bool modulated : {false, true}) {
    // The step is 1 up to 70 and 97 from there: 0, 1, ... 69, 70, 167, 264 and so on to 2010,
    // which makes 91 lengths, run once plain and once modulated.
    for (std::size_t extra = 0; extra < 2100; extra += extra < 70 ? 1 : 97) {
      // A new pair for each length fixes the phase of the release: channel 0's key goes up after 4
      // x 99 + 4971 + extra samples, so one more in extra moves it by exactly one sample against
      // the timer. A pair kept over the loop would lose that relation.
      ChipPair pair;
      set_up(pair);
      if (modulated) {
        for (const Write& w : vibrato_tremolo) pair.write(w.reg, w.value);
      }
      const std::string what = std::string(modulated ? "vibrato and tremolo, " : "") +
                               "tone longer by " + std::to_string(extra);
      play_symbol(pair, table, 3, 4971 + extra, 0, what);
      run_until_silent(pair, 40000, what);
      // run_until_silent ends quietly at its limit, so this check is what tells a release that
      // never finished from one that did.
      EXPECT_TRUE(pair.core().silent()) << what;
      EXPECT_SAME(pair, 3000, what + ", silence");
    }
  }
}

// Silences of many lengths, each then a tone: the timer's wrap at 65536, tremolo (64 x 210) and
// vibrato (1024 x 8) steps.
TEST(ChipCore, LengthsOfSilence) {
  const DtmfTable table = dtmf_table();
  // The lengths lie on and one to either side of the steps: 13440 is 64 x 210 and 8192 is 1024 x
  // 8. The last, 200003, takes the 16-bit timer through its range more than three times in one
  // call.
  for (std::size_t n : {1,    2,    3,    7,    8,     9,     63,    64,    65,    1023,  1024,
                        1025, 8191, 8192, 8193, 13439, 13440, 13441, 65535, 65536, 65537, 200003}) {
    ChipPair pair;
    set_up(pair);
    play_symbol(pair, table, 1, 4971, 0, "before");
    run_until_silent(pair, 40000, "before");
    // The core's count must grow by exactly n. Equal samples alone would not show that the core
    // treated the whole run as silence.
    const std::uint64_t silent_before = pair.core().silent_samples();
    EXPECT_SAME(pair, n, std::to_string(n) + " samples of silence");
    EXPECT_EQ(pair.core().silent_samples() - silent_before, n);
    // A tone at the end brings out state that silence hides: a timer, tremolo, vibrato or phase
    // position carried wrongly through the n samples would alter the sound that follows.
    play_symbol(pair, table, 5, 2500, 2000, "after " + std::to_string(n));
  }
}

// The noise generator's period (2^23 - 1) and one either side, in closed form; then rhythm mode,
// whose hi-hat and snare take the noise bit: the noise was carried through the silence exactly.
TEST(ChipCore, NoisePeriodThenRhythm) {
  // The key bits of channels 7 and 8 stay clear (0x09 and 0x0D lack 0x20), so it is the rhythm
  // register that starts the drums. It comes last, when levels, rates and frequencies are set:
  // 0x3F is the rhythm mode bit 0x20 with the five drum keys 0x1F.
  const Write drums[] = {{Opl2::kOperatorFlags + Opl2::modulator(7), 0x01},
                         {Opl2::kLevels + Opl2::modulator(7), 0x00},
                         {Opl2::kAttackDecay + Opl2::modulator(7), 0xF0},
                         {Opl2::kSustainRelease + Opl2::modulator(7), 0x07},
                         {Opl2::kOperatorFlags + Opl2::carrier(7), 0x01},
                         {Opl2::kLevels + Opl2::carrier(7), 0x00},
                         {Opl2::kAttackDecay + Opl2::carrier(7), 0xF0},
                         {Opl2::kSustainRelease + Opl2::carrier(7), 0x07},
                         {Opl2::frequency_low(7), 0x57},
                         {Opl2::key_block_frequency(7), 0x09},
                         {Opl2::frequency_low(8), 0x21},
                         {Opl2::key_block_frequency(8), 0x0D},
                         {Opl2::kRhythm, 0x3F}};
  // The three lengths are 8388606, 8388607 and 8388608. After the middle one the noise is back at
  // its starting value; the timer, counted modulo 65536, stands at 65534, 65535 and 0.
  for (std::size_t n : {(1u << 23) - 2, (1u << 23) - 1, 1u << 23}) {
    // The core is taken straight from construction, with no register written, so its counters
    // start at their initial values and the expected ones follow from n alone.
    opl2::Chip core;
    std::vector<std::int16_t> silence(n);
    core.generate(silence.data(), n);
    EXPECT_EQ(core.counters().noise, noise_after(0x306600, n));
    EXPECT_EQ(core.counters().timer, n & 0xFFFF);
  }
  // On the library too, once (the longest run of the tests: 2^23 samples).
  ChipPair pair;
  // The pair has had no writes either, so the long silence is that of the power-on state and the
  // drum writes are the first it gets.
  EXPECT_SAME(pair, 1u << 23, "silence of 2^23 samples");
  for (const Write& w : drums) pair.write(w.reg, w.value);
  EXPECT_SAME(pair, 20000, "drums after the silence");
}

// The writes are applied in list order with no samples between them, so where a register appears
// twice the later value is the one the tone meets.
struct Variant {
  const char* name;
  std::vector<Write> writes;
};

// Registers written after the set-up list, before a tone and its release: each OPL2 register's
// fields, and the registers and bits the library ignores.
TEST(ChipCore, RegisterVariants) {
  // Each list changes only the registers it names; the rest keep their set-up values. A value
  // replaces the whole register, fields not under test included: 0xC0 in a level register sets key
  // scale level 3 and also total level 0. Of 0xFD, the OPL2's two waveform bits keep 1.
  const std::vector<Variant> variants = {
      {"deep tremolo and vibrato",
       {{Opl2::kRhythm, 0xC0},
        {Opl2::kOperatorFlags + Opl2::modulator(0), 0xC1},
        {Opl2::kOperatorFlags + Opl2::carrier(0), 0xC1},
        {Opl2::kOperatorFlags + Opl2::carrier(1), 0xC1}}},
      {"shallow tremolo and vibrato",
       {{Opl2::kRhythm, 0x00},
        {Opl2::kOperatorFlags + Opl2::modulator(0), 0xC1},
        {Opl2::kOperatorFlags + Opl2::carrier(0), 0xC1},
        {Opl2::kOperatorFlags + Opl2::carrier(1), 0xC1}}},
      {"depths changed while sounding",
       {{Opl2::kOperatorFlags + Opl2::carrier(0), 0xC1},
        {Opl2::kRhythm, 0x80},
        {Opl2::kRhythm, 0x40}}},
      {"vibrato on the modulator only",
       {{Opl2::kRhythm, 0x40},
        {Opl2::kOperatorFlags + Opl2::modulator(0), 0x41},
        {Opl2::kLevels + Opl2::modulator(0), 0x10}}},
      {"half sine",
       {{Opl2::kWaveform + Opl2::modulator(0), 0x01},
        {Opl2::kWaveform + Opl2::carrier(0), 0x01},
        {Opl2::kWaveform + Opl2::carrier(1), 0x01}}},
      {"absolute sine",
       {{Opl2::kWaveform + Opl2::modulator(0), 0x02},
        {Opl2::kWaveform + Opl2::carrier(0), 0x02},
        {Opl2::kWaveform + Opl2::carrier(1), 0x02}}},
      {"quarter sine",
       {{Opl2::kWaveform + Opl2::modulator(0), 0x03},
        {Opl2::kWaveform + Opl2::carrier(0), 0x03},
        {Opl2::kWaveform + Opl2::modulator(1), 0x03},
        {Opl2::kWaveform + Opl2::carrier(1), 0x03}}},
      {"waveform bits above the OPL2's",
       {{Opl2::kWaveform + Opl2::carrier(0), 0x06},
        {Opl2::kWaveform + Opl2::carrier(1), 0xFD},
        {Opl2::kWaveform + Opl2::modulator(0), 0x05}}},
      {"waveform select enabled",
       {{Opl2::kWaveformSelect, 0x20},
        {Opl2::kWaveform + Opl2::carrier(0), 0x01},
        {Opl2::kWaveform + Opl2::carrier(1), 0x03}}},
      {"waveform select disabled after",
       {{Opl2::kWaveformSelect, 0x20},
        {Opl2::kWaveform + Opl2::carrier(0), 0x02},
        {Opl2::kWaveformSelect, 0x00}}},
      {"key scale level",
       {{Opl2::kLevels + Opl2::carrier(0), 0xC0},
        {Opl2::kLevels + Opl2::carrier(1), 0x80},
        {Opl2::kLevels + Opl2::modulator(0), 0x7F},
        {Opl2::kLevels + Opl2::modulator(1), 0x40}}},
      {"key scale rate, other multiples",
       {{Opl2::kOperatorFlags + Opl2::modulator(0), 0x1F},
        {Opl2::kOperatorFlags + Opl2::carrier(0), 0x1C},
        {Opl2::kOperatorFlags + Opl2::carrier(1), 0x0A}}},
      {"sustained envelope",
       {{Opl2::kOperatorFlags + Opl2::carrier(0), 0x21},
        {Opl2::kOperatorFlags + Opl2::carrier(1), 0x21},
        {Opl2::kSustainRelease + Opl2::carrier(0), 0x35},
        {Opl2::kSustainRelease + Opl2::carrier(1), 0xF5}}},
      {"decay to sustain",
       {{Opl2::kAttackDecay + Opl2::carrier(0), 0xF5},
        {Opl2::kAttackDecay + Opl2::carrier(1), 0xA3},
        {Opl2::kSustainRelease + Opl2::carrier(0), 0x48},
        {Opl2::kSustainRelease + Opl2::carrier(1), 0x2F}}},
      {"fast attack and release",
       {{Opl2::kAttackDecay + Opl2::carrier(0), 0xF0},
        {Opl2::kAttackDecay + Opl2::carrier(1), 0xE4},
        {Opl2::kSustainRelease + Opl2::carrier(0), 0x7F},
        {Opl2::kSustainRelease + Opl2::carrier(1), 0x0E}}},
      {"no release",
       {{Opl2::kSustainRelease + Opl2::carrier(0), 0x70},
        {Opl2::kSustainRelease + Opl2::carrier(1), 0x70}}},
      {"no decay, sustain level 0: released from the top",
       {{Opl2::kSustainRelease + Opl2::carrier(0), 0x05},
        {Opl2::kSustainRelease + Opl2::carrier(1), 0x0A}}},
      {"no decay, sustain level 0, sustained",
       {{Opl2::kOperatorFlags + Opl2::carrier(0), 0x21},
        {Opl2::kSustainRelease + Opl2::carrier(0), 0x05},
        {Opl2::kSustainRelease + Opl2::carrier(1), 0x0A}}},
      {"no attack",
       {{Opl2::kAttackDecay + Opl2::carrier(0), 0x04},
        {Opl2::kAttackDecay + Opl2::carrier(1), 0x00}}},
      {"note select with key scale rate",
       {{Opl2::kCsmNoteSelect, 0x40},
        {Opl2::kOperatorFlags + Opl2::carrier(0), 0x11},
        {Opl2::kOperatorFlags + Opl2::carrier(1), 0x11}}},
      {"feedback on a sine modulator",
       {{Opl2::feedback_connection(0), 0x0E}, {Opl2::kLevels + Opl2::modulator(0), 0x10}}},
      {"feedback at every depth",
       {{Opl2::feedback_connection(0), 0x02},
        {Opl2::feedback_connection(1), 0x0C},
        {Opl2::kLevels + Opl2::modulator(0), 0x08},
        {Opl2::kLevels + Opl2::modulator(1), 0x00}}},
      {"feedback on a half-sine modulator",
       {{Opl2::feedback_connection(0), 0x0A},
        {Opl2::kWaveform + Opl2::modulator(0), 0x01},
        {Opl2::kLevels + Opl2::modulator(0), 0x00}}},
      {"additive channels",
       {{Opl2::feedback_connection(0), 0x01},
        {Opl2::feedback_connection(1), 0x01},
        {Opl2::kLevels + Opl2::modulator(0), 0x00}}},
      {"modulator sounding",
       {{Opl2::kLevels + Opl2::modulator(0), 0x00}, {Opl2::kLevels + Opl2::modulator(1), 0x12}}},
      {"all channels at full level, clipped",
       {{Opl2::feedback_connection(0), 0x01},
        {Opl2::feedback_connection(1), 0x01},
        {Opl2::kLevels + Opl2::modulator(0), 0x00},
        {Opl2::kLevels + Opl2::modulator(1), 0x00},
        {Opl2::feedback_connection(2), 0x01},
        {Opl2::kOperatorFlags + Opl2::modulator(2), 0x01},
        {Opl2::kOperatorFlags + Opl2::carrier(2), 0x01},
        {Opl2::kAttackDecay + Opl2::modulator(2), 0xF0},
        {Opl2::kAttackDecay + Opl2::carrier(2), 0xF0},
        {Opl2::frequency_low(2), 0x80},
        {Opl2::key_block_frequency(2), 0x31},
        {Opl2::feedback_connection(3), 0x01},
        {Opl2::kOperatorFlags + Opl2::modulator(3), 0x01},
        {Opl2::kOperatorFlags + Opl2::carrier(3), 0x01},
        {Opl2::kAttackDecay + Opl2::modulator(3), 0xF0},
        {Opl2::kAttackDecay + Opl2::carrier(3), 0xF0},
        {Opl2::frequency_low(3), 0x80},
        {Opl2::key_block_frequency(3), 0x31},
        {Opl2::feedback_connection(6), 0x01},
        {Opl2::kOperatorFlags + Opl2::modulator(6), 0x01},
        {Opl2::kOperatorFlags + Opl2::carrier(6), 0x01},
        {Opl2::kAttackDecay + Opl2::modulator(6), 0xF0},
        {Opl2::kAttackDecay + Opl2::carrier(6), 0xF0},
        {Opl2::frequency_low(6), 0x80},
        {Opl2::key_block_frequency(6), 0x31}}},
      {"channels 6 to 8 sounding",
       {{Opl2::kOperatorFlags + Opl2::modulator(8), 0x01},
        {Opl2::kAttackDecay + Opl2::modulator(8), 0xA4},
        {Opl2::kSustainRelease + Opl2::modulator(8), 0x77},
        {Opl2::frequency_low(8), 0x44},
        {Opl2::key_block_frequency(8), 0x2E},
        {Opl2::feedback_connection(8), 0x01},
        {Opl2::kOperatorFlags + Opl2::carrier(8), 0x21},
        {Opl2::kLevels + Opl2::carrier(8), 0x03}}},
      {"rhythm mode", {{Opl2::kRhythm, 0x3F}}},
      {"rhythm mode on and off",
       {{Opl2::kRhythm, 0x31}, {Opl2::kRhythm, 0x2A}, {Opl2::kRhythm, 0x00}}},
      {"ignored registers",
       {{0x00, 0xFF},
        {Opl2::kWaveformSelect, 0xDF},
        {Opl2::kTimer1Preset, 0x80},
        {Opl2::kTimer2Preset, 0x40},
        {Opl2::kTimerControl, 0x03},
        {0x09, 0xFF},
        {0x1F, 0xFF},
        {0x26, 0xFF},
        {0x36, 0xFF},
        {0x3F, 0xFF},
        {0x56, 0xFF},
        {0x7E, 0xFF},
        {0x96, 0xFF},
        {0xA9, 0xFF},
        {0xAF, 0xFF},
        {0xB9, 0xFF},
        {0xBC, 0xFF},
        {0xBE, 0xFF},
        {0xC9, 0xFF},
        {0xCF, 0xFF},
        {0xD0, 0xFF},
        {0xDF, 0xFF},
        {0xF6, 0xFF},
        {0xFF, 0xFF}}},
  };
  const DtmfTable table = dtmf_table();
  for (const Variant& v : variants) {
    for (int symbol : {7, 12}) {
      ChipPair pair;
      set_up(pair);
      for (const Write& w : v.writes) pair.write(w.reg, w.value);
      // Some variants key channels on themselves: 0x31 on channels 2, 3 and 6 has the key bit 0x20
      // set. They sound from here on, so the comparison begins before the symbol is played.
      EXPECT_SAME(pair, 500, v.name);
      play_symbol(pair, table, symbol, 4971, 3001, v.name);
      // No check of silent() follows, since not every variant gets there. Channels whose keys the
      // list holds down keep sounding, and the loop then compares the full 100000 samples.
      run_until_silent(pair, 100000, v.name);
      EXPECT_SAME(pair, 9000, std::string(v.name) + ", after");
    }
  }
  // Every frequency multiple, vibrato on.
  for (std::uint8_t multiple = 0; multiple < 16; ++multiple) {
    ChipPair pair;
    set_up(pair);
    // The two slots take multiples that add up to 15, so both go through all 16 settings in
    // opposite directions: multiple 3 gives 0x43 for the modulator and 0x4C for the carrier. The
    // casts are needed because the | yields an int, which a brace list will not narrow to a byte.
    const Write writes[] = {
        {Opl2::kRhythm, 0x40},
        {Opl2::kOperatorFlags + Opl2::modulator(0), static_cast<std::uint8_t>(0x40 | multiple)},
        {Opl2::kOperatorFlags + Opl2::carrier(0),
         static_cast<std::uint8_t>(0x40 | (15 - multiple))}};
    for (const Write& w : writes) pair.write(w.reg, w.value);
    play_symbol(pair, table, 2, 997, 9000, "multiple " + std::to_string(multiple));
  }
}

// Registers written while a tone sounds (after its attack, its envelope holding), each
// followed by more of the tone, its release and the silence after.
TEST(ChipCore, WritesWhileSounding) {
  struct Timed {
    std::uint8_t reg;
    std::uint8_t value;
    // With 0 here the next write follows with no sample between. The retrigger case uses it: 0x13
    // and 0x33 differ only in the key bit 0x20, so the key goes off and on again between two
    // samples.
    std::size_t samples_after = 1500;
  };
  struct Case {
    const char* name;
    std::vector<Timed> writes;
  };
  // The writes of a case build on one another, with samples compared after each, so their order
  // matters: "sustained, then not" has to set the sustain bit before it lowers the sustain level,
  // and clears the bit last.
  const std::vector<Case> cases = {
      {"sustain level below the envelope: released from the top",
       {{Opl2::kSustainRelease + Opl2::carrier(0), 0x0B},
        {Opl2::kSustainRelease + Opl2::carrier(1), 0x0B}}},
      {"decay rate set",
       {{Opl2::kAttackDecay + Opl2::carrier(0), 0xA6},
        {Opl2::kAttackDecay + Opl2::carrier(1), 0xA2}}},
      {"sustained, then not",
       {{Opl2::kOperatorFlags + Opl2::carrier(0), 0x21},
        {Opl2::kSustainRelease + Opl2::carrier(0), 0x0B},
        {Opl2::kOperatorFlags + Opl2::carrier(0), 0x01}}},
      {"release rate 0, keys off and on again at once",
       {{Opl2::kSustainRelease + Opl2::carrier(0), 0x70},
        {Opl2::key_block_frequency(0), 0x13},
        {Opl2::key_block_frequency(0), 0x33}}},
      {"attack rate 0 on a retrigger at the top, then decay",
       {{Opl2::kAttackDecay + Opl2::carrier(0), 0x00},
        {Opl2::key_block_frequency(0), 0x13, 0},
        {Opl2::key_block_frequency(0), 0x33},
        {Opl2::kAttackDecay + Opl2::carrier(0), 0x04}}},
      {"total level and key scale level",
       {{Opl2::kLevels + Opl2::carrier(0), 0x9A}, {Opl2::kLevels + Opl2::carrier(1), 0x45}}},
      {"multiple and key scale rate",
       {{Opl2::kOperatorFlags + Opl2::carrier(0), 0x1A},
        {Opl2::kOperatorFlags + Opl2::carrier(1), 0x13}}},
      {"waveforms",
       {{Opl2::kWaveform + Opl2::carrier(0), 0x01},
        {Opl2::kWaveform + Opl2::carrier(1), 0x02},
        {Opl2::kWaveform + Opl2::modulator(0), 0x03}}},
      {"feedback and the modulator sounding",
       {{Opl2::kLevels + Opl2::modulator(0), 0x00}, {Opl2::feedback_connection(0), 0x0F}}},
      {"connection",
       {{Opl2::feedback_connection(1), 0x01}, {Opl2::kLevels + Opl2::modulator(1), 0x10}}},
      {"tremolo and vibrato with their depths",
       {{Opl2::kOperatorFlags + Opl2::carrier(0), 0xC1},
        {Opl2::kOperatorFlags + Opl2::carrier(1), 0x81},
        {Opl2::kRhythm, 0xC0}}},
      {"frequency and block, key held",
       {{Opl2::frequency_low(0), 0x50},
        {Opl2::key_block_frequency(0), 0x2E},
        {Opl2::frequency_low(1), 0xFF}}},
      {"note select with key scale rate",
       {{Opl2::kOperatorFlags + Opl2::carrier(0), 0x11},
        {Opl2::kCsmNoteSelect, 0x40},
        {Opl2::frequency_low(0), 0x90}}},
      {"rhythm mode on and off", {{Opl2::kRhythm, 0x3F}, {Opl2::kRhythm, 0x00}}},
  };
  const DtmfTable table = dtmf_table();
  for (const Case& c : cases) {
    ChipPair pair;
    set_up(pair);
    const std::string what = c.name;
    // With pause 0 this returns 198 samples after channel 0's key-off and 99 after channel 1's,
    // early in the release.
    play_symbol(pair, table, 9, 2000, 0, what + ", before");
    // Keyed on again after the release began: the attack starts from where the release was.
    pair.write(Opl2::key_block_frequency(0), table.byte2[9]);
    pair.write(Opl2::key_block_frequency(1), table.byte4[9]);
    // These samples give the new attack time to end, so that the writes of the case meet a held
    // envelope.
    EXPECT_SAME(pair, 3000, what + ", keyed on again");
    for (const Timed& w : c.writes) {
      pair.write(w.reg, w.value);
      EXPECT_SAME(pair, w.samples_after, what + ", after a write");
    }
    // A key-off write replaces the whole register, so a block or top F-number bits that a case
    // wrote there give way to those of aus1 and aus2 before the release. Low frequency bytes
    // written by a case stay.
    pair.write(Opl2::key_block_frequency(0), table.aus1[9]);
    pair.write(Opl2::key_block_frequency(1), table.aus2[9]);
    // The limit is higher than for the plain symbols because a case may have slowed the release.
    // Silence is not asserted; the comparison goes on from wherever the chip stands.
    run_until_silent(pair, 100000, what);
    EXPECT_SAME(pair, 5000, what + ", silence");
  }
}

// Key scale level at each of its settings, for every block and every top four bits of the
// F-number: the attenuation it adds to a sounding carrier.
TEST(ChipCore, KeyScaleLevelOverTheWholeRange) {
  // Setting 0 is left out, as it adds no attenuation. The loops make 3 x 8 x 16 = 384 pairs, each
  // starting from the set-up list.
  for (std::uint8_t ksl = 1; ksl < 4; ++ksl) {
    for (std::uint8_t block = 0; block < 8; ++block) {
      for (int top = 0; top < 16; ++top) {
        ChipPair pair;
        set_up(pair);
        // top fills bits 6 to 9 of the ten-bit F-number, the bits key scaling looks at, and the
        // low six stay at 0x15. For top 15 this is 0x3D5: 0xD5 goes to the low register and 3 to
        // the key register, which with block 7 becomes 0x20 | 0x1C | 3 = 0x3F.
        const auto f_number = static_cast<std::uint16_t>(top << 6 | 0x15);
        // The level byte holds nothing but the key scale bits, so total level is 0 and the
        // attenuation heard on the carrier comes from key scaling and the envelope. The key-on
        // comes last, once level and low frequency byte are in place.
        const Write writes[] = {
            {Opl2::kLevels + Opl2::carrier(0), static_cast<std::uint8_t>(ksl << 6)},
            {Opl2::frequency_low(0), static_cast<std::uint8_t>(f_number & 0xFF)},
            {Opl2::key_block_frequency(0),
             static_cast<std::uint8_t>(Opl2::kKeyOn | block << Opl2::kBlockShift | f_number >> 8)}};
        for (const Write& w : writes) pair.write(w.reg, w.value);
        EXPECT_SAME(pair, 600,
                    "key scale level " + std::to_string(ksl) + ", block " + std::to_string(block) +
                        ", F-number " + std::to_string(f_number));
      }
    }
  }
}

// Registers written while the chip is silent leave it silent; the core takes them as they are.
TEST(ChipCore, WritesDuringSilence) {
  const DtmfTable table = dtmf_table();
  ChipPair pair;
  set_up(pair);
  play_symbol(pair, table, 4, 4971, 0, "before");
  run_until_silent(pair, 40000, "before");
  // None of these values keys a channel on: 0x1F is block 7 with the top F-number bits 3, without
  // the key bit 0x20. Together with the 0xFF before it, channel 1 gets the highest F-number,
  // 0x3FF, while channel 0's low byte goes to 0.
  const Write writes[] = {{Opl2::kWaveform + Opl2::carrier(0), 0x03},
                          {Opl2::frequency_low(0), 0x00},
                          {Opl2::kRhythm, 0xC0},
                          {Opl2::kOperatorFlags + Opl2::carrier(0), 0xC1},
                          {Opl2::feedback_connection(1), 0x0E},
                          {Opl2::frequency_low(1), 0xFF},
                          {Opl2::key_block_frequency(1), 0x1F},
                          {Opl2::kOperatorFlags + Opl2::modulator(1), 0x41}};
  for (const Write& w : writes) {
    pair.write(w.reg, w.value);
    // Checked before a sample is generated, so the write itself must leave silent() true, not just
    // the samples after it.
    ASSERT_TRUE(pair.core().silent());
    EXPECT_SAME(pair, 5000, "silence after a write");
  }
  // The symbol rewrites the frequencies, but the waveform, depths, flags and feedback written in
  // the silence stay and shape this tone. A write the core had dropped would show here.
  play_symbol(pair, table, 6, 4971, 5000, "after");
}

// Feedback turned on right after a silence whose last sample flipped the modulator's sign: at a
// low frequency the phase moves less than a step a sample, and feedback from the last two
// outputs of the silence takes it back across. An additive channel puts the modulator's flips
// in the mix, where the test finds them.
TEST(ChipCore, FeedbackFromTheLastSamplesOfASilence) {
  ChipPair start;
  set_up(start);
  // Channel 1's phase stands (F-number 0): the mix moves with channel 0 alone.
  const Write tone[] = {{Opl2::frequency_low(1), 0x00},
                        {Opl2::key_block_frequency(1), 0x00},
                        {Opl2::feedback_connection(0), 0x01},
                        {Opl2::frequency_low(0), 0x20},
                        {Opl2::key_block_frequency(0), 0x20}};
  for (const Write& w : tone) start.write(w.reg, w.value);
  EXPECT_SAME(start, 3000, "low tone");
  // 0x00 clears the key bit and leaves block and top F-number bits at 0 as they were, so the phase
  // goes on at the same slow pace through release and silence.
  start.write(Opl2::key_block_frequency(0), 0x00);
  run_until_silent(start, 40000, "low tone");
  // The probe is a copy, so the search for flips leaves start at the beginning of the silence. The
  // pairs below are copied from the same point and find the flips at the same indices.
  ChipPair probe(start);
  // At multiple 1, F-number 0x20 in block 0 gives a period of 2^20 / 32 = 32768 samples. A sine
  // then changes sign every 16384 samples, so 70000 are long enough for four changes.
  EXPECT_SAME(probe, 70000, "silence");
  std::vector<std::size_t> flips;
  for (std::size_t i = 1; i < probe.samples().size() && flips.size() < 4; ++i) {
    // The index kept is that of the first sample with the new value; the search starts at 1
    // because it looks back by one.
    if (probe.samples()[i] != probe.samples()[i - 1]) flips.push_back(i);
  }
  // Without this the loop below could run over an empty list and the test would pass having
  // compared nothing.
  ASSERT_GE(flips.size(), 2u);
  for (std::size_t flip : flips) {
    ChipPair pair(start);
    // flip is an index, so flip + 1 samples end with the flipped one: for flip 100 they are
    // samples 0 to 100. The feedback write then comes directly after the sign change.
    EXPECT_SAME(pair, flip + 1, "silence to a flip");
    // 0x0F sets feedback 7, the strongest, and keeps the connection bit, so the channel stays
    // additive and the modulator is still heard in the mix.
    pair.write(Opl2::feedback_connection(0), 0x0F);
    EXPECT_SAME(pair, 20000, "feedback after the flip at " + std::to_string(flip));
  }
}

// Silence is not zero: the sine slots keep their sign bit.
TEST(ChipCore, SilenceCarriesTheSignBits) {
  const DtmfTable table = dtmf_table();
  ChipPair pair;
  set_up(pair);
  play_symbol(pair, table, 1, 4971, 0, "tone");
  run_until_silent(pair, 40000, "tone");
  EXPECT_SAME(pair, 8561, "silence");
  int counts[3] = {};
  for (std::int16_t s : pair.samples()) {
    // The range check has to come before the count: -s is used as an index, and a value outside 0
    // to -2 would reach past the three counters. A sample of -2 counts in counts[2].
    ASSERT_TRUE(s == 0 || s == -1 || s == -2) << s;
    ++counts[-s];
  }
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[2], 0);
}

// Random streams of OPL2 register writes with random gaps, rhythm mode among them.
TEST(ChipCore, RandomRegisterStreams) {
  constexpr std::uint8_t kBases[] = {Opl2::kOperatorFlags,     Opl2::kLevels,
                                     Opl2::kAttackDecay,       Opl2::kSustainRelease,
                                     Opl2::kWaveform,          Opl2::kFrequencyLow,
                                     Opl2::kKeyBlockFrequency, Opl2::kFeedbackConnection};
  for (unsigned seed = 0; seed < 24; ++seed) {
    // The standard fixes the sequence of mt19937 for a given seed, and the values are taken with %
    // instead of a distribution, whose results may differ between libraries. The seed and write
    // number in a failure message thus name the same stream everywhere.
    std::mt19937 rng(seed);
    // No set-up list here: a stream starts from the power-on state, and its 200 writes build up on
    // one another.
    ChipPair pair;
    for (int op = 0; op < 200; ++op) {
      // Kinds 0 to 7 pick a register group from kBases, 8 picks rhythm or note select, and 9 takes
      // any of the 256 addresses, unused ones included.
      const unsigned kind = rng() % 10;
      std::uint8_t reg;
      if (kind < 8) {
        const unsigned base = kBases[kind];
        // one of the 9 channels, or one of the 22 slot numbers the operator registers span
        const bool per_channel = base >= Opl2::kFrequencyLow && base < Opl2::kWaveform;
        // The 22 operator offsets have gaps that belong to no slot, such as 0x06 and 0x07, so some
        // of these writes go to registers that both sides must ignore.
        reg = static_cast<std::uint8_t>(base + rng() % (per_channel ? 9 : 0x16));
      } else if (kind == 8) {
        reg = rng() % 4 == 0 ? Opl2::kRhythm : Opl2::kCsmNoteSelect;
      } else {
        reg = static_cast<std::uint8_t>(rng());
      }
      auto value = static_cast<std::uint8_t>(rng());
      // The test is on the register, not on kind, because the free choice of kind 9 can hit the
      // rhythm register too. The depth and drum key bits of the value are left as drawn.
      if (seed % 2 == 0 && reg == Opl2::kRhythm)
        value &= ~Opl2::kRhythmMode;  // half the streams without rhythm
      pair.write(reg, value);
      // About a third of the gaps run up to 4999 samples, long enough for envelopes to move on;
      // the rest stay below 100. A gap of 0 puts two writes between the same two samples.
      const std::size_t gap = rng() % 3 == 0 ? rng() % 5000 : rng() % 100;
      EXPECT_SAME(pair, gap, "seed " + std::to_string(seed) + ", write " + std::to_string(op));
    }
  }
}

// The tones at the levels the program can set, with twist either way: the core gives the
// library's samples, and each level step's.
TEST(ChipCore, EverySymbolAtTheTonesLevelsAndTwists) {
  const DtmfTable table = dtmf_table();
  const ToneLevels levels[] = {{1, 1}, {16, 13}, {11, 15}, {0, 40}, {63, 63}, {30, 0}};
  for (const ToneLevels& level : levels) {
    ChipPair pair;
    for (const RegisterValue& w : chip_set_up(level)) pair.write(w.reg, w.value);
    const std::string what =
        "levels " + std::to_string(level.low) + "/" + std::to_string(level.high);
    for (int symbol = 0; symbol < 16; ++symbol) {
      play_symbol(pair, table, symbol, 2486, 2486, what + ", symbol " + std::to_string(symbol));
    }
    run_until_silent(pair, 20000, what);
  }
}

// Both paths tell when the chip has fallen silent: the device is closed and a muted tone ends
// by it.
TEST(ChipCore, BothPathsTellSilence) {
  const DtmfTable table = dtmf_table();
  for (ChipPath path : {ChipPath::core, ChipPath::full}) {
    OplCore chip(path);
    for (const RegisterValue& w : kChipSetUp) chip.write(w.reg, w.value);
    std::vector<std::int16_t> samples(4971);
    chip.generate(samples.data(), 100);
    EXPECT_TRUE(chip.silent());
    chip.write(Opl2::frequency_low(0), table.byte1[8]);
    chip.write(Opl2::key_block_frequency(0), table.byte2[8]);
    // The key-on alone must end the silence, before any sample is generated. A chip that waited
    // for the next sample to tell could be taken for silent with a tone just begun.
    EXPECT_FALSE(chip.silent());
    chip.generate(samples.data(), samples.size());
    EXPECT_FALSE(chip.silent());
    chip.write(Opl2::key_block_frequency(0), table.aus1[8]);
    chip.generate(samples.data(), 100);
    EXPECT_FALSE(chip.silent()) << "the release still sounds";
    // With the 100 samples above this makes 2100 since the key-off, about 42 ms, by which time
    // both paths must report the end of this symbol's release.
    chip.generate(samples.data(), 2000);
    EXPECT_TRUE(chip.silent());
    // The copy has generated nothing itself, so its answer must come from state taken over from
    // the original.
    const OplCore copy(chip);
    EXPECT_TRUE(copy.silent());
  }
}

// The reach that tells a silent chip from one that sounds (chip/sound.h) holds every silent
// sample and is reached, so it is no wider than it must be; a tone passes it.
TEST(ChipCore, TheSilentChipsReachTellsSilenceFromSound) {
  const DtmfTable table = dtmf_table();
  ChipPair pair;
  set_up(pair);
  pair.write(Opl2::frequency_low(0), table.byte1[2]);
  pair.write(Opl2::key_block_frequency(0), table.byte2[2]);
  EXPECT_SAME(pair, 2500, "tone");
  const std::vector<std::int16_t>& samples = pair.samples();
  EXPECT_FALSE(std::all_of(samples.begin(), samples.end(), is_silent_chip_sample));
  pair.write(Opl2::key_block_frequency(0), table.aus1[2]);
  run_until_silent(pair, 40000, "tone");
  EXPECT_SAME(pair, 8561, "silence");
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), is_silent_chip_sample));
  EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -kSilentChipReach);
}

TEST(NoiseJump, MatchesStepping) {
  std::uint32_t stepped = 0x306600;
  for (std::uint64_t n = 0; n < 70000; ++n) {
    // The comparison comes before the step, so n = 0 is covered as well: a jump of no steps must
    // give the state back unchanged.
    ASSERT_EQ(noise_after(0x306600, n), stepped) << n;
    stepped = noise_step(stepped);
  }
  std::uint32_t x = 0x306600;
  for (std::uint64_t n = 0; n < (1u << 23) - 1; ++n) x = noise_step(x);
  EXPECT_EQ(x, 0x306600u);  // the period
  EXPECT_EQ(noise_after(0x306600, (1u << 23) - 1), 0x306600u);
  // One step past the period must equal a single step from the start, which catches a jump that is
  // off by one at the wrap.
  EXPECT_EQ(noise_after(0x306600, 1u << 23), noise_step(0x306600));
  // 5,000,000,000 lies above 2^32, so the count has to be carried in 64 bits: cut to 32 it would
  // become 705,032,704. Stepping that far would take too long, so the jump is checked against two
  // jumps of half the length, each of which fits 32 bits.
  EXPECT_EQ(noise_after(0x12345, 5'000'000'000ull),
            noise_after(noise_after(0x12345, 2'500'000'000ull), 2'500'000'000ull));
}

TEST(ChipPathSetting, SkipIsTheCoreFullTheLibrary) {
  ChipPath path = ChipPath::full;
  EXPECT_TRUE(chip_path_from_setting(nullptr, path));
  EXPECT_EQ(path, ChipPath::core);
  EXPECT_TRUE(chip_path_from_setting("full", path));
  EXPECT_EQ(path, ChipPath::full);
  EXPECT_TRUE(chip_path_from_setting("skip", path));
  EXPECT_EQ(path, ChipPath::core);
  path = ChipPath::full;
  EXPECT_TRUE(chip_path_from_setting("core", path));
  EXPECT_EQ(path, ChipPath::core);
  EXPECT_TRUE(chip_path_from_setting("", path));
  EXPECT_EQ(path, ChipPath::core);
  EXPECT_FALSE(chip_path_from_setting("fast", path));
}

}  // namespace
}  // namespace taston

#include "fm/play_schedule.h"

#include <gtest/gtest.h>

#include <cstring>

#include "chip/registers.h"

namespace taston {
namespace {

// Each tone symbol holds its own table entry's writes in the order the chip takes them, so a
// tone sent again is that tone whole and nothing of its neighbours; the pause holds none.
TEST(PlaySchedule, EachToneSymbolHoldsItsOwnWritesInTheChipsOrder) {
  std::array<std::uint8_t, ConfigTables::kRowBytes> row{};
  std::memcpy(row.data(), "1P#2", 4);
  DtmfTable table;
  vor(table);
  const PlaySchedule schedule = play_schedule(row, {.tl = 100, .tp = 200, .zp = 1000}, table,
                                              PttTiming{.lead_ms = 200, .tail_ms = 100});

  ASSERT_EQ(schedule.symbols.size(), 4u);
  EXPECT_EQ(schedule.first_tone, 0);
  EXPECT_EQ(schedule.last_tone, 3);
  std::string symbols;
  for (const ScheduledSymbol& symbol : schedule.symbols) {
    symbols += static_cast<char>(symbol.symbol);
    SCOPED_TRACE(symbols);
    if (symbol.symbol == 'P') {
      EXPECT_FALSE(symbol.tone);
      EXPECT_EQ(symbol.pause_ms, 1000);
      continue;
    }
    ASSERT_TRUE(symbol.tone);
    const int tt = tone_index(symbol.symbol);
    const ToneRecord& tone = *symbol.tone;
    EXPECT_EQ(tone.on,
              (std::array<ToneWrite, 4>{{{Opl2::frequency_low(0), table.byte1[tt]},
                                         {Opl2::frequency_low(1), table.byte3[tt]},
                                         {Opl2::key_block_frequency(0), table.byte2[tt]},
                                         {Opl2::key_block_frequency(1), table.byte4[tt], false}}}));
    EXPECT_EQ(tone.off,
              (std::array<ToneWrite, 2>{{{Opl2::key_block_frequency(0), table.aus1[tt]},
                                         {Opl2::key_block_frequency(1), table.aus2[tt], false}}}));
    EXPECT_EQ(tone.sound_ms, 100);
    EXPECT_EQ(tone.silence_ms, 200);
  }
  EXPECT_EQ(symbols, "1P#2");
}

// The tone's offsets come from its writes: channel 0 keys on after five accesses, the tone's wait
// begins after seven, channel 0 keys off an access into the key-offs. With exact timings each
// channel then sounds tl and the symbol lasts tl + tp, a longer first tone included.
TEST(PlaySchedule, ExactTimingsFollowFromTheTonesWrites) {
  EXPECT_EQ(kToneShape.key_on_ms(), 5 * kAccessWaitMs);
  EXPECT_EQ(writes_ms(kToneShape.on), 7 * kAccessWaitMs);
  EXPECT_EQ(kToneShape.key_off_ms(), kAccessWaitMs);
  EXPECT_EQ(writes_ms(kToneShape.off), 3 * kAccessWaitMs);

  std::array<std::uint8_t, ConfigTables::kRowBytes> row{};
  std::memcpy(row.data(), "12", 2);
  DtmfTable table;
  vor(table);
  const PlaySchedule schedule = play_schedule(
      row, {.tl = 60, .tp = 40, .zp = 0, .exact = true, .first_tl = 150}, table, std::nullopt);
  ASSERT_EQ(schedule.symbols.size(), 2u);
  const int tl[] = {150, 60};
  for (int i = 0; i < 2; ++i) {
    const ToneRecord& tone = *schedule.symbols[i].tone;
    EXPECT_EQ(tone.sound_ms, tl[i] - 3) << i;
    EXPECT_EQ(tone.silence_ms, 40 - 7) << i;
  }
}

}  // namespace
}  // namespace taston

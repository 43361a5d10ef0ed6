#include "fm/playback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/test_console_fixture.h"
#include "tests/support/recording_bus.h"

namespace taston {
namespace {

using testing::PortOp;
using testing::RecordingBus;

constexpr std::int64_t kMs = 1000;

class PlaybackTest : public ::testing::Test {
 protected:
  PlaybackTest() {
    vor(chip.table);
    chip.ioadr = 0x388;
    chip.datadr = 0x389;
    tables.tl = 100;
    tables.tp = 200;
    tables.zp = 1000;
    rig.console.window(1, 25, 80, 25);
    rig.console.textbackground(1);
    rig.console.textcolor(12);
    rig.console.clrscr();
  }

  void set_row(std::uint8_t slot, const std::string& bytes) {
    std::memcpy(tables.t[slot].data(), bytes.data(), bytes.size());
  }

  // The port writes of one tone symbol starting at start_us, as the chip must see them.
  std::vector<PortOp> tone_writes(char symbol, std::int64_t start_us) const {
    const int k = tone_index(static_cast<std::uint8_t>(symbol));
    const DtmfTable& tb = chip.table;
    const std::int64_t on = start_us, off = start_us + 7 * kMs + tables.tl * kMs;
    return {
        {false, 0x388, 0xA0, on},
        {false, 0x389, tb.byte1[k], on + 1 * kMs},
        {false, 0x388, 0xA1, on + 2 * kMs},
        {false, 0x389, tb.byte3[k], on + 3 * kMs},
        {false, 0x388, 0xB0, on + 4 * kMs},
        {false, 0x389, tb.byte2[k], on + 5 * kMs},
        {false, 0x388, 0xB1, on + 6 * kMs},
        {false, 0x389, tb.byte4[k], on + 7 * kMs},
        {false, 0x388, 0xB0, off},
        {false, 0x389, tb.aus1[k], off + 1 * kMs},
        {false, 0x388, 0xB1, off + 2 * kMs},
        {false, 0x389, tb.aus2[k], off + 3 * kMs},
    };
  }

  std::int64_t symbol_us() const { return (tables.tl + tables.tp + 10) * kMs; }

  ConsoleRig rig;
  EmptyBus no_card;
  RecordingBus bus{no_card, rig.time};
  FmChip chip{bus, rig.console};
  ConfigTables tables;
};

TEST_F(PlaybackTest, PauseSymbolWaitsWithoutTouchingTheChip) {
  set_row(5, "12P3\r\n");
  tonausg(chip, tables, 5);

  std::vector<PortOp> expected = tone_writes('1', 0);
  for (const PortOp& op : tone_writes('2', symbol_us())) expected.push_back(op);
  for (const PortOp& op : tone_writes('3', 2 * symbol_us() + tables.zp * kMs))
    expected.push_back(op);
  EXPECT_EQ(bus.ops, expected);
  EXPECT_EQ(rig.time.now_us(), 3 * symbol_us() + tables.zp * kMs + 10 * kMs);

  EXPECT_EQ(row_text(rig.screen, 25), "12P3");
  for (int col = 1; col <= 4; ++col) EXPECT_EQ(rig.screen.cell(col, 25).attr, 0x1E) << col;
  EXPECT_EQ(rig.screen.attribute(), 0x1C);  // light red again
}

TEST_F(PlaybackTest, StopsAtTheFirstByteThatIsNoSymbol) {
  set_row(13, "12a3\r");
  tonausg(chip, tables, 13);
  std::vector<PortOp> expected = tone_writes('1', 0);
  for (const PortOp& op : tone_writes('2', symbol_us())) expected.push_back(op);
  EXPECT_EQ(bus.ops, expected);
  EXPECT_EQ(row_text(rig.screen, 25), "12");
}

TEST_F(PlaybackTest, PlaysAtMostThirtyFiveSymbols) {
  const std::string row = "1234567890*#ABCD1234567890*#ABCD12345";  // 37 symbols
  set_row(24, row + " ");
  tonausg(chip, tables, 24);
  EXPECT_EQ(bus.ops.size(), 35u * 12u);
  EXPECT_EQ(row_text(rig.screen, 25), row.substr(0, 35));
  EXPECT_EQ(rig.time.now_us(), 35 * symbol_us() + 10 * kMs);
}

TEST_F(PlaybackTest, EmptyRowPlaysNothingButStillRestoresTheColour) {
  for (const char* row : {" 123", "\r123", "\n123", ""}) {
    SCOPED_TRACE(row[0]);
    ConfigTables fresh = tables;
    std::memset(fresh.t[7].data(), 0, fresh.t[7].size());
    std::memcpy(fresh.t[7].data(), row, std::strlen(row));
    const std::int64_t start = rig.time.now_us();
    tonausg(chip, fresh, 7);
    EXPECT_TRUE(bus.ops.empty());
    EXPECT_EQ(rig.time.now_us() - start, 10 * kMs);
    EXPECT_EQ(rig.screen.attribute() & 0x0F, 12);
  }
  EXPECT_EQ(row_text(rig.screen, 25), "");
}

TEST(ToneIndex, MapsOnlyTheSixteenSymbolsAndThePause) {
  const std::string symbols = "D1234567890*#ABC";
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(tone_index(static_cast<std::uint8_t>(symbols[k])), k) << symbols[k];
  }
  EXPECT_EQ(tone_index('P'), kPauseSymbol);
  for (char other : std::string("abcdpEZ+ \t\x81")) {
    EXPECT_EQ(tone_index(static_cast<std::uint8_t>(other)), -1) << other;
  }
}

}  // namespace
}  // namespace taston

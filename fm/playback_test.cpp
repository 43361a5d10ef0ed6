#include "fm/playback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "chip/ports.h"
#include "chip/registers.h"
#include "testing/console_rig.h"
#include "testing/fake_transmitter.h"
#include "testing/recording_bus.h"

namespace taston {
namespace {

using namespace taston::test;

constexpr std::int64_t kMs = 1000;

class PlaybackTest : public ::testing::Test {
 protected:
  PlaybackTest() {
    vor(chip.table);
    chip.ioadr = ChipPorts::kAdlibIndex;
    chip.datadr = ChipPorts::data_port(chip.ioadr);
    tables.tl = 100;
    tables.tp = 200;
    tables.zp = 1000;
    rig.status_line();
  }

  void set_row(std::uint8_t slot, const std::string& bytes) {
    // Copies no terminator and leaves the rest of the row as it was; bytes must fit in the row.
    std::memcpy(tables.t[slot].data(), bytes.data(), bytes.size());
  }

  // The tables with row slot holding these bytes and zeros after them.
  ConfigTables with_row(std::uint8_t slot, const char* row) const {
    ConfigTables changed = tables;
    // A zero byte is no symbol, so the zeros end the row right after the copied text.
    changed.t[slot].fill(0);
    std::memcpy(changed.t[slot].data(), row, std::strlen(row));
    return changed;
  }

  // The port writes of one tone symbol starting at start_us, as the chip must see them.
  std::vector<PortOp> tone_writes(char symbol, std::int64_t start_us) const {
    const int k = tone_index(static_cast<std::uint8_t>(symbol));
    const DtmfTable& tb = chip.table;
    // Seven access waits lead up to channel 1's key-on, and tl starts there without an eighth.
    // With tl 100 the key-off writes start at 107 ms: channel 0 sounds from 5 to 108 ms and
    // channel 1 from 7 to 110 ms, 103 ms each.
    const std::int64_t on = start_us, off = start_us + 7 * kMs + tables.tl * kMs;
    const std::uint16_t index = chip.ioadr, data = chip.datadr;
    return {
        {false, index, Opl2::frequency_low(0), on},
        {false, data, tb.byte1[k], on + 1 * kMs},
        {false, index, Opl2::frequency_low(1), on + 2 * kMs},
        {false, data, tb.byte3[k], on + 3 * kMs},
        {false, index, Opl2::key_block_frequency(0), on + 4 * kMs},
        {false, data, tb.byte2[k], on + 5 * kMs},
        {false, index, Opl2::key_block_frequency(1), on + 6 * kMs},
        {false, data, tb.byte4[k], on + 7 * kMs},
        {false, index, Opl2::key_block_frequency(0), off},
        {false, data, tb.aus1[k], off + 1 * kMs},
        {false, index, Opl2::key_block_frequency(1), off + 2 * kMs},
        {false, data, tb.aus2[k], off + 3 * kMs},
    };
  }

  // The 10 is the access waits of a tone, seven before tl and three after it: 100 + 200 + 10 = 310
  // ms.
  std::int64_t symbol_us() const { return (tables.tl + tables.tp + 10) * kMs; }

  ConsoleRig rig;
  EmptyBus no_card;
  RecordingBus bus{no_card, rig.time};
  FmChip chip{bus, rig.host};
  ConfigTables tables;
};

TEST_F(PlaybackTest, PauseSymbolWaitsWithoutTouchingTheChip) {
  set_row(5, "12P3\r\n");
  tonausg(chip, tables, 5);

  std::vector<PortOp> expected = tone_writes('1', 0);
  for (const PortOp& op : tone_writes('2', symbol_us())) expected.push_back(op);
  // '3' starts after two tones and the pause, at 620 + 1000 = 1620 ms.
  for (const PortOp& op : tone_writes('3', 2 * symbol_us() + tables.zp * kMs))
    expected.push_back(op);
  EXPECT_EQ(bus.ops, expected);
  // The last 10 ms are the wait that closes every schedule, after the colour change.
  EXPECT_EQ(rig.time.now_us(), 3 * symbol_us() + tables.zp * kMs + 10 * kMs);

  EXPECT_EQ(row_text(rig.screen, 25), "12P3");
  // Background 1 (blue) in the high four bits, foreground 14 (yellow) in the low four.
  for (int col = 1; col <= 4; ++col) EXPECT_EQ(rig.screen.cell(col, 25).attr, 0x1E) << col;
  EXPECT_EQ(rig.screen.attribute(), 0x1C);  // light red again
}

TEST_F(PlaybackTest, StopsAtTheFirstByteThatIsNoSymbol) {
  // Lower-case 'a' is no symbol, so the '3' behind it is neither played nor echoed.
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
  // Each tone takes twelve port writes: four registers to key on and two to key off, with an index
  // and a data write for each.
  EXPECT_EQ(bus.ops.size(), 35u * 12u);
  EXPECT_EQ(row_text(rig.screen, 25), row.substr(0, 35));
  EXPECT_EQ(rig.time.now_us(), 35 * symbol_us() + 10 * kMs);
}

TEST_F(PlaybackTest, EmptyRowPlaysNothingButStillRestoresTheColour) {
  // Each row ends at its first byte: space, LF, CR or the zero that with_row leaves in an empty
  // one.
  for (const char* row : {" 123", "\r123", "\n123", ""}) {
    SCOPED_TRACE(row[0]);
    const ConfigTables fresh = with_row(7, row);
    const std::int64_t start = rig.time.now_us();
    tonausg(chip, fresh, 7);
    EXPECT_TRUE(bus.ops.empty());
    EXPECT_EQ(rig.time.now_us() - start, 10 * kMs);
    EXPECT_EQ(rig.screen.attribute() & 0x0F, 12);
  }
  EXPECT_EQ(row_text(rig.screen, 25), "");
}

// The writes of a row with the transmitter keyed around it are the writes without, moved on by
// the part of the lead the row does not hold itself; PTT goes on lead ms before the first key-on
// (no later than the tone's first write) and off tail ms after the last tone's channel 1
// key-off; the next key waits for that.
TEST_F(PlaybackTest, KeyingWrapsTheSequenceAndLeavesItsTimingAsItIs) {
  struct Case {
    const char* row;
    int lead_ms, tail_ms;
    std::int64_t shift_ms;     // how much later every write comes than without a transmitter
    std::int64_t on_ms;        // PTT on, from the start of the call
    std::int64_t off_ms;       // PTT off
    std::int64_t duration_ms;  // until the call returns
  } cases[] = {
      // tl 100, tp 200, zp 1000: a tone symbol takes 310 ms, its channel 1 is off after 110 ms.
      {"12", 200, 100, 195, 0, 195 + 310 + 110 + 100, 195 + 620 + 10},
      {"1", 0, 0, 0, 0, 110, 320},
      {"1", 3, 0, 0, 0, 110, 320},
      {"1", 50, 500, 45, 0, 45 + 110 + 500, 45 + 110 + 500},
      {"P1", 200, 100, 0, 805, 1000 + 110 + 100, 1000 + 310 + 10},
      {"P1", 1500, 100, 495, 0, 1495 + 110 + 100, 1495 + 310 + 10},
      {"1P", 200, 100, 195, 0, 195 + 110 + 100, 195 + 310 + 1000 + 10},
      {"1PP2", 200, 2500, 195, 0, 195 + 2310 + 110 + 2500, 195 + 2310 + 110 + 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " lead " + std::to_string(c.lead_ms) + " tail " +
                 std::to_string(c.tail_ms));
    const ConfigTables row_tables = with_row(3, c.row);

    const std::int64_t plain_start = rig.time.now_us();
    tonausg(chip, row_tables, 3);
    std::vector<PortOp> plain = bus.ops;
    bus.ops.clear();

    FakeTransmitter transmitter(rig.time);
    const PttKeying keying{transmitter, c.lead_ms, c.tail_ms};
    const std::int64_t start = rig.time.now_us();
    tonausg(chip, row_tables, 3, &keying);

    ASSERT_EQ(bus.ops.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      plain[i].time_us += start - plain_start + c.shift_ms * kMs;
      EXPECT_EQ(bus.ops[i], plain[i]) << i;
    }
    EXPECT_EQ(transmitter.switches,
              (std::vector<PttSwitch>{{true, start + c.on_ms * kMs, false},
                                      {false, start + c.off_ms * kMs, false}}));
    EXPECT_EQ(transmitter.asked_late, 0);
    EXPECT_EQ(rig.time.now_us() - start, c.duration_ms * kMs);
    bus.ops.clear();
  }
}

// The lead is counted from the rig's confirmation of PTT on: a slow rig moves the whole sequence
// on by its delay, and inside the sequence nothing moves. A PTT on the rig refuses, or does not
// confirm within 2 s, sends none of the sequence's tones and unkeys at once.
TEST_F(PlaybackTest, TheFirstToneWaitsForTheRigsConfirmationOfPttOn) {
  struct Case {
    const char* row;
    std::optional<std::int64_t> confirmed_after_ms;  // nullopt: never
    bool refused;
    std::int64_t shift_ms;  // every write against the same row with an instant rig; -1: none
    std::int64_t duration_ms;
  } cases[] = {
      {"12", 400, false, 400, 400 + 195 + 620 + 10},
      {"12", 1999, false, 1999, 1999 + 195 + 620 + 10},
      // The leading pause holds the lead and the key's moment: 805 ms in.
      {"P1", 400, false, 400, 1000 + 400 + 310 + 10},
      {"12", std::nullopt, false, -1, 2000 + 10},
      {"P1", std::nullopt, false, -1, 805 + 2000 + 10},
      {"12", 0, true, -1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " after " +
                 std::to_string(c.confirmed_after_ms.value_or(-1)) + (c.refused ? " refused" : ""));
    const ConfigTables row_tables = with_row(3, c.row);
    FakeTransmitter instant(rig.time);
    const PttKeying instant_keying{instant, 200, 100};
    const std::int64_t instant_start = rig.time.now_us();
    tonausg(chip, row_tables, 3, &instant_keying);
    std::vector<PortOp> expected = bus.ops;
    bus.ops.clear();

    FakeTransmitter transmitter(rig.time);
    transmitter.key_confirmed_after_us =
        c.confirmed_after_ms ? std::optional(*c.confirmed_after_ms * kMs) : std::nullopt;
    transmitter.key_refused = c.refused;
    const PttKeying keying{transmitter, 200, 100};
    const std::int64_t start = rig.time.now_us();
    tonausg(chip, row_tables, 3, &keying);
    const std::int64_t key_us = instant.switches.at(0).line_us - instant_start + start;
    if (c.shift_ms < 0) {
      EXPECT_TRUE(bus.ops.empty());
      EXPECT_EQ(transmitter.dropped_keys, std::vector<std::int64_t>{key_us});
      EXPECT_EQ(transmitter.switches,
                (std::vector<PttSwitch>{{true, key_us, false},
                                        {false, rig.time.now_us() - 10 * kMs, true}}));
    } else {
      ASSERT_EQ(bus.ops.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i].time_us += start - instant_start + c.shift_ms * kMs;
        EXPECT_EQ(bus.ops[i], expected[i]) << i;
      }
      EXPECT_TRUE(transmitter.dropped_keys.empty());
      EXPECT_EQ(transmitter.switches.at(0), (PttSwitch{true, key_us, false}));
    }
    EXPECT_EQ(rig.time.now_us() - start, c.duration_ms * kMs);
    bus.ops.clear();
  }
}

// With no tone in the row the schedule gets no PTT steps and no lead wait, although keying is
// passed in.
TEST_F(PlaybackTest, ARowWithoutTonesKeysNothingAndTakesItsOwnTime) {
  for (const char* row : {"PP", " 1", "a1", ""}) {
    SCOPED_TRACE(row);
    const ConfigTables row_tables = with_row(4, row);
    FakeTransmitter transmitter(rig.time);
    const PttKeying keying{transmitter, 200, 100};
    const std::int64_t start = rig.time.now_us();
    tonausg(chip, row_tables, 4, &keying);
    EXPECT_TRUE(transmitter.switches.empty());
    // "PP" takes 2 * 1000 + 10 = 2010 ms; the other rows end at their first byte and take 10 ms.
    EXPECT_EQ(rig.time.now_us() - start, (row[0] == 'P' ? 2 * tables.zp + 10 : 10) * kMs);
  }
}

TEST(ToneIndex, MapsOnlyTheSixteenSymbolsAndThePause) {
  // A symbol's position in this string is its expected index: 'D' is 0, '0' is 10 and 'C' is 15.
  const std::string symbols = "D1234567890*#ABC";
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(tone_index(static_cast<std::uint8_t>(symbols[k])), k) << symbols[k];
  }
  EXPECT_EQ(tone_index('P'), kPauseSymbol);
  for (char other : std::string("abcdpEZ+ \t\x81")) {
    // The cast keeps the byte 0x81 at 129 where char is signed.
    EXPECT_EQ(tone_index(static_cast<std::uint8_t>(other)), -1) << other;
  }
}

}  // namespace
}  // namespace taston

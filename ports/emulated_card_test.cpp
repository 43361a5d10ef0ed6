/*
 * Drives the card through its ports and checks two outcomes: the bytes read back and the writes
 * that reach a recording sink. The fixture owns the clock, the time line and the sink, while each
 * test builds its own card on them, with or without a second port pair. Time is advanced by the
 * fixture's delays, so stamps and timer flags can be compared exactly.
 */
#include "ports/emulated_card.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chip/ports.h"
#include "chip/registers.h"
#include "testing/virtual_clock.h"
#include "time/clock.h"

namespace taston {
namespace {
using namespace taston::test;

class RecordingSink final : public RegisterSink {
 public:
  void write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) override {
    writes.push_back({time_us, reg, value});
  }
  std::vector<TimedWrite> writes;
};

class EmulatedCardTest : public testing::Test {
 protected:
  // The register write rule: index, 1 ms, value, 1 ms.
  void write_register(EmulatedCard& card, std::uint16_t index_port, std::uint8_t reg,
                      std::uint8_t value) {
    card.out(index_port, reg);
    line.delay(1);
    card.out(index_port + 1, value);
    line.delay(1);
  }

  // Declared before the line, which is built from it: members are initialised in declaration
  // order.
  VirtualClock clock;
  TimeLine line{clock, false};
  RecordingSink sink;
};

TEST_F(EmulatedCardTest, AnswersTheProbeAndStampsWrites) {
  EmulatedCard card(line, sink, std::nullopt);
  constexpr std::uint8_t kMasked = Opl2::kTimerMask1 | Opl2::kTimerMask2;
  constexpr std::uint8_t kStartTimer1Only = Opl2::kTimerMask2 | Opl2::kTimerStart1;
  const std::uint16_t adlib = ChipPorts::kAdlibIndex;
  write_register(card, adlib, Opl2::kTimerControl, kMasked);
  write_register(card, adlib, Opl2::kTimerControl, Opl2::kTimerResetFlags);
  EXPECT_EQ(Opl2::kStatusTimerFlags & card.in(adlib), 0x00);
  write_register(card, adlib, Opl2::kTimer1Preset, 0xFF);
  write_register(card, adlib, Opl2::kTimerControl, kStartTimer1Only);
  // Preset FFh leaves a single 80 us step, so timer 1, started at 7000 us, overflows at 7080,
  // before this read at 8000.
  EXPECT_EQ(Opl2::kStatusTimerFlags & card.in(adlib), 0xC0);

  // The stamp is taken at the value, not at the index: each register write spends 1 ms before its
  // value and 1 ms after it, which gives 1000, 3000, 5000 and 7000 us.
  const std::vector<TimedWrite> expected = {{1000, Opl2::kTimerControl, kMasked},
                                            {3000, Opl2::kTimerControl, Opl2::kTimerResetFlags},
                                            {5000, Opl2::kTimer1Preset, 0xFF},
                                            {7000, Opl2::kTimerControl, kStartTimer1Only}};
  EXPECT_EQ(sink.writes, expected);
}

struct DecodeCase {
  const char* name;
  std::optional<std::uint16_t> extra_base;
  std::uint16_t index_port;
  bool answers;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class EmulatedCardDecode : public EmulatedCardTest,
                           public testing::WithParamInterface<DecodeCase> {};

TEST_P(EmulatedCardDecode, PortPair) {
  const DecodeCase& c = GetParam();
  EmulatedCard card(line, sink, c.extra_base);
  card.out(c.index_port, Opl2::frequency_low(0));
  card.out(c.index_port + 1, 0x95);
  // With no timer started, a card that answers shows just the fixed low bits, 06h; a port it does
  // not decode reads FFh.
  EXPECT_EQ(card.in(c.index_port), c.answers ? 0x06 : 0xFF);
  EXPECT_EQ(card.in(c.index_port + 1), 0xFF);  // the data port reads the open bus
  if (c.answers) {
    EXPECT_EQ(sink.writes, (std::vector<TimedWrite>{{0, Opl2::frequency_low(0), 0x95}}));
  } else {
    EXPECT_TRUE(sink.writes.empty());
  }
}

// Several refused rows sit right beside a decoded pair: the data port of 386h is 387h, one below
// 388h, and 38Ah is one above 389h. Port 220h is tried with a matching base, with another base and
// with none.
INSTANTIATE_TEST_SUITE_P(
    Table, EmulatedCardDecode,
    testing::Values(DecodeCase{"Adlib", std::nullopt, 0x388, true},
                    DecodeCase{"AdlibBesideBlaster", 0x220, 0x388, true},
                    DecodeCase{"BlasterBase", 0x220, 0x220, true},
                    DecodeCase{"BlasterBaseUnset", std::nullopt, 0x220, false},
                    DecodeCase{"OtherBlasterBase", 0x240, 0x220, false},
                    DecodeCase{"NextPairAfterBlaster", 0x220, 0x222, false},
                    DecodeCase{"PairAfterAdlib", std::nullopt, 0x38A, false},
                    DecodeCase{"OffByOneBelowAdlib", std::nullopt, 0x386, false},
                    DecodeCase{"ProbeEnd", std::nullopt, 0x270, false}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

// Had 38Ah or 222h been taken for an index port, the value written last would arrive under the
// wrong register number.
TEST_F(EmulatedCardTest, OtherPortsLeaveTheLatchAlone) {
  EmulatedCard card(line, sink, 0x220);
  card.out(0x388, Opl2::frequency_low(0));
  card.out(0x38A, Opl2::key_block_frequency(0));  // not the card
  card.out(0x222, Opl2::key_block_frequency(0));  // not the card either
  card.out(0x389, 0x95);
  EXPECT_EQ(sink.writes, (std::vector<TimedWrite>{{0, Opl2::frequency_low(0), 0x95}}));
}

TEST_F(EmulatedCardTest, BlasterPairDrivesTheTimers) {
  EmulatedCard card(line, sink, 0x240);
  write_register(card, 0x240, Opl2::kTimer1Preset, 0xFF);
  write_register(card, 0x240, Opl2::kTimerControl, Opl2::kTimerStart1);
  // Timer 1 started at 3000 us and overflowed at 3080, before this read at 4000: C0h for the flag
  // plus 06h for the low bits.
  EXPECT_EQ(card.in(0x240), 0xC6);
  EXPECT_EQ(card.in(0x388), 0xC6);  // the same chip
}

}  // namespace
}  // namespace taston

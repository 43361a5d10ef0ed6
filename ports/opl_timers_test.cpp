#include "ports/opl_timers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ports/register_sink.h"

namespace taston {
namespace {

// A card probe: both timers masked, flags reset, a read that must see no flag; timer 1 loaded
// with FFh and started, and a read 1 ms later that must see its flag. Times follow the register
// write rule (1 ms after the index, 1 ms after the value).
TEST(OplTimers, ProbeSequenceFindsTheChip) {
  OplTimers timers;
  timers.write(1000, 0x04, 0x60);
  timers.write(3000, 0x04, 0x80);
  EXPECT_EQ(timers.status(4000) & 0xE0, 0x00);
  timers.write(5000, 0x02, 0xFF);
  timers.write(7000, 0x04, 0x21);
  EXPECT_EQ(timers.status(8000) & 0xE0, 0xC0);
}

TEST(OplTimers, StatusLowBitsReadAsAnOpl2) {
  OplTimers timers;
  EXPECT_EQ(timers.status(0), 0x06);
}

struct TimerCase {
  const char* name;
  std::vector<TimedWrite> writes;
  std::int64_t read_us;
  std::uint8_t status;
};

void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

class OplTimersCase : public testing::TestWithParam<TimerCase> {};

TEST_P(OplTimersCase, StatusAtReadTime) {
  const TimerCase& c = GetParam();
  OplTimers timers;
  for (const TimedWrite& w : c.writes) timers.write(w.time_us, w.reg, w.value);
  EXPECT_EQ(timers.status(c.read_us), c.status);
}

// 0x06 are the low bits every status read carries; C6h = timer 1 flag, A6h = timer 2 flag.
INSTANTIATE_TEST_SUITE_P(
    Table, OplTimersCase,
    testing::Values(
        TimerCase{"Timer1NotYetAt79us", {{0, 0x02, 0xFF}, {0, 0x04, 0x01}}, 79, 0x06},
        TimerCase{"Timer1At80us", {{0, 0x02, 0xFF}, {0, 0x04, 0x01}}, 80, 0xC6},
        TimerCase{"Timer1Preset0Takes256Steps", {{0, 0x02, 0x00}, {0, 0x04, 0x01}}, 20479, 0x06},
        TimerCase{"Timer1Preset0Expires", {{0, 0x02, 0x00}, {0, 0x04, 0x01}}, 20480, 0xC6},
        TimerCase{"Timer2NotYetAt639us", {{0, 0x03, 0xFE}, {0, 0x04, 0x02}}, 639, 0x06},
        TimerCase{"Timer2At640us", {{0, 0x03, 0xFE}, {0, 0x04, 0x02}}, 640, 0xA6},
        TimerCase{"BothTimers", {{0, 0x02, 0xFF}, {0, 0x03, 0xFF}, {0, 0x04, 0x03}}, 320, 0xE6},
        TimerCase{"MaskedTimer1SetsNoFlag", {{0, 0x02, 0xFF}, {0, 0x04, 0x41}}, 1000, 0x06},
        TimerCase{"MaskedTimer2SetsNoFlag", {{0, 0x03, 0xFF}, {0, 0x04, 0x22}}, 1000, 0x06},
        // Masked through the overflow at 80 us, unmasked at 100 us: the next one, at 160 us.
        TimerCase{"UnmaskedAfterMaskedOverflow",
                  {{0, 0x02, 0xFF}, {0, 0x04, 0x41}, {100, 0x04, 0x01}},
                  159,
                  0x06},
        TimerCase{"FlagAtNextOverflowAfterUnmask",
                  {{0, 0x02, 0xFF}, {0, 0x04, 0x41}, {100, 0x04, 0x01}},
                  160,
                  0xC6},
        TimerCase{"ResetClearsFlags",
                  {{0, 0x02, 0xFF}, {0, 0x03, 0xFF}, {0, 0x04, 0x03}, {500, 0x04, 0x80}},
                  500,
                  0x06},
        // The reset write leaves the timer running although its start bit is 0.
        TimerCase{"ResetIgnoresOtherBits",
                  {{0, 0x02, 0xFF}, {0, 0x04, 0x01}, {500, 0x04, 0x80}},
                  560,
                  0xC6},
        TimerCase{"StoppedTimerSetsNoFlag",
                  {{0, 0x02, 0xFF}, {0, 0x04, 0x01}, {50, 0x04, 0x00}},
                  1000,
                  0x06},
        TimerCase{"FlagStaysAfterStop",
                  {{0, 0x02, 0xFF}, {0, 0x04, 0x01}, {100, 0x04, 0x00}},
                  1000,
                  0xC6},
        // Writing the start bit again does not reload a running counter.
        TimerCase{"RestartKeepsCounting",
                  {{0, 0x02, 0xFE}, {0, 0x04, 0x01}, {100, 0x04, 0x01}},
                  160,
                  0xC6},
        // A stopped timer starts again from its preset.
        TimerCase{"StartAfterStopReloads",
                  {{0, 0x02, 0xFE}, {0, 0x04, 0x01}, {100, 0x04, 0x00}, {200, 0x04, 0x01}},
                  359,
                  0x06}),
    [](const testing::TestParamInfo<TimerCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace taston

#include "ports/opl_timers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "ports/register_sink.h"

namespace taston {
namespace {

TimedWrite preset1(std::int64_t time_us, std::uint8_t preset) {
  return {time_us, Opl2::kTimer1Preset, preset};
}
TimedWrite preset2(std::int64_t time_us, std::uint8_t preset) {
  return {time_us, Opl2::kTimer2Preset, preset};
}
TimedWrite control(std::int64_t time_us, std::uint8_t bits) {
  return {time_us, Opl2::kTimerControl, bits};
}

constexpr std::uint8_t kStart1 = Opl2::kTimerStart1, kStart2 = Opl2::kTimerStart2;
constexpr std::uint8_t kMask1 = Opl2::kTimerMask1, kMask2 = Opl2::kTimerMask2;
constexpr std::uint8_t kReset = Opl2::kTimerResetFlags, kStop = 0x00;

// A card probe: both timers masked, flags reset, a read that must see no flag; timer 1 loaded
// with FFh and started, and a read 1 ms later that must see its flag. Times follow the register
// write rule (1 ms after the index, 1 ms after the value).
TEST(OplTimers, ProbeSequenceFindsTheChip) {
  OplTimers timers;
  timers.write(1000, Opl2::kTimerControl, kMask1 | kMask2);
  timers.write(3000, Opl2::kTimerControl, kReset);
  EXPECT_EQ(timers.status(4000) & Opl2::kStatusTimerFlags, 0x00);
  timers.write(5000, Opl2::kTimer1Preset, 0xFF);
  timers.write(7000, Opl2::kTimerControl, kMask2 | kStart1);
  EXPECT_EQ(timers.status(8000) & Opl2::kStatusTimerFlags, 0xC0);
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
        TimerCase{"Timer1NotYetAt79us", {preset1(0, 0xFF), control(0, kStart1)}, 79, 0x06},
        TimerCase{"Timer1At80us", {preset1(0, 0xFF), control(0, kStart1)}, 80, 0xC6},
        TimerCase{
            "Timer1Preset0Takes256Steps", {preset1(0, 0x00), control(0, kStart1)}, 20479, 0x06},
        TimerCase{"Timer1Preset0Expires", {preset1(0, 0x00), control(0, kStart1)}, 20480, 0xC6},
        TimerCase{"Timer2NotYetAt639us", {preset2(0, 0xFE), control(0, kStart2)}, 639, 0x06},
        TimerCase{"Timer2At640us", {preset2(0, 0xFE), control(0, kStart2)}, 640, 0xA6},
        TimerCase{"BothTimers",
                  {preset1(0, 0xFF), preset2(0, 0xFF), control(0, kStart1 | kStart2)},
                  320,
                  0xE6},
        TimerCase{
            "MaskedTimer1SetsNoFlag", {preset1(0, 0xFF), control(0, kMask1 | kStart1)}, 1000, 0x06},
        TimerCase{
            "MaskedTimer2SetsNoFlag", {preset2(0, 0xFF), control(0, kMask2 | kStart2)}, 1000, 0x06},
        // Masked through the overflow at 80 us, unmasked at 100 us: the next one, at 160 us.
        TimerCase{"UnmaskedAfterMaskedOverflow",
                  {preset1(0, 0xFF), control(0, kMask1 | kStart1), control(100, kStart1)},
                  159,
                  0x06},
        TimerCase{"FlagAtNextOverflowAfterUnmask",
                  {preset1(0, 0xFF), control(0, kMask1 | kStart1), control(100, kStart1)},
                  160,
                  0xC6},
        TimerCase{"ResetClearsFlags",
                  {preset1(0, 0xFF), preset2(0, 0xFF), control(0, kStart1 | kStart2),
                   control(500, kReset)},
                  500,
                  0x06},
        // The reset write leaves the timer running although its start bit is 0.
        TimerCase{"ResetIgnoresOtherBits",
                  {preset1(0, 0xFF), control(0, kStart1), control(500, kReset)},
                  560,
                  0xC6},
        TimerCase{"StoppedTimerSetsNoFlag",
                  {preset1(0, 0xFF), control(0, kStart1), control(50, kStop)},
                  1000,
                  0x06},
        TimerCase{"FlagStaysAfterStop",
                  {preset1(0, 0xFF), control(0, kStart1), control(100, kStop)},
                  1000,
                  0xC6},
        // Writing the start bit again does not reload a running counter.
        TimerCase{"RestartKeepsCounting",
                  {preset1(0, 0xFE), control(0, kStart1), control(100, kStart1)},
                  160,
                  0xC6},
        // A stopped timer starts again from its preset.
        TimerCase{
            "StartAfterStopReloads",
            {preset1(0, 0xFE), control(0, kStart1), control(100, kStop), control(200, kStart1)},
            359,
            0x06}),
    [](const testing::TestParamInfo<TimerCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace taston

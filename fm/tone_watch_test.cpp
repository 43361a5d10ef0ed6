#include "fm/tone_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "testing/virtual_clock.h"
#include "time/time_line.h"

namespace taston {
namespace {
using namespace taston::test;

// A stall in a tone without live sound (a recording made from the stamps): the tone keeps its
// length on the line, and the line catches up with the real clock when the tone ends.
TEST(ToneWatch, InAToneWithoutLiveSoundIsTakenUpAfterIt) {
  VirtualClock clock;
  TimeLine time(clock, true);
  ToneWatch tones(time);
  time.configure({.stall_limit_us = 50'000});
  time.delay(7);
  tones.begin_tone();
  time.delay(1);
  clock.interrupt_at_us(40'000, [&] { clock.advance_us(2'000'000); });
  time.delay(100);
  EXPECT_EQ(time.now_us(), 108'000);
  time.delay(1);
  EXPECT_EQ(time.now_us(), 109'000);
  EXPECT_EQ(tones.end_tone(), std::nullopt);
  EXPECT_EQ(time.now_us(), 2'040'000);
  EXPECT_EQ(time.stalled_us(), 2'040'000 - 109'000);
  time.delay(100);
  EXPECT_EQ(clock.now_us(), 2'140'000);
}

// With live sound, a break the device tells of ends the tone's wait at once and is what end_tone()
// gives; a break told before the tone began, or none while the device plays on, cuts nothing.
TEST(ToneWatch, WithLiveSoundTheDevicesBreakEndsTheTone) {
  struct Case {
    const char* name;
    bool break_before_tone;
    bool break_in_tone;
    std::int64_t stall_us;  // at 30 ms into the tone's wait
  };
  for (const Case& c : {Case{"BreakAfterAStall", false, true, 2'000'000},
                        Case{"BreakWithoutMainThreadLateness", false, true, 5'000},
                        Case{"OldBreakOnly", true, false, 2'000'000},
                        Case{"StallOfTheMainThreadAlone", false, false, 2'000'000}}) {
    VirtualClock clock;
    TimeLine time(clock, true);
    ToneWatch tones(time);
    time.configure({.sound_live = true, .stall_limit_us = 12'000});
    if (c.break_before_tone) time.device_reports().broke_off_at(-1);
    tones.begin_tone();
    const std::int64_t tone_start_us = time.now_us();
    clock.interrupt_at_us(30'000, [&] {
      clock.advance_us(c.stall_us);
      if (c.break_in_tone) time.device_reports().broke_off_at(25'000);
      time.device_reports().played_block();
    });
    time.delay(100);
    const std::optional<std::int64_t> broke_off_us = tones.end_tone();
    if (c.break_in_tone) {
      EXPECT_EQ(broke_off_us, 25'000) << c.name;
      EXPECT_EQ(time.now_us(), clock.now_us()) << c.name << ": ended where the clock stands";
    } else {
      EXPECT_EQ(broke_off_us, std::nullopt) << c.name;
      EXPECT_EQ(time.now_us() - tone_start_us, 100'000 + time.stalled_us()) << c.name;
    }
  }
}

// The device is stopped with the program: after a stall the tone waits (briefly) for its next
// block, which tells whether it broke off; a device that never plays again cuts nothing.
TEST(ToneWatch, WithLiveSoundAStallWaitsForTheDeviceToTell) {
  for (const bool device_answers : {true, false}) {
    VirtualClock clock;
    TimeLine time(clock, true);
    ToneWatch tones(time);
    time.configure({.sound_live = true, .stall_limit_us = 12'000});
    tones.begin_tone();
    clock.interrupt_at_us(30'000, [&] { clock.advance_us(2'000'000); });
    time.begin_delay(100);
    EXPECT_FALSE(time.wait_for_line());
    if (device_answers) {
      clock.interrupt_at_us(2'033'000, [&] { time.device_reports().broke_off_at(20'000); });
    }
    EXPECT_TRUE(time.wait_for_line());
    const std::optional<std::int64_t> broke_off_us = tones.end_tone();
    if (device_answers) {
      EXPECT_EQ(broke_off_us, 20'000);
      EXPECT_EQ(clock.now_us(), 2'033'000);
    } else {
      EXPECT_EQ(broke_off_us, std::nullopt);
      EXPECT_GE(clock.now_us(), 2'030'000 + ToneWatch::kDeviceAnswerUs);
    }
  }
}

// The program runs on while the device's server stops taking sound in the tone: the tone's end
// waits until the device plays again (which tells where its sound broke off), and the line moves
// on by the wait. A device that plays on is waited for only until it has played the tone's end,
// and moves nothing.
TEST(ToneWatch, AServerThatStopsTakingSoundIsWaitedForAtTheToneEnd) {
  for (const bool server_stops : {true, false}) {
    VirtualClock clock;
    TimeLine time(clock, true);
    ToneWatch tones(time);
    time.configure({.sound_live = true, .stall_limit_us = 12'000});
    DeviceReports& device = time.device_reports();
    device.opened_at(50'000);
    device.played_block(20'000);
    tones.begin_tone();
    if (server_stops) {
      // Nothing asked from 50 ms on; at 520 ms the device plays again, its stretch from 20 ms
      // to 508 ms never heard.
      clock.interrupt_at_us(520'000, [&] {
        device.broke_off_at(20'000, 508'000);
        device.asked_at(520'000);
        device.played_block(513'000);
      });
    } else {
      clock.interrupt_at_us(110'000, [&] {
        device.asked_at(110'000);
        device.played_block(103'000);
      });
    }
    time.delay(100);
    const std::optional<std::int64_t> broke_off_us = tones.end_tone();
    if (server_stops) {
      EXPECT_EQ(broke_off_us, 20'000);
      EXPECT_EQ(time.now_us(), 520'000);
      EXPECT_EQ(time.stalled_us(), 420'000);
    } else {
      EXPECT_EQ(broke_off_us, std::nullopt);
      EXPECT_EQ(time.now_us(), 100'000);
      EXPECT_EQ(time.stalled_us(), 0);
    }
  }
}

// A server that does not play again within ToneWatch::kServerWaitUs is waited for once, not at
// every tone; a closed device is never waited for.
TEST(ToneWatch, AServerWaitedForInVainOrAClosedDeviceIsNotWaitedForAgain) {
  VirtualClock clock;
  TimeLine time(clock, true);
  ToneWatch tones(time);
  time.configure({.sound_live = true, .stall_limit_us = 12'000});
  DeviceReports& device = time.device_reports();
  device.opened_at(0);
  tones.begin_tone();
  time.delay(100);
  EXPECT_EQ(tones.end_tone(), std::nullopt);
  EXPECT_GE(clock.now_us(), 100'000 + ToneWatch::kServerWaitUs);
  const std::int64_t after_first_us = clock.now_us();
  tones.begin_tone();
  time.delay(100);
  tones.end_tone();
  EXPECT_EQ(clock.now_us(), after_first_us + 100'000);
  device.closed();
  device.opened_at(clock.now_us() - 1'000'000);  // long silent, then closed
  device.closed();
  tones.begin_tone();
  time.delay(100);
  tones.end_tone();
  EXPECT_EQ(clock.now_us(), after_first_us + 200'000);
}

}  // namespace
}  // namespace taston

#include "time/time_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include "testing/signal_test.h"
#include "testing/virtual_clock.h"
#include "time/clock.h"

namespace taston {
namespace {
using namespace taston::test;

TEST(TimeLine, DelaysAddUpExactlyWhateverTheWorkBetweenThem) {
  VirtualClock clock;
  clock.advance_us(777);
  TimeLine time(clock, true);
  for (int i = 0; i < 10; ++i) {
    clock.advance_us(300);  // work done between two waits
    time.delay(1);
  }
  EXPECT_EQ(time.now_us(), 10'000);
  EXPECT_EQ(clock.now_us(), 777 + 10'000);
  EXPECT_EQ(time.real_now_us(), 10'000);
}

TEST(TimeLine, LateDelayDoesNotWaitAndDoesNotStretchTheLine) {
  VirtualClock clock;
  TimeLine time(clock, true);
  clock.advance_us(8'000);
  time.delay(5);
  EXPECT_EQ(time.now_us(), 5'000);
  EXPECT_EQ(clock.now_us(), 8'000);
  time.delay(0);
  EXPECT_EQ(time.now_us(), 5'000);
  time.delay(65535);
  EXPECT_EQ(time.now_us(), 5'000 + 65'535'000);
  EXPECT_EQ(clock.now_us(), 5'000 + 65'535'000);
}

TEST(TimeLine, ResyncCatchesUpButNeverGoesBack) {
  VirtualClock clock;
  TimeLine time(clock, true);
  time.delay(10);
  clock.advance_us(-4'000);  // as if the clock read before the last sleep ended
  time.resync();
  EXPECT_EQ(time.now_us(), 10'000);
  clock.advance_us(20'000);
  time.resync();
  EXPECT_EQ(time.now_us(), 26'000);
}

TEST(TimeLine, WithoutRealWaitsOnlyTheLineMovesAndNothingInterrupts) {
  VirtualClock clock;
  TimeLine time(clock, false);
  clock.interrupt_at_us(0);
  time.begin_delay(250);
  EXPECT_TRUE(time.wait_for_line());
  time.end_delay_now();
  EXPECT_EQ(time.now_us(), 250'000);
  EXPECT_EQ(clock.now_us(), 0);
  time.delay(250);
  EXPECT_EQ(time.now_us(), 500'000);
  clock.advance_us(1'000'000);
  time.resync();
  EXPECT_EQ(time.now_us(), 500'000);
  EXPECT_EQ(time.real_now_us(), 1'000'000);
}

TEST(SteadyClock, ReachedDeadlinesReturnAtOnceAndTimeNeverGoesBack) {
  SteadyClock clock;
  std::int64_t start_us = clock.now_us();
  EXPECT_TRUE(clock.sleep_until_us(start_us));
  EXPECT_TRUE(clock.sleep_until_us(start_us - 1'000'000));
  EXPECT_TRUE(clock.sleep_until_us(-5));
  std::int64_t later_us = clock.now_us();
  EXPECT_GE(later_us, start_us);
  EXPECT_GE(clock.now_us(), later_us);
}

TEST(TimeLine, PlainDelaySleepsOnThroughASignal) {
  VirtualClock clock;
  TimeLine time(clock, true);
  clock.interrupt_at_us(40'000);
  time.delay(100);
  EXPECT_EQ(clock.now_us(), 100'000);
  EXPECT_EQ(time.now_us(), 100'000);
}

TEST(TimeLine, DelayEndedEarlyStandsWhereTheRealClockIs) {
  VirtualClock clock;
  clock.advance_us(9'000);  // the line's origin
  TimeLine time(clock, true);
  time.delay(20);
  clock.interrupt_at_us(9'000 + 20'000 + 35'000);
  time.begin_delay(100);
  EXPECT_FALSE(time.wait_for_line());
  time.end_delay_now();
  EXPECT_EQ(time.now_us(), 55'000);

  // Never before the delay began, never past its end.
  time.begin_delay(100);
  clock.advance_us(-30'000);
  time.end_delay_now();
  EXPECT_EQ(time.now_us(), 55'000);
  time.begin_delay(10);
  clock.advance_us(500'000);
  time.end_delay_now();
  EXPECT_EQ(time.now_us(), 65'000);
}

// Stalls longer than the limit move the line on by the lateness less the limit (what the
// stream's latency covers), wherever the wait notices them: woken by the signal that continued the
// program (SIGCONT), at the deadline, or before the wait has begun. The wait after the stall is
// whole.
TEST(TimeLineStall, MovesTheLineOnByTheLatenessBeyondTheLimitAndKeepsTheWholeWait) {
  VirtualClock clock;
  TimeLine time(clock, true);
  time.configure({.stall_limit_us = 12'000});
  time.begin_delay(100);
  // Stopped at 31 ms for 2 s; the continuing signal wakes the wait.
  clock.interrupt_at_us(31'000, [&] { clock.advance_us(2'000'000); });
  EXPECT_FALSE(time.wait_for_line());
  // What the line publishes stays at or before every write still to come: here the deadline
  // that the stall moves on.
  EXPECT_EQ(time.progress().reached_us(clock.now_us()), 100'000);
  EXPECT_TRUE(time.wait_for_line());
  EXPECT_EQ(time.stalled_us(), 2'031'000 - 12'000);
  EXPECT_EQ(time.now_us(), 2'119'000);
  EXPECT_EQ(clock.now_us(), time.now_us());
  EXPECT_EQ(time.progress().reached_us(clock.now_us() + 500'000), time.now_us());

  // Work that took 40 ms before the next wait began is a stall as well; the 10 ms wait then
  // finds the line within the limit behind the clock, and does not sleep.
  clock.advance_us(40'000);
  time.delay(10);
  EXPECT_EQ(time.stalled_us(), 2'019'000 + 28'000);
  EXPECT_EQ(time.now_us(), 2'119'000 + 28'000 + 10'000);
  EXPECT_EQ(clock.now_us(), 2'119'000 + 40'000);
}

// A busy machine that ran the program 13 ms late, against a limit of 12 ms: the line moves on by
// the 1 ms the stream's latency does not cover, not by the whole lateness.
TEST(TimeLineStall, ALatenessJustOverTheLimitCostsOnlyItsExcess) {
  VirtualClock clock;
  TimeLine time(clock, true);
  time.configure({.stall_limit_us = 12'000});
  clock.advance_us(13'000);
  time.delay(10);
  EXPECT_EQ(time.stalled_us(), 1'000);
  EXPECT_EQ(time.now_us(), 11'000);
  EXPECT_EQ(clock.now_us(), 13'000);  // within the limit behind the clock: no sleep
}

// A wait sleeps to its end in one go, and not at all while the line
// is within the lead allowance ahead of the real clock: a tone's seven 1 ms register waits and its
// 100 ms wait sleep once.
TEST(TimeLine, SleepsOnceToTheDeadlineAndNotForWaitsWithinTheLead) {
  VirtualClock clock;
  TimeLine time(clock, true);
  time.configure({.lead_allowance_us = 8'000, .stall_limit_us = 12'000});
  for (int i = 0; i < 7; ++i) time.delay(1);
  EXPECT_EQ(time.sleeps(), 0u);
  EXPECT_EQ(clock.now_us(), 0);
  time.delay(100);
  EXPECT_EQ(time.sleeps(), 1u);
  EXPECT_EQ(clock.now_us(), 107'000);
  EXPECT_EQ(time.stalled_us(), 0);

  // A long wait sleeps once too; a reader on another thread meanwhile sees the session come as
  // far as the real clock, up to the deadline and not past it.
  std::int64_t seen_mid_wait = -1;
  std::int64_t seen_past_deadline = -1;
  clock.interrupt_at_us(607'000, [&] {
    seen_mid_wait = time.progress().reached_us(clock.now_us());
    seen_past_deadline = time.progress().reached_us(5'000'000);
  });
  time.delay(1000);
  EXPECT_EQ(seen_mid_wait, 607'000);
  EXPECT_EQ(seen_past_deadline, 1'107'000);
  EXPECT_EQ(time.sleeps(), 3u);  // the signal's wake-up and the sleep after it
  EXPECT_EQ(time.progress().reached_us(5'000'000), 1'107'000);
}

// A stall in a tone without live sound (a recording made from the stamps): the tone keeps its
// length on the line, and the line catches up with the real clock when the tone ends.
TEST(TimeLineStall, InAToneWithoutLiveSoundIsTakenUpAfterIt) {
  VirtualClock clock;
  TimeLine time(clock, true);
  time.configure({.stall_limit_us = 50'000});
  time.delay(7);
  time.begin_tone();
  time.delay(1);
  clock.interrupt_at_us(40'000, [&] { clock.advance_us(2'000'000); });
  time.delay(100);
  EXPECT_EQ(time.now_us(), 108'000);
  time.delay(1);
  EXPECT_EQ(time.now_us(), 109'000);
  EXPECT_EQ(time.end_tone(), std::nullopt);
  EXPECT_EQ(time.now_us(), 2'040'000);
  EXPECT_EQ(time.stalled_us(), 2'040'000 - 109'000);
  time.delay(100);
  EXPECT_EQ(clock.now_us(), 2'140'000);
}

// With live sound, a break the device tells of ends the tone's wait at once and is what end_tone()
// gives; a break told before the tone began, or none while the device plays on, cuts nothing.
TEST(TimeLineStall, WithLiveSoundTheDevicesBreakEndsTheTone) {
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
    time.configure({.sound_live = true, .stall_limit_us = 12'000});
    if (c.break_before_tone) time.device_reports().broke_off_at(-1);
    time.begin_tone();
    const std::int64_t tone_start_us = time.now_us();
    clock.interrupt_at_us(30'000, [&] {
      clock.advance_us(c.stall_us);
      if (c.break_in_tone) time.device_reports().broke_off_at(25'000);
      time.device_reports().played_block();
    });
    time.delay(100);
    const std::optional<std::int64_t> broke_off_us = time.end_tone();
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
TEST(TimeLineStall, WithLiveSoundAStallWaitsForTheDeviceToTell) {
  for (const bool device_answers : {true, false}) {
    VirtualClock clock;
    TimeLine time(clock, true);
    time.configure({.sound_live = true, .stall_limit_us = 12'000});
    time.begin_tone();
    clock.interrupt_at_us(30'000, [&] { clock.advance_us(2'000'000); });
    time.begin_delay(100);
    EXPECT_FALSE(time.wait_for_line());
    if (device_answers) {
      clock.interrupt_at_us(2'033'000, [&] { time.device_reports().broke_off_at(20'000); });
    }
    EXPECT_TRUE(time.wait_for_line());
    const std::optional<std::int64_t> broke_off_us = time.end_tone();
    if (device_answers) {
      EXPECT_EQ(broke_off_us, 20'000);
      EXPECT_EQ(clock.now_us(), 2'033'000);
    } else {
      EXPECT_EQ(broke_off_us, std::nullopt);
      EXPECT_GE(clock.now_us(), 2'030'000 + TimeLine::kDeviceAnswerUs);
    }
  }
}

TEST(TimeLineStall, LatenessWithinTheLimitOrWithoutOneKeepsTheLine) {
  for (const std::int64_t limit_us : {std::int64_t{12'000}, std::int64_t{0}}) {
    VirtualClock clock;
    TimeLine time(clock, true);
    time.configure({.stall_limit_us = limit_us});
    clock.advance_us(limit_us == 0 ? 500'000 : 12'000);
    time.delay(5);
    EXPECT_EQ(time.now_us(), 5'000) << limit_us;
    EXPECT_EQ(time.stalled_us(), 0) << limit_us;
  }
}

using SteadyClockWakeTest = SignalTest;

TEST_F(SteadyClockWakeTest, SignalJustBeforeTheSleepStillWakesIt) {
  SteadyClock clock;
  raise(SIGWINCH);
  EXPECT_FALSE(clock.sleep_until_us(clock.now_us() + 20'000'000));
  EXPECT_TRUE(take_resize_request());
}

TEST_F(SteadyClockWakeTest, SignalHandledOnAnotherThreadWakesTheSleep) {
  SteadyClock clock;
  // raise() on the other thread runs the handler there, as when the sound device's thread
  // takes a signal sent to the process.
  std::thread other([] { raise(SIGTERM); });
  const bool reached = clock.sleep_until_us(clock.now_us() + 20'000'000);
  other.join();
  EXPECT_FALSE(reached);
  EXPECT_EQ(stop_signal(), SIGTERM);
  // The wake was used up: a short sleep runs to its end.
  EXPECT_TRUE(clock.sleep_until_us(clock.now_us() + 1'000));
}

}  // namespace
}  // namespace taston

namespace taston {
namespace {

// The program runs on while the device's server stops taking sound in the tone: the tone's end
// waits until the device plays again (which tells where its sound broke off), and the line moves
// on by the wait. A device that plays on is waited for only until it has played the tone's end,
// and moves nothing.
TEST(TimeLineStall, AServerThatStopsTakingSoundIsWaitedForAtTheToneEnd) {
  for (const bool server_stops : {true, false}) {
    VirtualClock clock;
    TimeLine time(clock, true);
    time.configure({.sound_live = true, .stall_limit_us = 12'000});
    DeviceReports& device = time.device_reports();
    device.opened_at(50'000);
    device.played_block(20'000);
    time.begin_tone();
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
    const std::optional<std::int64_t> broke_off_us = time.end_tone();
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

// A server that does not play again within TimeLine::kServerWaitUs is waited for once, not at
// every tone; a closed device is never waited for.
TEST(TimeLineStall, AServerWaitedForInVainOrAClosedDeviceIsNotWaitedForAgain) {
  VirtualClock clock;
  TimeLine time(clock, true);
  time.configure({.sound_live = true, .stall_limit_us = 12'000});
  DeviceReports& device = time.device_reports();
  device.opened_at(0);
  time.begin_tone();
  time.delay(100);
  EXPECT_EQ(time.end_tone(), std::nullopt);
  EXPECT_GE(clock.now_us(), 100'000 + TimeLine::kServerWaitUs);
  const std::int64_t after_first_us = clock.now_us();
  time.begin_tone();
  time.delay(100);
  time.end_tone();
  EXPECT_EQ(clock.now_us(), after_first_us + 100'000);
  device.closed();
  device.opened_at(clock.now_us() - 1'000'000);  // long silent, then closed
  device.closed();
  time.begin_tone();
  time.delay(100);
  time.end_tone();
  EXPECT_EQ(clock.now_us(), after_first_us + 200'000);
}

}  // namespace
}  // namespace taston

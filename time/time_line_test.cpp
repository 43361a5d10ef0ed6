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
namespace {}  // namespace
}  // namespace taston

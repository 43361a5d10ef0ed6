/*
 * Checks TimeLine against a VirtualClock moved by hand, which makes every expected microsecond
 * exact. SteadyClock runs on real time, so its test compares only the order of readings.
 */
#include "console/time_line.h"

#include <gtest/gtest.h>

#include "console/clock.h"

namespace taston {
namespace {

TEST(TimeLine, DelaysAddUpExactlyWhateverTheWorkBetweenThem) {
  VirtualClock clock;
  // An odd start shows that the line counts from its own creation, not from the clock's zero.
  clock.advance_us(777);
  TimeLine time(clock, true);
  for (int i = 0; i < 10; ++i) {
    // Each 1 ms delay should then wait only the remaining 700 us, so ten rounds take 10,000 us and
    // not 13,000.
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
  // The wait ends at the line's 65,540,000 us, so the 3 ms of lateness is absorbed and not added.
  EXPECT_EQ(clock.now_us(), 5'000 + 65'535'000);
}

TEST(TimeLine, ResyncCatchesUpButNeverGoesBack) {
  VirtualClock clock;
  TimeLine time(clock, true);
  time.delay(10);
  // The clock falls from 10,000 to 6,000 while the line stays put; 20,000 more brings it to
  // 26,000, which the line then takes over.
  clock.advance_us(-4'000);  // as if the clock read before the last sleep ended
  time.resync();
  EXPECT_EQ(time.now_us(), 10'000);
  clock.advance_us(20'000);
  time.resync();
  EXPECT_EQ(time.now_us(), 26'000);
}

TEST(TimeLine, WithoutRealWaitsOnlyTheLineMoves) {
  VirtualClock clock;
  TimeLine time(clock, false);
  time.delay(250);
  EXPECT_EQ(time.now_us(), 250'000);
  EXPECT_EQ(clock.now_us(), 0);
  clock.advance_us(1'000'000);
  // Without real waits the clock's extra second must not leak into the line.
  time.resync();
  EXPECT_EQ(time.now_us(), 250'000);
  EXPECT_EQ(time.real_now_us(), 1'000'000);
}

TEST(SteadyClock, ReachedDeadlinesReturnAtOnceAndTimeNeverGoesBack) {
  SteadyClock clock;
  std::int64_t start_us = clock.now_us();
  clock.sleep_until_us(start_us);
  clock.sleep_until_us(start_us - 1'000'000);
  clock.sleep_until_us(-5);
  std::int64_t later_us = clock.now_us();
  EXPECT_GE(later_us, start_us);
  EXPECT_GE(clock.now_us(), later_us);
}

}  // namespace
}  // namespace taston

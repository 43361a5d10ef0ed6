#include "time/line_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace taston {
namespace {

// The reader's untimed wait ends once the line has come as far as it asked for, however the
// publication and the wait interleave, and on wake(); a point short of it does not end it.
TEST(LineProgress, AWaitEndsWhenTheLineComesThatFarOrOnWake) {
  for (int round = 0; round < 200; ++round) {
    LineProgress progress;
    std::atomic<bool> woke{false};
    std::thread reader([&] {
      progress.wait(100'000, {}, /*timed=*/false);
      woke = true;
    });
    progress.reached(99'999);
    if (round % 2 == 0) std::this_thread::yield();
    progress.reached(100'000);
    reader.join();
    EXPECT_TRUE(woke);
  }
  LineProgress progress;
  std::thread reader([&] { progress.wait(LineProgress::kNever, {}, /*timed=*/false); });
  progress.reached(5'000'000);
  progress.wake();
  reader.join();
}

// While the line waits, the reader sees the real clock's point up to the deadline; once the wait
// is over, only what was published.
TEST(LineProgress, AWaitCountsTheRealClockUpToItsDeadline) {
  LineProgress progress;
  progress.reached(10'000);
  EXPECT_EQ(progress.reached_us(50'000), 10'000);
  progress.waiting_until(40'000);
  EXPECT_EQ(progress.reached_us(5'000), 10'000);
  EXPECT_EQ(progress.reached_us(25'000), 25'000);
  EXPECT_EQ(progress.reached_us(50'000), 40'000);
  progress.wait_over();
  EXPECT_EQ(progress.reached_us(50'000), 10'000);
}

}  // namespace
}  // namespace taston

#include "process/bounded_call.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <thread>

#include "process/resize_request.h"
#include "process/signal_wake.h"
#include "process/stop_request.h"
#include "testing/signal_test.h"

namespace taston {
namespace {

using namespace taston::test;

using namespace std::chrono_literals;
using BoundedCallTest = SignalTest;

// A call that returns only when the test lets it, so that no thread outlives the test.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

TEST_F(BoundedCallTest, CallThatReturnsIsWaitedFor) {
  int result = 0;
  EXPECT_EQ(call_within(
                [&result] {
                  std::this_thread::sleep_for(20ms);
                  result = 42;
                },
                10s),
            BoundedCallEnd::kReturned);
  EXPECT_EQ(result, 42);
  EXPECT_FALSE(call_left_running());
}

// A long wait says what it waits for, once, after the while it was given; a short one says
// nothing.
TEST_F(BoundedCallTest, ALongWaitIsToldOnceAndGoesOn) {
  for (const auto call_takes : {20ms, 300ms}) {
    SCOPED_TRACE(call_takes.count());
    int told = 0;
    std::chrono::steady_clock::duration told_after{};
    const auto start = std::chrono::steady_clock::now();
    const WaitNotice notice{100ms, [&] {
                              ++told;
                              told_after = std::chrono::steady_clock::now() - start;
                            }};
    EXPECT_EQ(call_within([call_takes] { std::this_thread::sleep_for(call_takes); }, 10s,
                          StopsHeeded::kAny, &notice),
              BoundedCallEnd::kReturned);
    EXPECT_EQ(told, call_takes > 100ms ? 1 : 0);
    if (told > 0) {
      EXPECT_GE(told_after, 100ms);
      EXPECT_LT(told_after, 250ms);
    }
  }
  EXPECT_FALSE(call_left_running());
}

// The wait empties the wake pipe to go on waiting; the program's next wait must still wake for
// what the signal asked.
TEST_F(BoundedCallTest, OtherSignalsDoNotEndTheWaitAndStillWakeTheNextOne) {
  std::thread resizer([] {
    std::this_thread::sleep_for(20ms);
    kill(getpid(), SIGWINCH);
  });
  EXPECT_EQ(call_within([] { std::this_thread::sleep_for(200ms); }, 10s),
            BoundedCallEnd::kReturned);
  resizer.join();
  pollfd wake{signal_wake_fd(), POLLIN, 0};
  EXPECT_EQ(poll(&wake, 1, 0), 1);
  EXPECT_TRUE(take_resize_request());
  EXPECT_FALSE(call_left_running());
}

TEST_F(BoundedCallTest, StopSignalEndsTheWaitAtOnce) {
  auto gate = std::make_shared<Gate>();
  std::thread stopper([] {
    std::this_thread::sleep_for(50ms);
    kill(getpid(), SIGTERM);  // to the process: any thread may take it
  });
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(call_within([gate] { gate->opened.wait(); }, 20s), BoundedCallEnd::kStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  EXPECT_EQ(stop_signal(), SIGTERM);
  EXPECT_TRUE(call_left_running());
  stopper.join();
  gate->open.set_value();
}

// A clean-up after a stop (closing the sound device) is still waited for, to its limit.
TEST_F(BoundedCallTest, StopFromBeforeTheCallEndsOnlyTheWaitsThatHeedIt) {
  raise(SIGTERM);
  ASSERT_EQ(stop_signal(), SIGTERM);
  EXPECT_EQ(call_within([] { std::this_thread::sleep_for(20ms); }, 10s, StopsHeeded::kLater),
            BoundedCallEnd::kReturned);
  EXPECT_FALSE(call_left_running());
  auto gate = std::make_shared<Gate>();
  EXPECT_EQ(call_within([gate] { gate->opened.wait(); }, 10s), BoundedCallEnd::kStopped);
  EXPECT_TRUE(call_left_running());
  gate->open.set_value();
}

TEST_F(BoundedCallTest, CallThatDoesNotReturnIsLeftAtTheLimit) {
  auto gate = std::make_shared<Gate>();
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> returned_later = returned->get_future();
  EXPECT_EQ(call_within(
                [gate, returned] {
                  gate->opened.wait();
                  returned->set_value();
                },
                100ms),
            BoundedCallEnd::kTimedOut);
  EXPECT_TRUE(call_left_running());
  // The call goes on by itself and finishes on what it shares.
  gate->open.set_value();
  EXPECT_EQ(returned_later.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace taston

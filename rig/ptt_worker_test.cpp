#include "rig/ptt_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace taston {
namespace {

std::int64_t steady_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A rig's PTT that keeps what it was told and when, refuses on request, and can be held up:
// a rig that has stopped answering.
class TestPtt final : public Ptt {
 public:
  struct Call {
    bool on;
    std::int64_t at_us;
  };

  bool set(bool on, std::string& error) override {
    std::unique_lock lock(mutex);
    calls.push_back({on, steady_us()});
    changed.notify_all();
    changed.wait(lock, [this] { return !held; });
    const bool refused = refuse || refusals_left > 0;
    if (refusals_left > 0) --refusals_left;
    if (refused) error = "IO error";
    return !refused;
  }

  void hold() {
    std::lock_guard lock(mutex);
    held = true;
  }
  void release() {
    std::lock_guard lock(mutex);
    held = false;
    changed.notify_all();
  }
  void wait_for_calls(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return calls.size() >= count; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;
  bool held = false;
  bool refuse = false;    // every command
  int refusals_left = 0;  // the next commands, this many
};

std::vector<bool> states(const TestPtt& ptt) {
  std::vector<bool> on;
  for (const auto& call : ptt.calls) on.push_back(call.on);
  return on;
}

TEST(PttWorker, SwitchesWhenEachChangeIsDueAndUnkeysAtTheEnd) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  const std::int64_t origin_us = steady_us();
  PttWorker worker(shared, [origin_us] { return steady_us() - origin_us; });
  worker.switch_at(true, 20'000);
  worker.switch_at(false, 60'000);
  ptt.wait_for_calls(2);
  worker.stop(PttWorker::kStopLimit);

  EXPECT_EQ(states(ptt), (std::vector<bool>{true, false, false}));
  // Never early: each change waits for its moment on the real clock.
  EXPECT_GE(ptt.calls[0].at_us - origin_us, 20'000);
  EXPECT_GE(ptt.calls[1].at_us - origin_us, 60'000);
  EXPECT_TRUE(worker.failures().empty());
}

// Each stretch's changes, told once the rig has answered them: taken, refused, or still waited for.
TEST(PttWorker, AnswersTellWhatBecameOfTheChangesSinceTheLastCall) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  PttWorker worker(shared, [] { return std::int64_t{1'000'000}; });
  worker.switch_at(true, 0);
  worker.switch_at(false, 0);
  PttAnswers answers = worker.answers(PttWorker::kStopLimit);
  EXPECT_EQ(answers.asked, 2);
  EXPECT_EQ(answers.unanswered, 0);
  EXPECT_TRUE(answers.refused.empty());

  ptt.refusals_left = 1;
  worker.switch_at(true, 0);
  worker.switch_at(false, 0);
  answers = worker.answers(PttWorker::kStopLimit);
  EXPECT_EQ(answers.asked, 2);
  EXPECT_EQ(answers.unanswered, 0);
  EXPECT_EQ(answers.refused,
            std::vector<std::string>{"the rig did not take PTT on (due at 0.000 s): IO error"});

  // A rig that does not answer in time: the change is told as unanswered, once.
  ptt.hold();
  worker.switch_at(true, 0);
  answers = worker.answers(std::chrono::milliseconds(20));
  EXPECT_EQ(answers.asked, 1);
  EXPECT_EQ(answers.unanswered, 1);
  ptt.release();
  answers = worker.answers(PttWorker::kStopLimit);
  EXPECT_EQ(answers.asked, 0);
  EXPECT_EQ(answers.unanswered, 0);
  worker.stop(PttWorker::kStopLimit);
}

TEST(PttWorker, ARigThatHangsHoldsUpNoCaller) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  ptt.hold();
  PttWorker worker(shared, steady_us);
  worker.switch_at(true, 0);
  ptt.wait_for_calls(1);  // the rig hangs in its first command
  // Were these to wait for the rig, the test would never get past them.
  for (int i = 0; i < 100; ++i) worker.switch_at(i % 2 == 0, 0);
  worker.switch_off_now();
  ptt.release();
  ptt.wait_for_calls(2);
  worker.stop(PttWorker::kStopLimit);
  // What was queued behind the hung command gave way to the unkey at once.
  EXPECT_EQ(states(ptt), (std::vector<bool>{true, false, false}));
}

TEST(PttWorker, UnkeyAtOnceDropsWhatIsStillDue) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  PttWorker worker(shared, steady_us);
  const std::int64_t in_an_hour_us = steady_us() + 3'600'000'000;
  worker.switch_at(true, in_an_hour_us);
  worker.switch_off_now();
  ptt.wait_for_calls(1);
  worker.stop(PttWorker::kStopLimit);
  EXPECT_EQ(states(ptt), (std::vector<bool>{false, false}));
}

TEST(PttWorker, EveryRefusedCommandIsReportedAndTheWorkGoesOn) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  ptt.refuse = true;
  PttWorker worker(shared, [] { return std::int64_t{5'000'000}; });
  worker.switch_at(true, 1'250'000);
  worker.switch_at(false, 1'500'000);
  // The key once, each unkey as often as it may be sent.
  ptt.wait_for_calls(1 + PttWorker::kUnkeyTries);
  EXPECT_FALSE(worker.finish());
  std::vector<bool> expected = {true};
  expected.insert(expected.end(), 2 * PttWorker::kUnkeyTries, false);
  EXPECT_EQ(states(ptt), expected);
  EXPECT_EQ(worker.failures(),
            (std::vector<std::string>{
                "the rig did not take PTT on (due at 1.250 s): IO error",
                "the rig did not take PTT off (due at 1.500 s): IO error (sent 3 times)",
                "the rig did not take PTT off (at once): IO error (sent 3 times)",
            }));
  // Sent again after a pause, not in a burst the rig has no time to recover from.
  for (std::size_t i = 2; i <= static_cast<std::size_t>(PttWorker::kUnkeyTries); ++i) {
    EXPECT_GE(ptt.calls[i].at_us - ptt.calls[i - 1].at_us,
              std::chrono::microseconds(PttWorker::kUnkeyRetryPause).count())
        << i;
  }
}

TEST(PttWorker, AnUnkeyTakenWhenSentAgainIsNoFailure) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  ptt.refusals_left = PttWorker::kUnkeyTries - 1;
  PttWorker worker(shared, steady_us);
  worker.switch_off_now();
  ptt.wait_for_calls(PttWorker::kUnkeyTries);
  EXPECT_TRUE(worker.finish());
  EXPECT_EQ(states(ptt), std::vector<bool>(PttWorker::kUnkeyTries + 1, false));
  EXPECT_TRUE(worker.failures().empty());
}

TEST(PttWorker, ARefusedUnkeyGivesWayToANewerCommand) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  ptt.refusals_left = 1;
  PttWorker worker(shared, steady_us);
  ptt.hold();
  worker.switch_off_now();
  ptt.wait_for_calls(1);
  worker.switch_at(true, 0);  // queued while the rig is still busy with the unkey
  ptt.release();
  ptt.wait_for_calls(2);
  EXPECT_TRUE(worker.stop(PttWorker::kStopLimit));
  // Not sent again: the key came first, and the unkey at the end after it.
  EXPECT_EQ(states(ptt), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(worker.failures(),
            (std::vector<std::string>{"the rig did not take PTT off (at once): IO error"}));
}

TEST(PttWorker, ARigThatNeverAnswersIsLeftToItselfAndTold) {
  auto shared = std::make_shared<TestPtt>();
  shared->hold();
  {
    PttWorker worker(shared, steady_us);
    worker.switch_at(true, 0);
    shared->wait_for_calls(1);
    EXPECT_FALSE(worker.stop(std::chrono::milliseconds(1)));
    EXPECT_FALSE(worker.finish());  // stopped already: the same answer, at once
    EXPECT_EQ(worker.failures(),
              (std::vector<std::string>{
                  "the rig did not answer within 1 ms: the transmitter may still be keyed"}));
  }
  // The worker is gone; its thread still has the rig, and unkeys once the rig answers.
  shared->release();
  shared->wait_for_calls(2);
  std::lock_guard lock(shared->mutex);
  EXPECT_FALSE(shared->calls.back().on);
}

TEST(PttWorker, NothingIsQueuedAfterStop) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  PttWorker worker(shared, steady_us);
  worker.stop(PttWorker::kStopLimit);
  worker.switch_at(true, 0);
  worker.switch_off_now();
  worker.stop(PttWorker::kStopLimit);
  EXPECT_EQ(states(ptt), (std::vector<bool>{false}));
}

}  // namespace
}  // namespace taston

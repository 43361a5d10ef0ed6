#include "rig/ptt_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
    if (answer_after.count() > 0) {
      lock.unlock();
      std::this_thread::sleep_for(answer_after);
      lock.lock();
    }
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
  std::chrono::milliseconds answer_after{0};  // a slow link: each answer this late
  bool refuse = false;                        // every command
  int refusals_left = 0;                      // the next commands, this many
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
  // Every change due at the clock's moment: none of them is late.
  constexpr std::int64_t kNowUs = 1'000'000;
  PttWorker worker(shared, [] { return kNowUs; });
  worker.switch_at(true, kNowUs);
  worker.switch_at(false, kNowUs);
  PttAnswers answers = worker.answers(PttWorker::kStopLimit);
  EXPECT_EQ(answers.asked, 2);
  EXPECT_EQ(answers.unanswered, 0);
  EXPECT_TRUE(answers.refused.empty());

  ptt.refusals_left = 1;
  worker.switch_at(true, kNowUs);
  worker.switch_at(false, kNowUs);
  answers = worker.answers(PttWorker::kStopLimit);
  EXPECT_EQ(answers.asked, 2);
  EXPECT_EQ(answers.unanswered, 0);
  EXPECT_EQ(
      answers.refused,
      std::vector<std::string>{
          "the rig did not take PTT on (due at 1.000 s): IO error: its sequence was not sent"});

  // A rig that does not answer in time: the change is told as unanswered, once. Refused only
  // after that, it is no failure of the next stretch's (a rigctld back in the middle of the
  // next sequence): the end tells it.
  ptt.hold();
  worker.switch_at(true, kNowUs);
  answers = worker.answers(std::chrono::milliseconds(20));
  EXPECT_EQ(answers.asked, 1);
  EXPECT_EQ(answers.unanswered, 1);
  {
    std::lock_guard lock(ptt.mutex);
    ptt.refusals_left = 1;
  }
  ptt.release();
  answers = worker.answers(PttWorker::kStopLimit);
  EXPECT_EQ(answers.asked, 0);
  EXPECT_EQ(answers.unanswered, 0);
  EXPECT_TRUE(answers.refused.empty());
  worker.switch_at(false, kNowUs);
  answers = worker.answers(PttWorker::kStopLimit);
  EXPECT_EQ(answers.asked, 1);
  EXPECT_TRUE(answers.refused.empty());
  worker.stop(PttWorker::kStopLimit);
  EXPECT_EQ(worker.failures().size(), 2u);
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

bool starts_and_ends(const std::string& text, const std::string& start, const std::string& end) {
  return text.starts_with(start) && text.ends_with(end);
}

// The pauses between the tries of a refused unkey, calls first to last.
void expect_retry_pauses(const TestPtt& ptt, std::size_t first, std::size_t last) {
  for (std::size_t i = first + 1; i <= last; ++i) {
    EXPECT_GE(ptt.calls[i].at_us - ptt.calls[i - 1].at_us,
              std::chrono::microseconds(PttWorker::kUnkeyRetryPause).count())
        << i;
  }
}

TEST(PttWorker, EveryRefusedCommandIsReportedAndARefusedUnkeyIsSentUntilTheStopsLimit) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  ptt.refuse = true;
  PttWorker worker(shared, [] { return std::int64_t{5'000'000}; });
  worker.switch_at(true, 1'250'000);
  worker.switch_at(false, 1'500'000);
  ptt.wait_for_calls(1 + 3);  // the key once, the unkey again and again
  EXPECT_EQ(worker.key_answer().kind, KeyAnswer::Kind::kRefused);
  const auto stop_from = std::chrono::steady_clock::now();
  EXPECT_TRUE(worker.stop(std::chrono::milliseconds(600)));
  const auto stopped_in = std::chrono::steady_clock::now() - stop_from;
  // Sent until the limit, and no longer: the stop's own unkey is the same one, merged into it.
  EXPECT_GE(stopped_in, std::chrono::milliseconds(600));
  EXPECT_LT(stopped_in, std::chrono::milliseconds(600) + PttWorker::kUnkeyRetryPause);
  std::lock_guard lock(ptt.mutex);
  ASSERT_GE(ptt.calls.size(), 6u);
  EXPECT_TRUE(ptt.calls[0].on);
  for (std::size_t i = 1; i < ptt.calls.size(); ++i) EXPECT_FALSE(ptt.calls[i].on) << i;
  expect_retry_pauses(ptt, 1, ptt.calls.size() - 1);
  const std::vector<std::string> failures = worker.failures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0],
            "the rig did not take PTT on (due at 1.250 s): IO error: its sequence was not sent");
  EXPECT_EQ(failures[1], "the rig did not take PTT off (due at 1.500 s): IO error (sent " +
                             std::to_string(ptt.calls.size() - 1) +
                             " times): the transmitter may still be keyed");
}

TEST(PttWorker, AnUnkeyIsSentUntilTakenAndToldWhenItCameLate) {
  struct Case {
    int refusals;
    bool told;
  } cases[] = {
      {2, false},  // taken half a second late: within the rule
      {5, true},   // a rigctld back after more than a second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusals);
    auto shared = std::make_shared<TestPtt>();
    TestPtt& ptt = *shared;
    ptt.refusals_left = c.refusals;
    PttWorker worker(shared, steady_us);
    worker.switch_off_now();
    ptt.wait_for_calls(static_cast<std::size_t>(c.refusals) + 1);
    EXPECT_EQ(worker.finish(), !c.told);
    // Taken at last: the stop's unkey is sent once more, and taken at once.
    EXPECT_EQ(states(ptt), std::vector<bool>(static_cast<std::size_t>(c.refusals) + 2, false));
    expect_retry_pauses(ptt, 0, static_cast<std::size_t>(c.refusals));
    const std::vector<std::string> failures = worker.failures();
    if (!c.told) {
      EXPECT_TRUE(failures.empty());
      continue;
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(starts_and_ends(failures[0], "the rig took PTT off (at once) 1.",
                                " s late, sent 6 times (before: IO error)"))
        << failures[0];
  }
}

// Over a slow link the end's unkey waits behind the one before it: the transmitter is off by
// then, and nothing came late.
TEST(PttWorker, AnUnkeyBehindAConfirmedOneIsNeverLate) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  ptt.answer_after = std::chrono::milliseconds(700);
  PttWorker worker(shared, steady_us);
  worker.switch_off_now();
  ptt.wait_for_calls(1);
  worker.switch_off_now();
  EXPECT_TRUE(worker.finish());
  EXPECT_EQ(states(ptt), (std::vector<bool>{false, false}));
  EXPECT_GE(ptt.calls[1].at_us - ptt.calls[0].at_us, 700'000);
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

TEST(PttWorker, TellsWhenTheRigConfirmedTheLastKey) {
  auto shared = std::make_shared<TestPtt>();
  TestPtt& ptt = *shared;
  const std::int64_t origin_us = steady_us();
  PttWorker worker(shared, [origin_us] { return steady_us() - origin_us; });
  EXPECT_EQ(worker.key_answer().kind, KeyAnswer::Kind::kPending);
  ptt.hold();
  worker.switch_at(true, 10'000);
  ptt.wait_for_calls(1);
  EXPECT_EQ(worker.key_answer().kind, KeyAnswer::Kind::kPending);  // the rig has not answered
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::int64_t released_us = steady_us() - origin_us;
  ptt.release();
  for (int i = 0; i < 1000 && worker.key_answer().kind == KeyAnswer::Kind::kPending; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const KeyAnswer answer = worker.key_answer();
  EXPECT_EQ(answer.kind, KeyAnswer::Kind::kConfirmed);
  // From the answer, not from the command.
  EXPECT_GE(answer.at_us, released_us);
  // A new key is awaited anew.
  ptt.hold();
  worker.switch_at(true, 0);
  EXPECT_EQ(worker.key_answer().kind, KeyAnswer::Kind::kPending);
  // Given up by the program: told once, and not again when the rig refuses it after all.
  worker.key_dropped(0);
  ptt.refuse = true;
  ptt.release();
  worker.stop(std::chrono::milliseconds(100));
  const std::vector<std::string> failures = worker.failures();
  ASSERT_GE(failures.size(), 1u);
  EXPECT_EQ(
      failures[0],
      "the rig did not confirm PTT on (due at 0.000 s) within 2 s: its sequence was not sent");
  for (std::size_t i = 1; i < failures.size(); ++i) {
    EXPECT_TRUE(failures[i].starts_with("the rig did not take PTT off")) << failures[i];
  }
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

#include "rig/ptt_worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>

namespace taston {

namespace {

constexpr std::int64_t kAtOnce = std::numeric_limits<std::int64_t>::min();

std::string describe_failure(bool on, std::int64_t due_us, const std::string& error, int tries) {
  char when[48] = "at once";
  if (due_us != kAtOnce) {
    std::snprintf(when, sizeof when, "due at %.3f s", static_cast<double>(due_us) / 1e6);
  }
  return std::string("the rig did not take PTT ") + (on ? "on" : "off") + " (" + when +
         "): " + error + (tries > 1 ? " (sent " + std::to_string(tries) + " times)" : "");
}

struct Command {
  bool on = false;
  std::int64_t due_us = 0;
};

}  // namespace

// Shared by the program's thread and the worker's, so that a worker left to a rig that never
// answers still has all it touches.
struct PttWorker::State {
  State(std::shared_ptr<Ptt> ptt_, std::function<std::int64_t()> real_now_us_)
      : ptt(std::move(ptt_)), real_now_us(std::move(real_now_us_)) {}

  void replace_queue_with_off() {
    settled += queue.size();  // dropped: nothing more will become of them
    queue.clear();
    queue.push_back({false, kAtOnce});
    ++asked;
  }

  const std::shared_ptr<Ptt> ptt;
  const std::function<std::int64_t()> real_now_us;
  std::mutex mutex;
  std::condition_variable wake;       // the worker: something to do
  std::condition_variable ended;      // the stopping thread: the worker is done
  std::deque<Command> queue;          // guarded by mutex
  bool stopping = false;              // guarded by mutex
  bool done = false;                  // guarded by mutex
  std::vector<std::string> failures;  // guarded by mutex
  // Commands queued, and those sent (taken or refused) or dropped: guarded by mutex.
  std::uint64_t asked = 0;
  std::uint64_t settled = 0;
  std::condition_variable answered;  // settled has grown
  // Where the last answers() left off: guarded by mutex.
  std::uint64_t asked_before = 0;
  std::size_t failures_before = 0;
};

PttWorker::PttWorker(std::shared_ptr<Ptt> ptt, std::function<std::int64_t()> real_now_us)
    : state_(std::make_shared<State>(std::move(ptt), std::move(real_now_us))) {
  thread_ = std::thread([state = state_] { run(state); });
}

PttWorker::~PttWorker() { stop(kStopLimit); }

void PttWorker::switch_at(bool on, std::int64_t line_us) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->queue.push_back({on, line_us});
    ++state_->asked;
  }
  state_->wake.notify_one();
}

void PttWorker::switch_off_now() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->replace_queue_with_off();
  }
  state_->wake.notify_one();
}

bool PttWorker::stop(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return ended_;  // stopped before: joined or left to the rig
  std::unique_lock lock(state_->mutex);
  state_->replace_queue_with_off();
  state_->stopping = true;
  state_->wake.notify_one();
  ended_ = state_->ended.wait_for(lock, limit, [this] { return state_->done; });
  if (!ended_) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "the rig did not answer within %lld ms: the transmitter may still be keyed",
                  static_cast<long long>(limit.count()));
    state_->failures.emplace_back(line);
  }
  lock.unlock();
  if (ended_) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return ended_;
}

bool PttWorker::finish() {
  stop(kStopLimit);
  return failures().empty();
}

PttAnswers PttWorker::answers(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  State& s = *state_;
  const std::uint64_t asked = s.asked;
  s.answered.wait_for(lock, limit, [&] { return s.settled >= asked || s.done; });
  PttAnswers answers;
  answers.asked = static_cast<int>(asked - s.asked_before);
  answers.unanswered = static_cast<int>(asked - std::min(asked, s.settled));
  answers.refused.assign(s.failures.begin() + static_cast<std::ptrdiff_t>(s.failures_before),
                         s.failures.end());
  s.asked_before = asked;
  s.failures_before = s.failures.size();
  return answers;
}

std::vector<std::string> PttWorker::failures() const {
  std::lock_guard lock(state_->mutex);
  return state_->failures;
}

void PttWorker::run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    if (state->queue.empty()) break;  // stopping, and everything has been sent
    const Command next = state->queue.front();
    if (next.due_us != kAtOnce) {
      const std::int64_t left_us = next.due_us - state->real_now_us();
      if (left_us > 0) {
        // Woken early by a new command (an unkey at once, perhaps): look at the queue again.
        state->wake.wait_for(lock, std::chrono::microseconds(left_us));
        continue;
      }
    }
    state->queue.pop_front();
    std::string error;
    for (int tries = 1;; ++tries) {
      lock.unlock();
      error.clear();
      const bool taken = state->ptt->set(next.on, error);
      lock.lock();
      if (taken) break;
      const bool again =
          !next.on && tries < kUnkeyTries &&
          !state->wake.wait_for(lock, kUnkeyRetryPause, [&] { return !state->queue.empty(); });
      if (!again) {
        state->failures.push_back(describe_failure(next.on, next.due_us, error, tries));
        break;
      }
    }
    ++state->settled;
    state->answered.notify_all();
  }
  state->done = true;
  state->ended.notify_all();
  state->answered.notify_all();
}

}  // namespace taston

#include "rig/ptt_worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>

namespace taston {

namespace {

using Steady = std::chrono::steady_clock;

constexpr std::int64_t kAtOnce = std::numeric_limits<std::int64_t>::min();

std::string moment(std::int64_t due_us) {
  if (due_us == kAtOnce) return "at once";
  char when[48];
  std::snprintf(when, sizeof when, "due at %.3f s", static_cast<double>(due_us) / 1e6);
  return when;
}

std::string describe_failure(bool on, std::int64_t due_us, const std::string& error, int tries) {
  return std::string("the rig did not take PTT ") + (on ? "on" : "off") + " (" + moment(due_us) +
         "): " + error + (tries > 1 ? " (sent " + std::to_string(tries) + " times)" : "");
}

std::string describe_late(std::int64_t due_us, Steady::duration late, int tries,
                          const std::string& error) {
  char line[160];
  std::snprintf(line, sizeof line, "the rig took PTT off (%s) %.1f s late", moment(due_us).c_str(),
                std::chrono::duration<double>(late).count());
  std::string text = line;
  if (tries > 1) text += ", sent " + std::to_string(tries) + " times (before: " + error + ")";
  return text;
}

}  // namespace

struct PttWorker::Command {
  bool on = false;
  std::int64_t due_us = 0;       // kAtOnce: as soon as the worker gets to it
  Steady::time_point queued_at;  // an at-once command's moment
  std::uint64_t serial = 0;      // which change asked for it is (State::asked then)
};

// A failure, with the change it belongs to: a log's line tells only its own sequence's.
struct PttWorker::Failure {
  std::string line;
  std::uint64_t serial;
};

// Shared by the program's thread and the worker's, so that a worker left to a rig that never
// answers still has all it touches.
struct PttWorker::State {
  State(std::shared_ptr<Ptt> ptt_, std::function<std::int64_t()> real_now_us_)
      : ptt(std::move(ptt_)), real_now_us(std::move(real_now_us_)) {}

  void replace_queue_with_off() {
    settled += queue.size();  // dropped: nothing more will become of them
    queue.clear();
    queue.push_back({false, kAtOnce, Steady::now(), ++asked});
  }
  // How long until the front of the queue is due; zero when it is (or the queue is empty: max).
  Steady::duration until_front_due() const {
    if (queue.empty()) return Steady::duration::max();
    if (queue.front().due_us == kAtOnce || abandoned) return Steady::duration::zero();
    return std::max(std::chrono::microseconds(queue.front().due_us - real_now_us()),
                    std::chrono::microseconds::zero());
  }

  const std::shared_ptr<Ptt> ptt;
  const std::function<std::int64_t()> real_now_us;
  std::mutex mutex;
  std::condition_variable wake;   // the worker: something to do
  std::condition_variable ended;  // the stopping thread: the worker is done
  std::deque<Command> queue;      // guarded by mutex, as everything below
  bool stopping = false;
  Steady::time_point give_up_at = Steady::time_point::max();  // the stop's limit
  // The stopping thread has given the worker up: it sends the last unkey once more at most, and
  // no longer asks the real clock (whose owner may be gone).
  bool abandoned = false;
  bool in_call = false;  // the worker is inside the rig's library
  // The rig confirmed an unkey, and no key has been sent since: a later unkey finds the
  // transmitter off, however late it comes.
  bool known_off = false;
  bool done = false;
  std::vector<Failure> failures;
  // The last PTT on asked for, and what the rig answered.
  std::int64_t key_due_us = kAtOnce;
  std::uint64_t key_serial = 0;
  KeyAnswer key;
  bool key_told = false;  // its failure is among the failures already
  // Commands queued, and those sent (taken or refused), merged into another or dropped.
  std::uint64_t asked = 0;
  std::uint64_t settled = 0;
  std::condition_variable answered;  // settled has grown
  // Where the last answers() left off.
  std::uint64_t asked_before = 0;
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
    state_->queue.push_back({on, line_us, {}, ++state_->asked});
    if (on) {
      state_->key_due_us = line_us;
      state_->key_serial = state_->asked;
      state_->key = {};
      state_->key_told = false;
    }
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

KeyAnswer PttWorker::key_answer() {
  std::lock_guard lock(state_->mutex);
  return state_->key;
}

void PttWorker::key_dropped(std::int64_t line_us) {
  {
    std::lock_guard lock(state_->mutex);
    if (line_us == state_->key_due_us && !state_->key_told) {
      state_->failures.push_back({"the rig did not confirm PTT on (" + moment(line_us) +
                                      ") within " + std::to_string(kKeyConfirmLimitMs / 1000) +
                                      " s: its sequence was not sent",
                                  state_->key_serial});
      state_->key_told = true;
    }
  }
  switch_off_now();
}

bool PttWorker::stop(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return ended_;  // stopped before: joined or left to the rig
  std::unique_lock lock(state_->mutex);
  state_->replace_queue_with_off();
  state_->stopping = true;
  state_->give_up_at = Steady::now() + limit;
  state_->wake.notify_one();
  ended_ = state_->ended.wait_for(lock, limit, [this] { return state_->done; });
  if (!ended_ && !state_->in_call) {
    // Between two tries of a refused unkey: it gives up at once.
    state_->abandoned = true;
    state_->wake.notify_one();
    state_->ended.wait(lock, [this] { return state_->done; });
    ended_ = true;
  }
  if (!ended_) {
    state_->abandoned = true;
    char line[96];
    std::snprintf(line, sizeof line,
                  "the rig did not answer within %lld ms: the transmitter may still be keyed",
                  static_cast<long long>(limit.count()));
    state_->failures.push_back({line, state_->asked});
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
  // A change of an earlier stretch answered only now was told there as unanswered.
  for (const Failure& failure : s.failures) {
    if (failure.serial > s.asked_before && failure.serial <= asked)
      answers.refused.push_back(failure.line);
  }
  s.asked_before = asked;
  return answers;
}

std::vector<std::string> PttWorker::failures() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> lines;
  for (const Failure& failure : state_->failures) lines.push_back(failure.line);
  return lines;
}

void PttWorker::run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    if (state->queue.empty()) break;
    if (const Steady::duration left = state->until_front_due(); left > Steady::duration::zero()) {
      // Woken early by a new command (an unkey at once, perhaps): look at the queue again.
      state->wake.wait_for(lock, left);
      continue;
    }
    const Command next = state->queue.front();
    state->queue.pop_front();
    send(*state, lock, next);
    ++state->settled;
    state->answered.notify_all();
  }
  state->done = true;
  state->ended.notify_all();
  state->answered.notify_all();
}

void PttWorker::send(State& state, std::unique_lock<std::mutex>& lock, const Command& command) {
  // Lateness is counted from the command's moment, however long the rig kept the worker before.
  const Steady::time_point due_at =
      command.due_us == kAtOnce
          ? command.queued_at
          : Steady::now() - std::chrono::microseconds(state.real_now_us() - command.due_us);
  const bool was_off = state.known_off;
  if (command.on) state.known_off = false;
  std::string error;
  for (int tries = 1;; ++tries) {
    std::string answer;
    state.in_call = true;
    lock.unlock();
    const bool taken = state.ptt->set(command.on, answer);
    lock.lock();
    state.in_call = false;
    if (!taken) error = answer;

    if (command.on) {
      // An older key's answer is awaited no more; its failure, if any, has been told.
      if (command.due_us != state.key_due_us) return;
      if (taken) {
        if (!state.abandoned) state.key = {KeyAnswer::Kind::kConfirmed, state.real_now_us()};
      } else {
        state.key = {KeyAnswer::Kind::kRefused, 0};
        if (!state.key_told) {
          state.failures.push_back(
              {describe_failure(true, command.due_us, error, 1) + ": its sequence was not sent",
               command.serial});
          state.key_told = true;
        }
      }
      return;
    }
    if (taken) {
      state.known_off = true;
      if (const Steady::duration late = Steady::now() - due_at; !was_off && late > kLateUnkey) {
        state.failures.push_back(
            {describe_late(command.due_us, late, tries, error), command.serial});
      }
      return;
    }
    // Refused: sent again after a pause, the same unkey asked for meanwhile merged into it.
    const Steady::time_point again_at = Steady::now() + kUnkeyRetryPause;
    for (;;) {
      if (state.abandoned || Steady::now() >= state.give_up_at) {
        state.failures.push_back({describe_failure(false, command.due_us, error, tries) +
                                      ": the transmitter may still be keyed",
                                  command.serial});
        state.settled += state.queue.size();
        state.queue.clear();
        return;
      }
      const Steady::duration front_in = state.until_front_due();
      if (front_in == Steady::duration::zero()) {
        if (!state.queue.front().on) {
          state.queue.pop_front();  // the same unkey: its answer is this one's
          ++state.settled;
          continue;
        }
        // A key takes its place: the next sequence.
        state.failures.push_back(
            {describe_failure(false, command.due_us, error, tries), command.serial});
        return;
      }
      const Steady::time_point now = Steady::now();
      if (now >= again_at) break;
      Steady::time_point until = std::min(again_at, state.give_up_at);
      if (front_in < until - now) until = now + front_in;
      state.wake.wait_until(lock, until);
    }
  }
}

}  // namespace taston
